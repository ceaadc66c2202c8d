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

class QVariantAnimation;
class QWidget;

namespace lanternfold {

class LightboxImageCache;

// One photo as large as the view allows, zoomable by pinch (the platform's native zoom
// gesture) between 1 and maxScale and by double click to doubleTapScale and back, and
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

    const PhotoItem& item() const { return item_; }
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

private:
    QCoro::Task<> loadImage();
    void setImage(QImage image);
    void setScale(double scale);
    QSizeF imageSize() const;
    // The image drawn with the given zoom and pan.
    QRectF frameFor(double scale, QPointF offset) const;
    void stateChanged();
    void animateFrom(double scale, QPointF offset);

    PhotoItem item_;
    QPointer<LightboxImageCache> cache_;
    double maxScale_;
    double doubleTapScale_;
    std::optional<QImage> image_;
    QPixmap pixmap_;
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
