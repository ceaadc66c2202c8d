/*
 * Paints a rounded album cover and ties the image request behind it to the widget's visibility.
 * Showing the widget starts a request for the last image of the collection, and hiding or
 * destroying it cancels that request. The answer comes back through the main thread's event queue,
 * fills image_ and triggers a repaint. requestID_ marks a request as taken until it is cancelled.
 */
#include "app/AlbumThumbnailView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app/ShellStyle.h"
#include "platform/SymbolIcons.h"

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
    // The id stays set after the answer arrives, so a repeated show asks nothing again. Hiding
    // clears it, and the next show asks afresh while image_ keeps the old cover.
    if (requestID_ != invalidImageRequestID)
        return;
    const auto library = PhotoLibrary::shared();
    if (!library)
        return;
    FetchOptions options;
    options.mediaTypes = QList<AssetMediaType>{AssetMediaType::image};
    options.sortByCreationDateAscending = true;
    const FetchResult result = library->fetchAssets(collection_, options);
    if (result.count() == 0)
        return;
    // Ascending order puts the newest image last: of 3 results it is index 2. The empty result has
    // returned above, so the index is never -1.
    const QString newest = result.at(result.count() - 1).localIdentifier;
    ImageRequestOptions request;
    request.deliveryMode = ImageDeliveryMode::fastFormat;
    request.resizeMode = ImageResizeMode::fast;
    request.networkAccessAllowed = false;  // a cover held only in the cloud stays a placeholder
    QPointer<AlbumThumbnailView> self(this);
    // 104 is twice the widget's 52 px side, which keeps the cover sharp on a 2x screen.
    const ImageRequestID id = library->requestImage(
        newest, QSizeF(104, 104), ImageContentMode::aspectFill, request,
        [self](std::optional<QImage> image, const ImageResultInfo&) {
            if (!image)
                return;
            // Delivered on any thread; the widget is touched on the main thread only.
            QMetaObject::invokeMethod(
                qApp,
                [self, image = *image] {
                    // The widget may have been destroyed while this call waited in the queue; the
                    // QPointer is then null.
                    if (self) {
                        self->image_ = image;
                        self->update();
                    }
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
        // A 104 x 52 image keeps that size and starts at x = (52 - 104) / 2 = -26, so 26 px are
        // cut from each side.
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, image_);
        return;
    }
    painter.fillRect(rect(), QColor(0, 0, 0, 20));
    symbolIcon(QStringLiteral("photo")).paint(&painter, rect().adjusted(14, 14, -14, -14));
}

}  // namespace lanternfold
