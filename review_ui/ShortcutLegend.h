#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include "review_ui/ShortcutRow.h"

namespace lanternfold {

// The panel listing the review screen's keys and gestures: the headline "Keyboard Shortcuts" and
// one line per row, the action on the left and its keys flush right in a second column.
// 320 pixels wide, 16 pixels of margin. Displays only.
class ShortcutLegend : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutLegend(QList<ShortcutRow> rows, QWidget* parent = nullptr);

    const QList<ShortcutRow>& rows() const { return rows_; }

    // Shows the legend as a popover below anchor, framed and with a shadow (it closes on a click
    // elsewhere or Esc, and deletes itself then), kept inside the anchor's window and clear of
    // the avoided content (global rectangles) where the window has room. The returned legend
    // emits closed() when it goes.
    static ShortcutLegend* popUp(QList<ShortcutRow> rows, QWidget* anchor, const QList<QRect>& avoid = {});
    // Where a popover of size goes: centred below anchor inside bounds, lowered past the
    // content it would cut into while it fits.
    static QPoint placement(QSize size, QRect anchor, QRect bounds, const QList<QRect>& avoid);

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ShortcutRow> rows_;
    QPixmap backdrop_;
};

}  // namespace lanternfold
