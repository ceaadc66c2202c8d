/*
 * Shows the groups as list lines covered by reusable row widgets, while the delegate gives only
 * size and background. Changes of the view model arrive through groupsChanged and
 * followControllerSelection. Clicks arrive through selectionChanged, which writes to the view
 * model only while syncing_ is false. These paths, like scrolling and resizing, end in layoutRows,
 * which binds widgets to the lines in view. The model has to be refreshed before that, since
 * layoutRows returns early while the row counts differ.
 */
#include "review_ui/groups/GroupListView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "review/model/ReviewViewModel.h"
#include "review_ui/groups/GroupListModel.h"
#include "review_ui/groups/GroupRow.h"
#include "review_ui/kit/ReviewStyle.h"

namespace lanternfold {

namespace {

// Paints only the line's background and selection; the row widget above it shows the rest.
class RowBackgroundDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Four more than the row widget: a height of 56 gives a line of 60, and layoutRows leaves 2
    // free above and 2 below.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {100, GroupRow::rowHeight + 4};
    }
};

}  // namespace

GroupListView::GroupListView(ReviewViewModel& viewModel, QWidget* parent)
    : QListView(parent), viewModel_(viewModel), model_(new GroupListModel(viewModel, this)) {
    setObjectName(QStringLiteral("groupList"));
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setItemDelegate(new RowBackgroundDelegate(this));
    // Keys never stop here; the review screen routes them.
    setFocusPolicy(Qt::NoFocus);

    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, &GroupListView::groupsChanged);
    connect(&viewModel_, &ReviewViewModel::selectedGroupIDChanged, this, &GroupListView::followControllerSelection);
    followControllerSelection();
}

// Null for a group whose line is out of view, since QHash::value gives a default value for an
// unknown key.
GroupRow* GroupListView::rowFor(const QUuid& groupID) const { return rows_.value(groupID); }
QUuid GroupListView::groupAt(int row) const { return model_->groupAt(row); }
int GroupListView::rowOfForTests(const QUuid& groupID) const { return model_->rowOf(groupID); }

// An ignored key event is passed on by Qt to the parent widget.
void GroupListView::keyPressEvent(QKeyEvent* event) { event->ignore(); }

void GroupListView::groupsChanged() {
    const QUuid selected = viewModel_.selectedGroupID();
    // Selection changes raised while the rows are rebuilt are not clicks, so the flag keeps them
    // from being written to the view model.
    syncing_ = true;
    model_->refresh();
    syncing_ = false;
    // Rebuilt rows have lost their highlight, so it is set again from the view model, unless the
    // selected id changed during the refresh.
    if (viewModel_.selectedGroupID() == selected)
        followControllerSelection();
    // Rebinding is needed because a group can change, in its keep marks for instance, while its id
    // and row stay the same.
    layoutRows(true);
}

void GroupListView::followControllerSelection() {
    const int row = model_->rowOf(viewModel_.selectedGroupID());
    syncing_ = true;
    if (row < 0) {
        selectionModel()->clearSelection();
        // Clearing the selection leaves the current index where it was, so that is reset too;
        // NoUpdate does it without selecting anything.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        const QModelIndex index = model_->index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    syncing_ = false;
    layoutRows();
}

void GroupListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    if (!syncing_) {
        // A click: the only write of the controller's selection from outside it.
        const QModelIndexList chosen = selectionModel()->selectedIndexes();
        // An emptied selection is not written, so the view model keeps its selected group.
        if (!chosen.isEmpty())
            viewModel_.setSelectedGroupID(model_->groupAt(chosen.first().row()));
    }
    layoutRows();
}

void GroupListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    layoutRows();
}

void GroupListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    layoutRows();
}

void GroupListView::updateGeometries() {
    QListView::updateGeometries();
    // Must follow the base call, which sets the scroll step from the item size. Half a row of 56
    // makes one step 28 pixels.
    verticalScrollBar()->setSingleStep(GroupRow::rowHeight / 2);
    layoutRows();
}

bool GroupListView::viewportEvent(QEvent* event) {
    // Rows let clicks through to the list, so the list shows their tooltips.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (GroupRow* row : std::as_const(rows_)) {
            if (!row->isVisible() || !row->geometry().contains(help->pos()))
                continue;
            // Climbs from the deepest child under the pointer up to the row, so the nearest widget
            // that has a tooltip answers.
            for (QWidget* w = row->childAt(row->mapFrom(viewport(), help->pos())); w && w != row;
                 w = w->parentWidget())
                if (!w->toolTip().isEmpty()) {
                    QToolTip::showText(help->globalPos(), reviewstyle::readableToolTip(w->toolTip(), w), w);
                    return true;
                }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QListView::viewportEvent(event);
}

void GroupListView::layoutRows(bool rebind) {
    const QList<PhotoGroup>& groups = viewModel_.groups();
    if (model_->rowCount() != groups.size())
        return;  // the model catches up in groupsChanged
    QList<int> visible;
    // The line under this point is the topmost one in view. In an empty list the index is invalid,
    // no line counts as visible, and every bound widget goes to the spares.
    const QModelIndex first = indexAt(QPoint(1, 1));
    if (first.isValid()) {
        for (int row = first.row(); row < groups.size(); ++row) {
            const QRect rect = visualRect(model_->index(row));
            // The first line that starts below the viewport ends the scan, so the work depends on
            // the lines in view, not on the number of groups.
            if (rect.top() > viewport()->height())
                break;
            visible.append(row);
        }
    }
    QSet<QUuid> visibleIDs;
    for (int row : visible)
        visibleIDs.insert(groups[row].id);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!visibleIDs.contains(it.key())) {
            it.value()->hide();
            spareRows_.append(it.value());
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    const QUuid selected = viewModel_.selectedGroupID();
    for (int row : visible) {
        const PhotoGroup& group = groups[row];
        GroupRow* widget = rows_.value(group.id);
        if (!widget) {
            if (!spareRows_.isEmpty()) {
                widget = spareRows_.takeLast();
                widget->setGroup(group);
            } else {
                widget = new GroupRow(group, viewport());
                // Lets clicks fall through to the viewport, where the list turns them into a
                // selection. Spare widgets already have this set.
                widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            rows_.insert(group.id, widget);
        } else if (rebind) {
            widget->setGroup(group);
        }
        widget->setSelected(group.id == selected);
        widget->setGeometry(visualRect(model_->index(row)).adjusted(0, 2, 0, -2));
        widget->show();
    }
}

}  // namespace lanternfold
