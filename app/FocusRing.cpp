/*
 * Decides from application-wide events whether a focus frame is shown, and around which widget.
 * The event filter keeps keyboardMode_ up to date from focus reasons and mouse presses, and
 * follow() turns that mode and the focused widget into a frame or none. The filter returns false,
 * so the events still reach their targets.
 */
#include "app/FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QWidget>

namespace lanternfold {

namespace {

bool wantsRing(const QWidget* widget) {
    if (!widget || widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus))
        return false;
    const QVariant setting = widget->property("focusRing");
    return !setting.isValid() || setting.toBool();
}

}  // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

QWidget* FocusRing::ringedWidget() const { return frame_ && frame_->isVisible() ? frame_->widget() : nullptr; }

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Other reasons, such as a window becoming active, leave the mode as it was.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            keyboardMode_ = true;
        else if (reason == Qt::MouseFocusReason)
            keyboardMode_ = false;
        // The mode may just have changed, so the ring is settled here as well as on focusChanged.
        if (watched->isWidgetType() && watched == QApplication::focusWidget())
            follow(static_cast<QWidget*>(watched));
        break;
    }
    case QEvent::MouseButtonPress:
        if (keyboardMode_) {
            keyboardMode_ = false;
            follow(nullptr);
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow(QWidget* focus) {
    QWidget* target = keyboardMode_ && wantsRing(focus) ? focus : nullptr;
    if (!target) {
        if (frame_)
            frame_->setWidget(nullptr);
        return;
    }
    // The frame can be destroyed along with the widgets around it; the QPointer then reads null
    // and a new one is made.
    if (!frame_)
        frame_ = new QFocusFrame(target);
    frame_->setWidget(target);
}

}  // namespace lanternfold
