/*
 * Builds the small labels, tinted icons and section headers of a form, so that they share colours
 * and font sizes. The label functions return a new widget owned by the given parent. Symbols go
 * through tintedSymbol(), which renders a fixed-colour pixmap once, so a later palette change does
 * not recolour them.
 */
#include "app/SettingsFormStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "platform/SymbolIcons.h"

namespace lanternfold::SettingsFormStyle {

QColor secondaryColour() { return QColor(0x6e, 0x6e, 0x73); }
QColor accentBlue() { return QColor(0x0a, 0x64, 0xd8); }

namespace {

void setTextColour(QLabel* label, const QColor& colour) {
    // Works on a copy of the label's palette, so the roles other than the text colour stay as they
    // are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The symbol's glyph in one colour: the icon is drawn, then its shape filled with colour.
QPixmap tintedSymbol(const QString& symbolName, const QColor& colour, int size) {
    QPixmap pixmap = symbolIcon(symbolName).pixmap(size, size);
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces only its colour. The default
    // mode would fill the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

}  // namespace

QIcon symbolIconIn(const QString& symbolName, const QColor& colour, int size) {
    return QIcon(tintedSymbol(symbolName, colour, size));
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text shows characters such as < and & as they are and never reads them as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Relative to the label's own font: 10 pt becomes 8.5 pt.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    setTextColour(label, secondaryColour());
    return label;
}

QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font can come with another size, so it takes the label's to line up with
    // the text beside it.
    font.setPointSizeF(label->font().pointSizeF());
    label->setFont(font);
    setTextColour(label, secondaryColour());
    return label;
}

QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbolLabel(label, symbolName, colour, size);
    return label;
}

// Also usable on an existing label, to change its symbol, colour or size in place.
void setSymbolLabel(QLabel* label, const QString& symbolName, const QColor& colour, int size) {
    label->setPixmap(tintedSymbol(symbolName, colour, size));
    label->setFixedSize(size, size);
    setSymbol(label, symbolName);
}

QWidget* sectionHeader(const QString& title, const QString& symbolName, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 8, 0, 2);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(symbolName, header->palette().color(QPalette::WindowText), 16, header));
    auto* text = new QLabel(title, header);
    text->setTextFormat(Qt::PlainText);
    QFont font = text->font();
    font.setBold(true);
    text->setFont(font);
    layout->addWidget(text);
    // The stretch takes the spare width and keeps symbol and title together at the leading edge.
    layout->addStretch(1);
    return header;
}

}  // namespace lanternfold::SettingsFormStyle
