#pragma once

#include <optional>

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <QCoroTask>

#include "engine/scan/PhotoItem.h"
#include "viewers/PanZoomTracker.h"

class QKeyEvent;
class QVariantAnimation;
class QWheelEvent;
class QWidget;

namespace lanternfold {

class LightboxImageCache;

// One photo as large as the view allows, zoomable by pinch (the platform's native zoom
// gesture) between 1 and maxScale, by double click to doubleTapScale and back, by the wheel
// (about the pointer) and by the keys "+", "-", "0" (fit) and "1" (100 %), and
// pannable by dragging while zoomed, never past the edges of the view. Shows "Loading…"
// until the cache delivers the image. A photo counts as zoomed above zoomThreshold.
// A press on an unzoomed photo is left to the parent (the viewer's click and swipe).
class FullSizePhotoView : public QWidget {
    Q_OBJECT

public:
    static constexpr double zoomThreshold = 1.01;

    // seed: the image the cache already stores for the item, shown at once without a load.
    FullSizePhotoView(PhotoItem item, LightboxImageCache* cache, double maxScale, double doubleTapScale,
                      std::optional<QImage> seed, QWidget* parent = nullptr);
    ~FullSizePhotoView() override;

    const PhotoItem& itemForTests() const { return item_; }
    bool hasImage() const { return image_.has_value(); }
    bool isZoomed() const { return scale_ > zoomThreshold; }
    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }
    // The frame of the drawn image (zoom and pan applied) in this view; null while loading.
    QRectF imageRect() const;

    // Half of (scale x fitted length - space length) per axis, at least 0.
    static QSizeF panLimit(QSizeF space, QSizeF imageSize, double scale);
    static QPointF clampOffset(QPointF proposed, QSizeF limit);

    // Gesture steps, public so the tests can drive them as the events do.
    void magnifyChanged(double magnification);
    void magnifyEnded();
    void dragChanged(QPointF translation);
    void dragEnded();
    void toggleZoom();
    // Zooms by factor about a point of the view (its middle when empty), within 1 to maxScale.
    void zoomBy(double factor, std::optional<QPointF> about = std::nullopt);
    // The zoom at which one pixel of the photo takes one pixel of the screen, within range.
    double actualSizeScale() const;
    // "+" or "=" zoom in, "-" zoom out, "0" fits, "1" shows 100 %: by typed text, with no
    // modifier beyond Shift or the keypad. Returns whether the press was one of them.
    bool handleZoomKey(const QKeyEvent& event);

Q_SIGNALS:
    void zoomedChanged(bool zoomed);
    void imageRectChanged(const QRectF& rect);
    void imageLoaded();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QCoro::Task<> loadImage();
    // The full-size image in place of a display image drawn larger than its pixels (zoomed
    // in, or a window grown past the display size): asked for once per view.
    void loadFullImageIfShort();
    QCoro::Task<> loadFullImage();
    void setImage(QImage image);
    void setScale(double scale);
    QSizeF imageSize() const;
    // The image drawn with the given zoom and pan.
    QRectF frameFor(double scale, QPointF offset) const;
    void stateChanged();
    void animateFrom(double scale, QPointF offset);
    void zoomTo(double scale, std::optional<QPointF> about);

    PhotoItem item_;
    QPointer<LightboxImageCache> cache_;
    double maxScale_;
    double doubleTapScale_;
    std::optional<QImage> image_;
    QPixmap pixmap_;
    bool fullRequested_ = false;
    double scale_ = 1;
    double steadyScale_ = 1;
    QPointF offset_;
    QPointF steadyOffset_;

    // The pinch and the drag in progress.
    PanZoomTracker gestures_;

    // Zoom animation of a double click: drawn values go from these to the current state.
    QVariantAnimation* animation_ = nullptr;
    double fromScale_ = 1;
    QPointF fromOffset_;
    double progress_ = 1;

    QWidget* placeholder_ = nullptr;
    QRectF lastReportedRect_;
};

}  // namespace lanternfold
