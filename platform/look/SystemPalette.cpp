/*
 * Defines the application's fixed colours and derives the others from them. Text of lesser
 * emphasis is a mix of text and background, while legibleAgainst darkens a colour step by step,
 * measuring each step with contrastRatio. The application palette is put together from these same
 * colours, so a change to the window or text constant reaches the palette and the lesser text
 * alike.
 */
#include "platform/look/SystemPalette.h"

#include <algorithm>
#include <cmath>

namespace lanternfold::systempalette {

namespace {

const QColor window(0xef, 0xef, 0xef);
const QColor text(0x00, 0x00, 0x00);

// Zero gives the first colour and one the second; alpha is dropped. Black mixed 0.38 towards 0xef
// gives 239 * 0.38 = 90.82, rounded to 91 per channel.
QColor mix(const QColor& from, const QColor& to, double towards) {
    auto channel = [towards](int a, int b) { return qRound(a + (b - a) * towards); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The sRGB curve is undone before weighting. The weights add up to 1, so black gives 0 and white
// 1.
double luminance(const QColor& colour) {
    auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

}  // namespace

QColor red() { return QColor(0xff, 0x3b, 0x30); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor yellow() { return QColor(0xff, 0xcc, 0x00); }
QColor green() { return QColor(0x34, 0xc7, 0x59); }
QColor blue() { return QColor(0x00, 0x7a, 0xff); }
QColor pink() { return QColor(0xff, 0x2d, 0x55); }
QColor accent() { return QColor(0x0a, 0x64, 0xd8); }
QColor redOnDark() { return QColor(0xff, 0x69, 0x61); }

QColor legibleAgainst(const QColor& colour, const QColor& lighter) {
    constexpr double textRatio = 4.5;
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    colour.toHsl().getHslF(&hue, &saturation, &lightness, &alpha);
    QColor shown = colour.toRgb();
    // A colour that already passes is returned unchanged. The check on lightness ends the loop at
    // black when the other colour is too dark for the ratio to be reached.
    while (contrastRatio(shown, lighter) < textRatio && lightness > 0) {
        lightness = std::max(0.0f, lightness - 0.005f);
        shown = QColor::fromHslF(hue, saturation, lightness, alpha).toRgb();
    }
    return shown;
}

QColor secondaryText(const QColor& textColour, const QColor& background) { return mix(textColour, background, 0.38); }
QColor tertiaryText(const QColor& textColour, const QColor& background) { return mix(textColour, background, 0.44); }
QColor secondaryText() { return secondaryText(text, window); }
QColor tertiaryText() { return tertiaryText(text, window); }

// The lighter one is always divided by the darker, so the order of arguments does not matter:
// white and black give 1.05 / 0.05 = 21.
double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(first) + 0.05;
    const double b = luminance(second) + 0.05;
    return a > b ? a / b : b / a;
}

QPalette applicationPalette() {
    QPalette palette(QColor(0xf6, 0xf6, 0xf6), window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf7));
        palette.setColor(group, QPalette::Highlight, accent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, accent());
        palette.setColor(group, QPalette::PlaceholderText, tertiaryText());
        palette.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xf2));
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    // The loop above leaves the disabled group alone, so its differences are set here.
    const QColor disabledText(0x8e, 0x8e, 0x93);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x9a, 0xb8, 0xe0));
    return palette;
}

}  // namespace lanternfold::systempalette
