#include "app/shell/AppStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "app/shell/ButtonKeys.h"
#include "app/shell/FocusRing.h"
#include "app/shell/ShellPopups.h"
#include "platform/look/SymbolIcons.h"
#include "platform/look/SystemPalette.h"

namespace lanternfold {

namespace {

// The ring lies outside the control, filling the focus frame's margin: a dark accent line
// outside a light one, so it stands out at least 3:1 from whatever lies around it (the window,
// a banner card, a photo under a card's button): the dark line from light surroundings, the
// light one from dark surroundings.
constexpr int ringMargin = 4;
constexpr qreal ringWidth = 2.5;
constexpr qreal haloWidth = ringMargin - ringWidth;

// A tool button's symbol with its text beside it: the symbol at the leading edge and the text
// iconLabelGap after it, as push buttons lay them out (Fusion centres the symbol in a slot 4
// pixels wider, leaving 2 before the text). The width the button asks for is the same.
void drawToolButtonTextBesideIcon(const QStyle* style, const QStyleOptionToolButton& button, QPainter* painter) {
    QRect rect = button.rect;
    if (button.state & (QStyle::State_Sunken | QStyle::State_On))
        rect.translate(style->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &button),
                       style->pixelMetric(QStyle::PM_ButtonShiftVertical, &button));
    const bool enabled = button.state & QStyle::State_Enabled;
    const QIcon::Mode mode = !enabled ? QIcon::Disabled
                             : (button.state & QStyle::State_MouseOver) && (button.state & QStyle::State_AutoRaise)
                                 ? QIcon::Active
                                 : QIcon::Normal;
    const QIcon::State state = button.state & QStyle::State_On ? QIcon::On : QIcon::Off;
    const QPixmap pixmap = button.icon.pixmap(rect.size().boundedTo(button.iconSize),
                                              painter->device()->devicePixelRatio(), mode, state);
    const QSize shown = pixmap.deviceIndependentSize().toSize();
    const QRect iconRect(rect.left(), rect.top() + (rect.height() - shown.height()) / 2, shown.width(), shown.height());
    const QRect textRect = rect.adjusted(shown.width() + iconLabelGap, 0, 0, 0);
    painter->save();
    painter->setFont(button.font);
    style->drawItemPixmap(painter, QStyle::visualRect(button.direction, rect, iconRect), Qt::AlignCenter, pixmap);
    int alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!style->styleHint(QStyle::SH_UnderlineShortcut, &button))
        alignment |= Qt::TextHideMnemonic;
    style->drawItemText(painter, QStyle::visualRect(button.direction, rect, textRect), alignment, button.palette,
                        enabled, button.text, QPalette::ButtonText);
    painter->restore();
}

// A push button's symbol and text, centred together with iconLabelGap between them: the gap
// QPushButton's size hint keeps and that buttons with a style sheet and a text-align are drawn
// with (Fusion draws them 2 pixels apart). Fusion's buttons do not shift when pressed.
void drawPushButtonIconAndText(const QStyle* style, const QStyleOptionButton& button, QPainter* painter) {
    QRect rect = button.rect;
    if (button.features & QStyleOptionButton::HasMenu)  // the bevel draws the menu's arrow there
        rect.setRight(rect.right() - style->pixelMetric(QStyle::PM_MenuButtonIndicator, &button));
    const bool enabled = button.state & QStyle::State_Enabled;
    QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    if (mode == QIcon::Normal && (button.state & QStyle::State_HasFocus))
        mode = QIcon::Active;
    const QIcon::State state = button.state & QStyle::State_On ? QIcon::On : QIcon::Off;
    const QPixmap pixmap = button.icon.pixmap(button.iconSize, painter->device()->devicePixelRatio(), mode, state);
    const QSize shown = pixmap.deviceIndependentSize().toSize();
    int alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!style->styleHint(QStyle::SH_UnderlineShortcut, &button))
        alignment |= Qt::TextHideMnemonic;
    const int textWidth = button.fontMetrics.boundingRect(rect, alignment, button.text).width();
    const int labelWidth = shown.width() + iconLabelGap + textWidth;
    const QRect iconRect(rect.left() + (rect.width() - labelWidth) / 2, rect.top() + (rect.height() - shown.height()) / 2,
                         shown.width(), shown.height());
    QRect textRect = rect;
    textRect.setLeft(iconRect.right() + 1 + iconLabelGap);
    style->drawItemPixmap(painter, QStyle::visualRect(button.direction, rect, iconRect), Qt::AlignCenter, pixmap);
    style->drawItemText(painter, QStyle::visualRect(button.direction, rect, textRect), alignment, button.palette, enabled,
                        button.text, QPalette::ButtonText);
}

}  // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (element == CE_PushButtonLabel) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button && !button->icon.isNull() && !button->text.isEmpty()) {
            drawPushButtonIconAndText(this, *button, painter);
            return;
        }
    }
    if (element == CE_ToolButtonLabel) {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (button && button->toolButtonStyle == Qt::ToolButtonTextBesideIcon && !button->icon.isNull() &&
            !button->text.isEmpty() && !(button->features & QStyleOptionToolButton::Arrow)) {
            drawToolButtonTextBesideIcon(this, *button, painter);
            return;
        }
    }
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
    new ButtonKeys(&application);
    new ShellPopups(&application);
}

}  // namespace lanternfold
