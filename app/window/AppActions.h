#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace lanternfold {

// The application's own actions, in one place with their texts, shortcuts and enabled states:
// "Quit" (the platform's Quit keys, Ctrl+Q) closes the window, which ends the application;
// "Settings…" (the Preferences keys, Ctrl+,) opens the settings sheet on the screens that offer
// it, closing a viewer first; "Undo" (Ctrl+Z) undoes the last removal while that can be undone.
// They act wherever the focus is in the window and in the viewer windows opened over it (windows
// whose "appShortcuts" property is true), and not while a sheet is open over it.
class AppActions : public QObject {
    Q_OBJECT
public:
    // Adds the actions to window (the window's content is enough).
    explicit AppActions(QWidget* window);

    QAction* quitAction() const { return quit_; }
    QAction* settingsAction() const { return settings_; }
    QAction* undoAction() const { return undo_; }
    QList<QAction*> actions() const { return {quit_, settings_, undo_}; }

Q_SIGNALS:
    void settingsRequested();
    void undoRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* host_;
    QAction* quit_;
    QAction* settings_;
    QAction* undo_;
};

}  // namespace lanternfold
