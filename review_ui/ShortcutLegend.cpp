/*
 * Builds the shortcut list and can show it as a popover. The constructor alone gives a plain panel
 * to embed, which paints no frame. popUp() makes the same panel a popup window: it widens the
 * margins for a shadow, sizes the legend, has placement() choose a position, and pictures the
 * window beneath before showing it. paintEvent() then layers that picture, the shadow and the
 * panel, using the same margins popUp() reserved.
 */
#include "review_ui/ShortcutLegend.h"

#include <algorithm>

#include <QGridLayout>
#include <QPainter>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/FigureFont.h"
#include "review_ui/ReviewStyle.h"
#include "review_ui/SheetStyle.h"

namespace lanternfold {

namespace {

constexpr int legendShadowMargin = 12;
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
        // Plain text keeps a label containing < or & from being read as markup.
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
}

ShortcutLegend* ShortcutLegend::popUp(QList<ShortcutRow> rows, QWidget* anchor, const QList<QRect>& avoid) {
    auto* legend = new ShortcutLegend(std::move(rows), anchor);
    legend->setWindowFlags(Qt::Popup);
    legend->setAttribute(Qt::WA_DeleteOnClose);
    // The panel keeps its width; the shadow lies in a margin around it.
    legend->setFixedWidth(320 + 2 * legendShadowMargin);
    // The shadow falls downwards, so the extra margin is 6 pixels above, 12 at each side and 18
    // below. paintEvent() insets the panel by the same amounts.
    legend->layout()->setContentsMargins(16 + legendShadowMargin, 16 + legendShadowMargin / 2, 16 + legendShadowMargin,
                                         16 + legendShadowMargin * 3 / 2);
    // The size must be settled here, as both the placement and the backdrop depend on it.
    legend->adjustSize();
    // Global coordinates, like the anchor rectangle and the avoided content; a part of the window
    // lying off the screen's usable area is cut away.
    QRect bounds = anchor->window()->geometry();
    if (const QScreen* screen = anchor->screen())
        bounds = bounds.intersected(screen->availableGeometry());
    legend->move(placement(legend->size(), anchor->rect().translated(anchor->mapToGlobal(QPoint(0, 0))), bounds, avoid));
    // A popup window has no shadow of its own without a compositor: the legend draws its shadow
    // over a picture of the window beneath.
    QWidget* window = anchor->window();
    // Must follow move(), because pos() selects which part of the window is pictured.
    legend->backdrop_ = window->grab(QRect(window->mapFromGlobal(legend->pos()), legend->size()));
    legend->show();
    return legend;
}

QPoint ShortcutLegend::placement(QSize size, QRect anchor, QRect bounds, const QList<QRect>& avoid) {
    constexpr int margin = 8;
    // Centred on the anchor, then pushed inside the bounds. With bounds from 0 to 999, a 344-pixel
    // panel under an anchor centred at 900 would start at 728 and is moved to 647.
    const int left = qBound(bounds.left() + margin, anchor.center().x() - size.width() / 2,
                            qMax(bounds.left(), bounds.right() - margin - size.width()));
    const int lowest = qMax(bounds.top(), bounds.bottom() - size.height());
    // Below the anchor; where that would cover part of the content, just below the content it
    // would cover, as long as the window has room there.
    QList<int> tops = {anchor.bottom() + 1};
    // QRect's bottom() is the last row inside, so one more is the first free row. Content ending
    // above the anchor's bottom offers no useful position.
    for (const QRect& content : avoid)
        if (content.bottom() + 1 > anchor.bottom())
            tops.append(content.bottom() + 1);
    // In ascending order the first clear position is the one nearest the anchor, and once one runs
    // past the bounds all later ones would too.
    std::sort(tops.begin(), tops.end());
    for (const int top : tops) {
        const QRect panel(QPoint(left, top), size);
        if (panel.bottom() > bounds.bottom())
            break;
        if (std::none_of(avoid.begin(), avoid.end(), [&](const QRect& content) { return content.intersects(panel); }))
            return panel.topLeft();
    }
    // No clear position fits, so covering content is accepted. The panel goes right below the
    // anchor, raised if needed: with bounds from 0 to 799 and a height of 300, it starts no lower
    // than 499, even if that covers the anchor.
    return {left, qBound(bounds.top(), anchor.bottom() + 1, lowest)};
}

void ShortcutLegend::paintEvent(QPaintEvent*) {
    // An embedded legend has no shadow margin, so its surroundings provide the background.
    if (!isWindow())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!backdrop_.isNull())
        painter.drawPixmap(0, 0, backdrop_);
    const QRectF panel = QRectF(rect()).adjusted(legendShadowMargin, legendShadowMargin / 2, -legendShadowMargin, -legendShadowMargin * 3 / 2);
    // A soft shadow, stronger below the panel, as a popover casts.
    for (int i = legendShadowMargin; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        // Translucent layers add up from the outside in, with alpha rising from 4 at the outermost
        // to 26 at the innermost.
        painter.setBrush(QColor(0, 0, 0, 4 + 2 * (legendShadowMargin - i)));
        // The outermost layer reaches 6 pixels up, 12 sideways and 18 down, exactly filling the
        // margin.
        painter.drawRoundedRect(panel.adjusted(-i, -i / 2.0, i, i * 1.5), legendCornerRadius + i, legendCornerRadius + i);
    }
    painter.setBrush(palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    // The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps its straight
    // edges crisp.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), legendCornerRadius, legendCornerRadius);
}

void ShortcutLegend::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closing hides the popup first, so receivers run while the legend still exists. Hiding it any
    // other way emits the signal as well.
    Q_EMIT closed();
}

}  // namespace lanternfold
