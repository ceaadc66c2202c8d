#include "app/window/AppActions.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace lanternfold {

namespace {

// The platform's keys for a standard action, with the usual Linux one where the platform
// theme names none (a bare X session has no Preferences keys).
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence& usual) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (!keys.contains(usual))
        keys.prepend(usual);
    return keys;
}

}  // namespace

AppActions::AppActions(QWidget* window) : QObject(window) {
    quit_ = new QAction(QStringLiteral("Quit"), window);
    quit_->setObjectName(QStringLiteral("quitAction"));
    quit_->setShortcuts(standardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    quit_->setShortcutContext(Qt::WindowShortcut);
    // Closing the last window quits, through the same path as the window's close button.
    connect(quit_, &QAction::triggered, window, [window] { window->window()->close(); });
    window->addAction(quit_);

    settings_ = new QAction(QStringLiteral("Settings…"), window);
    settings_->setObjectName(QStringLiteral("settingsAction"));
    settings_->setShortcuts(standardKeys(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    settings_->setShortcutContext(Qt::WindowShortcut);
    connect(settings_, &QAction::triggered, this, &AppActions::settingsRequested);
    window->addAction(settings_);
}

}  // namespace lanternfold
