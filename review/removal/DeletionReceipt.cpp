/*
 * Works out from a removal's lists whether it failed outright, how it joins an earlier receipt and
 * which items it touched. Merging compares files by original path; matching against photos uses
 * their item ids instead.
 */
#include "review/removal/DeletionReceipt.h"
#include "platform/files/LocalPath.h"

namespace lanternfold {

std::optional<QString> DeletionReceipt::failureSummary() const {
    // A single trashed or staged item is enough for no summary, even if others failed. A missing
    // description and an empty one both read "Unknown error".
    if (failedCount < 1 || !trashedAssetIDs.isEmpty() || !trashedFiles.isEmpty() || !stagedAssetIDs.isEmpty())
        return std::nullopt;
    const QString first = firstFailureDescription.value_or(QString());
    return QStringLiteral("Deleted 0, failed %1: %2")
        .arg(failedCount)
        .arg(first.isEmpty() ? QStringLiteral("Unknown error") : first);
}

DeletionReceipt DeletionReceipt::merged(const std::optional<DeletionReceipt>& previous) const {
    if (!previous)
        return *this;
    // This receipt comes first and wins on duplicates: {b, c} merged with an earlier {a, b} gives
    // {b, c, a}. For a file in both, the entry kept is this one's, with its own Trash path and
    // stamp.
    DeletionReceipt result = *this;
    const QSet<QString> assets(trashedAssetIDs.cbegin(), trashedAssetIDs.cend());
    for (const QString& id : previous->trashedAssetIDs)
        if (!assets.contains(id))
            result.trashedAssetIDs.append(id);
    const QSet<QString> staged(stagedAssetIDs.cbegin(), stagedAssetIDs.cend());
    for (const QString& id : previous->stagedAssetIDs)
        if (!staged.contains(id))
            result.stagedAssetIDs.append(id);
    QSet<QString> files;
    for (const TrashedFile& file : trashedFiles)
        files.insert(file.originalPath);
    for (const TrashedFile& file : previous->trashedFiles)
        if (!files.contains(file.originalPath))
            result.trashedFiles.append(file);
    result.heldFileCount = 0;
    result.skippedCount = 0;
    return result;
}

QSet<QString> DeletionReceipt::affectedIDs() const {
    QSet<QString> ids(trashedAssetIDs.cbegin(), trashedAssetIDs.cend());
    for (const QString& id : stagedAssetIDs)
        ids.insert(id);
    for (const TrashedFile& file : trashedFiles)
        ids.insert(fileItemID(LocalPath::toURL(file.originalPath)));
    return ids;
}

QList<PhotoItem> DeletionReceipt::affectedItems(const QList<PhotoItem>& items) const {
    QSet<QString> ids = affectedIDs();
    // ids is a copy that gets used up while the result follows the order of items.
    QList<PhotoItem> result;
    for (const PhotoItem& item : items)
        if (ids.remove(item.id))  // each id once, however often it is listed
            result.append(item);
    return result;
}

}  // namespace lanternfold
