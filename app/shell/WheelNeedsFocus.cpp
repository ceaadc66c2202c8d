#include "app/shell/WheelNeedsFocus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace lanternfold {

void WheelNeedsFocus::guardValueControls(QWidget* form) {
    auto* guard = new WheelNeedsFocus(form);
    QList<QWidget*> controls;
    for (QWidget* child : form->findChildren<QWidget*>())
        // Scroll bars (a combo box's list has one) take the wheel as scroll bars do.
        if ((qobject_cast<QAbstractSlider*>(child) && !qobject_cast<QScrollBar*>(child))
            || qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QComboBox*>(child))
            controls.append(child);
    for (QWidget* control : controls) {
        // Focus by click or Tab only: a wheel turned over the control does not focus it first.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
        return false;
    // Ignored and not delivered: the application hands the wheel on to the control's parents,
    // up to the scroll area around the form.
    event->ignore();
    return true;
}

}  // namespace lanternfold
