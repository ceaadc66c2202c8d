// Change requests, their atomicity, and Recently Deleted with recover and purge.
#include <functional>
#include <iterator>
#include <ostream>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "tests/platform/library/LibraryTestFixture.h"

namespace lanternfold::test {
namespace {

// Adds a file count to the fixture, so tests can check what is on disk as well as what the catalog
// reports.
class PhotoLibraryChangesTest : public LibraryTestFixture {
protected:
    int filesIn(const QString& sub) const {
        // Hidden files are counted too, so a leftover with a leading dot would upset the expected
        // numbers. Subfolders are not searched.
        return int(QDir(libraryFolder() + QLatin1Char('/') + sub).entryList(QDir::Files | QDir::Hidden).size());
    }
};

// Deletes the middle one of three assets so that its return can be checked by position as well as
// by presence.
TEST_F(PhotoLibraryChangesTest, DeletedAssetsLeaveFetchesAndAlbumsAndComeBackWhenRecovered) {
    const QString a = importJpegOnDay(QStringLiteral("a.jpg"), 1).localIdentifier;
    const QString b = importJpegOnDay(QStringLiteral("b.jpg"), 2).localIdentifier;
    const QString c = importJpegOnDay(QStringLiteral("c.jpg"), 3).localIdentifier;
    const auto album = library_->createAlbum(QStringLiteral("Trip"));
    ASSERT_TRUE(album);
    ASSERT_TRUE(library_->addAssets({a, b, c}, album->localIdentifier));

    QString error;
    ASSERT_TRUE(library_->deleteAssets({b}, &error)) << error.toStdString();
    // Both the whole library and the album leave out a deleted asset, and the lookup by identifier
    // below no longer finds it.
    EXPECT_EQ(idsOf(library_->fetchAssets(FetchOptions())), (QStringList{a, c}));
    EXPECT_EQ(idsOf(library_->fetchAssets(*album, FetchOptions())), (QStringList{a, c}));
    EXPECT_FALSE(library_->assetForTests(b));
    EXPECT_EQ(idsOf(library_->recentlyDeleted()), QStringList{b});
    EXPECT_EQ(filesIn(QStringLiteral("originals")), 3);  // still recoverable

    ASSERT_TRUE(library_->recoverAssets({b}, &error)) << error.toStdString();
    EXPECT_TRUE(library_->recentlyDeleted().isEmpty());
    // b is back between a and c, not at the end: deletion hides the asset but keeps its place in
    // the album.
    EXPECT_EQ(idsOf(library_->fetchAssets(*album, FetchOptions())), (QStringList{a, b, c}));
    EXPECT_TRUE(library_->assetForTests(b));
}

// One bad identifier in a batch: the call fails, names it, and nothing changes.
struct BadBatchRow {
    const char* name;
    // Every row gets the same prepared identifiers and uses the ones it needs. The identifiers
    // exist only after the imports in the test body, so a row cannot hold them itself.
    std::function<bool(PhotoLibrary&, const QStringList& live, const QString& deleted, const QString& album,
                       QString* error)>
        call;
    const char* namedInError;  // "unknown", "deleted" or "live0"
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const BadBatchRow& row, std::ostream* out) { *out << row.name; }

class PhotoLibraryBadBatchTest : public PhotoLibraryChangesTest, public ::testing::WithParamInterface<BadBatchRow> {};

// Sets up two live assets, one deleted asset and an empty album, makes the row's failing call, and
// then compares all three with their state before the call.
TEST_P(PhotoLibraryBadBatchTest, ChangesNothing) {
    const BadBatchRow& row = GetParam();
    const QStringList live = {importJpegOnDay(QStringLiteral("a.jpg"), 1).localIdentifier,
                              importJpegOnDay(QStringLiteral("b.jpg"), 2).localIdentifier};
    const QString deleted = importJpegOnDay(QStringLiteral("c.jpg"), 3).localIdentifier;
    ASSERT_TRUE(library_->deleteAssets({deleted}));
    const auto album = library_->createAlbum(QStringLiteral("Album"));
    ASSERT_TRUE(album);

    QString error;
    EXPECT_FALSE(row.call(*library_, live, deleted, album->localIdentifier, &error));
    // Turns the row's marker into the real identifier the message must contain; anything other
    // than "unknown" and "deleted", here "live0", means the first live asset.
    const QString named = QLatin1String(row.namedInError) == QLatin1String("unknown") ? QStringLiteral("unknown-id")
                          : QLatin1String(row.namedInError) == QLatin1String("deleted") ? deleted
                                                                                      : live.first();
    EXPECT_TRUE(error.contains(named)) << error.toStdString();

    // Checks both content and order: no live asset was deleted, and the deleted one did not come
    // back.
    EXPECT_EQ(idsOf(library_->fetchAssets(FetchOptions())), live);
    // The add rows put a valid asset ahead of the bad one, so adding one by one without undoing it
    // would leave a member here.
    EXPECT_EQ(library_->fetchAssets(*album, FetchOptions()).count(), 0);
    EXPECT_EQ(idsOf(library_->recentlyDeleted()), QStringList{deleted});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoLibraryBadBatchTest,
    ::testing::Values(
        BadBatchRow{"deleteUnknown",
                    [](PhotoLibrary& l, const QStringList& live, const QString&, const QString&, QString* e) {
                        // The bad identifier comes last, after two valid ones, so deletions made
                        // before the failure would show as missing assets.
                        return l.deleteAssets({live[0], live[1], QStringLiteral("unknown-id")}, e);
                    },
                    "unknown"},
        BadBatchRow{"deleteDeleted",
                    [](PhotoLibrary& l, const QStringList& live, const QString& deleted, const QString&, QString* e) {
                        return l.deleteAssets({live[0], deleted}, e);
                    },
                    "deleted"},
        BadBatchRow{"addUnknown",
                    [](PhotoLibrary& l, const QStringList& live, const QString&, const QString& album, QString* e) {
                        // There is a valid asset on either side of the bad one, so neither
                        // stopping at it nor skipping over it would leave the album empty.
                        return l.addAssets({live[0], QStringLiteral("unknown-id"), live[1]}, album, e);
                    },
                    "unknown"},
        BadBatchRow{"addDeleted",
                    [](PhotoLibrary& l, const QStringList& live, const QString& deleted, const QString& album,
                       QString* e) { return l.addAssets({live[0], deleted}, album, e); },
                    "deleted"},
        BadBatchRow{"recoverLive",
                    [](PhotoLibrary& l, const QStringList& live, const QString& deleted, const QString&, QString* e) {
                        // The recoverable asset comes first, and it must still be in Recently
                        // Deleted after the live one makes the call fail.
                        return l.recoverAssets({deleted, live[0]}, e);
                    },
                    "live0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Smart albums take their members from a rule, so adding to one is refused with a message. An
// unknown album is refused too, and there the message names the identifier.
TEST_F(PhotoLibraryChangesTest, AssetsCannotBeAddedToSmartAlbumsOrUnknownAlbums) {
    const QString a = importJpegOnDay(QStringLiteral("a.jpg"), 1).localIdentifier;
    QString error;
    EXPECT_FALSE(library_->addAssets({a}, QStringLiteral("smart/favorites"), &error));
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the next check judges the message of the second call alone.
    error.clear();
    EXPECT_FALSE(library_->addAssets({a}, QStringLiteral("no-such-album"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no-such-album")));
}

// Uses three assets: one deleted 31 days ago, one stored as cloud only and deleted just now, and
// one left alone. The first purge takes the expired one, the second takes the other deleted one,
// and the live asset keeps its files throughout.
TEST_F(PhotoLibraryChangesTest, PurgeRemovesOnlyExpiredAssetsAndOnlyTheLibrarysOwnCopies) {
    const LibraryAsset old = importJpegOnDay(QStringLiteral("old.jpg"), 1);
    PhotoLibrary::ImportOptions cloud;
    // A cloud-only import keeps its original in "cloud" and not in "originals", so the purge has
    // two places to clean.
    cloud.cloudOnly = true;
    const LibraryAsset recent = importJpegOnDay(QStringLiteral("recent.jpg"), 2, cloud);
    const LibraryAsset kept = importJpegOnDay(QStringLiteral("kept.jpg"), 3);
    ASSERT_TRUE(library_->deleteAssets({old.localIdentifier, recent.localIdentifier}));
    // The import date has to move back as well. With the import left at today, a deletion 31 days
    // ago would lie before it and would not be trusted.
    setAddedDate(old.localIdentifier, QDateTime::currentDateTime().addDays(-40));
    setDeletionDate(old.localIdentifier, QDateTime::currentDateTime().addDays(-31));
    ASSERT_EQ(filesIn(QStringLiteral("originals")), 2);
    ASSERT_EQ(filesIn(QStringLiteral("cloud")), 1);
    // Each of the three assets has two derivatives. Deleting has not removed any file so far.
    ASSERT_EQ(filesIn(QStringLiteral("derivatives")), 6);

    QString error;
    // With false, only deletions older than 30 days are purged. That is the old asset, which takes
    // one original and two derivatives with it: 2 becomes 1 and 6 becomes 4.
    EXPECT_EQ(library_->purgeRecentlyDeleted(false, &error), 1) << error.toStdString();
    EXPECT_EQ(idsOf(library_->recentlyDeleted()), QStringList{recent.localIdentifier});
    EXPECT_EQ(filesIn(QStringLiteral("originals")), 1);
    EXPECT_EQ(filesIn(QStringLiteral("derivatives")), 4);
    // Purging is final: the asset is no longer in Recently Deleted, so it cannot be recovered.
    EXPECT_FALSE(library_->recoverAssets({old.localIdentifier}));

    // With true, age does not matter, so the asset deleted moments ago goes too, along with its
    // file in "cloud" and its two derivatives.
    EXPECT_EQ(library_->purgeRecentlyDeleted(true, &error), 1);
    EXPECT_TRUE(library_->recentlyDeleted().isEmpty());
    EXPECT_EQ(filesIn(QStringLiteral("cloud")), 0);
    EXPECT_EQ(filesIn(QStringLiteral("derivatives")), 2);
    EXPECT_EQ(idsOf(library_->fetchAssets(FetchOptions())), QStringList{kept.localIdentifier});
    EXPECT_TRUE(library_->localOriginalPathForTests(kept.localIdentifier));
    // The imported source files are not the library's: they stay.
    EXPECT_TRUE(QFileInfo::exists(inputFolder() + QStringLiteral("/old.jpg")));
    EXPECT_TRUE(QFileInfo::exists(inputFolder() + QStringLiteral("/recent.jpg")));
}

// A deletion date the clock cannot have given (before the photo's import, or after now, or
// nonsense such as -1) tells nothing of how long the photo has waited: it is not purged, and
// its 30 days start now; a deletion 31 days ago after an import 40 days ago is purged.
TEST_F(PhotoLibraryChangesTest, PurgeTrustsNoDeletionDateTheClockCannotHaveGiven) {
    // One fixed time is used for all the cases, so the distances between their dates are exact.
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char* name;
        QDateTime added;
        QDateTime deleted;
        bool purged;
    };
    // Row by row: 400 days ago lies before an import 10 days ago; -1 is one millisecond before the
    // 1970 epoch and so also before the import; 400 days ahead has not happened yet; 31 days ago
    // follows an import 40 days ago and is past the 30 days.
    const Case cases[] = {
        {"deletedBeforeItsImport", now.addDays(-10), now.addDays(-400), false},
        {"deletedAtMinusOne", now.addDays(-10), QDateTime::fromMSecsSinceEpoch(-1), false},
        {"deletedInTheFuture", now.addDays(-10), now.addDays(400), false},
        {"deletedLongAfterItsImport", now.addDays(-40), now.addDays(-31), true},
    };
    QStringList ids;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // The days run from 1 to 4, within the range importJpegOnDay accepts.
        ids.append(importJpegOnDay(QString::fromLatin1(cases[i].name) + QStringLiteral(".jpg"), i + 1).localIdentifier);
        ASSERT_TRUE(library_->deleteAssets({ids.last()}));
        // The dates are rewritten after the deletion because the deleted_assets row that
        // setDeletionDate updates does not exist before it.
        setAddedDate(ids.last(), cases[i].added);
        setDeletionDate(ids.last(), cases[i].deleted);
    }
    QString error;
    // Besides purging the one expired asset, this call gives the three doubtful ones a new
    // deletion date.
    EXPECT_EQ(library_->purgeRecentlyDeleted(false, &error), 1) << error.toStdString();
    const QStringList left = idsOf(library_->recentlyDeleted());
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(left.contains(ids[i]), !cases[i].purged) << cases[i].name;
    // Stamped now, they stay through the next purge too.
    EXPECT_EQ(library_->purgeRecentlyDeleted(false, &error), 0);
    EXPECT_EQ(idsOf(library_->recentlyDeleted()).size(), 3);
}

TEST_F(PhotoLibraryChangesTest, PurgedContentCanBeImportedAgain) {
    const LibraryAsset asset = importJpegOnDay(QStringLiteral("a.jpg"), 1);
    ASSERT_TRUE(library_->deleteAssets({asset.localIdentifier}));
    // The file has the same content as the deleted asset. The import is refused while that asset
    // can still be recovered, and the message points the user to Recently Deleted.
    const auto refused = library_->importFile(inputFolder() + QStringLiteral("/a.jpg"), {});
    EXPECT_FALSE(refused.asset);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("Recently Deleted")));
    // Needs true, because the asset was deleted a moment ago and is far from expired.
    ASSERT_EQ(library_->purgeRecentlyDeleted(true), 1);
    EXPECT_TRUE(library_->importFile(inputFolder() + QStringLiteral("/a.jpg"), {}).asset);
}

}  // namespace
}  // namespace lanternfold::test
