#include "app/window/AppActions.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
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

AppActions::AppActions(QWidget* window) : QObject(window), host_(window) {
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
    connect(settings_, &QAction::triggered, this, [this] {
        // From a viewer, the viewer gives way to the sheet.
        if (QWidget* active = QApplication::activeWindow(); active && active != host_->window())
            active->close();
        Q_EMIT settingsRequested();
    });
    window->addAction(settings_);

    undo_ = new QAction(QStringLiteral("Undo"), window);
    undo_->setObjectName(QStringLiteral("undoAction"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo_->setShortcutContext(Qt::WindowShortcut);
    undo_->setEnabled(false);
    connect(undo_, &QAction::triggered, this, &AppActions::undoRequested);
    window->addAction(undo_);

    // Viewer windows opened over this one carry the same actions.
    qApp->installEventFilter(this);
}

bool AppActions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* shown = static_cast<QWidget*>(watched);
        if (shown->isWindow() && shown != host_->window() && shown->property("appShortcuts").toBool() &&
            shown->parentWidget() && shown->parentWidget()->window() == host_->window())
            for (QAction* action : actions())
                if (!shown->actions().contains(action))
                    shown->addAction(action);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lanternfold
