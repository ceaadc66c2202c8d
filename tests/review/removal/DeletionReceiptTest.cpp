/*
 * Checks the rules of a deletion receipt on hand-made values that need no real files. A table of
 * receipts shows when a failure summary is given, two receipts are merged to show which side wins
 * for the lists and the counts, and a short list of photos is filtered down to the affected ones.
 * Receipts are built by position, so the values in braces must follow the order of the receipt's
 * fields.
 */
#include <gtest/gtest.h>

#include "review/removal/DeleteError.h"
#include "review/removal/DeletionReceipt.h"

using namespace lanternfold;

namespace {

// Entries with the same name but another folder share the original path and differ in the trashed
// path, which lets the merge test tell which receipt an entry came from.
TrashedFile trashed(const QString& name, const QString& where = QStringLiteral("new")) {
    return {QStringLiteral("/photos/") + name, QStringLiteral("/trash/") + where + QLatin1Char('/') + name};
}

struct SummaryCase {
    const char* label;
    DeletionReceipt receipt;
    std::optional<QString> expected;
};

TEST(DeletionReceiptTest, FailureSummaryOnlyWhenNothingWasRemovedOrStaged) {
    // A full path goes in and the text carries just x.jpg. The last check of the test pins that
    // wording, since the rows reuse this variable and would accept another text.
    const QString cause = DeleteError::trashFailed(QStringLiteral("/p/x.jpg"), QStringLiteral("Permission denied")).description();
    const std::vector<SummaryCase> cases{
        {"no failure", DeletionReceipt{}, std::nullopt},
        {"two failures", DeletionReceipt{{}, {}, {}, 0, 2, cause}, QStringLiteral("Deleted 0, failed 2: ") + cause},
        {"no description", DeletionReceipt{{}, {}, {}, 0, 1, std::nullopt},
         QStringLiteral("Deleted 0, failed 1: Unknown error")},
        {"held files do not count", DeletionReceipt{{}, {}, {}, 3, 1, cause}, QStringLiteral("Deleted 0, failed 1: ") + cause},
        {"a trashed photo", DeletionReceipt{{}, {QStringLiteral("A")}, {}, 0, 2, cause}, std::nullopt},
        {"a trashed file", DeletionReceipt{{trashed(QStringLiteral("a.jpg"))}, {}, {}, 0, 2, cause}, std::nullopt},
        {"a staged photo", DeletionReceipt{{}, {}, {QStringLiteral("A")}, 0, 2, cause}, std::nullopt},
    };
    for (const SummaryCase& row : cases)
        EXPECT_EQ(row.receipt.failureSummary(), row.expected) << row.label;
    EXPECT_EQ(cause, QStringLiteral("Could not move x.jpg to Trash: Permission denied"));
}

TEST(DeletionReceiptTest, MergeKeepsNewEntriesFirstAndTheNewFailures) {
    // Shares b.jpg and P2 with the newer receipt, so the merge has a duplicate to settle in both
    // lists.
    const DeletionReceipt previous{{trashed(QStringLiteral("b.jpg"), QStringLiteral("old")), trashed(QStringLiteral("c.jpg"))},
                                   {QStringLiteral("P2"), QStringLiteral("P3")},
                                   {QStringLiteral("S1")},
                                   4,
                                   3,
                                   QStringLiteral("old failure"),
                                   2};
    const DeletionReceipt fresh{{trashed(QStringLiteral("a.jpg")), trashed(QStringLiteral("b.jpg"))},
                                {QStringLiteral("P1"), QStringLiteral("P2")},
                                {},
                                5,
                                1,
                                QStringLiteral("new failure"),
                                1};

    // With no earlier receipt the held count of 5 survives. Merged with one, it becomes 0, not 5,
    // 4 or their sum of 9.
    const DeletionReceipt alone = fresh.merged(std::nullopt);
    EXPECT_EQ(alone.heldFileCount, 5);
    EXPECT_EQ(alone.trashedFiles.size(), 2);

    const DeletionReceipt merged = fresh.merged(previous);
    ASSERT_EQ(merged.trashedFiles.size(), 3);
    EXPECT_EQ(merged.trashedFiles[0].originalPath, QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(merged.trashedFiles[1].trashedPath, QStringLiteral("/trash/new/b.jpg")) << "b comes from the new receipt";
    EXPECT_EQ(merged.trashedFiles[2].originalPath, QStringLiteral("/photos/c.jpg"));
    // P1, P2 followed by P2, P3 gives three ids: the repeated one keeps its first place.
    EXPECT_EQ(merged.trashedAssetIDs, (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
    EXPECT_EQ(merged.stagedAssetIDs, QStringList{QStringLiteral("S1")});
    EXPECT_EQ(merged.failedCount, 1);
    EXPECT_EQ(merged.firstFailureDescription, QStringLiteral("new failure"));
    EXPECT_EQ(merged.heldFileCount, 0);
}

TEST(DeletionReceiptTest, AffectedItemsAreFoundByTheirIds) {
    // The space and the # need escaping in a URL, so the item is found only if the receipt's plain
    // path leads to the same id as the item's URL.
    const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/photos/a b#1.jpg"));
    const PhotoItem file(fileItemID(fileURL), fileURL, std::nullopt, 10, 10, PhotoItem::MediaKind::still, false,
                         std::nullopt, std::nullopt, 100);
    const PhotoItem kept(QStringLiteral("K"), QUrl(), std::nullopt, 10, 10, PhotoItem::MediaKind::still, false,
                         std::nullopt, std::nullopt, 100);
    const PhotoItem staged(QStringLiteral("S"), QUrl(), std::nullopt, 10, 10, PhotoItem::MediaKind::still, false,
                           std::nullopt, std::nullopt, 100);
    const DeletionReceipt receipt{{{QStringLiteral("/photos/a b#1.jpg"), QStringLiteral("/t/x")}}, {}, {QStringLiteral("S")}};
    const QList<PhotoItem> affected = receipt.affectedItems({kept, file, staged});
    ASSERT_EQ(affected.size(), 2);
    EXPECT_EQ(affected[0].id, file.id);
    EXPECT_EQ(affected[1].id, staged.id);
}

}  // namespace
