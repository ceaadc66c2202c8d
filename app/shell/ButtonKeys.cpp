#include "app/shell/ButtonKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace lanternfold {

ButtonKeys::ButtonKeys(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

QAbstractButton* ButtonKeys::pressedButton(QObject* receiver, const QKeyEvent& key) {
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return nullptr;
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return nullptr;
    if (!qobject_cast<QPushButton*>(receiver) && !qobject_cast<QToolButton*>(receiver))
        return nullptr;
    auto* button = static_cast<QAbstractButton*>(receiver);
    if (button != QApplication::focusWidget() || !button->isVisible() || !button->isEnabled())
        return nullptr;
    return button;
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QAbstractButton* button = pressedButton(watched, *key);
    if (!button)
        return false;
    // Taking the override keeps a window's Return shortcut from acting instead of the button.
    key->accept();
    // At once, as a dialog's button does on Return, so what it opens or closes is there when
    // the press has been handled.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        button->click();
    return true;
}

}  // namespace lanternfold
