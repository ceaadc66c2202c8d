#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace lanternfold {

// The window's own actions, in one place with their texts, shortcuts and enabled states: "Quit"
// (the platform's Quit keys, Ctrl+Q) closes the window, which ends the application; "Settings…"
// (the Preferences keys, Ctrl+,) opens the settings sheet on the screens that offer it. Both act
// wherever the focus is in the window, and not while a sheet is open over it.
class AppActions : public QObject {
    Q_OBJECT
public:
    // Adds the actions to window (the window's content is enough).
    explicit AppActions(QWidget* window);

    QAction* quitAction() const { return quit_; }
    QAction* settingsAction() const { return settings_; }

Q_SIGNALS:
    void settingsRequested();

private:
    QAction* quit_;
    QAction* settings_;
};

}  // namespace lanternfold
