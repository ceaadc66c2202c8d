/*
 * Draws one photo at a zoom and pan that it reads from a shared object at each paint, or a turning
 * arc while there is no photo. Choosing an item takes the image from the cache, or starts a load
 * whose watcher delivers it later. Both ways end in setImage(), which updates the picture, the
 * spinner and the screen together. The cache and the sync object are held by reference and must
 * outlive the widget.
 */
#include "viewers/SyncedPhotoView.h"

#include <algorithm>

#include <QFutureWatcher>
#include <QPainter>
#include <QTimer>

#include "platform/look/Motion.h"
#include "viewers/LightboxImageCache.h"
#include "viewers/PhotoPaneSync.h"

namespace lanternfold {

SyncedPhotoView::SyncedPhotoView(LightboxImageCache& cache, const PhotoPaneSync& sync, QWidget* parent)
    : QWidget(parent), cache_(cache), sync_(sync), spinnerTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("syncedPhotoView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
    // The view keeps no copy of zoom or pan; a change only asks for a repaint, which reads the new
    // values.
    connect(&sync_, &PhotoPaneSync::changed, this, qOverload<>(&QWidget::update));
    spinnerTimer_->setInterval(80);
    connect(spinnerTimer_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        update();
    });
    updateSpinner();
}

SyncedPhotoView::~SyncedPhotoView() = default;

void SyncedPhotoView::setItem(const PhotoItem& item) {
    // The same id again neither restarts a running load nor repeats a finished one.
    if (item_ && item_->id == item.id)
        return;
    item_ = item;
    // The load for the item left is dropped, not cancelled: the cache still stores it.
    delete load_.data();
    if (std::optional<QImage> stored = cache_.cachedImage(item.id)) {
        setImage(std::move(stored));
        return;
    }
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    load_ = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (load_ != watcher)
            return;
        std::optional<QImage> result;
        // A cancelled load can finish without a result. It counts as failed, which clears the
        // photo and brings the spinner back.
        if (watcher->future().isValid() && watcher->future().resultCount() > 0)
            result = watcher->future().result();
        // Cleared first, so a later setItem() does not delete a watcher already due for deletion.
        // deleteLater() is used because the watcher is still emitting this signal.
        load_ = nullptr;
        watcher->deleteLater();
        setImage(std::move(result));
    });
    // Set after the connection, so that a future which has already finished is still reported.
    watcher->setFuture(cache_.request(item));
}

void SyncedPhotoView::setImage(std::optional<QImage> image) {
    image_ = std::move(image);
    // Converted once here rather than at every paint during a zoom or pan.
    pixmap_ = image_ ? QPixmap::fromImage(*image_) : QPixmap();
    updateSpinner();
    update();
}

void SyncedPhotoView::updateSpinner() {
    // With motion turned off the timer stays stopped and the arc is drawn standing still.
    if (isShowingSpinner() && motionEnabled())
        spinnerTimer_->start();
    else
        spinnerTimer_->stop();
}

QRectF SyncedPhotoView::imageRect(QSizeF imageSize, QRectF bounds, double zoom, QSizeF pan) {
    // Also guards the divisions below against a zero side.
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {};
    // A 3000 x 2000 photo in 400 x 400 fits at 0.133. At zoom 2 it measures 800 x 533, and a pan
    // of (50, 0) puts its left edge at 250 - 400 = -150.
    const double fit = std::min(bounds.width() / imageSize.width(), bounds.height() / imageSize.height());
    const QSizeF drawn = imageSize * fit * zoom;
    const QPointF centre = bounds.center() + QPointF(pan.width(), pan.height());
    return {centre.x() - drawn.width() / 2.0, centre.y() - drawn.height() / 2.0, drawn.width(), drawn.height()};
}

QRectF SyncedPhotoView::drawnImageRect() const {
    if (!image_)
        return {};
    return imageRect(image_->size(), rect(), sync_.drawnZoom(), sync_.drawnPan());
}

void SyncedPhotoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(drawnImageRect(), pixmap_, QRectF(pixmap_.rect()));
        return;
    }
    // The spinner: a white arc turning about the centre.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(width() / 2.0 - 12.0, height() / 2.0 - 12.0, 24.0, 24.0);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 3.0));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise. The minus sign makes this
    // quarter circle turn clockwise, once in 12 ticks of 80 ms.
    painter.drawArc(ring, -spinnerAngle_ * 16, 90 * 16);
}

}  // namespace lanternfold
