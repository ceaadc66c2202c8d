/*
 * Styles labels and buttons with shared fonts, colours and symbols, through free functions that
 * keep no state here. What must outlast a call is kept on the widget: a button carries its
 * symbol's name and, once prominent, a symbol colour, so icon and look can be set in either order.
 * Label heights are measured from the current font, so a label gets its text style before its
 * wrapped width is fixed.
 */
#include "app/shell/ShellStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

#include "platform/look/SymbolIcons.h"

namespace lanternfold::ShellStyle {

namespace {

int pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return 28;
    case TextStyle::title2: return 20;
    case TextStyle::title3: return 18;
    case TextStyle::headline: return 14;
    case TextStyle::body: return 14;
    case TextStyle::callout: return 13;
    case TextStyle::subheadline: return 12;
    case TextStyle::caption: return 11;
    case TextStyle::caption2: return 10;
    }
    return 14;
}

QString colourName(const QColor& colour) { return colour.name(QColor::HexRgb); }

}  // namespace

void applyTextStyle(QWidget* widget, TextStyle style, bool bold) {
    QFont font = widget->font();
    font.setPixelSize(pixelSize(style));
    // Headline and body are both 14 px, so weight alone tells them apart: a headline is bold even
    // when bold is false.
    font.setBold(bold || style == TextStyle::headline);
    widget->setFont(font);
}

QLabel* textLabel(const QString& text, TextStyle style, QWidget* parent, bool bold, Tone tone) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style, bold);
    if (tone != Tone::primary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tone == Tone::secondary ? secondaryText() : tertiaryText());
        label->setPalette(palette);
        // Inside a button a label would draw in the button's text colour, black.
        label->setForegroundRole(QPalette::WindowText);
    }
    return label;
}

QLabel* symbolLabel(const QString& symbolName, int pixelSize, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbolName, colour, pixelSize, label->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, symbolName);
    return label;
}

void setButtonSymbol(QAbstractButton* button, const QString& symbolName) {
    // Without a recorded colour the property yields an invalid QColor, and the icon keeps its
    // default colouring.
    const QColor colour = button->property("symbolColour").value<QColor>();
    button->setIcon(colour.isValid() ? symbolIcon(symbolName, colour) : symbolIcon(symbolName));
    setSymbol(button, symbolName);
}

void makeProminent(QAbstractButton* button, const QColor& givenTint) {
    const QColor tint = systempalette::legibleAgainst(givenTint);  // under white text
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; text-align: center; "
                                         "border-radius: 6px; padding: 6px 14px; }"
                                         "QPushButton:pressed { background-color: %2; }"
                                         "QPushButton:focus { outline: none; }")
                              .arg(colourName(tint), colourName(tint.darker(120))));
    // The symbol turns white with the text, whether it is given before or after.
    button->setProperty("symbolColour", QColor(Qt::white));
    const QString symbolName = button->property("symbol").toString();
    // A name without an icon means the button draws its glyph some other way, as ScanCardButton
    // does in a label; an icon set here would show the symbol twice.
    if (!symbolName.isEmpty() && !button->icon().isNull())
        setButtonSymbol(button, symbolName);
}

void fixWrappedWidth(QLabel* label, int width) {
    label->setWordWrap(true);
    label->setFixedWidth(width);
    // Measured once, from the present text and font: after a change of either, call this again.
    label->setMinimumHeight(label->heightForWidth(width));
}

QString boldMarkup(const QString& text) {
    // Escaping comes first, so the only tags in the result are the ones added below: "**a** <c>"
    // becomes "<b>a</b> &lt;c&gt;". The lazy match keeps two bold passages in one line apart.
    QString escaped = text.toHtmlEscaped();
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    escaped.replace(bold, QStringLiteral("<b>\\1</b>"));
    return escaped;
}

}  // namespace lanternfold::ShellStyle
