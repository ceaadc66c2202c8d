#pragma once

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QSizeF>

class QVariantAnimation;

namespace lanternfold {

// The one zoom and pan that both panes of the side-by-side comparison draw with. Holds the
// committed zoom (1 to 6) and pan, the drag and pinch in progress, and the comparison area's
// size, and clamps every pan so the smaller of the two fitted photos never shows a gap.
// A positive pan moves the images right and down. Main thread only.
class PhotoPaneSync : public QObject {
    Q_OBJECT

public:
    static constexpr double minZoom = 1.0;
    static constexpr double maxZoom = 6.0;
    static constexpr double zoomStep = 0.5;
    static constexpr double paneGap = 2.0;
    static constexpr int resetMs = 200;

    explicit PhotoPaneSync(QObject* parent = nullptr);

    double zoom() const { return zoom_; }
    QSizeF pan() const { return pan_; }
    QSizeF dragOffset() const { return dragOffset_; }
    double magnifyBy() const { return magnifyBy_; }
    QSizeF containerSize() const { return containerSize_; }

    // The zoom shown (live during a pinch) and the pan shown (live during a drag), clamped.
    double effectiveZoom() const;
    QSizeF displayedPan() const;
    // What the panes draw: the shown values, or on the way to them while a reset animates.
    double drawnZoom() const;
    QSizeF drawnPan() const;

    // One pane: half the area less the gap, never negative; the area's full height.
    static QSizeF paneSize(QSizeF containerSize);
    // The nearest pan the two zoomed photos can take. Sizes of 0 count as square, aspect
    // ratios below 1:1000 as 1:1000, and an area not yet measured as panes of 1 x 1.
    QSizeF clampedPan(QSizeF proposed, double zoom) const;

    void setContainerSize(QSizeF size);
    // Pixel sizes of the photos now in the left and right pane.
    void setPhotoSizes(QSize left, QSize right);

    void zoomIn();
    void zoomOut();
    // Back to zoom 1 and no pan; the drawn values follow over resetMs (ease out).
    void resetZoom();
    void resetPan();
    bool canZoomIn() const { return zoom_ < maxZoom; }
    bool canZoomOut() const { return zoom_ > minZoom; }
    bool canReset() const { return zoom_ != minZoom || !pan_.isNull(); }

    // Gestures: live values while they run, then the final translation or magnification.
    void setDragOffset(QSizeF translation);
    void endDrag(QSizeF translation);
    void setMagnifyBy(double magnification);
    void endMagnification(double magnification);
    // One trackpad scroll step, in points.
    void scrollPan(QPointF delta);

Q_SIGNALS:
    // Any value above changed; panes repaint and the toolbar updates.
    void changed();

private:
    void stopTransition();

    double zoom_ = minZoom;
    QSizeF pan_{0, 0};
    QSizeF dragOffset_{0, 0};
    double magnifyBy_ = 1.0;
    QSizeF containerSize_{0, 0};
    QSize leftPhoto_{0, 0};
    QSize rightPhoto_{0, 0};

    // The drawn values a reset starts from, and how far it has come (1 when none runs).
    QVariantAnimation* transition_;
    double fromZoom_ = minZoom;
    QSizeF fromPan_{0, 0};
    double progress_ = 1.0;
};

}  // namespace lanternfold
