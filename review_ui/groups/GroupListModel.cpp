/*
 * Keeps a snapshot of the ids of the groups under review, one per row, and looks up the rest in
 * the view model when asked. The snapshot changes only in refresh, so until that runs the rows may
 * lag behind the view model. For that reason data finds a group by id, not by row number.
 */
#include "review_ui/groups/GroupListModel.h"

#include "review/model/ReviewViewModel.h"

namespace lanternfold {

GroupListModel::GroupListModel(ReviewViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {
    refresh();
}

int GroupListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(ids_.size()); }

QVariant GroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= ids_.size())
        return {};
    if (role == groupIDRole)
        return ids_[index.row()];
    if (role == Qt::AccessibleTextRole) {
        const PhotoGroup* group = nullptr;
        for (const PhotoGroup& g : viewModel_.groups())
            if (g.id == ids_[index.row()]) {
                group = &g;
                break;
            }
        if (group)
            return QStringLiteral("Keep %1 of %2").arg(qint64(group->keptIndices.size())).arg(group->items.size());
    }
    return {};
}

bool GroupListModel::refresh() {
    QList<QUuid> ids;
    ids.reserve(viewModel_.groups().size());
    for (const PhotoGroup& group : viewModel_.groups())
        ids.append(group.id);
    // With the same ids in the same order the rows are only repainted, because a reset would make
    // an attached view lose its selection.
    if (ids == ids_) {
        if (!ids_.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(ids_.size()) - 1));
        return false;
    }
    beginResetModel();
    ids_ = std::move(ids);
    endResetModel();
    return true;
}

}  // namespace lanternfold
