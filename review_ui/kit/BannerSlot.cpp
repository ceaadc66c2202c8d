/*
 * Shows and hides one card by driving a single progress value from 0 (out of place, transparent)
 * to 1 (in place, opaque). setPresent chooses the target, the animation feeds applyProgress, and a
 * resize applies the stored progress again. The slot is hidden once an exit has ended, so it must
 * be shown before an entrance starts.
 */
#include "review_ui/kit/BannerSlot.h"

#include <QFrame>
#include <QPainter>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVariantAnimation>

#include "platform/look/Motion.h"

namespace lanternfold {

namespace {
constexpr int shadowMargin = 12;  // room beside (and half of it below) the card for its shadow
}

BannerSlot::BannerSlot(const QString& name, int spacing, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    card_ = new QFrame(this);
    card_->setObjectName(name + QStringLiteral("Card"));
    card_->setStyleSheet(QStringLiteral("#%1 { background: rgba(246,246,246,240); border: 0.5px solid rgba(0,0,0,20);"
                                        " border-radius: 14px; }")
                             .arg(card_->objectName()));
    row_ = new QHBoxLayout(card_);
    row_->setContentsMargins(18, 12, 18, 12);
    row_->setSpacing(spacing);

    // The effect sits on the slot, not on the card, so the shadow painted by the slot fades
    // together with the card.
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    animation_ = new QVariantAnimation(this);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyProgress(v.toReal()); });
    // Stopping an animation midway does not emit finished, so an interrupted entrance reports no
    // settled of its own; only the movement that reaches its end does.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (!present_)
            hide();
        Q_EMIT settled();
    });
    hide();
}

QSize BannerSlot::sizeHint() const {
    const QSize card = card_->sizeHint();
    return {card.width() + 2 * shadowMargin, heightForWidth(card.width() + 2 * shadowMargin)};
}

// The card is 24 narrower than the slot and the slot 6 taller than the card: at width 324 the card
// is measured at 300, and a height of 50 gives 56. A card without a height for width returns a
// negative value, and its size hint is used instead.
int BannerSlot::heightForWidth(int width) const {
    const int forWidth = card_->heightForWidth(qMax(1, width - 2 * shadowMargin));
    return (forWidth > 0 ? forWidth : card_->sizeHint().height()) + shadowMargin / 2;
}

QSize BannerSlot::minimumSizeHint() const { return {0, sizeHint().height()}; }

void BannerSlot::setPresent(bool present) {
    if (present == present_)
        return;
    present_ = present;
    animation_->stop();
    const qreal target = present ? 1.0 : 0.0;
    if (present)
        show();
    const int duration = motionMs(250);
    if (duration <= 0) {
        applyProgress(target);
        if (!present)
            hide();
        Q_EMIT settled();
        return;
    }
    // Starting from the present progress lets a reversal continue without a jump: an exit called
    // at 0.4 runs from 0.4 to 0.
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->setDuration(duration);
    animation_->start();
}

void BannerSlot::paintEvent(QPaintEvent*) {
    // A soft shadow under the card, 3 points down (drawn here: effects do not nest well).
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(card_->geometry()).translated(0, 3);
    // Six faint layers, each a pixel wider than the last, overlap most near the card, so the
    // shadow thins out towards its edge.
    for (int i = 1; i <= 6; ++i) {
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i), 14 + i, 14 + i);
    }
}

void BannerSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyProgress(progress_);
}

void BannerSlot::applyProgress(qreal progress) {
    progress_ = progress;
    opacity_->setOpacity(progress);
    // Slides up from below its place as it fades in.
    const int offset = qRound((1.0 - progress) * height());
    card_->setGeometry(shadowMargin, offset, qMax(0, width() - 2 * shadowMargin), qMax(0, height() - shadowMargin / 2));
}

}  // namespace lanternfold
