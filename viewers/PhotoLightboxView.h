#pragma once

#include <QDialog>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include "engine/scan/PhotoItem.h"
#include "review/types/PhotoGroup.h"
#include "viewers/FullSizePhotoView.h"  // QPointer needs the complete type

class QLabel;
class QPropertyAnimation;
class QToolButton;
class QWidget;

namespace lanternfold {

class LightboxImageCache;
class PageDots;
class PhotoInfoPanel;

// The photos of one group one at a time, large, on black: arrows, keys and page dots page
// through them, the photo zooms and pans, the bottom bar shows its score and whether it is
// kept, and an information panel rises from the bottom. Reads the group only. Owns its
// image cache, which loads the photos at screen size (the shown one at full size once
// zoomed in), and loads the neighbours of the shown photo ahead of need. A window-modal
// sheet: open it with open(); it closes with reject().
class PhotoLightboxView : public QDialog {
    Q_OBJECT

public:
    static constexpr double maxScale = 6;
    static constexpr double doubleTapScale = 2.5;
    static constexpr int panelSpringMs = 350;
    static constexpr qreal swipeThreshold = 40;

    // items only: every photo counts as kept and no score is shown.
    PhotoLightboxView(QList<PhotoItem> items, qsizetype startIndex, QWidget* parent = nullptr);
    PhotoLightboxView(PhotoGroup group, qsizetype startIndex, QWidget* parent = nullptr);
    ~PhotoLightboxView() override;

    static LightboxImageCache* makeImageCache(QObject* parent);
    // The viewer's black, and the colour of the kept / marked-for-removal line drawn on it.
    static QColor backgroundColour();
    static QColor decisionColour(bool kept);
    static QColor counterColour();

    const PhotoGroup& groupForTests() const { return group_; }
    qsizetype currentIndex() const { return currentIndex_; }
    bool showInfo() const { return showInfo_; }
    bool isPhotoZoomed() const { return isPhotoZoomed_; }
    LightboxImageCache& imageCache() const { return *imageCache_; }
    FullSizePhotoView* photoViewForTests() const { return photoView_; }
    PhotoInfoPanel* infoPanelForTests() const { return infoPanel_; }
    // The last frame of the shown photo, in this dialog's coordinates; null while none.
    QRectF imageRect() const;

    // Moves by step (-1 or +1); false (ignored) at either end, without wrapping.
    bool navigate(int step);
    void setCurrentIndex(qsizetype index);
    void closeInfoOrDismiss();
    void toggleInfo();
    void setShowInfo(bool show);
    void prefetchNeighbors();
    // The viewer's handling of a click at a point of this dialog (outside the photo: close
    // the panel or the viewer) and of a vertical swipe (up shows the panel, down hides it).
    void clickAt(QPointF position);
    void swipe(qreal verticalTranslation);

Q_SIGNALS:
    void currentIndexChanged(qsizetype index);
    void showInfoChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeTopBar();
    QWidget* makePhotoArea();
    QWidget* makeBottomBar();
    void showPhoto();
    void updateBars();
    void placeOverlays();
    void placePanel(bool animated);
    void setPhotoZoomed(bool zoomed);
    // Grows the cache's display size to the screen's and this viewer's, in device pixels.
    void updateDisplaySize();
    // Lies exactly over the window it was opened from (none: its own size).
    void coverHostWindow();

    PhotoGroup group_;
    bool hasScores_;
    qsizetype currentIndex_;
    int lastStep_ = +1;  // the way the last move went
    bool showInfo_ = false;
    bool isPhotoZoomed_ = false;
    LightboxImageCache* imageCache_;

    QWidget* photoArea_ = nullptr;
    QPointer<FullSizePhotoView> photoView_;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QToolButton* infoButton_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* score_ = nullptr;
    QWidget* scoreBox_ = nullptr;
    QLabel* decisionSymbol_ = nullptr;
    QLabel* decision_ = nullptr;
    PageDots* dots_ = nullptr;
    PhotoInfoPanel* infoPanel_ = nullptr;
    QPropertyAnimation* panelAnimation_ = nullptr;

    bool pressed_ = false;
    QPointF pressPosition_;
    QPointer<QWidget> hostWindow_;
};

}  // namespace lanternfold
