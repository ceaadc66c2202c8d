#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include "review_ui/kit/ShortcutRow.h"

namespace lanternfold {

// The panel listing the review screen's keys and gestures: the headline "Keyboard Shortcuts" and
// one line per row, the action on the left and its keys flush right in a second column.
// 320 pixels wide, 16 pixels of margin. Displays only.
class ShortcutLegend : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutLegend(QList<ShortcutRow> rows, QWidget* parent = nullptr);

    const QList<ShortcutRow>& rows() const { return rows_; }

    // Shows the legend as a popover anchored at its button: just below it, its arrow pointing up
    // at the button's middle, framed and with a shadow, kept inside the button's window (it closes
    // on a click elsewhere or Esc, and deletes itself then). The returned legend emits closed()
    // when it goes.
    static ShortcutLegend* popUp(QList<ShortcutRow> rows, QWidget* anchor);
    // Where a popover of size goes for an anchor (global rectangles): centred below it, moved
    // sideways into bounds as far as needed.
    static QPoint placement(QSize size, QRect anchor, QRect bounds);
    // Where the arrow points, across the popover (its middle before it has been popped up).
    int arrowXForTests() const { return arrowX_; }

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The panel inside the arrow's room and the shadow's margin.
    QRectF panelRect() const;

    QList<ShortcutRow> rows_;
    QPixmap backdrop_;
    int arrowX_ = 0;
    int panelWidth_ = 320;
};

}  // namespace lanternfold
