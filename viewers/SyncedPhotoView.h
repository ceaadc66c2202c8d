#pragma once

#include <optional>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "engine/scan/PhotoItem.h"

class QTimer;
template <typename T>
class QFutureWatcher;

namespace lanternfold {

class LightboxImageCache;
class PhotoPaneSync;

// One photo of the side-by-side comparison: fitted whole into the widget, then scaled by the
// shared zoom around its centre and moved by the shared pan. Loads through the comparison's
// cache and shows a white spinner until the image is there. Takes no input: the comparison
// owns zoom, pan and every gesture.
class SyncedPhotoView : public QWidget {
    Q_OBJECT

public:
    SyncedPhotoView(LightboxImageCache& cache, const PhotoPaneSync& sync, QWidget* parent = nullptr);
    ~SyncedPhotoView() override;

    // Shows another item. The previous photo stays until the new one is there: at once when
    // the cache holds it, else when its load ends; a late result for an item left is dropped.
    void setItem(const PhotoItem& item);
    const std::optional<PhotoItem>& itemForTests() const { return item_; }

    // The photo shown; none before the first load ends and after a load that failed.
    const std::optional<QImage>& imageForTests() const { return image_; }
    bool isShowingSpinner() const { return !image_.has_value(); }

    // Where the photo is drawn for the current zoom and pan, in widget coordinates.
    QRectF drawnImageRect() const;
    // The fitted rectangle of a photo of imageSize in bounds, scaled by zoom about the
    // centre and moved by pan.
    static QRectF imageRect(QSizeF imageSize, QRectF bounds, double zoom, QSizeF pan);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setImage(std::optional<QImage> image);
    void updateSpinner();

    LightboxImageCache& cache_;
    const PhotoPaneSync& sync_;
    std::optional<PhotoItem> item_;
    std::optional<QImage> image_;
    QPixmap pixmap_;
    QPointer<QFutureWatcher<std::optional<QImage>>> load_;
    QTimer* spinnerTimer_;
    int spinnerAngle_ = 0;
};

}  // namespace lanternfold
