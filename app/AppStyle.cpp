#include "app/AppStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "app/FocusRing.h"
#include "app/ShellPopups.h"
#include "platform/SystemPalette.h"

namespace lanternfold {

namespace {

// The ring lies outside the control, filling the focus frame's margin: a dark accent line
// outside a light one, so it stands out at least 3:1 from whatever lies around it (the window,
// a banner card, a photo under a card's button): the dark line from light surroundings, the
// light one from dark surroundings.
constexpr int ringMargin = 4;
constexpr qreal ringWidth = 2.5;
constexpr qreal haloWidth = ringMargin - ringWidth;

}  // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (element != CE_FocusFrame) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRectF frame(option->rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(focusRingColour(), ringWidth));
    painter->drawRoundedRect(frame.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2), 8, 8);
    const qreal halo = ringWidth + haloWidth / 2;
    painter->setPen(QPen(Qt::white, haloWidth));
    painter->drawRoundedRect(frame.adjusted(halo, halo, -halo, -halo), 8 - halo / 2, 8 - halo / 2);
    painter->restore();
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    // Buttons get the focus ring around them instead of Fusion's inner focus rectangle.
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    // Dialog buttons are words only: no red cross on Cancel, no icon on a neutral button.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
        return ringMargin;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QColor AppStyle::focusRingColour() { return systempalette::accent().darker(150); }

void AppStyle::install(QApplication& application) {
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(systempalette::applicationPalette());
    new FocusRing(&application);
    new ShellPopups(&application);
}

}  // namespace lanternfold
