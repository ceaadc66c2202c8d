/*
 * Runs deletion, restore and recovery on real files in a temporary folder, the Trash and a photo
 * library installed for the test, and checks both the returned receipt and what is left on disk.
 * The usual path is to write pictures, wrap them as items, delete the batch, then hand the moved
 * files to restore or the photo ids to recovery. A parameterized test alters a file while it lies
 * in the Trash to see whether undo still accepts it. The shared library and the stored review
 * album id live outside the fixture, so it resets both after a test.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/library/PhotoLibrary.h"
#include "review/removal/DeletionService.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TmpfsMount.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

QStringList idsIn(const FetchResult& result) {
    QStringList ids;
    for (qsizetype i = 0; i < result.count(); ++i)
        ids.append(result.at(i).localIdentifier);
    return ids;
}

// Gives each test its own temporary root with an empty photos folder in it. Library tests keep the
// library and its import sources elsewhere under the root, so photos holds just the loose
// pictures.
class DeletionServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    // Also runs after a test that stopped at a failed assertion, so a leftover album id cannot
    // steer the next hold mode test.
    void TearDown() override {
        PhotoLibrary::setShared(nullptr);
        appDefaults().remove(DeletionService::reviewAlbumKey);
    }
    QString folder() const { return root_.filePath(QStringLiteral("photos")); }
    // Writes into the folder given by in, or into photos when that is empty. The check is an
    // EXPECT because ASSERT needs a function that returns void; a failed write marks the test as
    // failed but does not stop it.
    QString jpeg(const QString& name, quint32 seed, const QString& in = {}) {
        JpegRecipe recipe;
        recipe.size = {320, 240};
        recipe.pixels = photoLikeImage(recipe.size, seed);
        const QString path = writeJpeg(in.isEmpty() ? folder() : in, name, recipe);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    QString importPhoto(PhotoLibrary& library, const QString& name, quint32 seed) {
        const auto result = library.importFile(jpeg(name, seed, root_.path()), {});
        EXPECT_TRUE(result.asset) << result.error.toStdString();
        return result.asset ? result.asset->localIdentifier : QString();
    }
    PhotoItem libraryItem(PhotoLibrary& library, const QString& id) {
        const auto asset = library.assetForTests(id);
        EXPECT_TRUE(asset);
        return PhotoItem(*asset);
    }
    QTemporaryDir root_;
};

TEST_F(DeletionServiceTest, ReceiptTellsTrashedSkippedAndFailedFilesApart) {
    const QString gone = jpeg(QStringLiteral("gone.jpg"), 1);
    const QString first = jpeg(QStringLiteral("first.jpg"), 2);
    const QString lockedDir = folder() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(lockedDir));
    const QString stuck = jpeg(QStringLiteral("stuck.jpg"), 3, lockedDir);
    const QString last = jpeg(QStringLiteral("last.jpg"), 4);
    // All four items are made while their files exist. gone.jpg is removed afterwards to play a
    // file that vanished before the deletion, and stuck.jpg has to be written before its folder is
    // locked.
    const QList<PhotoItem> items{realFileItem(gone), realFileItem(first), realFileItem(stuck), realFileItem(last)};
    const QByteArray firstSum = fileChecksum(first);
    ASSERT_TRUE(QFile::remove(gone));
    const LockedFolder lock(lockedDir);
    ASSERT_TRUE(lock.locked());

    // The four items split into 2 trashed, 1 skipped and 1 failed. last.jpg comes after the
    // failing one, so its move shows that a failure does not stop the batch.
    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking(items, false, QUrl::fromLocalFile(folder()), {});

    ASSERT_EQ(receipt.trashedFiles.size(), 2);
    EXPECT_EQ(receipt.trashedFiles[0].originalPath, first);
    EXPECT_EQ(receipt.trashedFiles[1].originalPath, last);
    EXPECT_EQ(receipt.skippedCount, 1);
    EXPECT_EQ(receipt.failedCount, 1);
    ASSERT_TRUE(receipt.firstFailureDescription);
    EXPECT_TRUE(receipt.firstFailureDescription->startsWith(QStringLiteral("Could not move stuck.jpg to Trash: ")))
        << receipt.firstFailureDescription->toStdString();
    EXPECT_GT(receipt.firstFailureDescription->size(), QStringLiteral("Could not move stuck.jpg to Trash: ").size());
    EXPECT_FALSE(receipt.failureSummary());
    EXPECT_TRUE(QFileInfo::exists(stuck));
    for (const TrashedFile& file : receipt.trashedFiles) {
        EXPECT_FALSE(QFileInfo::exists(file.originalPath));
        EXPECT_TRUE(file.trashedPath.startsWith(homeTrash() + QStringLiteral("/files/")));
        EXPECT_TRUE(QFileInfo::exists(FreedesktopTrash::infoPathFor(file.trashedPath)));
    }
    EXPECT_EQ(fileChecksum(receipt.trashedFiles[0].trashedPath), firstSum);
    // The skipped and the failed item, 0 and 2, do not count as affected, even though gone.jpg no
    // longer exists.
    const QSet<QString> ids = receipt.affectedIDs();
    EXPECT_EQ(ids, (QSet<QString>{items[1].id, items[3].id}));
}

TEST_F(DeletionServiceTest, OnlyFailuresMakeTheFailureSummary) {
    const QString lockedDir = folder() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(lockedDir));
    // Both files lie in the folder that gets locked, so none can be moved and the failed count of
    // 2 stands against 0 deleted. They are written first, as the lock comes after them.
    const QList<PhotoItem> items{realFileItem(jpeg(QStringLiteral("a.jpg"), 5, lockedDir)),
                                 realFileItem(jpeg(QStringLiteral("b.jpg"), 6, lockedDir))};
    const LockedFolder lock(lockedDir);
    ASSERT_TRUE(lock.locked());
    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking(items, false, std::nullopt, {});
    EXPECT_EQ(receipt.failedCount, 2);
    ASSERT_TRUE(receipt.failureSummary());
    EXPECT_EQ(*receipt.failureSummary(), QStringLiteral("Deleted 0, failed 2: ") + *receipt.firstFailureDescription);
}

TEST_F(DeletionServiceTest, FileOfAKeptPhotoIsNeverTrashedUnderAnotherName) {
    const QString kept = jpeg(QStringLiteral("kept.jpg"), 7);
    const QString link = folder() + QStringLiteral("/link.jpg");
    // A hard link gives one file two names, so comparing paths alone would miss that link.jpg is
    // the kept photo.
    ASSERT_EQ(::link(QFile::encodeName(kept).constData(), QFile::encodeName(link).constData()), 0);
    const QString other = jpeg(QStringLiteral("other.jpg"), 8);
    const QByteArray keptSum = fileChecksum(kept);

    // The last argument lists the photos to keep. The link is refused and counted as a failure,
    // while other.jpg in the same batch still goes.
    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking(
        {realFileItem(link), realFileItem(other)}, false, std::nullopt, {realFileItem(kept)});

    EXPECT_TRUE(QFileInfo::exists(link));
    EXPECT_EQ(fileChecksum(kept), keptSum);
    ASSERT_EQ(receipt.trashedFiles.size(), 1);
    EXPECT_EQ(receipt.trashedFiles[0].originalPath, other);
    EXPECT_EQ(receipt.failedCount, 1);
    EXPECT_TRUE(receipt.firstFailureDescription->startsWith(QStringLiteral("Could not move link.jpg to Trash: ")));
}

TEST_F(DeletionServiceTest, RestoreNeverReplacesWhatTookThePlace) {
    const QString taken = jpeg(QStringLiteral("taken.jpg"), 9);
    const QString free = jpeg(QStringLiteral("free.jpg"), 10);
    const QString emptied = jpeg(QStringLiteral("emptied.jpg"), 11);
    const QByteArray freeSum = fileChecksum(free);
    const DeletionService::TrashOutcome trashed =
        DeletionService::trashFiles({{taken, {}}, {free, {}}, {emptied, {}}}, std::nullopt);
    ASSERT_EQ(trashed.moved.size(), 3);
    // Takes the original path once the photo has left it. Written any earlier, it would overwrite
    // the photo itself.
    const QString decoy = writeFile(folder(), QStringLiteral("taken.jpg"), QByteArray("a decoy, not a photo"));
    ASSERT_EQ(decoy, taken);
    const QByteArray decoySum = fileChecksum(decoy);
    ASSERT_TRUE(QFile::remove(trashed.moved[2].trashedPath));  // emptied from the Trash

    QList<DeletionService::NotRestored> left;
    // One of the three comes back. The other two land in left, each with its reason, in the order
    // they were passed.
    const QList<TrashedFile> restored =
        DeletionService::restoreTrashedFiles(trashed.moved, QUrl::fromLocalFile(folder()), &left);

    ASSERT_EQ(restored.size(), 1);
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].file.originalPath, taken);
    EXPECT_EQ(left[0].reason, FreedesktopTrash::RestoreOutcome::placeTaken);
    EXPECT_EQ(left[1].file.originalPath, emptied);
    EXPECT_EQ(left[1].reason, FreedesktopTrash::RestoreOutcome::notInTrash);
    EXPECT_EQ(restored[0].originalPath, free);
    EXPECT_EQ(fileChecksum(free), freeSum);
    // A restored file loses its Trash record. The refused one at index 0 keeps both file and
    // record, so nothing about it is lost.
    EXPECT_FALSE(QFileInfo::exists(FreedesktopTrash::infoPathFor(trashed.moved[1].trashedPath)));
    EXPECT_EQ(fileChecksum(decoy), decoySum);
    EXPECT_TRUE(QFileInfo::exists(trashed.moved[0].trashedPath));
    EXPECT_TRUE(QFileInfo::exists(FreedesktopTrash::infoPathFor(trashed.moved[0].trashedPath)));
    EXPECT_FALSE(QFileInfo::exists(emptied));
}

TEST_F(DeletionServiceTest, RestoreCreatesNoMissingFolder) {
    const QString inner = folder() + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString path = jpeg(QStringLiteral("deep.jpg"), 12, inner);
    const DeletionService::TrashOutcome trashed = DeletionService::trashFiles({{path, {}}}, std::nullopt);
    ASSERT_EQ(trashed.moved.size(), 1);
    ASSERT_TRUE(QDir(inner).removeRecursively());
    QList<DeletionService::NotRestored> left;
    // Restore must not recreate the folder: the file stays in the Trash and the reason names the
    // missing folder.
    EXPECT_TRUE(DeletionService::restoreTrashedFiles(trashed.moved, std::nullopt, &left).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inner));
    EXPECT_TRUE(QFileInfo::exists(trashed.moved[0].trashedPath));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].reason, FreedesktopTrash::RestoreOutcome::folderMissing);
}

// The folder a file left now lies on another drive (a drive mounted in its place): the file
// cannot be renamed there, stays in the Trash, and the reason says so.
TEST_F(DeletionServiceTest, RestoreToAFolderNowOnAnotherDriveSaysSo) {
    const QString inner = folder() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString path = jpeg(QStringLiteral("away.jpg"), 13, inner);
    const DeletionService::TrashOutcome trashed = DeletionService::trashFiles({{path, {}, {}}}, std::nullopt);
    ASSERT_EQ(trashed.moved.size(), 1);
    // Mounted only after the file has left, so the same path now belongs to another file system.
    // Where the mount does not succeed, the test is skipped, not failed.
    const test::TmpfsMount drive(inner, QStringLiteral("size=1m"));
    if (!drive.mounted())
        GTEST_SKIP() << "no second file system: " << drive.whyNot().toStdString();
    QList<DeletionService::NotRestored> left;
    EXPECT_TRUE(DeletionService::restoreTrashedFiles(trashed.moved, std::nullopt, &left).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(trashed.moved[0].trashedPath));
    EXPECT_TRUE(QFileInfo::exists(FreedesktopTrash::infoPathFor(trashed.moved[0].trashedPath)));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].reason, FreedesktopTrash::RestoreOutcome::folderOnAnotherDrive);
}

// What another program did to a file while it lay in the Trash.
struct InTrashCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    // Gets the path in the Trash and returns false if the change could not be made, which stops
    // the test before it judges the restore.
    std::function<bool(const QString& trashed)> change;
    bool restored;
};

// GoogleTest finds this function by its name and prints the row's label; without it a failure
// would show the struct as raw bytes.
void PrintTo(const InTrashCase& row, std::ostream* out) { *out << row.name; }

// Sets the file's modification time to seconds past what it was, keeping its access time.
bool shiftModified(const QString& path, qint64 seconds) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return false;
    // utimensat takes the access time first, then the modification time. The nanoseconds are kept,
    // so shifting by 5 turns 12.25 s into 17.25 s, and -3600 goes back one hour.
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + seconds, st.st_mtim.tv_nsec}};
    return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
}

// Truncates an existing file in place, so it stays the same file under the same name but gets a
// new modification time. A short write counts as a failure.
bool overwrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RestoreChangedInTrashTest : public DeletionServiceTest, public ::testing::WithParamInterface<InTrashCase> {};

// Undo brings back the file that went to the Trash, not whatever bytes lie under its name
// there now: a file of another size, another modification time or another file altogether
// (even with both put back) stays in the Trash with its record.
TEST_P(RestoreChangedInTrashTest, OnlyTheFileThatWentComesBack) {
    const QString path = jpeg(QStringLiteral("kept-in-trash.jpg"), 21);
    const DeletionService::TrashOutcome trashed = DeletionService::trashFiles({{path, {}, {}}}, std::nullopt);
    ASSERT_EQ(trashed.moved.size(), 1);
    const TrashedFile file = trashed.moved[0];
    // The entry must carry a stamp from the time of trashing, or the rows would have nothing to
    // compare the changed file with.
    ASSERT_TRUE(file.stamp);
    ASSERT_TRUE(GetParam().change(file.trashedPath));
    // Read after the change, so the last check shows that a refused restore leaves the altered
    // bytes alone.
    const QByteArray inTrash = bytesOf(file.trashedPath);

    QList<DeletionService::NotRestored> left;
    const QList<TrashedFile> restored = DeletionService::restoreTrashedFiles({file}, std::nullopt, &left);

    EXPECT_EQ(restored.size(), GetParam().restored ? 1 : 0);
    EXPECT_EQ(QFileInfo::exists(path), GetParam().restored);
    // Whatever the row, the file lies in one place: back at its path with no Trash record, or
    // still in the Trash with one.
    EXPECT_EQ(QFileInfo::exists(file.trashedPath), !GetParam().restored);
    EXPECT_EQ(QFileInfo::exists(FreedesktopTrash::infoPathFor(file.trashedPath)), !GetParam().restored);
    if (GetParam().restored) {
        EXPECT_TRUE(left.isEmpty());
    } else {
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left[0].reason, FreedesktopTrash::RestoreOutcome::changedInTrash);
        EXPECT_EQ(bytesOf(file.trashedPath), inTrash);
    }
}

// The lambda at the end names each run after its row, as in
// Changes/RestoreChangedInTrashTest.OnlyTheFileThatWentComesBack/Untouched. The OnlyRead row shows
// that reading, which may move the access time, is no reason to refuse.
INSTANTIATE_TEST_SUITE_P(
    Changes, RestoreChangedInTrashTest,
    ::testing::Values(
        InTrashCase{"Untouched", [](const QString&) { return true; }, true},
        InTrashCase{"OnlyRead", [](const QString& trashed) { return !bytesOf(trashed).isEmpty(); }, true},
        InTrashCase{"RewrittenWithOtherBytes",
                    [](const QString& trashed) { return overwrite(trashed, "another program's bytes"); }, false},
        InTrashCase{"SameSizeLaterTime",
                    [](const QString& trashed) {
                        QByteArray bytes = bytesOf(trashed);
                        // A mask that is not zero is sure to change the byte, so 0x00 becomes
                        // 0x5a, while the size stays the same.
                        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
                        // Rewriting sets the time to now, which might equal the old time on a
                        // coarse clock; the extra 5 seconds make it differ.
                        return overwrite(trashed, bytes) && shiftModified(trashed, 5);
                    },
                    false},
        InTrashCase{"OnlyTheTimeMoved", [](const QString& trashed) { return shiftModified(trashed, -3600); }, false},
        // Another file put under the name with the size and time of the one that went.
        InTrashCase{"ReplacedKeepingSizeAndTime",
                    [](const QString& trashed) {
                        struct stat st {};
                        if (::stat(QFile::encodeName(trashed).constData(), &st) != 0)
                            return false;
                        QByteArray bytes = bytesOf(trashed);
                        // A JPEG starts with 0xff, so the first byte becomes 0xfe.
                        bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
                        const QString other = trashed + QStringLiteral(".new");
                        const timespec times[2] = {st.st_atim, st.st_mtim};
                        // The order matters: writing would reset the times, so they are set
                        // afterwards, and the rename comes last because it puts the finished file
                        // under the name and keeps its modification time. Size and time now match,
                        // yet the name leads to another file.
                        return overwrite(other, bytes) &&
                               ::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0) == 0 &&
                               ::rename(QFile::encodeName(other).constData(), QFile::encodeName(trashed).constData()) == 0;
                    },
                    false}),
    [](const ::testing::TestParamInfo<InTrashCase>& info) { return std::string(info.param.name); });

TEST_F(DeletionServiceTest, HoldModeLeavesFilesAndStagesPhotosInOneReviewAlbum) {
    const auto library = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const QString a = importPhoto(*library, QStringLiteral("a.jpg"), 20);
    const QString b = importPhoto(*library, QStringLiteral("b.jpg"), 21);
    const QString file = jpeg(QStringLiteral("held.jpg"), 22);
    const int trashBefore = trashedCount();

    // Files only: no album is looked up or made.
    const DeletionReceipt filesOnly = DeletionService::deleteItemsBlocking({realFileItem(file)}, true, std::nullopt, {});
    // Hold mode counts a loose file and leaves it where it is. Holding is no failure, so there is
    // no summary either.
    EXPECT_EQ(filesOnly.heldFileCount, 1);
    EXPECT_FALSE(filesOnly.failureSummary());
    EXPECT_TRUE(library->fetchUserAlbums().isEmpty());
    EXPECT_TRUE(appDefaults().stringValue(DeletionService::reviewAlbumKey).isEmpty());

    // The first call makes the album and stores its id, and the second reuses it, so a and b end
    // up in one album in the order they were staged.
    const DeletionReceipt first = DeletionService::deleteItemsBlocking({libraryItem(*library, a)}, true, std::nullopt, {});
    const DeletionReceipt second = DeletionService::deleteItemsBlocking({libraryItem(*library, b)}, true, std::nullopt, {});
    EXPECT_EQ(first.stagedAssetIDs, QStringList{a});
    EXPECT_EQ(second.stagedAssetIDs, QStringList{b});
    EXPECT_FALSE(first.trashedAnything());
    const QList<AssetCollection> albums = library->fetchUserAlbums();
    ASSERT_EQ(albums.size(), 1);
    EXPECT_EQ(albums[0].localizedTitle, DeletionService::reviewAlbumTitle);
    EXPECT_EQ(appDefaults().stringValue(DeletionService::reviewAlbumKey), albums[0].localIdentifier);
    EXPECT_EQ(idsIn(library->fetchAssets(albums[0], {})), (QStringList{a, b}));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(trashedCount(), trashBefore);
    EXPECT_TRUE(library->recentlyDeleted().isEmpty());

    // A stored id that names no album any more: a new album takes its place.
    appDefaults().set(DeletionService::reviewAlbumKey, QStringLiteral("no-such-album"));
    // The earlier album still exists but is not picked up again: the count goes from 1 to 2 and
    // the stored id is replaced.
    DeletionService::deleteItemsBlocking({libraryItem(*library, a)}, true, std::nullopt, {});
    EXPECT_EQ(library->fetchUserAlbums().size(), 2);
    EXPECT_NE(appDefaults().stringValue(DeletionService::reviewAlbumKey), QStringLiteral("no-such-album"));
}

TEST_F(DeletionServiceTest, LibraryFailureLeavesEveryFileInPlace) {
    const auto library = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const QString a = importPhoto(*library, QStringLiteral("a.jpg"), 30);
    const PhotoItem photo = libraryItem(*library, a);
    ASSERT_TRUE(library->deleteAssets({a}));  // already in Recently Deleted: the request fails
    const QString file = jpeg(QStringLiteral("file.jpg"), 31);
    // An exception leaves the caller without a receipt, so a file trashed before it would have no
    // entry to undo it by. That is why file.jpg must still be in place once the library has
    // refused the photo.
    EXPECT_THROW(DeletionService::deleteItemsBlocking({photo, realFileItem(file)}, false, std::nullopt, {}),
                 std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(DeletionServiceTest, RecoveryBringsBackOnlyWhatRecentlyDeletedStillHolds) {
    const auto library = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const QString a = importPhoto(*library, QStringLiteral("a.jpg"), 40);
    const QString b = importPhoto(*library, QStringLiteral("b.jpg"), 41);
    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking(
        {libraryItem(*library, a), libraryItem(*library, b)}, false, std::nullopt, {});
    EXPECT_EQ(receipt.trashedAssetIDs, (QStringList{a, b}));
    EXPECT_EQ(library->recentlyDeleted().size(), 2);
    ASSERT_TRUE(library->recoverAssets({b}));  // the user already brought b back

    // Both ids are asked for, but b has already left Recently Deleted. It is passed over, and the
    // result names just what this call brought back.
    EXPECT_EQ(DeletionService::recoverPhotoAssets(receipt.trashedAssetIDs), QStringList{a});
    EXPECT_TRUE(library->recentlyDeleted().isEmpty());
    EXPECT_TRUE(library->assetForTests(a));
}

TEST_F(DeletionServiceTest, EmptyBatchTouchesNothing) {
    const auto library = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    // Both modes are tried because hold mode has an extra way to go wrong: making a review album
    // with nothing to put in it.
    for (const bool hold : {false, true}) {
        const DeletionReceipt receipt = DeletionService::deleteItemsBlocking({}, hold, std::nullopt, {});
        EXPECT_FALSE(receipt.trashedAnything());
        EXPECT_TRUE(receipt.stagedAssetIDs.isEmpty());
        EXPECT_EQ(receipt.failedCount + receipt.heldFileCount + receipt.skippedCount, 0);
    }
    EXPECT_TRUE(library->fetchUserAlbums().isEmpty());
}

}  // namespace
