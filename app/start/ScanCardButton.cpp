/*
 * Builds a push button whose face is a row of child labels instead of the button's own text and
 * icon. The constructor fixes the width and derives the height from the wrapped caption;
 * setProminent later recolours those same labels, finding the symbol by its object name and
 * redrawing it from the name recorded on the button.
 */
#include "app/start/ScanCardButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/ShellStyle.h"
#include "platform/look/SymbolIcons.h"

namespace lanternfold {

using namespace ShellStyle;

namespace {
constexpr int textWidth = 260;  // the title and caption column
constexpr int symbolSize = 18;
// The 28 is the row's left and right margins, 14 each; change them together or the caption column
// no longer fits.
constexpr int cardWidth = textWidth + symbolSize + iconLabelGap + 28;  // plus symbol, gap and margins
}  // namespace

ScanCardButton::ScanCardButton(const QString& symbolName, const QString& title, const QString& subtitle,
                               QWidget* parent)
    : QPushButton(parent) {
    setAutoDefault(false);
    setSymbol(this, symbolName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(iconLabelGap);
    QLabel* symbol = symbolLabel(symbolName, symbolSize, palette().color(QPalette::ButtonText), this);
    symbol->setObjectName(QStringLiteral("cardSymbol"));
    symbol->setFixedWidth(symbolSize);
    row->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = textLabel(title, TextStyle::body, this);
    title_->setObjectName(QStringLiteral("cardTitle"));
    subtitle_ = textLabel(subtitle, TextStyle::caption, this, false, Tone::secondary);
    subtitle_->setObjectName(QStringLiteral("cardSubtitle"));
    fixWrappedWidth(subtitle_, textWidth);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // The labels cover the button, so they let the mouse through for presses and hover to reach
    // it. Run this after the last label is made, as it covers only the children present.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(cardWidth);
    setMinimumHeight(qMax(52, row->sizeHint().height()));
}

QString ScanCardButton::titleForTests() const { return title_->text(); }
QString ScanCardButton::subtitle() const { return subtitle_->text(); }

// QPushButton would work out its hint from its own text and icon, which are not set here; the
// layout knows the real height, with 52 px as the least.
QSize ScanCardButton::sizeHint() const { return {cardWidth, qMax(52, layout()->sizeHint().height())}; }

}  // namespace lanternfold

namespace lanternfold {

void ScanCardButton::setProminent(const QColor& tint) {
    ShellStyle::makeProminent(this, tint);
    setProperty("prominent", true);
    // The button's style sheet names only QPushButton, so the labels need their own white, which
    // also replaces the caption's grey.
    for (QLabel* label : findChildren<QLabel*>())
        label->setStyleSheet(QStringLiteral("color: white;"));
    auto* symbol = findChild<QLabel*>(QStringLiteral("cardSymbol"));
    // The glyph is a finished pixmap that no text colour reaches, so it is drawn again in white.
    symbol->setPixmap(symbolPixmap(property("symbol").toString(), Qt::white, symbolSize, symbol->devicePixelRatioF()));
}

}  // namespace lanternfold
