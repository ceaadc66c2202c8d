#pragma once

#include <QMainWindow>

namespace lanternfold {

class ContentView;

// The application's one window: the root view, at least 1000 x 680, with no File > New.
// Shows the library's access prompt while it lives, and at start removes the legacy Keys
// folder on a worker thread.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* contentView() const { return content_; }

private:
    // Shows a clear message when the face model cannot be loaded.
    void checkFaceModel();

    ContentView* content_ = nullptr;
};

}  // namespace lanternfold
