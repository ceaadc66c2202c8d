#include "app/MainWindow.h"

#include <QLabel>

namespace lanternfold {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Fernwick"));
    setMinimumSize(1000, 680);
    auto* placeholder = new QLabel(QStringLiteral("Fernwick"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

}  // namespace lanternfold
