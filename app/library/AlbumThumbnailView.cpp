#include "app/library/AlbumThumbnailView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

#include "app/shell/FutureCallback.h"
#include "app/shell/ShellStyle.h"
#include "platform/look/SymbolIcons.h"

namespace lanternfold {

AlbumThumbnailView::AlbumThumbnailView(AssetCollection collection, QWidget* parent)
    : QWidget(parent), collection_(std::move(collection)) {
    setFixedSize(52, 52);
    setSymbol(this, QStringLiteral("photo"));
}

AlbumThumbnailView::~AlbumThumbnailView() { cancelThumbnailRequest(); }

void AlbumThumbnailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadThumbnail();
}

void AlbumThumbnailView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancelThumbnailRequest();
}

void AlbumThumbnailView::loadThumbnail() {
    // Once per cover: a row shown again, or listed again by a search, keeps the answer it has,
    // a picture or none; only an image request cancelled by a hide is asked again.
    if (hasImage() || noImage_ || fetching_ || requestID_ != invalidImageRequestID)
        return;
    const auto library = PhotoLibrary::shared();
    if (!library)
        return;
    if (newest_) {
        if (*newest_)
            requestImage(*library, **newest_);
        return;
    }
    // The album's newest image, read off the main thread: a large album takes a while to sort.
    // The answer is kept even when the row is hidden before it comes.
    fetching_ = true;
    ++fetchCount_;
    QFuture<std::optional<QString>> newest = QtConcurrent::run([library, collection = collection_] {
        FetchOptions options;
        options.mediaTypes = QList<AssetMediaType>{AssetMediaType::image};
        options.sortByCreationDateDescending = true;
        options.fetchLimit = 1;
        const FetchResult result = library->fetchAssets(collection, options);
        return result.count() > 0 ? std::optional(result.at(0).localIdentifier) : std::nullopt;
    });
    whenFinished(std::move(newest), this, [this, library](const std::optional<QString>& assetID) {
        fetching_ = false;
        newest_ = assetID;
        if (assetID && isVisible())
            requestImage(*library, *assetID);
    });
}

void AlbumThumbnailView::requestImage(PhotoLibrary& library, const QString& assetID) {
    ImageRequestOptions request;
    request.deliveryMode = ImageDeliveryMode::fastFormat;
    request.resizeMode = ImageResizeMode::fast;
    request.networkAccessAllowed = false;  // a cover held only in the cloud stays a placeholder
    QPointer<AlbumThumbnailView> self(this);
    const ImageRequestID id = library.requestImage(
        assetID, QSizeF(104, 104), ImageContentMode::aspectFill, request,
        [self](std::optional<QImage> image, const ImageResultInfo& info) {
            if (info.cancelled || (!image && info.degraded))
                return;
            // Delivered on any thread; the widget is touched on the main thread only.
            QMetaObject::invokeMethod(
                qApp,
                [self, image = image.value_or(QImage())] {
                    AlbumThumbnailView* const view = self.data();
                    if (!view)
                        return;
                    if (image.isNull())
                        view->noImage_ = true;  // unreadable, or only in the cloud: stays a placeholder
                    else
                        view->image_ = image;
                    view->requestID_ = invalidImageRequestID;
                    view->update();
                },
                Qt::QueuedConnection);
        });
    // A request answered at once has already finished; only a pending one needs cancelling.
    requestID_ = id;
}

void AlbumThumbnailView::cancelThumbnailRequest() {
    if (requestID_ == invalidImageRequestID)
        return;
    if (const auto library = PhotoLibrary::shared())
        library->cancelImageRequest(requestID_);
    requestID_ = invalidImageRequestID;
}

void AlbumThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    if (!image_.isNull()) {
        // Aspect fill: scale to cover the square, crop the overflow.
        const QSize scaled = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, image_);
        return;
    }
    painter.fillRect(rect(), QColor(0, 0, 0, 20));
    symbolIcon(QStringLiteral("photo")).paint(&painter, rect().adjusted(14, 14, -14, -14));
}

}  // namespace lanternfold
