#pragma once

#include <QHash>
#include <QList>
#include <QListView>
#include <QUuid>

namespace lanternfold {

class GroupRow;
class GroupListModel;
class ReviewViewModel;

// The sidebar's list of groups. Its selection and the controller's selectedGroupID are one
// value: a click writes the controller, a change of the controller moves the highlight. Rows
// are GroupRow widgets laid over the visible lines only (a few dozen at most, whatever the
// number of groups); a row keeps its group while it stays in view. The list handles no keys:
// no type-ahead search and no arrow moves, so every key goes on to the review's key router.
class GroupListView : public QListView {
    Q_OBJECT
public:
    explicit GroupListView(ReviewViewModel& viewModel, QWidget* parent = nullptr);

    // The row widget showing this group, when it is in view.
    GroupRow* rowFor(const QUuid& groupID) const;
    QUuid groupAt(int row) const;
    int rowOfForTests(const QUuid& groupID) const;

    void keyboardSearch(const QString&) override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void groupsChanged();
    void followControllerSelection();
    // Binds row widgets to the lines in view; rebind refreshes rows that keep their group.
    void layoutRows(bool rebind = false);

    ReviewViewModel& viewModel_;
    GroupListModel* model_;
    QHash<QUuid, GroupRow*> rows_;
    QList<GroupRow*> spareRows_;
    bool syncing_ = false;
};

}  // namespace lanternfold
