#pragma once

#include <QMainWindow>

namespace lanternfold {

class ContentView;

// The application's one window: the root view, opening at 1100 x 720 and at least 940 x 540
// where the screen has room for that (see WindowFit), with no File > New.
// Shows the library's access prompt while it lives, and at start removes the legacy Keys
// folder on a worker thread and says so when the settings cannot be read.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* contentView() const { return content_; }

private:
    // Shows a clear message when the face model cannot be loaded.
    void checkFaceModel();
    // Says so when the stored settings cannot be read: nothing is removed until they are saved.
    void checkSettings();

    ContentView* content_ = nullptr;
};

}  // namespace lanternfold
