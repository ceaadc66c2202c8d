/*
 * Shows one photo fitted into the widget, with a zoom factor and a pan offset applied on top of
 * that fit. Pinch, drag, wheel, key and double-click input all change scale_ and offset_, and
 * steadyScale_ and steadyOffset_ keep the values that the next gesture step builds on. Drawing and
 * hit testing go through imageRect(), which blends from the old state to the new one while the
 * double-click animation runs. Changes to the drawn frame end in stateChanged(), which repaints,
 * reports a changed frame and may ask the cache for a larger image. Images arrive through
 * coroutines that can outlast the widget, so they check for it after waiting.
 */
#include "viewers/FullSizePhotoView.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "platform/look/Motion.h"
#include "viewers/LightboxImageCache.h"

namespace lanternfold {

namespace {

constexpr double minimumPinchChange = 0.01;  // like the platform's magnification gesture: it starts after 1 %
constexpr double dragMinimumDistance = 10;
constexpr int zoomSpringMs = 300;
constexpr double zoomKeyFactor = 1.25;  // one key press, or one notch of the wheel
constexpr double wheelNotch = 120;      // angle delta of one notch, in eighths of a degree

// The placeholder lets mouse events through, so it does not block the view beneath it. The
// stretches above and below keep the bar and its text in the vertical middle.
QWidget* makePlaceholder(QWidget* parent) {
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("loadingPlaceholder"));
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(placeholder);
    layout->setSpacing(12);
    layout->addStretch();
    auto* spinner = new QProgressBar(placeholder);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    spinner->setRange(0, 0);  // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    spinner->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,40); border: none; }"
                                          "QProgressBar::chunk { background: white; }"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QObject::tr("Loading…"), placeholder);
    text->setObjectName(QStringLiteral("loadingText"));
    QFont caption = text->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    text->setFont(caption);
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch();
    return placeholder;
}

}  // namespace

FullSizePhotoView::FullSizePhotoView(PhotoItem item, LightboxImageCache* cache, double maxScale,
                                     double doubleTapScale, std::optional<QImage> seed, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      cache_(cache),
      maxScale_(maxScale),
      doubleTapScale_(doubleTapScale),
      gestures_(dragMinimumDistance, minimumPinchChange) {
    setObjectName(QStringLiteral("fullSizePhotoView"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    placeholder_ = makePlaceholder(this);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::OutCubic);  // stands in for the 0.3 s spring
    // The animation only moves progress_; scale_ and offset_ already hold the target when it
    // starts.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        stateChanged();
    });
    // With a seed, the signals of setImage() go out before anyone can connect to them, so a
    // creator has to ask hasImage() instead.
    if (seed && !seed->isNull())
        setImage(std::move(*seed));
    else
        loadImage();
}

FullSizePhotoView::~FullSizePhotoView() = default;

QCoro::Task<> FullSizePhotoView::loadImage() {
    if (image_ || !cache_)
        co_return;
    // The view may be destroyed while the cache works, so members may be touched after the wait
    // only once self is checked. If the load yields no image, the placeholder stays.
    QPointer<FullSizePhotoView> self(this);
    const std::optional<QImage> loaded = co_await cache_->image(item_);
    if (!self)
        co_return;  // this view was closed meanwhile
    if (loaded && !loaded->isNull())
        setImage(*loaded);
}

QCoro::Task<> FullSizePhotoView::loadFullImage() {
    QPointer<FullSizePhotoView> self(this);
    const std::optional<QImage> loaded = co_await cache_->fullImage(item_);
    // An image of the same size would bring no extra detail, so the current one is kept.
    if (!self || !loaded || loaded->isNull() || loaded->size() == image_->size())
        co_return;
    // The same photo with more pixels: the frame, the zoom and the pan stay as they are.
    pixmap_ = QPixmap::fromImage(*loaded);
    image_ = *loaded;
    update();
}

void FullSizePhotoView::loadFullImageIfShort() {
    if (fullRequested_ || !image_ || !cache_)
        return;
    // Smaller than the display size both ways: the photo's own size, nothing more to load.
    const QSize display = cache_->displaySize();
    if (display.isEmpty() || (image_->width() < display.width() && image_->height() < display.height()))
        return;
    // The size in device pixels at the target zoom, not at the animated one, so a needed load
    // starts as soon as the zoom is chosen. The 5 % tolerance avoids a load for a barely visible
    // enlargement: an image 2000 pixels wide, fitted to 1000 units at a pixel ratio of 2, is drawn
    // 2000 wide at zoom 1 and passes, but 2200 wide at 1.1 and triggers the load.
    const QSizeF drawn = imageSize().scaled(size(), Qt::KeepAspectRatio) * (scale_ * devicePixelRatioF());
    if (drawn.width() <= imageSize().width() * 1.05 && drawn.height() <= imageSize().height() * 1.05)
        return;
    // Set before the call, because stateChanged() comes here on every animation tick and drag
    // step. It is not cleared again, so a failed load is not repeated.
    fullRequested_ = true;
    loadFullImage();
}

void FullSizePhotoView::setImage(QImage image) {
    // The pixmap has to be made before image is moved from. The frame is reported by
    // stateChanged() before imageLoaded() goes out.
    pixmap_ = QPixmap::fromImage(image);
    image_ = std::move(image);
    placeholder_->hide();
    stateChanged();
    Q_EMIT imageLoaded();
}

QSizeF FullSizePhotoView::imageSize() const {
    return image_ ? QSizeF(image_->size()) : QSizeF();
}

// A 4000 x 2000 image in an 800 x 600 space fits at 0.2, giving 800 x 400. At scale 2 it is 1600 x
// 800, so the limit is 400 across and 100 down; at scale 1.2 it is 960 x 480, which leaves 80
// across and 0 down, keeping the photo centred on that axis.
QSizeF FullSizePhotoView::panLimit(QSizeF space, QSizeF imageSize, double scale) {
    QSizeF fitted = space;
    if (imageSize.width() > 0 && imageSize.height() > 0 && space.width() > 0 && space.height() > 0) {
        const double fit = std::min(space.width() / imageSize.width(), space.height() / imageSize.height());
        fitted = imageSize * fit;
    }
    return QSizeF(std::max(0.0, (scale * fitted.width() - space.width()) / 2),
                  std::max(0.0, (scale * fitted.height() - space.height()) / 2));
}

QPointF FullSizePhotoView::clampOffset(QPointF proposed, QSizeF limit) {
    return QPointF(std::min(std::max(proposed.x(), -limit.width()), limit.width()),
                   std::min(std::max(proposed.y(), -limit.height()), limit.height()));
}

// Signals only when the scale crosses zoomThreshold. Callers adjust offset_ after this call, so a
// slot on zoomedChanged() may still read the earlier offset.
void FullSizePhotoView::setScale(double scale) {
    const bool wasZoomed = isZoomed();
    scale_ = scale;
    if (wasZoomed != isZoomed())
        Q_EMIT zoomedChanged(isZoomed());
}

// The factor applies to the scale at the start of the pinch, so steps do not compound: from a
// steady scale of 2, a magnification of 1.5 gives 3 however many steps led there. The offset is
// left alone until magnifyEnded() clamps it.
void FullSizePhotoView::magnifyChanged(double magnification) {
    setScale(std::clamp(steadyScale_ * magnification, 1.0, maxScale_));
    stateChanged();
}

void FullSizePhotoView::magnifyEnded() {
    steadyScale_ = scale_;
    // A pinch that ends almost at the fit snaps to exactly 1 and recentres, so no tiny leftover
    // zoom or pan remains.
    if (scale_ <= zoomThreshold) {
        setScale(1);
        steadyScale_ = 1;
        offset_ = steadyOffset_ = QPointF();
    } else {
        offset_ = clampOffset(offset_, panLimit(size(), imageSize(), scale_));
        steadyOffset_ = offset_;
    }
    stateChanged();
}

// The translation counts from the steady offset, not from the previous step. With a steady x of
// 50, a limit of 400 and a drag of 500, the offset stops at 400.
void FullSizePhotoView::dragChanged(QPointF translation) {
    offset_ = clampOffset(steadyOffset_ + translation, panLimit(size(), imageSize(), scale_));
    stateChanged();
}

void FullSizePhotoView::dragEnded() {
    steadyOffset_ = offset_;
}

void FullSizePhotoView::toggleZoom() {
    const double oldScale = scale_;
    const QPointF oldOffset = offset_;
    if (scale_ > zoomThreshold) {
        setScale(1);
        steadyScale_ = 1;
        offset_ = steadyOffset_ = QPointF();
    } else {
        setScale(doubleTapScale_);
        steadyScale_ = doubleTapScale_;
    }
    animateFrom(oldScale, oldOffset);
}

void FullSizePhotoView::zoomBy(double factor, std::optional<QPointF> about) {
    zoomTo(scale_ * factor, about);
}

// A photo 6000 pixels wide, fitted to 1000 units on a screen with a pixel ratio of 2, needs a zoom
// of 3. A photo smaller than its fitted frame stays at 1, since the zoom does not go below the
// fit.
double FullSizePhotoView::actualSizeScale() const {
    const QSizeF fitted = imageSize().scaled(size(), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return 1;
    // The photo's own width, not that of the picture decoded for the screen.
    const double width = item_.pixelWidth > 0 ? double(item_.pixelWidth) : imageSize().width();
    return std::clamp(width / fitted.width() / devicePixelRatioF(), 1.0, maxScale_);
}

void FullSizePhotoView::zoomTo(double scale, std::optional<QPointF> about) {
    if (!image_)
        return;
    const double oldScale = scale_;
    const double newScale = std::clamp(scale, 1.0, maxScale_);
    if (newScale <= zoomThreshold) {
        setScale(1);
        offset_ = QPointF();
    } else {
        // The point of the photo under about stays there.
        const QPointF centre(width() / 2.0, height() / 2.0);
        const QPointF from = about.value_or(centre) - centre;
        setScale(newScale);
        // Scales the distance between the fixed point and the photo's centre. For a point 100
        // right of the middle, going from 1 to 2 with no offset gives 100 - 100 * 2 = -100. The
        // clamp comes last and may shift the point when the photo would otherwise leave a gap at
        // an edge.
        offset_ = clampOffset(from - (from - offset_) * (newScale / oldScale), panLimit(size(), imageSize(), newScale));
    }
    steadyScale_ = scale_;
    steadyOffset_ = offset_;
    // Ends a running double-click animation, whose next tick would otherwise overwrite progress_
    // and draw a blend with old values.
    animation_->stop();
    progress_ = 1;
    stateChanged();
}

bool FullSizePhotoView::handleZoomKey(const QKeyEvent& event) {
    // Shift is let through because "+" needs it on many keyboard layouts. A matching key counts as
    // handled even before the image is there, when zoomTo() does nothing.
    if (event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    const QString text = event.text();
    if (text == QLatin1String("+") || text == QLatin1String("="))
        zoomBy(zoomKeyFactor);
    else if (text == QLatin1String("-"))
        zoomBy(1 / zoomKeyFactor);
    else if (text == QLatin1String("0"))
        zoomTo(1, std::nullopt);
    else if (text == QLatin1String("1"))
        zoomTo(actualSizeScale(), std::nullopt);
    else
        return false;
    return true;
}

void FullSizePhotoView::keyPressEvent(QKeyEvent* event) {
    if (handleZoomKey(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void FullSizePhotoView::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y();
    if (notches == 0 || !image_) {
        event->ignore();
        return;
    }
    // The raw angle becomes an exponent, so partial notches add up: 120 zooms by 1.25, -120 by
    // 0.8, and two steps of 60 by about 1.118 each, together 1.25.
    zoomBy(std::pow(zoomKeyFactor, notches / wheelNotch), event->position());
    event->accept();
}

void FullSizePhotoView::animateFrom(double scale, QPointF offset) {
    fromScale_ = scale;
    fromOffset_ = offset;
    animation_->stop();
    const int duration = motionMs(zoomSpringMs);
    // Without a duration the target is drawn and reported at once, as no animation tick would do
    // it.
    if (duration <= 0) {
        progress_ = 1;
        stateChanged();
        return;
    }
    progress_ = 0;
    animation_->setDuration(duration);
    animation_->start();
}

// The offset is in view units and is added after scaling, so it is not multiplied by the zoom.
QRectF FullSizePhotoView::frameFor(double scale, QPointF offset) const {
    if (!image_)
        return {};
    const QSizeF space = size();
    const QSizeF fitted = imageSize().scaled(space, Qt::KeepAspectRatio) * scale;
    const QPointF centre = QPointF(space.width() / 2, space.height() / 2) + offset;
    return QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

QRectF FullSizePhotoView::imageRect() const {
    const double t = progress_;
    const double scale = fromScale_ + (scale_ - fromScale_) * t;
    const QPointF offset = fromOffset_ + (offset_ - fromOffset_) * t;
    // At rest the from values are left over from the last double click, so the current state is
    // used directly. Halfway from scale 1 to 3, the blend gives 2.
    return t >= 1 ? frameFor(scale_, offset_) : frameFor(scale, offset);
}

void FullSizePhotoView::stateChanged() {
    update();
    loadFullImageIfShort();
    const QRectF rect = imageRect();
    // Repeated calls with an unchanged frame, such as a drag held at its limit, send no further
    // signal.
    if (rect != lastReportedRect_) {
        lastReportedRect_ = rect;
        Q_EMIT imageRectChanged(rect);
    }
}

bool FullSizePhotoView::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        gestures_.beginPinch();
        break;
    case Qt::ZoomNativeGesture:
        // Pinch steps before the image arrives are accepted but have no effect.
        if (!image_)
            break;
        if (const auto magnification = gestures_.pinchStep(gesture->value()))
            magnifyChanged(*magnification);
        break;
    case Qt::EndNativeGesture:
        if (gestures_.endPinch())
            magnifyEnded();
        break;
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

void FullSizePhotoView::paintEvent(QPaintEvent*) {
    if (pixmap_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole pixmap is stretched into the frame, so swapping in a larger image changes the
    // detail and not the position.
    painter.drawPixmap(imageRect(), pixmap_, QRectF(pixmap_.rect()));
}

void FullSizePhotoView::resizeEvent(QResizeEvent*) {
    placeholder_->setGeometry(rect());
    if (isZoomed()) {
        // The limit depends on the view's size, so an offset valid before may now be too large.
        // The scale stays, being relative to the fit.
        offset_ = steadyOffset_ = clampOffset(steadyOffset_, panLimit(size(), imageSize(), scale_));
    }
    stateChanged();
}

void FullSizePhotoView::mousePressEvent(QMouseEvent* event) {
    // An unzoomed photo cannot be panned: the press goes on to the viewer.
    if (event->button() != Qt::LeftButton || !isZoomed() || !imageRect().contains(event->position())) {
        event->ignore();
        return;
    }
    gestures_.press(event->position());
    event->accept();
}

void FullSizePhotoView::mouseMoveEvent(QMouseEvent* event) {
    if (!gestures_.isPressed()) {
        event->ignore();
        return;
    }
    if (const auto translation = gestures_.move(event->position()))
        dragChanged(*translation);
}

void FullSizePhotoView::mouseReleaseEvent(QMouseEvent* event) {
    if (!gestures_.isPressed()) {
        event->ignore();
        return;
    }
    if (gestures_.release(event->position()))
        dragEnded();
}

// Qt sends this in place of the second press, so gestures_ is not pressed here and moving on with
// the button held does not pan.
void FullSizePhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !imageRect().contains(event->position())) {
        event->ignore();
        return;
    }
    toggleZoom();
    event->accept();
}

}  // namespace lanternfold
