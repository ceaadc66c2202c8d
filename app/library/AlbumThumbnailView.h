#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold {

// The 52 x 52 cover of an album row: the album's newest image, looked up off the main thread
// and asked of the library once, while the row is shown (fast delivery, no download); a
// request still pending when the row is hidden is cancelled, and asked again when it shows.
// The look-up's answer, an image or none, is kept for the row's life. A placeholder until then.
class AlbumThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit AlbumThumbnailView(AssetCollection collection, QWidget* parent = nullptr);
    ~AlbumThumbnailView() override;

    bool hasImage() const { return !image_.isNull(); }
    ImageRequestID pendingRequestForTests() const { return requestID_; }
    // Whether the look-up of the album's newest image has answered (an image or none).
    bool hasAnswerForTests() const { return newest_.has_value(); }
    // Look-ups of the album's newest image made so far.
    int fetchCountForTests() const { return fetchCount_; }
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadThumbnail();
    void requestImage(PhotoLibrary& library, const QString& assetID);
    void cancelThumbnailRequest();

    AssetCollection collection_;
    QImage image_;
    ImageRequestID requestID_ = invalidImageRequestID;
    std::optional<std::optional<QString>> newest_;  // the look-up's answer, once it came
    bool noImage_ = false;                          // the library had no picture to give
    bool fetching_ = false;
    int fetchCount_ = 0;
};

}  // namespace lanternfold
