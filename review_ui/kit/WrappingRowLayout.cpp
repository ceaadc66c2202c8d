/*
 * Lays items out from left to right and starts a new row when the next one does not fit. One
 * routine, arrange, does both the measuring and the placing, so the height reported for a width
 * matches the rows later set at that width. Empty items, such as hidden widgets, take neither
 * space nor a gap.
 */
#include "review_ui/kit/WrappingRowLayout.h"

#include <QWidget>

namespace lanternfold {

WrappingRowLayout::WrappingRowLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, but not the widgets they wrap. takeAt passes an item's ownership to
// its caller.
WrappingRowLayout::~WrappingRowLayout() { qDeleteAll(items_); }

void WrappingRowLayout::setTrailing(bool trailing) {
    if (trailing_ == trailing)
        return;
    trailing_ = trailing;
    invalidate();
}

void WrappingRowLayout::addItem(QLayoutItem* item) { items_.append(item); }

// An index out of range must give null, not fail: Qt's usual loop for emptying a layout calls
// takeAt(0) until it does.
QLayoutItem* WrappingRowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrappingRowLayout::oneRowWidth() const {
    int width = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            width += (width > 0 ? gap_ : 0) + item->sizeHint().width();
    return width;
}

int WrappingRowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrappingRowLayout::sizeHint() const { return {oneRowWidth(), arrange(QRect(0, 0, oneRowWidth(), 0), false)}; }

// The widest and tallest minimum among the items is enough, since each item can stand in a row of
// its own.
QSize WrappingRowLayout::minimumSize() const {
    QSize least;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            least = least.expandedTo(item->minimumSize());
    return least;
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingRowLayout::arrange(const QRect& rect, bool apply) const {
    // First the rows, each the items that fit in the width, then their places.
    QList<QList<QLayoutItem*>> rows(1);
    int used = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const int width = item->sizeHint().width();
        // At width 100 and gap 8, items of 40 and 50 use 98 and share a row; one of 30 would need
        // 136 and starts the next. The first item of a row is accepted even if it is too wide, so
        // no row is left empty before it.
        if (!rows.last().isEmpty() && used + gap_ + width > rect.width()) {
            rows.append(QList<QLayoutItem*>());
            used = 0;
        }
        used += (rows.last().isEmpty() ? 0 : gap_) + width;
        rows.last().append(item);
    }
    int y = rect.y();
    for (const QList<QLayoutItem*>& row : rows) {
        if (row.isEmpty())
            continue;
        // Starting at minus one gap cancels the gap added before the first item.
        int rowWidth = -gap_, rowHeight = 0;
        for (const QLayoutItem* item : row) {
            rowWidth += gap_ + item->sizeHint().width();
            rowHeight = qMax(rowHeight, item->sizeHint().height());
        }
        // QRect's right() is the last column inside the rectangle, hence the 1 added to reach its
        // edge.
        int x = trailing_ ? rect.right() + 1 - rowWidth : rect.x();
        for (QLayoutItem* item : row) {
            // An item wider than the layout is cut to its width, and lower items are centred in
            // their row's height.
            const QSize size(qMin(item->sizeHint().width(), rect.width()), item->sizeHint().height());
            if (apply)
                item->setGeometry(QRect(QPoint(qMax(x, rect.x()), y + (rowHeight - size.height()) / 2), size));
            x += gap_ + item->sizeHint().width();
        }
        y += rowHeight + gap_;
    }
    // Takes off the gap added after the last row. Without visible items the sum is negative, and 0
    // is returned.
    return qMax(0, y - rect.y() - gap_);
}

}  // namespace lanternfold
