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

// The ring lies outside the control with a hair of background between, so it shows on filled
// buttons of the accent colour too.
constexpr int ringMargin = 4;
constexpr qreal ringWidth = 2.5;

}  // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (element != CE_FocusFrame) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QColor ring = systempalette::accent();
    ring.setAlphaF(0.85f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ring, ringWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = ringWidth / 2;
    painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 8, 8);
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

void AppStyle::install(QApplication& application) {
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(systempalette::applicationPalette());
    new FocusRing(&application);
    new ShellPopups(&application);
}

}  // namespace lanternfold
