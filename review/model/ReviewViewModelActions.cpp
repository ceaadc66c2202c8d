// The review actions: keep marks, side-by-side verdicts, order, selection and set-aside.
#include <algorithm>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

// Searches only groups_, so a group that was set aside gives -1. Callers must test for that before
// they index.
qsizetype ReviewViewModel::groupIndex(const QUuid& id) const {
    for (qsizetype i = 0; i < groups_.size(); ++i)
        if (groups_[i].id == id)
            return i;
    return -1;
}

// The new list is handed to setGroups before the selection is touched, so a selected ID already
// has its group in groups_. An existing selection is left alone.
void ReviewViewModel::appendGroup(PhotoGroup group) {
    QList<PhotoGroup> updated = groups_;
    updated.append(group);
    setGroups(std::move(updated));
    if (selectedGroupID_.isNull())
        setSelectedGroupID(group.id);
}

// The index must already be checked against groups_. The change runs on a copy, so groups_ stays
// as it was until setGroups takes the finished list.
void ReviewViewModel::updateGroup(qsizetype index, const std::function<void(PhotoGroup&)>& change) {
    QList<PhotoGroup> updated = groups_;
    change(updated[index]);
    setGroups(std::move(updated));
}

void ReviewViewModel::sortGroups() {
    if (groups_.isEmpty())
        return;
    const bool newestFirst = appDefaults().boolValue(QStringLiteral("reviewSortNewestFirst"));
    // Each key pairs the group's earliest date with its present position, so the date is worked
    // out once per group and not at every comparison.
    QList<std::pair<QDateTime, qsizetype>> keys;
    for (qsizetype i = 0; i < groups_.size(); ++i)
        keys.append({groups_[i].earliestDate(), i});
    std::sort(keys.begin(), keys.end(), [newestFirst](const auto& a, const auto& b) {
        if (a.first != b.first)
            return newestFirst ? a.first > b.first : a.first < b.first;
        // std::sort doesn't keep equal elements in order, so the position decides ties. Groups at
        // 1 and 3 with the same date stay in that order in both sort directions.
        return a.second < b.second;
    });
    QList<PhotoGroup> sorted;
    for (const auto& key : std::as_const(keys))
        sorted.append(groups_[key.second]);
    setGroups(std::move(sorted));
}

void ReviewViewModel::toggleKeep(QUuid groupID, qsizetype index) {
    const qsizetype g = groupIndex(groupID);
    if (g < 0 || index < 0 || index >= groups_[g].items.size())
        return;
    const PhotoGroup& group = groups_[g];
    // The qualities list may be shorter than the items, hence the bound check before it is read.
    // Favorites and undecodable photos can't be toggled.
    if (group.items[index].isFavorite || (index < group.qualities.size() && group.qualities[index].isUndecodable))
        return;
    // With only photo 2 kept, toggling 2 stops here, while toggling 0 goes on and leaves 0 and 2
    // kept.
    if (group.keptIndices.contains(index) && group.keptIndices.size() < 2)
        return;  // the last kept photo of a group stays kept
    updateGroup(g, [index](PhotoGroup& changed) {
        // erase returns how many entries it removed, so zero means the photo wasn't kept and is
        // now added.
        if (!changed.keptIndices.erase(index))
            changed.keptIndices.insert(index);
    });
}

void ReviewViewModel::keepOnly(QUuid groupID, qsizetype index) {
    const qsizetype g = groupIndex(groupID);
    if (g < 0 || index < 0 || index >= groups_[g].items.size())
        return;
    updateGroup(g, [index](PhotoGroup& changed) {
        // Starting from the protected indices means more than one photo can end up kept: with 0
        // protected, choosing 3 keeps both 0 and 3.
        changed.keptIndices = changed.protectedIndices();
        changed.keptIndices.insert(index);
    });
}

void ReviewViewModel::keepAll(QUuid groupID) {
    const qsizetype g = groupIndex(groupID);
    if (g < 0)
        return;
    updateGroup(g, [](PhotoGroup& changed) {
        changed.keptIndices.clear();
        for (qsizetype i = 0; i < changed.items.size(); ++i)
            changed.keptIndices.insert(i);
    });
}

void ReviewViewModel::markAllForDeletion(QUuid groupID) {
    const qsizetype g = groupIndex(groupID);
    if (g < 0)
        return;
    // Unlike toggleKeep, this may leave a group with no kept photo, namely when it has no
    // protected ones.
    updateGroup(g, [](PhotoGroup& changed) { changed.keptIndices = changed.protectedIndices(); });
}

void ReviewViewModel::applyFaceToFaceChoice(QUuid groupID, qsizetype keptIndex, qsizetype otherIndex) {
    const qsizetype g = groupIndex(groupID);
    if (g < 0 || keptIndex < 0 || keptIndex >= groups_[g].items.size())
        return;
    updateGroup(g, [keptIndex, otherIndex](PhotoGroup& changed) {
        // The chosen photo is kept even when otherIndex is out of range or names the same photo;
        // only the second half of the verdict is dropped then.
        changed.keptIndices.insert(keptIndex);
        if (otherIndex == keptIndex || otherIndex < 0 || otherIndex >= changed.items.size())
            return;
        const bool undecodable =
            otherIndex < changed.qualities.size() && changed.qualities[otherIndex].isUndecodable;
        if (!changed.items[otherIndex].isFavorite && !undecodable)
            changed.keptIndices.erase(otherIndex);
    });
}

void ReviewViewModel::setAside(QUuid groupID) {
    // Queued, so the group leaves the list only after control returns to the event loop. The
    // lambda carries the ID and not a position, because positions may shift before it runs.
    QMetaObject::invokeMethod(this, [this, groupID] { performSetAside(groupID); }, Qt::QueuedConnection);
}

// Must run while the group is still in groups_, since its neighbors are found from g. Of three
// groups, leaving 0 selects 1 and leaving 2 selects 1; leaving a lone group clears the selection.
void ReviewViewModel::moveSelectionOffGroup(qsizetype g) {
    if (selectedGroupID_ != groups_[g].id)
        return;
    if (g + 1 < groups_.size())
        setSelectedGroupID(groups_[g + 1].id);
    else if (g > 0)
        setSelectedGroupID(groups_[g - 1].id);
    else
        setSelectedGroupID({});
}

void ReviewViewModel::performSetAside(QUuid groupID) {
    if (!scanState_.isReviewing())
        return;
    const qsizetype g = groupIndex(groupID);
    if (g < 0)
        return;
    moveSelectionOffGroup(g);
    QList<PhotoGroup> remaining = groups_;
    const PhotoGroup group = remaining.takeAt(g);
    setGroups(std::move(remaining));
    QList<PhotoGroup> staged = stagedGroups_;
    staged.append(group);
    setStagedGroups(std::move(staged));
}

void ReviewViewModel::setAsideAll() {
    if (groups_.isEmpty())
        return;
    QMetaObject::invokeMethod(this, [this] { performSetAsideAll(); }, Qt::QueuedConnection);
}

void ReviewViewModel::performSetAsideAll() {
    // Checked again because the review state and the list may have changed since the call was
    // queued.
    if (!scanState_.isReviewing() || groups_.isEmpty())
        return;
    setSelectedGroupID({});
    QList<PhotoGroup> staged = stagedGroups_;
    staged.append(groups_);
    setStagedGroups(std::move(staged));
    setGroups({});
}

void ReviewViewModel::bringBack(QUuid groupID) {
    if (!scanState_.isReviewing())
        return;
    const auto it = std::find_if(stagedGroups_.cbegin(), stagedGroups_.cend(),
                                 [&](const PhotoGroup& group) { return group.id == groupID; });
    if (it == stagedGroups_.cend())
        return;
    QList<PhotoGroup> staged = stagedGroups_;
    // The iterator points into stagedGroups_, so the offset is measured there and then applied to
    // the copy, which has the same order.
    const PhotoGroup group = staged.takeAt(it - stagedGroups_.cbegin());
    setStagedGroups(std::move(staged));
    // The group returns at the end of the list, not at its former place.
    appendGroup(group);
}

void ReviewViewModel::restoreAllSetAside() {
    if (!scanState_.isReviewing() || stagedGroups_.isEmpty())
        return;
    // This copy has to be taken before the set-aside list is emptied, as it is still needed for
    // the append and the selection.
    const QList<PhotoGroup> restored = stagedGroups_;
    setStagedGroups({});
    QList<PhotoGroup> updated = groups_;
    updated.append(restored);
    setGroups(std::move(updated));
    if (selectedGroupID_.isNull())
        setSelectedGroupID(restored.first().id);
}

void ReviewViewModel::moveSelection(int offset) {
    QMetaObject::invokeMethod(this, [this, offset] { performMoveSelection(offset); }, Qt::QueuedConnection);
}

void ReviewViewModel::performMoveSelection(int offset) {
    if (selectedGroupID_.isNull())
        return;
    const qsizetype g = groupIndex(selectedGroupID_);
    if (g < 0)
        return;
    const qsizetype target = g + offset;
    // The selection doesn't wrap around: at the last of four groups, an offset of 1 gives 4 and
    // nothing changes.
    if (target < 0 || target >= groups_.size())
        return;
    setSelectedGroupID(groups_[target].id);
}

}  // namespace lanternfold
