#pragma once

#include <QMainWindow>

namespace lanternfold {

// The application's one window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

private:
    // Shows a clear message when the face model cannot be loaded.
    void checkFaceModel();
};

}  // namespace lanternfold
