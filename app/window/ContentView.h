#pragma once

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace lanternfold {

class AppActions;
class ReviewViewModel;

// The window's content: owns the one controller and shows one screen per case of its scan
// state (start, progress, review, summary, error). A change of case builds the new screen
// afresh and cross-fades over 0.25 s; changes inside a case animate nothing.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    ReviewViewModel& viewModel() const { return *viewModel_; }
    QWidget* currentScreenForTests() const { return screen_; }
    // 0 idle, 1 scanning, 2 reviewing, 3 done, 4 error.
    int screenCodeForTests() const { return code_; }
    // The fading picture of the previous screen while a cross-fade runs, else null.
    QWidget* crossFade() const { return fade_.data(); }
    AppActions* appActionsForTests() const { return actions_; }

    // Opens the settings sheet as the screen's own settings button does (the start screen and
    // the review have one; the other screens offer no settings).
    void openSettings();
    // Whether the screen shown offers undo of the last removal now.
    bool canUndo() const;

private:
    void stateChanged();
    QWidget* makeScreen();
    void showScreen(bool animated);

    std::unique_ptr<ReviewViewModel> viewModel_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* screen_ = nullptr;
    QPointer<QLabel> fade_;
    AppActions* actions_ = nullptr;
    int code_ = -1;
};

}  // namespace lanternfold
