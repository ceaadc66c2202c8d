#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "engine/scan/PhotoItem.h"
#include "platform/files/FileStamp.h"

namespace lanternfold {

// One file moved to the Trash. trashedPath equals originalPath when the Trash reported no
// location.
struct TrashedFile {
    QString originalPath;
    QString trashedPath;
    // The file as it lay in the Trash just after the move; undo brings back only that file.
    std::optional<FileStamp> stamp = std::nullopt;
};

// What one removal did, item by item. Ids match PhotoItem::id: asset local identifiers, and
// for files the URL string of originalPath (fileItemID).
struct DeletionReceipt {
    QList<TrashedFile> trashedFiles;  // in item order
    QStringList trashedAssetIDs;      // library photos moved to Recently Deleted, in item order
    QStringList stagedAssetIDs;       // library photos added to the review album, in item order
    qint64 heldFileCount = 0;         // folder files left in place in hold mode
    qint64 failedCount = 0;           // files that existed but could not be moved
    std::optional<QString> firstFailureDescription{};
    qint64 skippedCount = 0;          // files already gone when their turn came
    QStringList protectedAssetIDs{};  // library photos left because they were protected at removal
    bool heldForReview = false;       // the removal ran in hold mode

    // "Deleted 0, failed N: ..." when nothing was removed or staged and something failed.
    std::optional<QString> failureSummary() const;
    // This receipt followed by the entries of previous it does not already hold. The failure
    // fields are this receipt's; the held and skipped counts only survive without a previous one.
    DeletionReceipt merged(const std::optional<DeletionReceipt>& previous) const;
    // The ids of every item trashed or staged.
    QSet<QString> affectedIDs() const;
    // Those of items whose id is in affectedIDs, in order, each id once.
    QList<PhotoItem> affectedItems(const QList<PhotoItem>& items) const;
    bool trashedAnything() const { return !trashedAssetIDs.isEmpty() || !trashedFiles.isEmpty(); }
};

}  // namespace lanternfold
