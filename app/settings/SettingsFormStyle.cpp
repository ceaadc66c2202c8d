/*
 * Builds the small labels, headers and frames of the settings sheets and supplies their colours.
 * The colours are looked up on each call and then fixed in a label's palette, a pixmap or a style
 * sheet text, so a widget keeps the colours it was made with until it is restyled. Widgets belong
 * to the parent passed in.
 */
#include "app/settings/SettingsFormStyle.h"

#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>

#include "platform/look/FigureFont.h"
#include "platform/look/SymbolIcons.h"
#include "platform/look/SystemPalette.h"

namespace lanternfold::SettingsFormStyle {

QColor secondaryColour() { return systempalette::secondaryText(); }
QColor accentBlue() { return systempalette::accent(); }

namespace {

class SectionFrame : public QFrame {
public:
    explicit SectionFrame(QWidget* parent) : QFrame(parent) {
        // The contents keep the margins a styled panel gives them.
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    // QFrame's own painting is not called, so the panel line of the frame shape does not appear;
    // the shape only supplies the frame width that insets the contents.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Window).darker(140), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path, so the path moves in by half a pixel. For a
        // frame 100 wide it runs from 0.5 to 99.5 and the pen covers 0 to 1 and 99 to 100, all
        // inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
};

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Captions can carry error messages and setting names; plain text shows characters such as <
    // as they are instead of reading them as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    setTextColour(label, secondaryColour());
    return label;
}

QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // With digits of one width, a number that changes while a slider moves does not make the text
    // jitter.
    label->setFont(withTabularDigits(label->font()));
    setTextColour(label, secondaryColour());
    return label;
}

QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbolLabel(label, symbolName, colour, size);
    return label;
}

void setSymbolLabel(QLabel* label, const QString& symbolName, const QColor& colour, int size) {
    // The pixmap is drawn for the label's present pixel ratio, while the fixed size below is in
    // logical pixels: size 16 at ratio 2 still takes up 16 by 16 in the layout.
    label->setPixmap(symbolPixmap(symbolName, colour, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    setSymbol(label, symbolName);
}

QColor chosenSegmentFill() { return systempalette::accent(); }
QColor chosenSegmentText() { return Qt::white; }
QColor segmentFill() { return systempalette::applicationPalette().color(QPalette::Base); }
QColor segmentFrame() { return QColor(0x8a, 0x8a, 0x8e); }

QString segmentStyle() {
    // %4 is used twice, for the fill and the border of the checked segment, so five arguments
    // serve six places.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 12px; }"
                          " QPushButton:checked { background: %4; color: %5; border-color: %4; font-weight: bold; }")
        .arg(segmentFill().name(), systempalette::applicationPalette().color(QPalette::ButtonText).name(),
             segmentFrame().name(), chosenSegmentFill().name(), chosenSegmentText().name());
}

QFrame* sectionFrame(QWidget* parent) { return new SectionFrame(parent); }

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
    layout->addStretch(1);
    return header;
}

}  // namespace lanternfold::SettingsFormStyle
