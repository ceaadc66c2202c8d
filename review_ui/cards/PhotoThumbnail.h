#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "engine/scan/PhotoItem.h"

class QThreadPool;
class QTimer;

namespace lanternfold {

// How a picture meets its tile: fit shows all of it, fill covers the tile and is cut off.
enum class ThumbnailContentMode { fit, fill };

// Shows one item's picture, loaded asynchronously from the library's thumbnail cache or from
// the file, with a placeholder and spinner until it arrives. A picture is applied only while
// the tile still shows the item its load was started for, so a tile never shows another
// item's picture however late a result comes.
class PhotoThumbnail : public QWidget {
    Q_OBJECT
public:
    // Hands pictures of one load back; callable any number of times, from any thread.
    using Deliver = std::function<void(QImage)>;
    // Cancels a pending load; empty when the load cannot be cancelled.
    using Cancel = std::function<void()>;
    // Starts loading item at about side pixels and returns its cancel action.
    using Loader = std::function<Cancel(const PhotoItem& item, int side, Deliver deliver)>;

    PhotoThumbnail(PhotoItem item, ThumbnailContentMode contentMode, bool displayQuality, QWidget* parent = nullptr);
    ~PhotoThumbnail() override;

    // Shows another item: a different id cancels the pending request, drops the picture
    // (placeholder again) and loads the new one when the tile is on screen.
    void setItem(const PhotoItem& item);
    const PhotoItem& itemForTests() const { return item_; }
    ThumbnailContentMode contentMode() const { return contentMode_; }
    bool displayQuality() const { return displayQuality_; }

    // Replaces the loader (tests use a slow one); the default reads the thumbnail cache or the file.
    void setLoaderForTests(Loader loader);
    static Loader defaultLoader();
    // The bounded pool the default loader decodes files on.
    static QThreadPool& fileLoadPool();
    // Drops the file decodes still queued and waits for the running ones (also done when the
    // application object is destroyed).
    static void finishFileLoads();

    // Corner radius of the tile's clip (0: square corners).
    void setCornerRadius(qreal radius);

    bool hasImageForTests() const { return !image_.isNull(); }
    const QImage& imageForTests() const { return image_; }
    const std::optional<QString>& loadedForID() const { return loadedForID_; }
    bool hasPendingRequestForTests() const { return static_cast<bool>(cancel_); }

    // Pixels asked for: 1400 for display quality; else 600 for library assets, 800 for video
    // files and 400 for other files.
    static int requestedSide(const PhotoItem& item, bool displayQuality);

    // How long a tile that grew past its picture waits for its size to settle before it loads
    // the picture again at the new size.
    static constexpr int regrowDelayMs = 150;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize tilePixels() const;
    // The tile has grown past the one its picture was fitted to, and a larger picture is to be had.
    bool outgrowsPicture() const;
    void load();
    void cancelRequest();
    void applyLoadedImage(const QString& itemID, const QImage& image);
    void updateSpinner();

    PhotoItem item_;
    ThumbnailContentMode contentMode_;
    bool displayQuality_;
    Loader loader_;
    QImage image_;
    QPixmap scaled_;  // image_ at the tile's size
    QSize scaledFor_;
    QSize loadedForTile_;  // the tile, in pixels, the last load brings its picture down to
    QTimer* regrowTimer_ = nullptr;
    Cancel cancel_;
    std::optional<QString> loadedForID_;
    qreal cornerRadius_ = 0;
    QTimer* spinnerTimer_ = nullptr;
    int spinnerStep_ = 0;
};

}  // namespace lanternfold
