/*
 * Builds one half of the comparison as child widgets stacked over a black ground: the photo
 * lowest, then the badges, the browse buttons and the keep button, which layoutLayers places by
 * hand because they overlap. showPhoto fills them from a group and remembers the index, which the
 * keep button later sends with its signal. The pane changes no group itself; browsing and keeping
 * leave it as signals. Mouse drags and native pinches run through gestures_, and what that returns
 * goes to sync_, which the other pane shares.
 */
#include "viewers/ComparisonPane.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/look/SystemPalette.h"
#include "viewers/ComparisonStyle.h"
#include "viewers/PhotoPaneSync.h"
#include "viewers/SyncedPhotoView.h"

namespace lanternfold {

using comparison::TextStyle;

namespace {

// A white capsule label with a symbol in front, on the given colour.
QLabel* makeBadge(const QString& name, const QString& symbol, const QString& text, const QColor& colour,
                  QWidget* parent) {
    // The label is rich text, so the caption is escaped first: a translation holding < or & shows
    // as written instead of being read as markup.
    auto* badge = new QLabel(symbolWithTextHtml(symbol, Qt::white, 13, text.toHtmlEscaped()), parent);
    badge->setTextFormat(Qt::RichText);
    badge->setObjectName(name);
    setSymbol(badge, symbol);
    badge->setFont(comparison::font(TextStyle::caption, true));
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 10px;"
                                        " padding: 4px 8px; }")
                             .arg(colour.name()));
    return badge;
}

}  // namespace

QColor ComparisonPane::keepColour() { return systempalette::legibleAgainst(systempalette::green()); }

// Children stack in the order they are made, so photo_ comes first and everything after it lies on
// top. sync is held by reference and must outlive the pane.
ComparisonPane::ComparisonPane(bool isRight, LightboxImageCache& cache, PhotoPaneSync& sync, QWidget* parent)
    : QWidget(parent), isRight_(isRight), sync_(sync) {
    setObjectName(isRight ? QStringLiteral("rightPane") : QStringLiteral("leftPane"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_AcceptTouchEvents, false);

    photo_ = new SyncedPhotoView(cache, sync, this);

    badges_ = new QWidget(this);
    badges_->setObjectName(QStringLiteral("badges"));
    // Lets the mouse through the whole badge block, its labels included, so a drag can also start
    // on a badge.
    badges_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(badges_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    number_ = new QLabel(badges_);
    number_->setObjectName(QStringLiteral("photoNumber"));
    number_->setFixedSize(30, 30);
    number_->setAlignment(Qt::AlignCenter);
    number_->setFont(comparison::figureFont(TextStyle::title3, true));
    number_->setStyleSheet(QStringLiteral("QLabel { color: black; background: white; border-radius: 15px; }"));
    keeperBadge_ = makeBadge(QStringLiteral("keeperBadge"), QStringLiteral("checkmark.circle.fill"),
                             tr("Current keeper"), keepColour(), badges_);
    protectedBadge_ = makeBadge(QStringLiteral("protectedBadge"), QStringLiteral("lock.fill"), tr("Protected"),
                                systempalette::legibleAgainst(systempalette::blue()), badges_);
    row->addWidget(number_);
    row->addWidget(keeperBadge_);
    row->addWidget(protectedBadge_);
    row->addStretch();
    column->addLayout(row);
    score_ = new QLabel(badges_);
    score_->setObjectName(QStringLiteral("scoreLabel"));
    score_->setFont(comparison::figureFont(TextStyle::caption));
    score_->setStyleSheet(QStringLiteral("QLabel { color: rgba(255,255,255,0.85); }"));
    column->addWidget(score_);

    previous_ = makeBrowseButton(QStringLiteral("previousButton"), QStringLiteral("chevron.left"), -1);
    next_ = makeBrowseButton(QStringLiteral("nextButton"), QStringLiteral("chevron.right"), +1);

    keep_ = new QPushButton(isRight ? tr("Keep Right") : tr("Keep Left"), this);
    keep_->setObjectName(QStringLiteral("keepButton"));
    comparison::setButtonSymbol(keep_, QStringLiteral("checkmark.circle"), 16);
    keep_->setFocusPolicy(Qt::TabFocus);  // Tab reaches it; a click leaves the keys with the view
    keep_->setFont(comparison::font(TextStyle::subheadline, true));
    keep_->setCursor(Qt::PointingHandCursor);
    keep_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; text-align: center;"
                                        " border-radius: 15px; padding: 8px 14px; }"
                                        "QPushButton:pressed { background: %2; }")
                             .arg(keepColour().name(), keepColour().darker(130).name()));
    // index_ is read at the click, not when connecting, so the signal names the photo on show at
    // that moment.
    connect(keep_, &QPushButton::clicked, this, [this] { Q_EMIT keepRequested(index_, isRight_); });
}

// Both browse buttons share one signal and differ in the step their click handler captures. They
// refuse focus, so a click leaves the keyboard where it was. The radius of 22 is half the fixed
// side of 44, which makes them round.
QToolButton* ComparisonPane::makeBrowseButton(const QString& name, const QString& symbol, int step) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    comparison::setButtonSymbol(button, symbol);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(44, 44);
    button->setToolTip(tr("Previous / next photo on this side"));
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,0.45);"
                                         " border: none; border-radius: 22px; }"));
    connect(button, &QToolButton::clicked, this, [this, step] { Q_EMIT browseRequested(isRight_, step); });
    return button;
}

// The index is clamped first: 7 in a group of five becomes 4. An empty group gives index 0,
// disables both browse buttons and returns before items is read, leaving the photo and badges as
// they were.
void ComparisonPane::showPhoto(const PhotoGroup& group, qsizetype index) {
    const qsizetype count = group.items.size();
    index_ = std::max<qsizetype>(0, std::min(index, count - 1));
    previous_->setEnabled(count >= 2);
    next_->setEnabled(count >= 2);
    if (count == 0)
        return;
    photo_->setItem(group.items[index_]);
    number_->setText(QString::number(index_ + 1));
    keeperBadge_->setVisible(group.keptIndices.contains(index_));
    protectedBadge_->setVisible(group.items[index_].isFavorite);
    // scores may be shorter than items; a photo without a score hides the label. A score of 0.874
    // reads "Score 87.4%".
    const bool scored = index_ < group.scores.size();
    score_->setVisible(scored);
    if (scored)
        score_->setText(QString::asprintf("Score %.1f%%", group.scores[index_] * 100.0));
    // The badges shown and the texts have changed, so the block and its neighbours are measured
    // and placed again.
    layoutLayers();
}

// Runs after each resize and each photo shown. Sizes are adjusted before the moves that use them,
// since the keep button is placed from its right and bottom edges. In a pane 500 wide and 600
// high, the 44 pixel browse buttons sit at y 278, the right one at x 446.
void ComparisonPane::layoutLayers() {
    photo_->setGeometry(rect());
    badges_->adjustSize();
    badges_->move(12, 12);
    const int middle = (height() - previous_->height()) / 2;
    previous_->move(10, middle);
    next_->move(width() - 10 - next_->width(), middle);
    keep_->adjustSize();
    keep_->move(width() - 16 - keep_->width(), height() - 16 - keep_->height());
}

void ComparisonPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void ComparisonPane::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

void ComparisonPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    gestures_.press(event->position());
    event->accept();
}

// Without a press on record the move goes to the base class. move() may return nothing, and then
// the panes stay put; otherwise its translation becomes the live drag offset in sync_.
void ComparisonPane::mouseMoveEvent(QMouseEvent* event) {
    if (!gestures_.isPressed())
        return QWidget::mouseMoveEvent(event);
    if (const auto translation = gestures_.move(event->position()))
        sync_.setDragOffset(QSizeF(translation->x(), translation->y()));
}

// Releasing another button during a drag does not end it. The left button's release passes the
// last translation to endDrag, if release() gives one.
void ComparisonPane::mouseReleaseEvent(QMouseEvent* event) {
    if (!gestures_.isPressed() || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (const auto translation = gestures_.release(event->position()))
        sync_.endDrag(QSizeF(translation->x(), translation->y()));
}

// Handles the begin, zoom and end of a native pinch, returning true so that they go no further;
// other gestures, such as rotation, keep the default handling. As with drags, an empty result from
// gestures_ sends nothing to sync_.
bool ComparisonPane::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            gestures_.beginPinch();
            return true;
        case Qt::ZoomNativeGesture:
            if (const auto magnification = gestures_.pinchStep(gesture->value()))
                sync_.setMagnifyBy(*magnification);
            return true;
        case Qt::EndNativeGesture:
            if (const auto magnification = gestures_.endPinch())
                sync_.endMagnification(*magnification);
            return true;
        default:
            return QWidget::event(event);
    }
}

}  // namespace lanternfold
