/*
 * Hands trackpad scrolling to a callback while the widget is visible, by filtering the events of
 * the whole application. Showing the widget installs the filter, and hiding or destroying it takes
 * the filter away. Wheel events that do not count as trackpad scrolling pass on untouched.
 */
#include "viewers/TrackpadScrollCapture.h"

#include <QApplication>
#include <QInputDevice>
#include <QWheelEvent>

namespace lanternfold {

TrackpadScrollCapture::TrackpadScrollCapture(ScrollAction onScroll, QWidget* parent)
    : QWidget(parent), onScroll_(std::move(onScroll)) {
    setObjectName(QStringLiteral("trackpadScrollCapture"));
    // Scrolls arrive through the filter, so the widget can let the pointer through to what lies
    // beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

// Covers destruction without a hide event reaching this class first.
TrackpadScrollCapture::~TrackpadScrollCapture() { removeMonitor(); }

void TrackpadScrollCapture::installMonitor() {
    // The flag pairs each install with one removal, however often show and hide events come.
    if (monitoring_ || !qApp)
        return;
    qApp->installEventFilter(this);
    monitoring_ = true;
}

void TrackpadScrollCapture::removeMonitor() {
    if (!monitoring_)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    monitoring_ = false;
}

bool TrackpadScrollCapture::isTrackpadScroll(const QWheelEvent& event) {
    // The coasting after the fingers lift is not captured; those events go on to the widgets.
    if (event.phase() == Qt::ScrollMomentum)
        return false;
    const QInputDevice* device = event.device();
    // Pixel deltas are enough whatever the device says; without them the device must report itself
    // as a touchpad.
    return !event.pixelDelta().isNull() || (device && device->type() == QInputDevice::DeviceType::TouchPad);
}

QPointF TrackpadScrollCapture::scrollDelta(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull())
        return event.pixelDelta();
    // A touchpad that reports only angles: eighths of a degree, 15 points per wheel notch.
    return QPointF(event.angleDelta()) / 8.0;
}

bool TrackpadScrollCapture::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (!isTrackpadScroll(*wheel))
        return false;
    // Consumed at its first delivery (the window), so no widget and no second filter pass
    // sees it.
    if (onScroll_)
        onScroll_(scrollDelta(*wheel));
    // Consumed even when no callback is set.
    return true;
}

void TrackpadScrollCapture::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    installMonitor();
}

void TrackpadScrollCapture::hideEvent(QHideEvent* event) {
    removeMonitor();
    QWidget::hideEvent(event);
}

}  // namespace lanternfold
