#pragma once

#include <QList>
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

    // Shows the legend as a popover below anchor (it closes on a click elsewhere or Esc, and
    // deletes itself then). The returned legend emits closed() when it goes.
    static ShortcutLegend* popUp(QList<ShortcutRow> rows, QWidget* anchor);

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QList<ShortcutRow> rows_;
};

}  // namespace lanternfold
