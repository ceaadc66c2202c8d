#pragma once

#include <utility>

#include <QPointF>
#include <QUuid>
#include <QWidget>

#include "review/types/PhotoGroup.h"

class QKeyEvent;
class QLabel;
class QToolButton;
class QWheelEvent;

namespace lanternfold {

class ComparisonPane;
class LightboxImageCache;
class PhotoPaneSync;
class ReviewViewModel;
class TrackpadScrollCapture;

// Two photos of one group side by side at one shared zoom and pan, to choose which to keep.
// Opens on the two best-scored photos; the arrows browse either side, "1" and "2" (or a keep
// button) report the choice through accepted() and then ask to close. The view changes no
// mark itself: its host applies the choice. Follows the group in the controller while it is
// open (marks and scores), keeping its own sides, zoom and pan; owns its image cache.
class FaceToFaceView : public QWidget {
    Q_OBJECT

public:
    FaceToFaceView(ReviewViewModel& viewModel, QUuid groupID, QWidget* parent = nullptr);
    ~FaceToFaceView() override;

    // The photos to open with: the best and the runner-up by score (lower index first on a
    // tie), whatever the keeper marks say.
    static std::pair<qsizetype, qsizetype> initialIndices(const PhotoGroup& group);
    // The index one side moves to by step, wrapping and skipping the other side's index;
    // unchanged with fewer than two photos.
    static qsizetype cycledIndex(qsizetype sideIndex, qsizetype otherIndex, int step, qsizetype count);

    QUuid groupID() const { return groupID_; }
    const PhotoGroup& groupForTests() const { return group_; }
    qsizetype leftIndex() const { return leftIndex_; }
    qsizetype rightIndex() const { return rightIndex_; }
    PhotoPaneSync& sync() const { return *sync_; }
    LightboxImageCache& imageCache() const { return *imageCache_; }
    ComparisonPane* leftPane() const { return leftPane_; }
    ComparisonPane* rightPane() const { return rightPane_; }

    // Whether the host shows the panel filling its window; the view only shows and flips it.
    bool isMaximized() const { return isMaximized_; }
    void setMaximized(bool maximized);
    // Corner radius of the panel's black ground (0 while maximized).
    void setCornerRadius(double radius);

    void zoomIn();
    void zoomOut();
    void resetZoom();
    void toggleMaximized();
    void cycle(bool isRight, int step);
    void keep(qsizetype index, bool isRight);
    void scrollPan(QPointF delta);
    // The comparison's own keys, in the order they are tried: Tab and Shift+Tab (round its
    // controls), Return on a control they reached (presses it), "1", "2", "0", "+"/"=" and
    // "-"/"_" by their typed text and only without any modifier; then the arrows (left and
    // right browse the right side, up and down the left side) and Esc (close). False for every
    // other press, which goes on to the host. A host that sees key presses before the view
    // (the review screen's key router) offers them here first, so the comparison keeps the
    // arrows while it is open.
    bool handleKeyPress(const QKeyEvent& event);
    // The controls Tab and Shift+Tab go round, in order: close, Keep Left, Keep Right.
    QList<QWidget*> tabStops() const;
    // Moves the focus to the next (or previous) of them, wrapping; from the view itself Tab
    // goes to the first and Shift+Tab to the last.
    void moveFocus(bool next);

Q_SIGNALS:
    // The user chose keptIndex over otherIndex (indices into group().items).
    void accepted(qsizetype keptIndex, qsizetype otherIndex);
    // The user asked to close (close button, Esc, or after a choice).
    void closeRequested();
    void maximizedChanged(bool maximized);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Ctrl with the mouse wheel zooms both photos, one zoom step a notch.
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeaderBar();
    QToolButton* makeToolButton(const QString& name, const QString& symbol);
    QWidget* makeComparisonArea();
    QWidget* makeLegend();
    void followGroup();
    void showPhotos();
    void updateToolbar();
    void layoutComparisonArea();
    bool handleTypedKey(const QKeyEvent& event);
    bool handleNavigationKey(int key);
    // Whether a shortcut must not take the press while the comparison has the keyboard: its
    // own keys and any plain typed key, so nothing acts behind it. Presses with Ctrl, Alt or
    // Meta that are not its own stay shortcuts of the window, Ctrl+Z (undo) among them.
    bool wantsKey(const QKeyEvent& event) const;

    ReviewViewModel& viewModel_;
    QUuid groupID_;
    PhotoGroup group_;
    qsizetype leftIndex_ = 0;
    qsizetype rightIndex_ = 0;
    bool isMaximized_ = false;
    double cornerRadius_ = 0.0;

    LightboxImageCache* imageCache_;
    PhotoPaneSync* sync_;
    QLabel* subtitle_ = nullptr;
    QToolButton* close_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QLabel* zoomFigure_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* reset_ = nullptr;
    QToolButton* maximize_ = nullptr;
    QWidget* area_ = nullptr;
    ComparisonPane* leftPane_ = nullptr;
    ComparisonPane* rightPane_ = nullptr;
    TrackpadScrollCapture* scrollCapture_ = nullptr;
};

}  // namespace lanternfold
