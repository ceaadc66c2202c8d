#pragma once

#include <QWidget>

#include "review/types/PhotoGroup.h"

class QLabel;

namespace lanternfold {

class PhotoThumbnail;

// One line of the sidebar for one group: the kept photo's picture (with a lock when the
// group holds a protected photo), "Keep k of n" with the origin badge, the first photo's
// date, the number of photos marked for deletion and the explanation as a tooltip. Reads
// the group only; selection and clicks belong to the list around it.
class GroupRow : public QWidget {
    Q_OBJECT
public:
    explicit GroupRow(const PhotoGroup& group, QWidget* parent = nullptr);

    // Shows another group (or the same one changed); the picture switches items as needed.
    void setGroup(const PhotoGroup& group);
    const PhotoGroup& groupForTests() const { return group_; }
    // Draws the texts in the highlighted colours of a selected row.
    void setSelected(bool selected);

    // The item whose picture the row shows: the lowest kept index, else the proposed keeper.
    static const PhotoItem& shownItem(const PhotoGroup& group);

    static constexpr int rowHeight = 56;

private:
    void refresh();
    void applyTextColours();

    PhotoGroup group_;
    bool selected_ = false;
    PhotoThumbnail* thumbnail_;
    QLabel* lockBadge_;
    QLabel* title_;
    QLabel* originBadge_;
    QLabel* date_;
    QLabel* pending_;
    QLabel* explanation_;
};

}  // namespace lanternfold
