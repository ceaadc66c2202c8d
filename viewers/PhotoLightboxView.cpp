/*
 * Shows a group of photos one at a time in a window-modal dialog, with a bar above and below and
 * an info panel that slides over the lower edge. Arrow buttons, arrow keys and page dots all end
 * in setCurrentIndex, which replaces the photo view, queues the neighbouring photos in the cache
 * and then signals the change. Mouse releases become clicks or vertical swipes, which open or
 * close the panel or dismiss the dialog. The shared state is currentIndex_, isPhotoZoomed_ and
 * showInfo_; updateBars derives both bars and the arrows from it, so it has to follow each change.
 */
#include "viewers/PhotoLightboxView.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/look/FigureFont.h"
#include "platform/look/Motion.h"
#include "platform/look/SymbolIcons.h"
#include "platform/look/SystemPalette.h"
#include "viewers/FullSizePhotoView.h"
#include "viewers/LightboxImageCache.h"
#include "viewers/PageDots.h"
#include "viewers/PhotoInfoPanel.h"
#include "viewers/ViewerSymbols.h"

namespace lanternfold {

namespace {

constexpr qreal clickSlop = 10;        // a press that moves less than this is a click
// Measured in any direction. A release between the two limits, such as 20 pixels from the press,
// is neither a click nor a swipe and does nothing.
constexpr qreal swipeMinimumDistance = 30;
constexpr int arrowPixelSize = 38;
constexpr int barSymbolPixelSize = 22;

// Wraps a plain list so that the group constructor can show it. Every index is marked as kept, so
// no photo reads as marked for removal. The indices are filled in before the list is moved from,
// because the loop needs its size.
PhotoGroup groupOfItems(QList<PhotoItem> items) {
    PhotoGroup group;
    group.id = QUuid::createUuid();
    for (qsizetype i = 0; i < items.size(); ++i)
        group.keptIndices.insert(i);
    group.items = std::move(items);
    return group;
}

// A disabled arrow draws at 0.2 opacity.
void dimWhileDisabled(QToolButton* button) {
    button->setProperty("symbolDisabledColour", QColor(255, 255, 255, 51));
    setViewerSymbol(button, button->property("symbol").toString());
}

void setArrowEnabled(QToolButton* button, bool enabled) {
    button->setEnabled(enabled);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
}

}  // namespace

PhotoLightboxView::PhotoLightboxView(QList<PhotoItem> items, qsizetype startIndex, QWidget* parent)
    : PhotoLightboxView(groupOfItems(std::move(items)), startIndex, parent) {
    // The delegated constructor has already filled the bars with hasScores_ true, so they are
    // updated again to hide the score box.
    hasScores_ = false;
    updateBars();
}

// The start index is clamped into the list: with 4 photos, 9 becomes 3 and -2 becomes 0. The inner
// max keeps the upper bound at 0 for an empty list, since std::clamp needs a lower bound no
// greater than the upper one.
PhotoLightboxView::PhotoLightboxView(PhotoGroup group, qsizetype startIndex, QWidget* parent)
    : QDialog(parent),
      group_(std::move(group)),
      hasScores_(true),
      currentIndex_(std::clamp<qsizetype>(startIndex, 0, std::max<qsizetype>(0, group_.items.size() - 1))),
      imageCache_(makeImageCache(this)) {
    setObjectName(QStringLiteral("photoLightboxView"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(960, 720);
    if (parent) {
        // Opened from a window, the viewer covers all of it (no frame of its own: it has its
        // close button) and follows it as it is moved or resized.
        hostWindow_ = parent->window();
        setWindowFlag(Qt::FramelessWindowHint);
        hostWindow_->installEventFilter(this);
    }
    // The application's shortcuts (quit, settings, undo) act here as in the window beneath.
    setProperty("appShortcuts", true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, backgroundColour());
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTopBar());
    layout->addWidget(makePhotoArea(), 1);
    layout->addWidget(makeBottomBar());

    // One animation object serves both the opening and the closing of the panel. Its target,
    // duration and end points are set anew for each run.
    panelAnimation_ = new QPropertyAnimation(this);
    panelAnimation_->setPropertyName("pos");
    panelAnimation_->setEasingCurve(QEasingCurve::OutCubic);  // stands in for the panel spring
    // Comes before showPhoto so that the cache knows the display size by the time the first photo
    // view is given the cache.
    updateDisplaySize();
    showPhoto();
}

PhotoLightboxView::~PhotoLightboxView() = default;

QColor PhotoLightboxView::backgroundColour() { return Qt::black; }

QColor PhotoLightboxView::counterColour() { return QColor(255, 255, 255, 179); }

QColor PhotoLightboxView::decisionColour(bool kept) { return kept ? systempalette::green() : systempalette::redOnDark(); }

LightboxImageCache* PhotoLightboxView::makeImageCache(QObject* parent) {
    return new LightboxImageCache(parent);
}

QWidget* PhotoLightboxView::makeTopBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lightboxTopBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 10, 16, 10);
    auto* close = makeViewerSymbolButton(QStringLiteral("xmark.circle.fill"), barSymbolPixelSize, bar);
    close->setObjectName(QStringLiteral("lightboxCloseButton"));
    close->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"));
    // No Esc shortcut here: Esc belongs to the key handler, which closes the panel first.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    counter_ = new QLabel(bar);
    counter_->setObjectName(QStringLiteral("lightboxCounter"));
    // HexArgb keeps the alpha: 179 is b3 in hex, so the style reads "color: #b3ffffff;". The
    // default name format would drop it and give solid white.
    counter_->setStyleSheet(QStringLiteral("color: %1;").arg(counterColour().name(QColor::HexArgb)));
    counter_->setFont(withTabularDigits(counter_->font()));
    infoButton_ = makeViewerSymbolButton(QStringLiteral("info.circle"), barSymbolPixelSize, bar);
    infoButton_->setObjectName(QStringLiteral("lightboxInfoButton"));
    infoButton_->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"));
    infoButton_->setToolTip(tr("Show photo info (i, or swipe up)"));
    connect(infoButton_, &QToolButton::clicked, this, &PhotoLightboxView::toggleInfo);
    layout->addWidget(close);
    layout->addStretch();
    layout->addWidget(counter_);
    layout->addStretch();
    layout->addWidget(infoButton_);
    return bar;
}

// The arrows are children of the area but in no layout, so that they can lie over the photo. The
// event filter reports the area's resizes, and placeOverlays then positions them by hand.
QWidget* PhotoLightboxView::makePhotoArea() {
    photoArea_ = new QWidget(this);
    photoArea_->setObjectName(QStringLiteral("lightboxPhotoArea"));
    photoArea_->setToolTip(tr("Double-click, scroll, pinch or +/\u2212 to zoom · 0 fit · 1 100 % · drag to pan"));
    photoArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    photoArea_->installEventFilter(this);
    const QColor arrowColour(255, 255, 255, 217);
    previousButton_ = makeViewerSymbolButton(QStringLiteral("chevron.left.circle.fill"), arrowPixelSize, photoArea_,
                                             arrowColour);
    previousButton_->setObjectName(QStringLiteral("lightboxPreviousButton"));
    connect(previousButton_, &QToolButton::clicked, this, [this] { navigate(-1); });
    dimWhileDisabled(previousButton_);
    nextButton_ = makeViewerSymbolButton(QStringLiteral("chevron.right.circle.fill"), arrowPixelSize, photoArea_,
                                         arrowColour);
    nextButton_->setObjectName(QStringLiteral("lightboxNextButton"));
    connect(nextButton_, &QToolButton::clicked, this, [this] { navigate(+1); });
    dimWhileDisabled(nextButton_);
    return photoArea_;
}

QWidget* PhotoLightboxView::makeBottomBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lightboxBottomBar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QColor(0, 0, 0, 102));
    bar->setPalette(barPalette);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(20);

    // Star and score share one box so that updateBars can hide both with a single call.
    scoreBox_ = new QWidget(bar);
    auto* scoreLayout = new QHBoxLayout(scoreBox_);
    scoreLayout->setContentsMargins(0, 0, 0, 0);
    scoreLayout->setSpacing(iconLabelGap);
    QLabel* star = makeViewerSymbolLabel(QStringLiteral("star.fill"), 14, scoreBox_, QColor(0xff, 0xcc, 0x00));
    score_ = new QLabel(scoreBox_);
    score_->setObjectName(QStringLiteral("lightboxScore"));
    score_->setStyleSheet(QStringLiteral("color: white;"));
    scoreLayout->addWidget(star);
    scoreLayout->addWidget(score_);

    auto* decisionBox = new QWidget(bar);
    auto* decisionLayout = new QHBoxLayout(decisionBox);
    decisionLayout->setContentsMargins(0, 0, 0, 0);
    decisionLayout->setSpacing(iconLabelGap);
    decisionSymbol_ = makeViewerSymbolLabel(QStringLiteral("checkmark.circle.fill"), 14, decisionBox);
    decisionSymbol_->setObjectName(QStringLiteral("lightboxDecisionSymbol"));
    decision_ = new QLabel(decisionBox);
    decision_->setObjectName(QStringLiteral("lightboxDecision"));
    decisionLayout->addWidget(decisionSymbol_);
    decisionLayout->addWidget(decision_);

    // The number of dots is set once, from the group as it is here. A clicked dot goes straight to
    // setCurrentIndex, which ignores the dot of the photo already shown.
    dots_ = new PageDots(group_.items.size(), bar);
    connect(dots_, &PageDots::dotClicked, this, &PhotoLightboxView::setCurrentIndex);
    layout->addWidget(scoreBox_);
    layout->addWidget(decisionBox);
    layout->addStretch();
    layout->addWidget(dots_);
    return bar;
}

// Does not wrap around. With 5 photos, a step of +1 from index 4 gives 5 and returns false, which
// keyPressEvent uses to pass the key on.
bool PhotoLightboxView::navigate(int step) {
    const qsizetype target = currentIndex_ + step;
    if (target < 0 || target >= group_.items.size())
        return false;
    setCurrentIndex(target);
    return true;
}

void PhotoLightboxView::setCurrentIndex(qsizetype index) {
    if (index < 0 || index >= group_.items.size() || index == currentIndex_)
        return;
    // Set before prefetchNeighbors, which reads it to look further ahead in this direction. A jump
    // counts too: going from 6 to 2 by a dot gives -1.
    lastStep_ = index > currentIndex_ ? +1 : -1;
    currentIndex_ = index;
    showPhoto();
    prefetchNeighbors();
    // Emitted last, so receivers find the new photo and the bars already in place.
    Q_EMIT currentIndexChanged(currentIndex_);
}

void PhotoLightboxView::showPhoto() {
    if (group_.items.isEmpty()) {
        updateBars();
        return;
    }
    // A fresh view for every photo, so each one starts unzoomed and centred.
    if (photoView_)
        photoView_->deleteLater();
    // Clears the zoom state left by the old view. Without this, paging away from a zoomed photo
    // would leave the arrows hidden and clicks and swipes ignored.
    setPhotoZoomed(false);
    const PhotoItem& item = group_.items.at(currentIndex_);
    photoView_ = new FullSizePhotoView(item, imageCache_, maxScale, doubleTapScale, imageCache_->cachedImage(item.id),
                                       photoArea_);
    connect(photoView_, &FullSizePhotoView::zoomedChanged, this, &PhotoLightboxView::setPhotoZoomed);
    photoView_->lower();
    photoView_->show();
    // The panel stays open while paging. Its new metadata arrives later, and metadataShown then
    // has placePanel fit the height again.
    if (infoPanel_)
        infoPanel_->setItem(item);
    placeOverlays();
    updateBars();
}

void PhotoLightboxView::updateBars() {
    const qsizetype count = group_.items.size();
    counter_->setText(tr("%1 / %2").arg(currentIndex_ + 1).arg(count));
    setArrowEnabled(previousButton_, currentIndex_ >= 1);
    // count is signed, so with no photos the right side is -1 and this arrow is disabled as well.
    setArrowEnabled(nextButton_, currentIndex_ < count - 1);
    previousButton_->setVisible(!isPhotoZoomed_);
    nextButton_->setVisible(!isPhotoZoomed_);
    // The scores may be fewer than the photos; a photo beyond their end shows no score box. Scores
    // are fractions, so 0.873 is written as "Score: 87.3%".
    scoreBox_->setVisible(hasScores_ && currentIndex_ < group_.scores.size());
    if (currentIndex_ < group_.scores.size())
        score_->setText(QString::asprintf("Score: %.1f%%", group_.scores.at(currentIndex_) * 100));
    // keptIndices holds positions in the item list, not photo ids, so it is only valid for the
    // order the group came in.
    const bool kept = group_.keptIndices.count(currentIndex_) > 0;
    QFont decisionFont = font();
    decisionFont.setBold(kept);
    decision_->setFont(decisionFont);
    decision_->setText(kept ? tr("Keeping this photo") : tr("Marked for removal"));
    const QColor colour = decisionColour(kept);
    decision_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    setViewerSymbol(decisionSymbol_, kept ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("trash"), colour);
    setViewerSymbol(infoButton_, showInfo_ ? QStringLiteral("info.circle.fill") : QStringLiteral("info.circle"));
    dots_->setCurrentIndex(currentIndex_);
}

void PhotoLightboxView::setPhotoZoomed(bool zoomed) {
    if (zoomed == isPhotoZoomed_)
        return;
    isPhotoZoomed_ = zoomed;
    updateBars();
}

// Translated from the photo view's coordinates to the dialog's, because clickAt compares it with
// mouse positions in the dialog. Without an image the rectangle is empty and contains no point, so
// a click anywhere then counts as outside the photo.
QRectF PhotoLightboxView::imageRect() const {
    if (!photoView_ || !photoView_->hasImage())
        return {};
    return photoView_->imageRect().translated(QPointF(photoView_->mapTo(this, QPoint(0, 0))));
}

// Closes one layer at a time: with the panel open, the first Esc or outside click closes the panel
// and the next one dismisses the viewer.
void PhotoLightboxView::closeInfoOrDismiss() {
    if (showInfo_)
        setShowInfo(false);
    else
        reject();
}

void PhotoLightboxView::toggleInfo() {
    setShowInfo(!showInfo_);
}

// The panel is created on each opening and dropped on each closing. showInfo_ flips at once, while
// the leaving panel may still be sliding, so a key pressed during the slide already acts on the
// new state.
void PhotoLightboxView::setShowInfo(bool show) {
    if (show == showInfo_)
        return;
    showInfo_ = show;
    if (show) {
        infoPanel_ = new PhotoInfoPanel(group_.items.at(currentIndex_), this);
        connect(infoPanel_, &PhotoInfoPanel::closeRequested, this, [this] { setShowInfo(false); });
        // The panel is first placed before its metadata is known; once the sections are rebuilt
        // its preferred height may differ, so it is measured again.
        connect(infoPanel_, &PhotoInfoPanel::metadataShown, this, [this] { placePanel(false); });
        infoPanel_->show();
        infoPanel_->raise();
        placePanel(true);
    } else if (infoPanel_) {
        // The panel leaves towards the bottom edge and is dropped once out of sight.
        PhotoInfoPanel* leaving = infoPanel_;
        // Cleared before the slide starts, so that a resize, a page turn or late metadata, which
        // all go through infoPanel_, leaves the departing panel alone.
        infoPanel_ = nullptr;
        const int duration = motionMs(panelSpringMs);
        if (duration <= 0) {
            leaving->hide();
            leaving->deleteLater();
        } else {
            // QPropertyAnimation refuses a new target while it is running, so it has to be stopped
            // first.
            panelAnimation_->stop();
            panelAnimation_->setTargetObject(leaving);
            panelAnimation_->setDuration(duration);
            // Starts from the current position, so a panel closed while still rising turns back
            // from where it is instead of jumping.
            panelAnimation_->setStartValue(leaving->pos());
            panelAnimation_->setEndValue(QPoint(0, height()));
            connect(panelAnimation_, &QPropertyAnimation::finished, leaving, &QObject::deleteLater,
                    Qt::SingleShotConnection);
            panelAnimation_->start();
        }
    }
    updateBars();
    Q_EMIT showInfoChanged(showInfo_);
}

// Sizes the panel to the full width and its preferred height and sets it on the bottom edge. In a
// viewer 720 high, a panel of 300 ends at y 420; when animated it starts at y 720, just out of
// sight. Only opening it animates; resizes and new metadata pass false.
void PhotoLightboxView::placePanel(bool animated) {
    if (!infoPanel_)
        return;
    const int panelHeight = infoPanel_->preferredHeight();
    infoPanel_->resize(width(), panelHeight);
    const QPoint target(0, height() - panelHeight);
    const int duration = motionMs(panelSpringMs);
    // The target is checked too, since the same animation also moves a closing panel. For a panel
    // still rising only the end point changes: if metadata raises the height from 300 to 360 in a
    // viewer 720 high, the end moves from y 420 to 360 and the slide goes on.
    const bool rising = panelAnimation_->state() == QAbstractAnimation::Running
                        && panelAnimation_->targetObject() == infoPanel_;
    if (rising && !animated) {
        panelAnimation_->setEndValue(target);  // the panel is still on its way up
        return;
    }
    if (!animated || duration <= 0) {
        infoPanel_->move(target);
        return;
    }
    panelAnimation_->stop();
    panelAnimation_->setTargetObject(infoPanel_);
    panelAnimation_->setDuration(duration);
    panelAnimation_->setStartValue(QPoint(0, height()));
    panelAnimation_->setEndValue(target);
    panelAnimation_->start();
}

// From index 10 after a forward step the requests are 9, 11, 8, 12, 13 and 14, nearest first;
// after a backward step the last two are 7 and 6. Indices outside the list are skipped.
void PhotoLightboxView::prefetchNeighbors() {
    if (group_.items.isEmpty())
        return;
    // Starts with the current photo, which is not prefetched below but must be in the set passed
    // to cancelQueuedPrefetches.
    QSet<QString> around{group_.items.at(currentIndex_).id};
    // Two on each side, and two more the way the user pages: a quick pager finds the next
    // photos decoded four at a time.
    for (const int offset : {-1, +1, -2, +2, 3 * lastStep_, 4 * lastStep_}) {
        const qsizetype index = currentIndex_ + offset;
        if (index >= 0 && index < group_.items.size()) {
            imageCache_->prefetch(group_.items.at(index));
            around.insert(group_.items.at(index).id);
        }
    }
    // Paging on quickly: the photos passed by are not decoded after all.
    imageCache_->cancelQueuedPrefetches(around);
}

// Works in device pixels and only ever grows the cache's size, each side on its own: 1920 × 1080
// in the cache and 1200 × 1600 wanted gives 1920 × 1600. Making the viewer smaller therefore
// changes nothing in the cache.
void PhotoLightboxView::updateDisplaySize() {
    // The screen's size, or the viewer's where it is larger: every photo fits it at 1x.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const double ratio = devicePixelRatioF();
    QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (shown)
        pixels = pixels.expandedTo((QSizeF(shown->size()) * ratio).toSize());
    if (pixels.width() > imageCache_->displaySize().width() || pixels.height() > imageCache_->displaySize().height())
        imageCache_->setDisplaySize(pixels.expandedTo(imageCache_->displaySize()));
}

void PhotoLightboxView::clickAt(QPointF position) {
    if (isPhotoZoomed_)
        return;  // while zoomed only the photo's own gestures work
    if (!imageRect().contains(position))
        closeInfoOrDismiss();
}

// y grows downwards, so a negative translation is an upward swipe. Swiping up with the panel open,
// or down with it closed, does nothing.
void PhotoLightboxView::swipe(qreal verticalTranslation) {
    if (isPhotoZoomed_)
        return;
    if (verticalTranslation < -swipeThreshold && !showInfo_)
        setShowInfo(true);
    else if (verticalTranslation > swipeThreshold && showInfo_)
        setShowInfo(false);
}

// Keys that change nothing, such as Left on the first photo or Up with the panel open, are ignored
// so that they travel on. QDialog's own handler is not called, because it would reject the dialog
// on Esc even with the panel open. Left and Right also work while zoomed, when the arrow buttons
// are hidden.
void PhotoLightboxView::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    switch (event->key()) {
    case Qt::Key_Left:
        handled = navigate(-1);
        break;
    case Qt::Key_Right:
        handled = navigate(+1);
        break;
    case Qt::Key_Up:
        handled = !showInfo_;
        if (handled)
            setShowInfo(true);
        break;
    case Qt::Key_Down:
        handled = showInfo_;
        if (handled)
            setShowInfo(false);
        break;
    case Qt::Key_Escape:
        closeInfoOrDismiss();
        handled = true;
        break;
    default:
        if (event->text() == QStringLiteral("i")) {
            toggleInfo();
            handled = true;
        } else if (photoView_) {
            handled = photoView_->handleZoomKey(*event);
        }
        break;
    }
    if (handled)
        event->accept();
    else
        event->ignore();  // goes on to the rest of the system
}

void PhotoLightboxView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QDialog::mousePressEvent(event);
    // Remembered so that a release counts only when its press arrived here too, not when a child
    // widget took the press.
    pressed_ = true;
    pressPosition_ = event->position();
    event->accept();
}

void PhotoLightboxView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QDialog::mouseReleaseEvent(event);
    pressed_ = false;
    // The length decides between click and swipe, but only the vertical part is passed on: a move
    // of (3, 4) has length 5 and is a click, while (40, -5) has length about 40.3 and calls
    // swipe(-5).
    const QPointF moved = event->position() - pressPosition_;
    if (std::hypot(moved.x(), moved.y()) < clickSlop)
        clickAt(event->position());
    else if (std::hypot(moved.x(), moved.y()) >= swipeMinimumDistance)
        swipe(moved.y());
    event->accept();
}

// Both arrows take the left one's size. In an area of 960 × 600 with arrows of 40 × 40, y is 280
// and the right arrow starts at x 904. They are raised at the end so the photo view cannot cover
// them.
void PhotoLightboxView::placeOverlays() {
    if (photoView_)
        photoView_->setGeometry(photoArea_->rect());
    const QSize arrow = previousButton_->sizeHint();
    const int y = (photoArea_->height() - arrow.height()) / 2;
    previousButton_->setGeometry(16, y, arrow.width(), arrow.height());
    nextButton_->setGeometry(photoArea_->width() - 16 - arrow.width(), y, arrow.width(), arrow.height());
    previousButton_->raise();
    nextButton_->raise();
}

void PhotoLightboxView::coverHostWindow() {
    if (!hostWindow_)
        return;
    const QRect host = hostWindow_->geometry();
    // Never larger than the window it covers, however small that is allowed to be.
    setMinimumSize(std::min(960, host.width()), std::min(720, host.height()));
    setGeometry(host);
}

// Only watches: the events still go on to their own widgets. Host changes while the viewer is
// hidden can be skipped, because showEvent covers the host again.
bool PhotoLightboxView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == photoArea_ && event->type() == QEvent::Resize)
        placeOverlays();
    if (watched == hostWindow_ && isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        coverHostWindow();
    return QDialog::eventFilter(watched, event);
}

void PhotoLightboxView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    updateDisplaySize();
    placeOverlays();
    placePanel(false);
}

// The host is covered before the dialog's own show handling. Focus goes to the dialog itself so
// that keys reach keyPressEvent, and the first neighbours are requested here because the
// constructor only shows the start photo.
void PhotoLightboxView::showEvent(QShowEvent* event) {
    coverHostWindow();
    QDialog::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    placeOverlays();
    prefetchNeighbors();
}

}  // namespace lanternfold
