#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

namespace lanternfold {

class ReviewViewModel;

// The groups under review as list rows; each row carries its group's id. Kept in step with
// the controller by GroupListView, which resets it only when the ids or their order change.
class GroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int groupIDRole = Qt::UserRole + 1;

    explicit GroupListModel(ReviewViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Reads the controller's groups again; returns true when the rows were rebuilt.
    bool refresh();
    QUuid groupAt(int row) const { return row >= 0 && row < ids_.size() ? ids_[row] : QUuid(); }
    int rowOf(const QUuid& id) const { return id.isNull() ? -1 : int(ids_.indexOf(id)); }

private:
    ReviewViewModel& viewModel_;
    QList<QUuid> ids_;
};

}  // namespace lanternfold
