#pragma once

#include <QWidget>

#include "review/types/PhotoGroup.h"
#include "viewers/PanZoomTracker.h"

class QLabel;
class QToolButton;
class QPushButton;

namespace lanternfold {

class LightboxImageCache;
class PhotoPaneSync;
class SyncedPhotoView;

// One side of the side-by-side comparison: the synced photo, its number, keeper, protected
// and score badges, the browse buttons at its edges and its keep button. Drags (from 4 points
// on) and pinches anywhere on it move and zoom both panes through the shared PhotoPaneSync.
class ComparisonPane : public QWidget {
    Q_OBJECT

public:
    static constexpr double minDragDistance = 4.0;
    static constexpr double minPinchChange = 0.01;

    ComparisonPane(bool isRight, LightboxImageCache& cache, PhotoPaneSync& sync, QWidget* parent = nullptr);

    // The green of the keeper badge and the keep button, under white text.
    static QColor keepColour();

    // Shows the item at index (brought into the group's range) with the group's marks.
    void showPhoto(const PhotoGroup& group, qsizetype index);
    qsizetype index() const { return index_; }
    bool isRight() const { return isRight_; }
    SyncedPhotoView* photoViewForTests() const { return photo_; }
    QPushButton* keepButton() const { return keep_; }

Q_SIGNALS:
    // Browse this side by step (-1 or +1).
    void browseRequested(bool isRight, int step);
    // Keep the photo shown here.
    void keepRequested(qsizetype index, bool isRight);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeBrowseButton(const QString& name, const QString& symbol, int step);
    void layoutLayers();

    bool isRight_;
    PhotoPaneSync& sync_;
    qsizetype index_ = 0;

    SyncedPhotoView* photo_;
    QWidget* badges_;
    QLabel* number_;
    QLabel* keeperBadge_;
    QLabel* protectedBadge_;
    QLabel* score_;
    QToolButton* previous_;
    QToolButton* next_;
    QPushButton* keep_;

    // The drag and the pinch in progress.
    PanZoomTracker gestures_{minDragDistance, minPinchChange};
};

}  // namespace lanternfold
