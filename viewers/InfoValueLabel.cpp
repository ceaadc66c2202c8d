/*
 * Fits a value into a limited number of lines by wrapping it here and giving QLabel the finished
 * lines with explicit breaks. The whole value stays in fullText_ and each resize fits from it
 * again, so a label that grows wider regains characters an earlier width had cut. The number of
 * lines now shown sets the height hint, which is why a changed text is followed by
 * updateGeometry().
 */
#include "viewers/InfoValueLabel.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace lanternfold {

namespace {

// Lines of text wrapped at width (at word boundaries, else anywhere).
QStringList wrap(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

}  // namespace

InfoValueLabel::InfoValueLabel(QString text, QWidget* parent) : QLabel(parent), fullText_(std::move(text)) {
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextFormat(Qt::PlainText);
    // Ignoring the width hint lets a layout make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(fullText_);
}

QString InfoValueLabel::fitted(const QString& text, const QFont& font, qreal width, int maxLines) {
    if (width <= 0)
        return text;
    QStringList lines = wrap(text, font, width);
    if (lines.size() <= maxLines)
        return lines.join(QLatin1Char('\n'));
    // Keep as many characters from both ends as still fit in maxLines.
    qsizetype low = 0;
    // keep counts characters at each end, so half the length is its ceiling. For 10 characters the
    // first try is (0 + 5) / 2 = 2 per end; a fit moves the search to 3..5, a miss to 0..1.
    qsizetype high = text.size() / 2;
    QString best = QStringLiteral("…");
    while (low <= high) {
        const qsizetype keep = (low + high) / 2;
        const QString candidate = text.left(keep) + QStringLiteral("…") + text.right(keep);
        const QStringList candidateLines = wrap(candidate, font, width);
        if (candidateLines.size() <= maxLines) {
            best = candidateLines.join(QLatin1Char('\n'));
            low = keep + 1;
        } else {
            high = keep - 1;
        }
    }
    return best;
}

QSize InfoValueLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const int lines = int(text().count(QLatin1Char('\n'))) + 1;
    return QSize(int(metrics.horizontalAdvance(fullText_.left(40))) + 4, int(metrics.lineSpacing() * lines) + 2);
}

QSize InfoValueLabel::minimumSizeHint() const {
    return QSize(20, sizeHint().height());
}

void InfoValueLabel::resizeEvent(QResizeEvent* event) {
    const QString shown = fitted(fullText_, font(), width() - 2, maxLines);
    // A new text can bring on another resize; comparing first ends that round once the fit is
    // stable.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
    QLabel::resizeEvent(event);
}

}  // namespace lanternfold
