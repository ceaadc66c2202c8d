#pragma once

#include <optional>

#include <QPointF>

namespace lanternfold {

// Tells the press-drag and the native pinch of a pannable, zoomable view from a click or a
// tremble: a drag counts once it has moved minDragDistance from its press, a pinch once its
// magnification has changed by minPinchChange. Pinch steps are relative changes, multiplied
// up since the pinch began; a step with no begin before it starts a pinch.
class PanZoomTracker {
public:
    PanZoomTracker(double minDragDistance, double minPinchChange)
        : minDragDistance_(minDragDistance), minPinchChange_(minPinchChange) {}

    void press(QPointF position);
    bool isPressed() const { return pressed_; }
    // The translation since the press once the drag counts; none before that or unpressed.
    std::optional<QPointF> move(QPointF position);
    // Ends the press: the translation at release when the drag counted, else none.
    std::optional<QPointF> release(QPointF position);

    void beginPinch();
    // The magnification since the pinch began once the pinch counts; none before that.
    std::optional<double> pinchStep(double change);
    // Ends the pinch: its last magnification when it counted, else none.
    std::optional<double> endPinch();

private:
    double minDragDistance_;
    double minPinchChange_;

    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPosition_;

    bool pinchStarted_ = false;
    double magnification_ = 1.0;
};

}  // namespace lanternfold
