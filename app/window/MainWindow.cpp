#include "app/window/MainWindow.h"

#include <QFutureWatcher>
#include <QMessageBox>

#include "app/library/LibraryAccessPrompt.h"
#include "app/settings/LegacyKeysCleanup.h"
#include "app/settings/SettingsView.h"
#include "app/shell/WindowFit.h"
#include "app/window/ContentView.h"
#include "engine/faces/FaceAnalyzer.h"
#include "platform/settings/AppSettings.h"
#include "review/audit/AuditLogger.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Fernwick"));
    content_ = new ContentView(this);
    setCentralWidget(content_);
    WindowFit::install(this);
    LibraryAccessPrompt::install(this);
    // Errors are ignored; the future is not waited for.
    wipeLegacyKeysFolderInBackground();
    checkFaceModel();
    checkSettings();
    // Entries a removal killed part-way wrote ahead are made true (or withdrawn) at start.
    AuditLogger::shared().settleAbandoned();
}

MainWindow::~MainWindow() { LibraryAccessPrompt::uninstall(); }

void MainWindow::checkSettings() {
    const std::optional<QString> refusal = ReviewViewModel::settingsRefusal(appDefaults());
    if (!refusal) {
        const QStringList fellBack = appDefaults().fellBack();
        if (fellBack.isEmpty())
            return;
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Some settings are back at their defaults"),
                                    QStringLiteral("Some settings are back at their defaults"), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("settingsFellBackAlert"));
        box->setInformativeText(SettingsView::fellBackNote(fellBack));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Your settings couldn't be read"),
                                QStringLiteral("Your settings couldn't be read"), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("settingsUnreadableAlert"));
    box->setInformativeText(*refusal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::checkFaceModel() {
    // Loading the model takes a few tenths of a second: off the main thread, once per process,
    // and usually already under way (main starts it before the window is built).
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher] {
        const std::optional<QString> problem = watcher->result();
        watcher->deleteLater();
        if (!problem)
            return;
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Face analysis is unavailable"), *problem,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    watcher->setFuture(FaceAnalyzer::loadModelInBackground());
}

}  // namespace lanternfold
