#pragma once

#include <QImage>
#include <QWidget>

#include "platform/PhotoLibrary.h"

namespace lanternfold {

// The 52 x 52 cover of an album row: the album's newest image, asked of the library while
// the row is shown (fast delivery, no download) and cancelled when it is hidden; a
// placeholder until then.
class AlbumThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit AlbumThumbnailView(AssetCollection collection, QWidget* parent = nullptr);
    ~AlbumThumbnailView() override;

    bool hasImage() const { return !image_.isNull(); }
    ImageRequestID pendingRequest() const { return requestID_; }
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadThumbnail();
    void cancelThumbnailRequest();

    AssetCollection collection_;
    QImage image_;
    ImageRequestID requestID_ = invalidImageRequestID;
};

}  // namespace lanternfold
