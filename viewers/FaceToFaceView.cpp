/*
 * Runs the comparison of two photos from one group. It holds its own copy of the group and the two
 * indices; clicks, keys and browse signals change an index or the shared zoom, and showPhotos
 * carries the result to the panes, the photo sizes in sync_ and the subtitle. Zoom and pan live in
 * sync_, whose changed signal refreshes the toolbar. Choices and closing are only announced,
 * accepted before closeRequested, and the host acts on them. Keys are first claimed from the
 * shortcuts in event(), then handled in handleKeyPress.
 */
#include "viewers/FaceToFaceView.h"

#include <algorithm>
#include <numeric>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "review/model/ReviewViewModel.h"
#include "viewers/ComparisonPane.h"
#include "viewers/ComparisonStyle.h"
#include "viewers/LightboxImageCache.h"
#include "viewers/PhotoPaneSync.h"
#include "viewers/SyncedPhotoView.h"
#include "viewers/TrackpadScrollCapture.h"

namespace lanternfold {

using comparison::TextStyle;

// The order matters: the group and its starting indices must be known, and the panes and labels
// built, before showPhotos fills them. If no group has the id, group_ stays empty and the view
// opens without photos. The closing setMaximized gives the maximize button its symbol and tooltip,
// which makeHeaderBar leaves out.
FaceToFaceView::FaceToFaceView(ReviewViewModel& viewModel, QUuid groupID, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      groupID_(groupID),
      imageCache_(new LightboxImageCache(this)),
      sync_(new PhotoPaneSync(this)) {
    setObjectName(QStringLiteral("faceToFaceView"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, false);

    for (const PhotoGroup& candidate : viewModel_.groups())
        if (candidate.id == groupID_) {
            group_ = candidate;
            break;
        }
    std::tie(leftIndex_, rightIndex_) = initialIndices(group_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeaderBar());
    column->addWidget(makeComparisonArea(), 1);
    column->addWidget(makeLegend());

    connect(sync_, &PhotoPaneSync::changed, this, &FaceToFaceView::updateToolbar);
    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, &FaceToFaceView::followGroup);
    showPhotos();
    setMaximized(false);
}

FaceToFaceView::~FaceToFaceView() = default;

// Picks the two best scores, the best on the left. The stable sort keeps equal scores in group
// order: 0.7, 0.9, 0.9 gives 1 and 2. With fewer than two scores the right side takes the first
// photo that is not on the left, so an unscored group of three gives 0 and 1. A group of one
// photo, or none, gives 0 on both sides.
std::pair<qsizetype, qsizetype> FaceToFaceView::initialIndices(const PhotoGroup& group) {
    QList<qsizetype> order(group.scores.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return group.scores[a] > group.scores[b]; });
    if (order.size() >= 2)
        return {order[0], order[1]};
    const qsizetype left = order.isEmpty() ? 0 : order[0];
    const qsizetype right = group.items.size() <= 1 ? left : (left == 0 ? 1 : 0);
    return {left, right};
}

// Steps round the group and skips the photo on the other side. Adding count before the remainder
// keeps a step of -1 from going negative: of four photos, side 0 with 3 opposite goes to 3, which
// is taken, and then to 2. With two photos the skip leads back to the start, so the side keeps its
// photo.
qsizetype FaceToFaceView::cycledIndex(qsizetype sideIndex, qsizetype otherIndex, int step, qsizetype count) {
    if (count < 2)
        return sideIndex;
    qsizetype next = (sideIndex + step + count) % count;
    if (next == otherIndex)
        next = (next + step + count) % count;
    return next;
}

QToolButton* FaceToFaceView::makeToolButton(const QString& name, const QString& symbol) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    comparison::setButtonSymbol(button, symbol);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(comparison::font(TextStyle::title3));
    button->setStyleSheet(comparison::plainWhiteButtonStyle());
    return button;
}

QWidget* FaceToFaceView::makeHeaderBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("headerBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);

    auto* close = makeToolButton(QStringLiteral("closeButton"), QStringLiteral("xmark.circle.fill"));
    close_ = close;
    close->setFocusPolicy(Qt::TabFocus);
    close->setToolTip(tr("Close (Esc)"));
    close->setFont(comparison::font(TextStyle::title2));
    // No Esc shortcut here: Esc belongs to the key handler alone.
    connect(close, &QToolButton::clicked, this, &FaceToFaceView::closeRequested);
    row->addWidget(close);
    row->addStretch();

    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    auto* title = new QLabel(tr("Face-to-Face"), bar);
    title->setObjectName(QStringLiteral("headerTitle"));
    title->setFont(comparison::font(TextStyle::headline));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setAlignment(Qt::AlignCenter);
    subtitle_ = new QLabel(bar);
    subtitle_->setObjectName(QStringLiteral("headerSubtitle"));
    subtitle_->setFont(comparison::figureFont(TextStyle::caption2));
    subtitle_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
    subtitle_->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    header->addWidget(subtitle_);
    row->addLayout(header);
    row->addStretch();

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    zoomOut_ = makeToolButton(QStringLiteral("zoomOutButton"), QStringLiteral("minus.magnifyingglass"));
    connect(zoomOut_, &QToolButton::clicked, this, &FaceToFaceView::zoomOut);
    zoomFigure_ = new QLabel(bar);
    zoomFigure_->setObjectName(QStringLiteral("zoomFigure"));
    zoomFigure_->setFont(comparison::figureFont(TextStyle::caption));
    zoomFigure_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    zoomFigure_->setFixedWidth(50);
    zoomFigure_->setAlignment(Qt::AlignCenter);
    zoomIn_ = makeToolButton(QStringLiteral("zoomInButton"), QStringLiteral("plus.magnifyingglass"));
    connect(zoomIn_, &QToolButton::clicked, this, &FaceToFaceView::zoomIn);
    reset_ = makeToolButton(QStringLiteral("resetZoomButton"), QStringLiteral("arrow.counterclockwise.circle"));
    reset_->setToolTip(tr("Reset zoom & pan (0)"));
    connect(reset_, &QToolButton::clicked, this, &FaceToFaceView::resetZoom);
    maximize_ = makeToolButton(QStringLiteral("maximizeButton"), QString());
    connect(maximize_, &QToolButton::clicked, this, &FaceToFaceView::toggleMaximized);
    for (QWidget* item : {static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(zoomFigure_),
                          static_cast<QWidget*>(zoomIn_), static_cast<QWidget*>(reset_),
                          static_cast<QWidget*>(maximize_)})
        toolbar->addWidget(item);
    row->addLayout(toolbar);
    return bar;
}

// Both panes get the same image cache and the same sync_, which is what ties their zoom and pan
// together. Their signals carry the side, so one slot serves both. The scroll capture is raised
// over the panes and covers the whole area, and its movements reach sync_ through scrollPan.
QWidget* FaceToFaceView::makeComparisonArea() {
    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("comparisonArea"));
    // The panes are placed by hand in layoutComparisonArea, so the area's resizes have to be
    // watched from here.
    area_->installEventFilter(this);
    leftPane_ = new ComparisonPane(false, *imageCache_, *sync_, area_);
    rightPane_ = new ComparisonPane(true, *imageCache_, *sync_, area_);
    for (ComparisonPane* pane : {leftPane_, rightPane_}) {
        connect(pane, &ComparisonPane::browseRequested, this, &FaceToFaceView::cycle);
        connect(pane, &ComparisonPane::keepRequested, this, &FaceToFaceView::keep);
    }
    scrollCapture_ = new TrackpadScrollCapture([this](QPointF delta) { scrollPan(delta); }, area_);
    scrollCapture_->raise();
    return area_;
}

QWidget* FaceToFaceView::makeLegend() {
    auto* legend = new QLabel(this);
    legend->setObjectName(QStringLiteral("shortcutLegend"));
    legend->setTextFormat(Qt::RichText);
    legend->setText(tr("<b>1</b> keep left · <b>2</b> keep right · <b>↑ ↓</b> cycle left · <b>← →</b> cycle right"
                       " · <b>+/\u2212</b> zoom · <b>0</b> reset · <b>Esc</b> close"));
    legend->setFont(comparison::font(TextStyle::caption));
    legend->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
    legend->setContentsMargins(16, 10, 16, 10);
    return legend;
}

bool FaceToFaceView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize)
        layoutComparisonArea();
    return QWidget::eventFilter(watched, event);
}

// sync_ learns the new size along with the panes. The right pane is measured from the right edge,
// so whatever width the two panes leave over, rounding included, falls between them.
void FaceToFaceView::layoutComparisonArea() {
    const QSize size = area_->size();
    sync_->setContainerSize(QSizeF(size));
    const int paneWidth = int(PhotoPaneSync::paneSize(QSizeF(size)).width());
    leftPane_->setGeometry(0, 0, paneWidth, size.height());
    rightPane_->setGeometry(size.width() - paneWidth, 0, paneWidth, size.height());
    scrollCapture_->setGeometry(area_->rect());
}

void FaceToFaceView::followGroup() {
    for (const PhotoGroup& candidate : viewModel_.groups())
        if (candidate.id == groupID_) {
            // The copy is replaced whole, and the panes then read keepers, favourites and scores
            // afresh; the two indices stay as they were.
            group_ = candidate;
            showPhotos();
            return;
        }
    // Gone from the review: the host closes the view; until then it shows its last copy.
}

void FaceToFaceView::showPhotos() {
    const qsizetype count = group_.items.size();
    leftPane_->showPhoto(group_, leftIndex_);
    rightPane_->showPhoto(group_, rightIndex_);
    // An empty group still reports index 0, so items must not be read then. The indices come from
    // the panes because showPhoto has brought them into range.
    if (count > 0) {
        const PhotoItem& left = group_.items[leftPane_->index()];
        const PhotoItem& right = group_.items[rightPane_->index()];
        sync_->setPhotoSizes(QSize(int(left.pixelWidth), int(left.pixelHeight)),
                             QSize(int(right.pixelWidth), int(right.pixelHeight)));
    }
    subtitle_->setText(tr("Photo %1 vs %2 of %3").arg(leftIndex_ + 1).arg(rightIndex_ + 1).arg(count));
    updateToolbar();
}

// Called on each change in sync_ and after new photos. An effective zoom of 1.5 reads 150%, and
// each button is enabled only while its action is possible.
void FaceToFaceView::updateToolbar() {
    zoomFigure_->setText(QString::asprintf("%.0f%%", sync_->effectiveZoom() * 100.0));
    zoomOut_->setEnabled(sync_->canZoomOut());
    zoomIn_->setEnabled(sync_->canZoomIn());
    reset_->setEnabled(sync_->canReset());
}

// Sets the state and the button without emitting, so the host can call it in answer to
// maximizedChanged. toggleMaximized is the one that emits.
void FaceToFaceView::setMaximized(bool maximized) {
    isMaximized_ = maximized;
    comparison::setButtonSymbol(maximize_, maximized ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                     : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    maximize_->setToolTip(maximized ? tr("Restore") : tr("Fill the window"));
}

void FaceToFaceView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void FaceToFaceView::zoomIn() { sync_->zoomIn(); }
void FaceToFaceView::zoomOut() { sync_->zoomOut(); }
void FaceToFaceView::resetZoom() { sync_->resetZoom(); }
void FaceToFaceView::scrollPan(QPointF delta) { sync_->scrollPan(delta); }

void FaceToFaceView::toggleMaximized() {
    setMaximized(!isMaximized_);
    Q_EMIT maximizedChanged(isMaximized_);
}

// side refers to the member itself, so the assignment moves that pane's index while the other is
// only read as the one to skip.
void FaceToFaceView::cycle(bool isRight, int step) {
    const qsizetype count = group_.items.size();
    if (count < 2)
        return;
    qsizetype& side = isRight ? rightIndex_ : leftIndex_;
    side = cycledIndex(side, isRight ? leftIndex_ : rightIndex_, step, count);
    // The pan resets before the new photos' sizes change the limits.
    sync_->resetPan();
    showPhotos();
}

// The kept index comes from the pane, the other from the opposite side: keeping photo 3 on the
// right with 1 on the left emits accepted(3, 1). The host needs this view to apply the choice, so
// closing comes second.
void FaceToFaceView::keep(qsizetype index, bool isRight) {
    Q_EMIT accepted(index, isRight ? leftIndex_ : rightIndex_);
    Q_EMIT closeRequested();
}

// Tries focus movement first, then Return on a focused control, then typed characters and last the
// arrows and Esc; false means the key was not used. The keypad flag is masked out because keypad
// Enter carries it, and on macOS the arrow keys do too.
bool FaceToFaceView::handleKeyPress(const QKeyEvent& event) {
    // Arrows and Esc act only alone: with Ctrl, Alt, Shift or Meta they are someone else's.
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool shifted = (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    if ((event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) && (plain || shifted)) {
        moveFocus(event.key() == Qt::Key_Tab && plain);
        return true;
    }
    // Return on a control Tab has reached presses it.
    if (plain && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)) {
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            button && tabStops().contains(button)) {
            // A held Return is still consumed but presses the button once, so repeats cannot
            // trigger it again.
            if (!event.isAutoRepeat())
                button->animateClick();
            return true;
        }
    }
    return handleTypedKey(event) || (plain && handleNavigationKey(event.key()));
}

// Goes by the text a key produces, not its key code, so the keyboard layout decides which key
// counts. 1 and 2 name the kept side first and the other second, then close, in the same order as
// keep().
bool FaceToFaceView::handleTypedKey(const QKeyEvent& event) {
    if (event.modifiers() != Qt::NoModifier)
        return false;
    const QString text = event.text();
    if (text == QLatin1String("1")) {
        Q_EMIT accepted(leftIndex_, rightIndex_);
        Q_EMIT closeRequested();
    } else if (text == QLatin1String("2")) {
        Q_EMIT accepted(rightIndex_, leftIndex_);
        Q_EMIT closeRequested();
    } else if (text == QLatin1String("0")) {
        resetZoom();
    } else if (text == QLatin1String("+") || text == QLatin1String("=")) {
        zoomIn();
    } else if (text == QLatin1String("-") || text == QLatin1String("_")) {
        zoomOut();
    } else {
        return false;
    }
    return true;
}

// The first argument of cycle is true for the right pane: left and right arrows browse the right
// photo, up and down the left one.
bool FaceToFaceView::handleNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Left: cycle(true, -1); return true;
        case Qt::Key_Right: cycle(true, +1); return true;
        case Qt::Key_Up: cycle(false, -1); return true;
        case Qt::Key_Down: cycle(false, +1); return true;
        case Qt::Key_Escape: Q_EMIT closeRequested(); return true;
        default: return false;
    }
}

// Tells which keys to claim before shortcuts see them. The named keys are claimed with whatever
// modifiers; handleKeyPress decides later whether to use them. Other keys count when they give a
// printable character without Ctrl, Alt or Meta, so a shifted letter is claimed as well. The empty
// check must come before at(0).
bool FaceToFaceView::wantsKey(const QKeyEvent& event) const {
    switch (event.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            break;
    }
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & commands) && !event.text().isEmpty() && event.text().at(0).isPrint();
}

bool FaceToFaceView::event(QEvent* event) {
    // Plain keys typed while the comparison has focus are its own: the review's shortcuts
    // for the same keys must not act behind it. Keys the view ignores still travel on to
    // its parents as ordinary key presses.
    if (event->type() == QEvent::ShortcutOverride && wantsKey(*static_cast<QKeyEvent*>(event))) {
        // An accepted ShortcutOverride makes Qt deliver the key as a normal key press instead of
        // firing a matching shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void FaceToFaceView::keyPressEvent(QKeyEvent* event) {
    if (handleKeyPress(*event)) {
        event->accept();
        return;
    }
    event->ignore();
}

QList<QWidget*> FaceToFaceView::tabStops() const {
    return {close_, leftPane_->keepButton(), rightPane_->keepButton()};
}

// Walks the three tab stops in a ring. When none has focus, as when the view itself holds it,
// forward starts at the first and backward at the last. Going back adds count - 1 instead of
// subtracting 1, so from stop 0 it is (0 + 2) % 3 = 2 and never negative.
void FaceToFaceView::moveFocus(bool next) {
    const QList<QWidget*> stops = tabStops();
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool FaceToFaceView::focusNextPrevChild(bool next) {
    // Tab stays inside the comparison, whose controls stand over the review.
    moveFocus(next);
    return true;
}

// Zooms one step per event with Ctrl held, however large the delta. Other wheel events, and purely
// horizontal ones, are ignored and so pass to the parent.
void FaceToFaceView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (!(event->modifiers() & Qt::ControlModifier) || delta == 0) {
        event->ignore();
        return;
    }
    if (delta > 0)
        zoomIn();
    else
        zoomOut();
    event->accept();
}

// The header and legend stand on this black ground. The corners outside the rounded path stay
// unpainted, so the host's backdrop and shadow show there; a radius of 0 fills the whole
// rectangle.
void FaceToFaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(ground, Qt::black);
}

void FaceToFaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes the focus once the events of showing are done, so that nothing in them takes it away
    // again. With this as context, the call is dropped if the view is deleted first.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

}  // namespace lanternfold
