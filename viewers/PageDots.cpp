/*
 * Paints a row of dots and maps a mouse release to a dot's index, with both placed by dotCentre()
 * so that they agree. A click only emits dotClicked(); the highlight moves when setCurrentIndex()
 * is called.
 */
#include "viewers/PageDots.h"

#include <QMouseEvent>
#include <QPainter>

namespace lanternfold {

PageDots::PageDots(qsizetype count, QWidget* parent) : QWidget(parent), count_(count) {
    setObjectName(QStringLiteral("pageDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PageDots::setCurrentIndex(qsizetype index) {
    current_ = index;
    update();
}

QSize PageDots::sizeHint() const {
    if (count_ <= 0)
        return QSize(0, currentDiameter);
    // One large dot, then a gap and a small dot for each of the others: 5 dots take 8 + 4 * (6 +
    // 6) = 56 pixels, whichever of them is current.
    const qsizetype width = currentDiameter + (count_ - 1) * (otherDiameter + spacing);
    return QSize(int(width), currentDiameter);
}

QPointF PageDots::dotCentre(qsizetype index) const {
    // Dots before the current one are small, the current one large, those after small.
    qreal x = 0;
    for (qsizetype i = 0; i < index; ++i)
        x += (i == current_ ? currentDiameter : otherDiameter) + spacing;
    const qreal diameter = index == current_ ? currentDiameter : otherDiameter;
    return QPointF(x + diameter / 2, height() / 2.0);
}

void PageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < count_; ++i) {
        const bool current = i == current_;
        const qreal diameter = current ? currentDiameter : otherDiameter;
        painter.setBrush(current ? QColor(Qt::white) : QColor(255, 255, 255, 77));
        painter.drawEllipse(dotCentre(i), diameter / 2, diameter / 2);
    }
}

void PageDots::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from the parent and brings the release here.
    event->accept();
}

void PageDots::mouseReleaseEvent(QMouseEvent* event) {
    for (qsizetype i = 0; i < count_; ++i) {
        const qreal diameter = i == current_ ? currentDiameter : otherDiameter;
        const QPointF centre = dotCentre(i);
        // With dot 0 current, its centre is 4 and its reach 7, up to x = 11; dot 1 has centre 17
        // and reach 6, from 11 on.
        const qreal half = (diameter + spacing) / 2;  // the gap is split between neighbours
        if (std::abs(event->position().x() - centre.x()) <= half) {
            Q_EMIT dotClicked(i);
            return;
        }
    }
}

}  // namespace lanternfold
