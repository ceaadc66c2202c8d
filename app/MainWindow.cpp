/*
 * Sets up the main window with a centred label and checks in the background that the face model
 * loads, warning the user if it doesn't.
 */
#include "app/MainWindow.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QtConcurrent>

#include "engine/FaceAnalyzer.h"

namespace lanternfold {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Fernwick"));
    setMinimumSize(1000, 680);
    auto* placeholder = new QLabel(QStringLiteral("Fernwick"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    checkFaceModel();
}

void MainWindow::checkFaceModel() {
    // Loading the model takes about a second: off the main thread, once, at start.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher] {
        const std::optional<QString> problem = watcher->result();
        watcher->deleteLater();
        // An empty optional means the model loaded; otherwise it holds the text to show.
        if (!problem)
            return;
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Face analysis is unavailable"), *problem,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the window is not held up in a nested event loop; the box
        // deletes itself when closed.
        box->open();
    });
    // Set after connecting, so that a quick finish is not missed.
    watcher->setFuture(QtConcurrent::run([] { return FaceAnalyzer::loadModel(); }));
}

}  // namespace lanternfold
