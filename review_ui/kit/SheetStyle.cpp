/*
 * Styles single widgets of the sheets in place, dimmed text through the palette and tinted buttons
 * through a style sheet. Both read or replace what the widget has at the time of the call.
 */
#include "review_ui/kit/SheetStyle.h"

#include <QWidget>

#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold::sheetstyle {

void setSecondaryText(QWidget* widget) {
    const QColor colour = reviewstyle::secondaryText(widget);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    // Set along with WindowText because widgets differ in which of the two roles they draw their
    // text with.
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void setProminentTint(QWidget* button, const QColor& givenTint) {
    // The pressed and disabled shades below derive from this adjusted tint, not from the given
    // one.
    const QColor tint = systempalette::legibleAgainst(givenTint);  // under white text
    // This replaces any style sheet the button had before.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; text-align: center;"
                                         " border-radius: 5px; padding: 5px 14px; }"
                                         " QPushButton:pressed { background-color: %2; }"
                                         " QPushButton:disabled { background-color: %3; }")
                              .arg(tint.name(), tint.darker(125).name(), tint.lighter(140).name()));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, tint);
    button->setPalette(palette);
}

}  // namespace lanternfold::sheetstyle
