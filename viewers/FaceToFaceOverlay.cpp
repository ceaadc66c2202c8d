/*
 * Hosts the comparison over the review and keeps it in step with the view model. followController
 * compares the model's faceToFaceGroupID with its groups, then opens, keeps or discards the view,
 * so closing starts by clearing that id and the model's signal does the rest. The size of the
 * panel hangs on expansion_ alone: layoutPanel, the shadow and the backdrop's hit test all read
 * it, and toggle_ moves it between 0 and 1.
 */
#include "viewers/FaceToFaceOverlay.h"

#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "platform/look/Motion.h"
#include "review/model/ReviewViewModel.h"
#include "viewers/FaceToFaceView.h"

namespace lanternfold {

namespace {

constexpr int shadowRadius = 30;
constexpr double shadowOpacity = 0.5;

}  // namespace

// Each animation step lays out the panel and also repaints the overlay, because the shadow is
// drawn here and not by the view. The last call picks up an id that was set before the signals
// were connected.
FaceToFaceOverlay::FaceToFaceOverlay(ReviewViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), toggle_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("faceToFaceOverlay"));
    setFocusPolicy(Qt::NoFocus);
    toggle_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(toggle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        expansion_ = value.toDouble();
        layoutPanel();
        update();
    });
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    hide();
    connect(&viewModel_, &ReviewViewModel::faceToFaceGroupIDChanged, this, &FaceToFaceOverlay::followController);
    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, &FaceToFaceOverlay::followController);
    followController();
}

FaceToFaceOverlay::~FaceToFaceOverlay() = default;

void FaceToFaceOverlay::followController() {
    const QUuid id = viewModel_.faceToFaceGroupID();
    bool underReview = false;
    if (!id.isNull())
        for (const PhotoGroup& group : viewModel_.groups())
            if (group.id == id) {
                underReview = true;
                break;
            }
    if (!underReview) {
        // Also when the id names a group that has left the review: nothing is shown.
        discardView();
        hide();
        return;
    }
    if (view_ && view_->groupID() == id)
        return;  // the open view follows the group's changes itself
    open(id);
}

// Any earlier view goes first, so a change of id from one group to another never leaves two. The
// view needs its own show(): when the overlay is already visible, a new child stays hidden without
// it.
void FaceToFaceOverlay::open(const QUuid& groupID) {
    discardView();
    auto* view = new FaceToFaceView(viewModel_, groupID, this);
    view_ = view;
    view->setMaximized(maximized_);
    connect(view, &FaceToFaceView::accepted, this, &FaceToFaceOverlay::acceptFaceToFaceChoice);
    connect(view, &FaceToFaceView::closeRequested, this, &FaceToFaceOverlay::closeFaceToFace);
    connect(view, &FaceToFaceView::maximizedChanged, this, &FaceToFaceOverlay::setMaximized);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    layoutPanel();
    show();
    raise();
    view->show();
    view->setFocus(Qt::OtherFocusReason);
}

void FaceToFaceOverlay::discardView() {
    if (!view_)
        return;
    // Hidden at once (its trackpad monitor goes with it), deleted once the event that
    // closed it has been handled: the close may come from inside the view's own handler.
    FaceToFaceView* view = view_;
    // Cleared before hide(), so that anything hiding sets off already finds the overlay without a
    // view.
    view_ = nullptr;
    view->hide();
    view->deleteLater();
}

// Also reached from the view's own button. The view is updated before the early return, and its
// setMaximized emits nothing, so the two cannot call each other in a loop.
void FaceToFaceOverlay::setMaximized(bool maximized) {
    if (view_)
        view_->setMaximized(maximized);
    if (maximized == maximized_)
        return;
    maximized_ = maximized;
    const double target = maximized ? 1.0 : 0.0;
    const int duration = motionMs(toggleMs);
    toggle_->stop();
    // With no duration, or while hidden as after a close, the panel jumps straight to its end
    // state.
    if (duration <= 0 || !isVisible()) {
        expansion_ = target;
        layoutPanel();
        update();
        return;
    }
    // Starts from the present expansion, not from 0 or 1: a toggle reversed at 0.4 runs from 0.4
    // back to 0 without a jump.
    toggle_->setStartValue(expansion_);
    toggle_->setEndValue(target);
    toggle_->setDuration(duration);
    toggle_->start();
}

// The margin shrinks as expansion grows: 24 at 0, 12 at 0.5 and 0 at 1.
QRect FaceToFaceOverlay::panelRectAt(double expansion) const {
    const int margin = qRound(panelMargin * (1.0 - expansion));
    return rect().adjusted(margin, margin, -margin, -margin);
}

QRect FaceToFaceOverlay::panelRect() const { return panelRectAt(maximized_ ? 1.0 : 0.0); }

void FaceToFaceOverlay::layoutPanel() {
    if (!view_)
        return;
    view_->setGeometry(panelRectAt(expansion_));
    view_->setCornerRadius(cornerRadius * (1.0 - expansion_));
}

// Needs the view still open, since the group's id comes from it; the view therefore emits accepted
// before closeRequested.
void FaceToFaceOverlay::acceptFaceToFaceChoice(qsizetype keptIndex, qsizetype otherIndex) {
    if (view_)
        viewModel_.applyFaceToFaceChoice(view_->groupID(), keptIndex, otherIndex);
}

// Clearing the id comes first: followController then discards the view and hides the overlay, so
// un-maximizing needs no animation.
void FaceToFaceOverlay::closeFaceToFace() {
    viewModel_.setFaceToFaceGroupID(QUuid());
    setMaximized(false);
    if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    Q_EMIT closed();
}

bool FaceToFaceOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FaceToFaceOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void FaceToFaceOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, backdropAlpha));
    const double opacity = shadowOpacity * (1.0 - expansion_);
    if (!view_ || opacity <= 0.0)
        return;
    // A soft shadow: rounded rings widening from the panel, each fainter than the last.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRectAt(expansion_);
    const double radius = cornerRadius * (1.0 - expansion_);
    constexpr int rings = 12;
    // The rings are filled one over another from the widest inwards, so darkness adds up towards
    // the panel. At full opacity ring 12 spreads 30 pixels with alpha 0, ring 11 has alpha 1, and
    // ring 1 spreads 2.5 pixels with alpha 36. The part under the panel is covered when the view
    // paints.
    for (int i = rings; i >= 1; --i) {
        const double spread = shadowRadius * double(i) / rings;
        const double fade = 1.0 - double(i) / (rings + 1);
        QPainterPath ring;
        ring.addRoundedRect(panel.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
        painter.fillPath(ring, QColor(0, 0, 0, int(255 * opacity * fade * fade / 3.0)));
    }
}

// Presses the view leaves unhandled arrive here too, so the panel's area is ruled out. Accepting
// every press keeps it from the review below.
void FaceToFaceOverlay::mousePressEvent(QMouseEvent* event) {
    backdropPressed_ = event->button() == Qt::LeftButton && !panelRectAt(expansion_).contains(event->position().toPoint());
    event->accept();
}

void FaceToFaceOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = backdropPressed_ && rect().contains(event->position().toPoint());
    backdropPressed_ = false;
    event->accept();
    if (click)
        closeFaceToFace();
}

}  // namespace lanternfold
