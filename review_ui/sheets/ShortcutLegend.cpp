#include "review_ui/sheets/ShortcutLegend.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/look/FigureFont.h"
#include "review_ui/kit/ReviewStyle.h"
#include "review_ui/kit/SheetStyle.h"

namespace lanternfold {

namespace {

constexpr int legendShadowMargin = 12;
constexpr int legendArrowHeight = 9;
constexpr qreal legendCornerRadius = 10;

}  // namespace

ShortcutLegend::ShortcutLegend(QList<ShortcutRow> rows, QWidget* parent) : QWidget(parent), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("shortcutLegend"));
    setFixedWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* headline = new QLabel(QStringLiteral("Keyboard Shortcuts"), this);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setFont(reviewstyle::headline());
    layout->addWidget(headline);

    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        auto* action = new QLabel(rows_[i].action, this);
        action->setObjectName(QStringLiteral("action%1").arg(i));
        action->setTextFormat(Qt::PlainText);
        action->setFont(reviewstyle::callout());
        auto* keys = new QLabel(rows_[i].keys, this);
        keys->setObjectName(QStringLiteral("keys%1").arg(i));
        keys->setTextFormat(Qt::PlainText);
        keys->setFont(withTabularDigits(reviewstyle::callout()));
        sheetstyle::setSecondaryText(keys);
        grid->addWidget(action, int(i), 0, Qt::AlignLeft | Qt::AlignBaseline);
        grid->addWidget(keys, int(i), 1, Qt::AlignRight | Qt::AlignBaseline);
    }
    layout->addLayout(grid);
    // 320 wide, or as wide as the longest action and its keys need.
    panelWidth_ = qMax(panelWidth_, layout->sizeHint().width());
    setFixedWidth(panelWidth_);
}

ShortcutLegend* ShortcutLegend::popUp(QList<ShortcutRow> rows, QWidget* anchor) {
    auto* legend = new ShortcutLegend(std::move(rows), anchor);
    legend->setWindowFlags(Qt::Popup);
    legend->setAttribute(Qt::WA_DeleteOnClose);
    // The panel keeps its width; the arrow stands above it and the shadow lies in a margin around it.
    legend->setFixedWidth(legend->panelWidth_ + 2 * legendShadowMargin);
    legend->layout()->setContentsMargins(16 + legendShadowMargin, 16 + legendArrowHeight, 16 + legendShadowMargin,
                                         16 + legendShadowMargin * 3 / 2);
    legend->adjustSize();
    QRect bounds = anchor->window()->geometry();
    if (const QScreen* screen = anchor->screen())
        bounds = bounds.intersected(screen->availableGeometry());
    const QRect anchorRect = anchor->rect().translated(anchor->mapToGlobal(QPoint(0, 0)));
    const QPoint at = placement(legend->size(), anchorRect, bounds);
    legend->arrowX_ = anchorRect.center().x() - at.x();
    legend->move(at);
    // A popup window has no shadow of its own without a compositor: the legend draws its shadow
    // over a picture of the window beneath.
    QWidget* window = anchor->window();
    legend->backdrop_ = window->grab(QRect(window->mapFromGlobal(legend->pos()), legend->size()));
    legend->show();
    return legend;
}

QPoint ShortcutLegend::placement(QSize size, QRect anchor, QRect bounds) {
    constexpr int margin = 8;
    // Centred under the anchor, moved sideways only as far as the bounds ask; the arrow then
    // still points at the anchor.
    const int left = qBound(bounds.left() + margin, anchor.center().x() - size.width() / 2,
                            qMax(bounds.left(), bounds.right() - margin - size.width()));
    const int top = qBound(bounds.top(), anchor.bottom() + 1, qMax(bounds.top(), bounds.bottom() - size.height()));
    return {left, top};
}

QRectF ShortcutLegend::panelRect() const {
    return QRectF(rect()).adjusted(legendShadowMargin, legendArrowHeight, -legendShadowMargin, -legendShadowMargin * 3 / 2);
}

void ShortcutLegend::paintEvent(QPaintEvent*) {
    if (!isWindow())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!backdrop_.isNull())
        painter.drawPixmap(0, 0, backdrop_);
    const QRectF panel = panelRect();
    // A soft shadow, stronger below the panel, as a popover casts.
    for (int i = legendShadowMargin; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 4 + 2 * (legendShadowMargin - i)));
        painter.drawRoundedRect(panel.adjusted(-i, 0, i, i * 1.5), legendCornerRadius + i, legendCornerRadius + i);
    }
    // The panel and its arrow, pointing up at the button, as one outline.
    const qreal tip = qBound(panel.left() + legendCornerRadius + legendArrowHeight, qreal(arrowX_) + 0.5,
                             panel.right() - legendCornerRadius - legendArrowHeight);
    const QRectF body = panel.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(body, legendCornerRadius, legendCornerRadius);
    QPainterPath arrow;
    arrow.moveTo(tip - legendArrowHeight - 1, body.top() + 1);
    arrow.lineTo(tip, body.top() - legendArrowHeight + 1);
    arrow.lineTo(tip + legendArrowHeight + 1, body.top() + 1);
    arrow.closeSubpath();
    painter.setBrush(palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outline.united(arrow));
}

void ShortcutLegend::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

}  // namespace lanternfold
