/*
 * Keeps one zoom and pan for two photos side by side and works out what both panes should draw.
 * Committed values change at the end of a gesture or on a button, live gesture values are laid
 * over them, and a reset blends from the old view to the new one. Reading goes from committed to
 * shown to drawn, with the pan clamped on the way. Changes from buttons and gestures first end a
 * running reset, then set their values, then emit changed() once the state is consistent.
 */
#include "viewers/PhotoPaneSync.h"

#include <algorithm>

#include <QEasingCurve>
#include <QVariantAnimation>

#include "platform/look/Motion.h"

namespace lanternfold {

namespace {

double aspectRatio(QSize pixels) {
    if (pixels.width() > 0 && pixels.height() > 0)
        return std::max(double(pixels.width()) / double(pixels.height()), 0.001);
    return 1.0;
}

// The photo's size at zoom 1: fitted whole into the pane.
QSizeF fittedSize(double aspect, QSizeF pane) {
    // Whichever side fills first decides. In a 400 x 400 pane an aspect of 1.5 gives 400 x 266.7,
    // and 0.75 gives 300 x 400.
    if (aspect <= pane.width() / pane.height())
        return {pane.height() * aspect, pane.height()};
    return {pane.width(), pane.width() / aspect};
}

double mix(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace

PhotoPaneSync::PhotoPaneSync(QObject* parent) : QObject(parent), transition_(new QVariantAnimation(this)) {
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setEasingCurve(QEasingCurve::OutCubic);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        Q_EMIT changed();
    });
    connect(transition_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1.0;
        Q_EMIT changed();
    });
}

// Clamped after multiplying, so zoom 5 with a live pinch of 2 shows 6, not 10.
double PhotoPaneSync::effectiveZoom() const { return std::clamp(zoom_ * magnifyBy_, minZoom, maxZoom); }

// Uses the live zoom, so pinching inwards draws the pan in without changing the committed one.
QSizeF PhotoPaneSync::displayedPan() const { return clampedPan(pan_ + dragOffset_, effectiveZoom()); }

double PhotoPaneSync::drawnZoom() const { return mix(fromZoom_, effectiveZoom(), progress_); }

QSizeF PhotoPaneSync::drawnPan() const {
    const QSizeF to = displayedPan();
    return {mix(fromPan_.width(), to.width(), progress_), mix(fromPan_.height(), to.height(), progress_)};
}

QSizeF PhotoPaneSync::paneSize(QSizeF containerSize) {
    return {std::max(0.0, (containerSize.width() - paneGap) / 2.0), containerSize.height()};
}

QSizeF PhotoPaneSync::clampedPan(QSizeF proposed, double zoom) const {
    // At least 1 x 1, unlike paneSize(), because fittedSize() divides by the height.
    const QSizeF pane(std::max((containerSize_.width() - paneGap) * 0.5, 1.0), std::max(containerSize_.height(), 1.0));
    const QSizeF left = fittedSize(aspectRatio(leftPhoto_), pane);
    const QSizeF right = fittedSize(aspectRatio(rightPhoto_), pane);
    // Half of what overhangs the pane is the room to move each way. With 400 x 400 panes at zoom 2
    // and the two photos of the example above, the limits are (2 * 300 - 400) / 2 = 100 across and
    // about 67 down. A photo that does not fill the pane gives 0 and stays centred.
    const double limitX = std::max(0.0, (zoom * std::min(left.width(), right.width()) - pane.width()) * 0.5);
    const double limitY = std::max(0.0, (zoom * std::min(left.height(), right.height()) - pane.height()) * 0.5);
    return {std::clamp(proposed.width(), -limitX, limitX), std::clamp(proposed.height(), -limitY, limitY)};
}

void PhotoPaneSync::setContainerSize(QSizeF size) {
    if (size == containerSize_)
        return;
    // The committed pan stays as it is; the shown pan is clamped to the new panes.
    containerSize_ = size;
    Q_EMIT changed();
}

void PhotoPaneSync::setPhotoSizes(QSize left, QSize right) {
    if (left == leftPhoto_ && right == rightPhoto_)
        return;
    leftPhoto_ = left;
    rightPhoto_ = right;
    Q_EMIT changed();
}

void PhotoPaneSync::zoomIn() {
    stopTransition();
    zoom_ = std::min(zoom_ + zoomStep, maxZoom);
    // The pan is clamped after the zoom is set, because the limits depend on the new zoom.
    pan_ = clampedPan(pan_, zoom_);
    Q_EMIT changed();
}

void PhotoPaneSync::zoomOut() {
    stopTransition();
    zoom_ = std::max(zoom_ - zoomStep, minZoom);
    pan_ = zoom_ == minZoom ? QSizeF(0, 0) : clampedPan(pan_, zoom_);
    Q_EMIT changed();
}

void PhotoPaneSync::resetZoom() {
    stopTransition();
    // The start of the blend must be read before the zoom and pan are overwritten. From zoom 3,
    // progress 0.5 draws 3 + (1 - 3) * 0.5 = 2.
    fromZoom_ = drawnZoom();
    fromPan_ = drawnPan();
    zoom_ = minZoom;
    pan_ = QSizeF(0, 0);
    const int duration = motionMs(resetMs);
    // With no duration, progress_ stays at 1 and the reset shows at once.
    if (duration > 0) {
        progress_ = 0.0;
        transition_->setDuration(duration);
        transition_->start();
    }
    Q_EMIT changed();
}

void PhotoPaneSync::resetPan() {
    stopTransition();
    pan_ = QSizeF(0, 0);
    Q_EMIT changed();
}

void PhotoPaneSync::setDragOffset(QSizeF translation) {
    stopTransition();
    // Stored unclamped, as the whole translation since the drag began; displayedPan() limits what
    // is seen.
    dragOffset_ = translation;
    Q_EMIT changed();
}

void PhotoPaneSync::endDrag(QSizeF translation) {
    stopTransition();
    pan_ = clampedPan(pan_ + translation, zoom_);
    // Cleared together with the commit and before the signal, or the drag would count twice.
    dragOffset_ = QSizeF(0, 0);
    Q_EMIT changed();
}

void PhotoPaneSync::setMagnifyBy(double magnification) {
    stopTransition();
    magnifyBy_ = magnification;
    Q_EMIT changed();
}

void PhotoPaneSync::endMagnification(double magnification) {
    stopTransition();
    zoom_ = std::clamp(zoom_ * magnification, minZoom, maxZoom);
    pan_ = clampedPan(pan_, zoom_);
    // Back to 1 before anyone redraws: zoom 2 pinched by 1.5 commits 3, and a leftover 1.5 would
    // show 4.5.
    magnifyBy_ = 1.0;
    Q_EMIT changed();
}

void PhotoPaneSync::scrollPan(QPointF delta) {
    stopTransition();
    // Each step is committed clamped, so scrolling past the edge builds up no excess and scrolling
    // back moves the photo at once.
    pan_ = clampedPan(pan_ + QSizeF(delta.x(), delta.y()), effectiveZoom());
    Q_EMIT changed();
}

void PhotoPaneSync::stopTransition() {
    // Any new change lands at once: the reset animation jumps to its end.
    if (transition_->state() == QAbstractAnimation::Running)
        transition_->stop();
    // Set by hand, since stop() does not emit finished(). No signal goes out here: the callers
    // emit after their own changes.
    progress_ = 1.0;
}

}  // namespace lanternfold
