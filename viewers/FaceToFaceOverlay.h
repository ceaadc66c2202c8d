#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include "viewers/FaceToFaceView.h"  // QPointer needs the complete type

class QVariantAnimation;

namespace lanternfold {

class ReviewViewModel;

// The review screen's side-by-side layer: while the controller's faceToFaceGroupID names a
// group under review, it covers its parent (the review screen, banners included) with a
// dimmed backdrop and shows that group's FaceToFaceView, floating 24 points in with rounded
// corners and a shadow, or filling the parent while maximized. A click on the backdrop, the
// view's close, Esc in the view and a choice in it all close it the same way. Each opening
// starts a fresh view; otherwise nothing is shown and the layer lets every click through.
class FaceToFaceOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelMargin = 24;
    static constexpr double cornerRadius = 14.0;
    static constexpr int backdropAlpha = 140;  // black at 0.55
    static constexpr int toggleMs = 200;

    // Sizes itself to parent and follows its resizes; the parent hosts it above everything.
    explicit FaceToFaceOverlay(ReviewViewModel& viewModel, QWidget* parent);
    ~FaceToFaceOverlay() override;

    bool isOpen() const { return view_ != nullptr; }
    FaceToFaceView* view() const { return view_; }
    // The panel fills the parent edge to edge; false again after every close.
    bool isMaximized() const { return maximized_; }
    void setMaximized(bool maximized);
    // The panel's frame in overlay coordinates (at the end of a running resize animation).
    QRect panelRect() const;

    // Applies the comparison's choice to the compared group (nothing when it is gone).
    void acceptFaceToFaceChoice(qsizetype keptIndex, qsizetype otherIndex);
    // Closes the comparison: clears faceToFaceGroupID, un-maximizes and gives the keyboard
    // back to the parent, so the review's shortcuts work at once.
    void closeFaceToFace();

Q_SIGNALS:
    // After closeFaceToFace; a host that keeps focus on a particular child restores it here.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followController();
    void open(const QUuid& groupID);
    void discardView();
    void layoutPanel();
    QRect panelRectAt(double expansion) const;

    ReviewViewModel& viewModel_;
    QPointer<FaceToFaceView> view_;
    bool maximized_ = false;
    bool backdropPressed_ = false;
    // 0 floating, 1 filling the parent; animated between the two.
    double expansion_ = 0.0;
    QVariantAnimation* toggle_;
};

}  // namespace lanternfold
