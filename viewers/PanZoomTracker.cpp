/*
 * Holds back small movements until they pass a threshold, then reports the whole change since the
 * gesture began. Drags and pinches share no state. A threshold once passed stays passed until the
 * gesture ends, so moving back to the start still yields a value.
 */
#include "viewers/PanZoomTracker.h"

#include <cmath>

namespace lanternfold {

void PanZoomTracker::press(QPointF position) {
    pressed_ = true;
    dragging_ = false;
    pressPosition_ = position;
}

std::optional<QPointF> PanZoomTracker::move(QPointF position) {
    if (!pressed_)
        return std::nullopt;
    const QPointF translation = position - pressPosition_;
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < minDragDistance_)
        return std::nullopt;
    dragging_ = true;
    return translation;
}

std::optional<QPointF> PanZoomTracker::release(QPointF position) {
    const bool dragged = pressed_ && dragging_;
    pressed_ = false;
    dragging_ = false;
    if (!dragged)
        return std::nullopt;
    return position - pressPosition_;
}

void PanZoomTracker::beginPinch() {
    pinchStarted_ = false;
    magnification_ = 1.0;
}

std::optional<double> PanZoomTracker::pinchStep(double change) {
    // Steps compound: two of 0.1 give 1.1 * 1.1 = 1.21.
    magnification_ *= 1.0 + change;
    if (!pinchStarted_ && std::abs(magnification_ - 1.0) < minPinchChange_)
        return std::nullopt;
    pinchStarted_ = true;
    return magnification_;
}

std::optional<double> PanZoomTracker::endPinch() {
    const std::optional<double> result = pinchStarted_ ? std::optional<double>(magnification_) : std::nullopt;
    // Resets the product, so a following pinchStep() without beginPinch() counts from 1.0.
    beginPinch();
    return result;
}

}  // namespace lanternfold
