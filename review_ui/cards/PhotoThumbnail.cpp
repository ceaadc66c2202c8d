#include "review_ui/cards/PhotoThumbnail.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include "engine/scan/PhotoLibraryManager.h"
#include "engine/scan/ThumbnailCache.h"
#include "platform/look/Motion.h"

namespace lanternfold {

namespace {

PhotoThumbnail::Cancel loadAsset(const LibraryAsset& asset, int side, PhotoThumbnail::Deliver deliver) {
    ThumbnailCache& cache = ThumbnailCache::shared();
    auto completion = [deliver](std::optional<QImage> image, const ImageResultInfo&) {
        if (image && !image->isNull())
            deliver(*image);
    };
    const ImageRequestID id = side >= ThumbnailCache::displaySide ? cache.requestDisplayImage(asset, completion)
                                                                   : cache.requestThumbnail(asset, completion);
    return [id] { ThumbnailCache::shared().manager().cancelImageRequest(id); };
}

}  // namespace

// File tiles decode on their own small pool, so a long scroll never starves the scan engine's pools.
QThreadPool& PhotoThumbnail::fileLoadPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(3);
        // When the application object goes, decodes still queued are dropped and the running
        // ones awaited, so no worker is left running while the process tears down the image
        // libraries it uses.
        qAddPostRoutine(&PhotoThumbnail::finishFileLoads);
        return p;
    }();
    return *pool;
}

void PhotoThumbnail::finishFileLoads() {
    QThreadPool& pool = fileLoadPool();
    pool.clear();
    pool.waitForDone();
}

PhotoThumbnail::PhotoThumbnail(PhotoItem item, ThumbnailContentMode contentMode, bool displayQuality, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      contentMode_(contentMode),
      displayQuality_(displayQuality),
      loader_(defaultLoader()) {
    setObjectName(QStringLiteral("photoThumbnail"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PhotoThumbnail::~PhotoThumbnail() { cancelRequest(); }

int PhotoThumbnail::requestedSide(const PhotoItem& item, bool displayQuality) {
    if (displayQuality)
        return ThumbnailCache::displaySide;
    if (item.isAsset())
        return ThumbnailCache::thumbnailSide;
    return item.mediaKind == PhotoItem::MediaKind::video ? 800 : 400;
}

PhotoThumbnail::Loader PhotoThumbnail::defaultLoader() {
    return [](const PhotoItem& item, int side, Deliver deliver) -> Cancel {
        if (const LibraryAsset* asset = item.asset())
            return loadAsset(*asset, side, std::move(deliver));
        const QUrl* url = item.fileURL();
        if (!url)
            return {};
        const QUrl fileURL = *url;
        const bool video = item.mediaKind == PhotoItem::MediaKind::video;
        // File loads are not cancelled; a late result is dropped by the tile's id check.
        (void)QtConcurrent::run(&fileLoadPool(), [fileURL, side, video, deliver] {
            std::optional<QImage> image;
            if (video)
                image = PhotoLibraryManager::loadThumbnailNow(PhotoItem(fileURL), QSizeF(side, side));
            else
                image = PhotoLibraryManager::imageFileThumbnail(fileURL, QSizeF(side, side));
            if (image && !image->isNull())
                deliver(*image);
        });
        return {};
    };
}

void PhotoThumbnail::setLoaderForTests(Loader loader) { loader_ = loader ? std::move(loader) : defaultLoader(); }

void PhotoThumbnail::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void PhotoThumbnail::setItem(const PhotoItem& item) {
    if (item.id == item_.id) {
        item_ = item;
        return;
    }
    cancelRequest();
    image_ = QImage();
    scaled_ = QPixmap();
    loadedForTile_ = QSize();
    item_ = item;
    updateSpinner();
    update();
    if (isVisible())
        load();
}

void PhotoThumbnail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back on screen loads again; the old picture stays until the new one arrives.
    if (!event->spontaneous())
        load();
    updateSpinner();
}

void PhotoThumbnail::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        cancelRequest();
    updateSpinner();
}

QSize PhotoThumbnail::tilePixels() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

bool PhotoThumbnail::outgrowsPicture() const {
    if (image_.isNull() || !loadedForID_ || *loadedForID_ != item_.id)
        return false;
    const QSize tile = tilePixels();
    // Only a tile larger than the one the picture was brought down for can gain from a reload,
    // and only while the picture is smaller than the size asked of the loader.
    if (tile.width() <= loadedForTile_.width() && tile.height() <= loadedForTile_.height())
        return false;
    if (std::max(image_.width(), image_.height()) >= requestedSide(item_, displayQuality_))
        return false;
    const Qt::AspectRatioMode mode =
        contentMode_ == ThumbnailContentMode::fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    return image_.size().scaled(tile, mode).width() > image_.width();
}

void PhotoThumbnail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isVisible() || !outgrowsPicture())
        return;
    // A window being dragged larger resizes the tile many times; the picture is asked for once
    // the size has settled, and the present one stays on screen meanwhile.
    if (!regrowTimer_) {
        regrowTimer_ = new QTimer(this);
        regrowTimer_->setSingleShot(true);
        connect(regrowTimer_, &QTimer::timeout, this, [this] {
            if (isVisible() && outgrowsPicture())
                load();
        });
    }
    regrowTimer_->start(regrowDelayMs);
}

void PhotoThumbnail::load() {
    cancelRequest();
    loadedForID_ = item_.id;
    QPointer<PhotoThumbnail> self(this);
    const QString id = item_.id;
    // Pictures larger than the tile are brought to its size on the delivering thread, so the
    // main thread only draws them.
    const QSize tile = tilePixels();
    loadedForTile_ = tile;
    const Qt::AspectRatioMode mode =
        contentMode_ == ThumbnailContentMode::fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    Deliver deliver = [self, id, tile, mode](QImage image) {
        if (tile.width() > 1 && tile.height() > 1 && !image.isNull()) {
            const QSize fitted = image.size().scaled(tile, mode);
            if (fitted.width() < image.width())
                image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, id, image = std::move(image)] {
                if (self)
                    self->applyLoadedImage(id, image);
            },
            Qt::QueuedConnection);
    };
    cancel_ = loader_(item_, requestedSide(item_, displayQuality_), std::move(deliver));
}

void PhotoThumbnail::cancelRequest() {
    if (!cancel_)
        return;
    Cancel cancel = std::move(cancel_);
    cancel_ = {};
    cancel();
}

void PhotoThumbnail::applyLoadedImage(const QString& itemID, const QImage& image) {
    if (!loadedForID_ || *loadedForID_ != itemID || image.isNull())
        return;
    image_ = image;
    scaled_ = QPixmap();
    updateSpinner();
    update();
}

void PhotoThumbnail::updateSpinner() {
    const bool spinning = image_.isNull() && isVisible() && motionMs(100) > 0;
    if (spinning && !spinnerTimer_) {
        spinnerTimer_ = new QTimer(this);
        connect(spinnerTimer_, &QTimer::timeout, this, [this] {
            spinnerStep_ = (spinnerStep_ + 1) % 12;
            update();
        });
    }
    if (spinnerTimer_) {
        if (spinning && !spinnerTimer_->isActive())
            spinnerTimer_->start(100);
        else if (!spinning)
            spinnerTimer_->stop();
    }
}

void PhotoThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    if (!image_.isNull()) {
        // Scaled once per picture and tile size; drawing a full display image at every paint
        // would stall scrolling.
        const QSize pixels = (bounds.size() * devicePixelRatioF()).toSize();
        if (scaled_.isNull() || scaledFor_ != pixels) {
            const Qt::AspectRatioMode mode =
                contentMode_ == ThumbnailContentMode::fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
            scaled_ = QPixmap::fromImage(image_.scaled(pixels, mode, Qt::SmoothTransformation));
            scaled_.setDevicePixelRatio(devicePixelRatioF());
            scaledFor_ = pixels;
        }
        const QSizeF size = scaled_.deviceIndependentSize();
        painter.drawPixmap(QPointF(bounds.center() - QPointF(size.width() / 2, size.height() / 2)), scaled_);
        return;
    }
    // Placeholder: a faint fill with a 20-point spinner in the middle.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1f);
    painter.fillRect(bounds, fill);
    const QPointF centre = bounds.center();
    QColor tick = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        const int age = (spinnerStep_ - i + 12) % 12;
        tick.setAlphaF(0.15f + 0.6f * float(12 - age) / 12.0f);
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 30.0);
        painter.setPen(QPen(tick, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -5), QPointF(0, -9));
        painter.restore();
    }
}

}  // namespace lanternfold
