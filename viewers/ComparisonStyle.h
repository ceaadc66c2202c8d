#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QString>

#include "platform/look/FigureFont.h"
#include "platform/look/SymbolIcons.h"

// Text styles and symbol buttons of the side-by-side comparison, drawn white on black.
namespace lanternfold::comparison {

// Pixel sizes standing in for the other platform's text styles.
enum class TextStyle { title2, title3, headline, subheadline, caption, caption2 };

inline QFont font(TextStyle style, bool bold = false) {
    QFont result;
    int pixels = 12;
    switch (style) {
        case TextStyle::title2: pixels = 22; break;
        case TextStyle::title3: pixels = 20; break;
        case TextStyle::headline: pixels = 15; bold = true; break;
        case TextStyle::subheadline: pixels = 13; break;
        case TextStyle::caption: pixels = 12; break;
        case TextStyle::caption2: pixels = 11; break;
    }
    result.setPixelSize(pixels);
    result.setBold(bold);
    return result;
}

// Figures that change while the user watches (zoom, score, counts), in digits of one width,
// so the figure does not jitter.
inline QFont figureFont(TextStyle style, bool bold = false) { return withTabularDigits(font(style, bold)); }

// Shows the symbol, white, as the button's icon and records which symbol it is.
inline void setButtonSymbol(QAbstractButton* button, const QString& symbol, int pixelSize = 20) {
    button->setIcon(symbolIcon(symbol, Qt::white));
    button->setIconSize(QSize(pixelSize, pixelSize));
    setSymbol(button, symbol);
}

// A borderless button whose label is white (dimmed while disabled).
inline QString plainWhiteButtonStyle() {
    return QStringLiteral(
        "QToolButton { color: white; background: transparent; border: none; padding: 2px; }"
        "QToolButton:disabled { color: rgba(255,255,255,0.3); }");
}

}  // namespace lanternfold::comparison
