#include "app/shell/FocusRing.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QScrollBar>
#include <QStyleOption>
#include <QStylePainter>
#include <QWidget>

namespace lanternfold {

namespace {

bool wantsRing(const QWidget* widget) {
    if (!widget || !(widget->focusPolicy() & Qt::TabFocus))
        return false;
    // A window is ringed only around a part of it.
    if (widget->isWindow() && !widget->property("focusRingAround").isValid())
        return false;
    const QVariant setting = widget->property("focusRing");
    return !setting.isValid() || setting.toBool();
}

// A value control takes the wheel once it has the focus, however it got it: it shows the ring
// after a click too.
bool takesWheelWhenFocused(const QWidget* widget) {
    return (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget))
           || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget);
}

// The widget whose rectangle the ring goes around: the one named by "focusRingAround", else the
// focused control itself.
QWidget* shapeOf(QWidget* target) {
    if (auto* around = qobject_cast<QWidget*>(target->property("focusRingAround").value<QObject*>()))
        return around;
    return target;
}

// A scroll area's viewport: the ring stays inside it, as the control does.
bool isViewport(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// Draws the style's focus frame over its whole rectangle; takes no input.
class RingFrame : public QWidget {
public:
    explicit RingFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        painter.drawControl(QStyle::CE_FocusFrame, option);
    }
};

}  // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

QWidget* FocusRing::ringedWidgetForTests() const { return frame_ && frame_->isVisible() ? target_.data() : nullptr; }

QWidget* FocusRing::ringFrameForTests() const { return frame_ && frame_->isVisible() ? frame_.data() : nullptr; }

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            keyboardMode_ = true;
        else if (reason == Qt::MouseFocusReason)
            keyboardMode_ = false;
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
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // The ringed control, or a parent of it, moved, changed or went: the ring follows.
        if (target_ && frame_ && watched != frame_ && watched->isWidgetType()) {
            const QWidget* shape = shapeOf(target_);
            if (watched == target_ || watched == shape || static_cast<QWidget*>(watched)->isAncestorOf(shape))
                place();
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow(QWidget* focus) {
    target_ = (keyboardMode_ || takesWheelWhenFocused(focus)) && wantsRing(focus) ? focus : nullptr;
    place();
}

void FocusRing::place() {
    QWidget* target = target_ ? shapeOf(target_.data()) : nullptr;
    if (!target || !target_->isVisible() || !target->isVisible() || !target->parentWidget()) {
        if (frame_)
            frame_->hide();
        return;
    }
    const int h = target->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, target);
    const int v = target->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, target);
    QWidget* host = target->parentWidget();
    // A control that draws itself in part of its frame names that part in "focusRingRect".
    const QVariant part = target->property("focusRingRect");
    const QRect drawn = part.isValid() ? part.toRect() : target->rect();
    QRect ring = drawn.translated(target->mapTo(host, QPoint(0, 0))).adjusted(-h, -v, h, v);
    while (!host->rect().contains(ring) && !host->isWindow() && !isViewport(host) && host->parentWidget()) {
        ring.translate(host->pos());
        host = host->parentWidget();
    }
    // A part named for the ring that reaches the window's edge (the review's group column) is
    // ringed just inside it.
    if (target != target_)
        ring &= host->rect();
    if (!frame_)
        frame_ = new RingFrame(host);
    else if (frame_->parentWidget() != host)
        frame_->setParent(host);
    frame_->setGeometry(ring);
    frame_->raise();
    frame_->show();
}

}  // namespace lanternfold
