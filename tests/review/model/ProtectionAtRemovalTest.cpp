// A photo that becomes protected after the scan and before the removal: a favorite, or in an
// album the settings then protect. The removal reads protection as it stands then and leaves
// such a photo, whatever the review marked; the summary names it. So too the hold and the
// confirmation another program switches on meanwhile: the removal holds, or asks first.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/files/LocalPath.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/library/SqliteDatabase.h"
#include "review/removal/DeletionService.h"
#include "review/model/ReviewViewModel.h"
#include "review/model/SummaryWording.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ProgramRun.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

// Two shots of one scene a second apart; the second scores higher, so the first is marked.
QStringList importPair(PhotoLibrary& library, const QString& input) {
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        JpegRecipe recipe;
        recipe.size = {640, 480};
        recipe.pixels = photoLikeImage(recipe.size, 5);
        recipe.quality = i == 0 ? 70 : 95;
        // EXIF times end in two digits of seconds. The literal ends in one zero and the doubled
        // index supplies the last digit, giving 10:00:00 for shot-0 and 10:00:02 for shot-1. That
        // holds only while the doubled index stays below ten.
        recipe.dateTimeOriginal = QByteArray("2024:03:05 10:00:0") + QByteArray::number(i * 2);
        // The number in the file name is the photo's position in the returned list, which lets a
        // test turn an identifier back into its file name.
        const auto imported =
            library.importFile(writeJpeg(input, QStringLiteral("shot-%1.jpg").arg(i), recipe), {});
        // A failed import drops both photos. The tests assert a size of two, so they stop there
        // instead of reviewing half a pair.
        if (!imported.asset)
            return {};
        ids.append(imported.asset->localIdentifier);
    }
    return ids;
}

// A new album "Holiday" holding the photos.
QString holidayAlbumWith(PhotoLibrary& library, const QStringList& assetIDs) {
    const auto album = library.createAlbum(QStringLiteral("Holiday"));
    // An empty result stands for either failure, the album not made or the photos not added, so
    // one isEmpty check in the caller covers both.
    if (!album || !library.addAssets(assetIDs, album->localIdentifier))
        return {};
    return album->localIdentifier;
}

bool markFavorite(const PhotoLibrary& library, const QString& assetID) {
    // Writes to the library's database file through a connection of its own, so the PhotoLibrary
    // object under test is not told of the change by a call on it.
    auto db = SqliteDatabase::open(library.path() + QStringLiteral("/library.sqlite"), SqliteDatabase::Mode::readWrite);
    if (!db)
        return false;
    db->prepare("UPDATE assets SET favorite = 1 WHERE local_id = ?1").bind(1, assetID).run();
    // An UPDATE that matches no row still succeeds in SQLite. The count of changed rows is what
    // shows that the identifier named a real asset.
    return db->changes() == 1;
}

// How the marked photo comes to be protected after the scan.
struct Change {
    const char* name;
    // Returns false when the protection could not be set up. The test asserts on it, since a
    // removal that then took the photo would prove nothing.
    std::function<bool(PhotoLibrary&, const QString& marked)> protect;
};

struct Removal {
    // Becomes part of the test's name, and the confirmation test also compares it to learn which
    // removal it is running.
    const char* name;
    // Starts the removal and hands back its task, which the tests finish with runToEnd. The
    // controller is passed by reference and must outlive that task.
    std::function<QCoro::Task<>(ReviewViewModel&)> remove;
};

// A folder of the test's own; the settings and the shared library put back afterwards.
template <typename Param>
class RemovalTest : public ::testing::TestWithParam<Param> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with a folder
    // that was not created. TearDown still runs.
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    void TearDown() override {
        // The file goes before the reload. In the other order the store would read this test's
        // settings again and carry them into the next test.
        QFile::remove(appDefaults().filePath());
        appDefaults().reloadForTests();
        PhotoLibrary::setShared(nullptr);
    }
    // Deletes the folder and what is in it when the fixture is destroyed, which comes after
    // TearDown.
    QTemporaryDir root_;
};

using ProtectionAtRemovalTest = RemovalTest<std::tuple<Change, Removal>>;

// Runs for six pairings, three ways of becoming protected by two ways of removing. The scan ends
// before the change is made, so the marks the removal starts from are out of date.
TEST_P(ProtectionAtRemovalTest, TheRemovalLeavesAPhotoProtectedSinceTheScan) {
    const auto& [change, removal] = GetParam();
    const auto library = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const QStringList ids = importPair(*library, root_.filePath(QStringLiteral("input")));
    ASSERT_EQ(ids.size(), 2);
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanLibrary();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(vm.groups().size(), 1);
    // A copy of the list, so the marked photo's identifier stays readable after the removal has
    // changed the controller's groups.
    const QList<PhotoItem> marked = vm.groups().first().itemsToDelete();
    ASSERT_EQ(marked.size(), 1);
    // The position in ids gives the name: if the first import is marked, indexOf returns 0 and the
    // name is shot-0.jpg. An identifier not in the list would give -1 and a name that matches no
    // file.
    const QString name = QStringLiteral("shot-%1.jpg").arg(ids.indexOf(marked.first().id));

    // The change must come after the scan and before the removal. Made earlier, the scan itself
    // could take the protection into account.
    ASSERT_TRUE(change.protect(*library, marked.first().id));
    runToEnd(removal.remove(vm));

    EXPECT_TRUE(library->recentlyDeleted().isEmpty()) << "a photo protected at the removal was removed";
    EXPECT_EQ(vm.lastProtectedAtRemoval(), QStringList{name});
    EXPECT_TRUE(vm.transientNotice().contains(name)) << vm.transientNotice().toStdString();
    EXPECT_TRUE(vm.transientNotice().startsWith(QStringLiteral("Kept 1 photo protected since the scan")))
        << vm.transientNotice().toStdString();
    // The counts are checked only if the removal ended in a summary. In another state doneInfo
    // gives null and the checks above stand alone.
    if (const auto* done = vm.scanState().doneInfo()) {
        EXPECT_EQ(done->deletedCount, 0);
        // Both photos count as kept: the one the review chose to keep and the marked one that the
        // removal left.
        EXPECT_EQ(done->keptCount, 2);
        EXPECT_EQ(done->freedBytes, 0);
    }
    EXPECT_FALSE(vm.lastReceipt()) << "nothing to undo";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ProtectionAtRemovalTest,
    ::testing::Combine(
        ::testing::Values(
            // The settings screen: add "Holiday" to the protected albums, Save.
            Change{"AlbumProtectedInSettings",
                   [](PhotoLibrary& library, const QString& marked) {
                       // Only the marked photo goes into the album, so the protection covers
                       // exactly the photo the removal would take.
                       const QString album = holidayAlbumWith(library, {marked});
                       // Goes through this process's own store, in contrast to the next case,
                       // where the file changes behind it.
                       appDefaults().saveReplacingUnreadable(
                           {{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{album})}});
                       return !album.isEmpty();
                   }},
            // Another window or program wrote the settings file; this process's store has not read it.
            Change{"AlbumProtectedByAnotherProgram",
                   [](PhotoLibrary& library, const QString& marked) {
                       const QString album = holidayAlbumWith(library, {marked});
                       // A second store on the same path writes the file while appDefaults keeps
                       // the values it holds in memory. The photo is left only if the removal
                       // looks at the file again.
                       SettingsStore(SettingsStore::userFilePath())
                           .setValues({{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{album})}});
                       return !album.isEmpty();
                   }},
            Change{"MadeAFavorite", [](PhotoLibrary& library, const QString& marked) {
                       return markFavorite(library, marked);
                   }}),
        ::testing::Values(Removal{"DeleteMarked", [](ReviewViewModel& vm) { return vm.deleteMarked(); }},
                          Removal{"DeleteGroup",
                                  [](ReviewViewModel& vm) { return vm.deleteGroupNow(vm.groups().first().id); }})),
    [](const auto& info) {
        // GoogleTest wants parameter names that are unique and made of letters, digits and
        // underscores. Joining the two names gives, for example, MadeAFavoriteDeleteGroup.
        return std::string(std::get<0>(info.param).name) + std::string(std::get<1>(info.param).name);
    });

// fernwick-scan --delete-marked over a library: between its scan and its removal another
// program protects the marked photo's album in the user's settings file.
TEST(HeadlessProtectionAtRemoval, TheDriverLeavesAPhotoProtectedSinceTheScan) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString libraryFolder = root.filePath(QStringLiteral("library"));
    const auto library = installLibrary(libraryFolder, AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const QStringList ids = importPair(*library, root.filePath(QStringLiteral("input")));
    ASSERT_EQ(ids.size(), 2);
    const QString album = holidayAlbumWith(*library, ids);  // whichever the driver marks
    ASSERT_FALSE(album.isEmpty());
    const QString protecting = root.filePath(QStringLiteral("protecting.json"));
    // The settings are written in full to a file aside, so that protecting the album during the
    // run takes no more than one file copy.
    SettingsStore(protecting).setValues({{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{album})}});
    const QString home = root.filePath(QStringLiteral("home"));
    const QString settings = home + QStringLiteral("/.config/fernwick");
    // QFile::copy creates no folders and does not replace an existing file. The settings folder
    // must therefore exist before the run, and settings.json must not.
    ASSERT_TRUE(QDir().mkpath(settings));
    // The copy is made in the callback passed to runInHome. A failed ASSERT inside it leaves only
    // the lambda, and the checks after the run still execute.
    const ProcessRun run = runInHome(
        home, driverPath(),
        {QStringLiteral("--library"), libraryFolder, QStringLiteral("--delete-marked"), QStringLiteral("--json")},
        [&] { ASSERT_TRUE(QFile::copy(protecting, settings + QStringLiteral("/settings.json"))); });

    // Leaving a protected photo counts as a normal end of the run, so the exit code is still zero.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(library->recentlyDeleted().isEmpty()) << run.out.toStdString();
    // Qt returns empty objects for missing keys and unreadable JSON, so a bad report does not stop
    // here. It shows up below, where protectedCount would read 0 instead of 1.
    const QJsonObject deletion = QJsonDocument::fromJson(run.out).object().value(QStringLiteral("deletion")).toObject();
    const QJsonObject done = deletion.value(QStringLiteral("done")).toObject();
    EXPECT_EQ(done.value(QStringLiteral("protectedCount")).toInt(), 1) << run.out.toStdString();
    EXPECT_EQ(done.value(QStringLiteral("deletedCount")).toInt(), 0);
    // Looks for the part of the file name the two shots share, because the test does not know
    // which one the driver marked.
    EXPECT_TRUE(deletion.value(QStringLiteral("transientNotice")).toString().contains(QStringLiteral(": shot-")))
        << run.out.toStdString();
    EXPECT_TRUE(deletion.value(QStringLiteral("audit")).toArray().isEmpty());
    PhotoLibrary::setShared(nullptr);
}

// A long list of protected albums is read whole: the album that protects the first photo comes
// last of 100,000, the others naming no album of the library.
TEST(ProtectedAlbumListTest, TheLastAlbumOfALongListStillProtects) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto library = installLibrary(root.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const QStringList ids = importPair(*library, root.filePath(QStringLiteral("input")));
    ASSERT_EQ(ids.size(), 2);
    QStringList albums;
    // Makes 99,999 identifiers padded to eight digits, from 00000000/L0/040 to 00099998/L0/040.
    // The real album appended after them is number 100,000.
    for (int i = 0; i < 99999; ++i)
        albums.append(QStringLiteral("%1/L0/040").arg(i, 8, 10, QLatin1Char('0')));
    albums.append(holidayAlbumWith(*library, {ids[0]}));
    appDefaults().setValues({{QStringLiteral("protectedAlbumIDs"), SettingValue(albums)}});

    // Calls the deletion service directly with both photos, without a scan or a controller, so the
    // result depends on the protection check and not on which photo a review would mark.
    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking(
        {PhotoItem(*library->assetForTests(ids[0])), PhotoItem(*library->assetForTests(ids[1]))}, false, std::nullopt, {});
    EXPECT_EQ(receipt.protectedAssetIDs, QStringList{ids[0]});
    // The second photo is in no protected album and must go. Without this check, a removal that
    // refused everything would pass as well.
    EXPECT_EQ(receipt.trashedAssetIDs, QStringList{ids[1]});
    QFile::remove(appDefaults().filePath());
    appDefaults().reloadForTests();
    PhotoLibrary::setShared(nullptr);
}

// --- the hold and the confirmation, switched on by another program after the scan ----------

// The user's settings file as another program (or another window) leaves it.
void writtenByAnotherProgram(const QString& key) {
    // A store made for this one write changes the file only. The values appDefaults has already
    // read stay as they were until something reads the file again.
    SettingsStore(SettingsStore::userFilePath()).setValues({{key, SettingValue(true)}});
}

// The flag picks the source of the review: true scans the library, false scans the folder. Both
// removals run against each source.
class SettingsAtRemovalTest : public RemovalTest<std::tuple<bool, Removal>> {
protected:
    // A review of the pair, from the library or from the folder of its files; the marked item.
    std::optional<PhotoItem> scanPair(ReviewViewModel& vm, ScanRecorder& recorder) {
        // This folder serves both sources. importPair writes its JPEG files here and imports them,
        // and the folder scan later reads the same files.
        const QString input = root_.filePath(QStringLiteral("input"));
        library_ = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
        // The ASSERT macros return without a value, so they cannot be used in a function that
        // returns one. Failures are recorded with EXPECT, and the caller asserts on the result.
        EXPECT_TRUE(library_);
        EXPECT_EQ(importPair(*library_, input).size(), 2);
        if (std::get<0>(this->GetParam()))
            vm.scanLibrary();
        else
            vm.scanFolder(QUrl::fromLocalFile(input));
        EXPECT_TRUE(recorder.waitForEnd());
        // Anything but one group with one marked photo yields nullopt, because the tests follow a
        // single photo and could not tell which one to check.
        if (vm.groups().size() != 1 || vm.groups().first().itemsToDelete().size() != 1)
            return std::nullopt;
        return vm.groups().first().itemsToDelete().first();
    }

    // Where the marked item lies now: still in place, held for review, or removed.
    bool inPlace(const PhotoItem& item) const {
        // An item with a file URL is looked up on disk. For the others an empty list of recently
        // deleted photos is enough, since only one photo was marked.
        if (const QUrl* url = item.fileURL())
            return QFileInfo::exists(LocalPath::fromURL(*url));
        return library_->recentlyDeleted().isEmpty();
    }
    bool inReviewAlbum(const PhotoItem& item) const {
        // Without a review album nothing can have been staged. This is the expected answer for a
        // folder scan, where a hold leaves the file where it is.
        const auto album = DeletionService::existingReviewAlbum(*library_);
        if (!album)
            return false;
        const FetchResult staged = library_->fetchAssets(*album, FetchOptions{});
        // The count is compared first, so at(0) is not reached on an empty album. Exactly one
        // entry also rules out that the kept photo was staged along with the marked one.
        return staged.count() == 1 && staged.at(0).localIdentifier == item.id;
    }

    // Keeps the library for the checks after scanPair returns. As a member of the derived class it
    // is released before the base's temporary folder is deleted.
    std::shared_ptr<PhotoLibrary> library_;
};

TEST_P(SettingsAtRemovalTest, AHoldSwitchedOnAfterTheScanHolds) {
    const bool library = std::get<0>(GetParam());
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    const std::optional<PhotoItem> found = scanPair(vm, recorder);
    ASSERT_TRUE(found) << "the scan made no group of the pair with one photo marked";
    const PhotoItem& marked = *found;

    writtenByAnotherProgram(QStringLiteral("holdForReview"));
    runToEnd(std::get<1>(GetParam()).remove(vm));

    EXPECT_TRUE(inPlace(marked)) << "the removal took the photo in spite of the hold";
    // Only a library scan has an album to stage into, so the expected value is the source flag
    // itself: true for the library, false for the folder.
    EXPECT_EQ(inReviewAlbum(marked), library);
    EXPECT_FALSE(vm.lastReceipt()) << "nothing to undo";
    // The screens read the mode the removal ran in: the summary's wording is the hold's.
    EXPECT_TRUE(appDefaults().boolValue(QStringLiteral("holdForReview")));
    if (const auto* done = vm.scanState().doneInfo()) {
        // The summary counts the held photo as dealt with, although it was not removed: one here,
        // against zero when a photo is left for being protected.
        EXPECT_EQ(done->deletedCount, 1);
    }
    EXPECT_EQ(SummaryWording::forMode(appDefaults().boolValue(QStringLiteral("holdForReview")), vm.isFolderScan()).title,
              library ? QStringLiteral("Staged for review!") : QStringLiteral("Left in place"));
}

TEST_P(SettingsAtRemovalTest, AConfirmationSwitchedOnAfterTheScanIsAskedFirst) {
    const Removal& removal = std::get<1>(GetParam());
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    const std::optional<PhotoItem> found = scanPair(vm, recorder);
    ASSERT_TRUE(found) << "the scan made no group of the pair with one photo marked";
    const PhotoItem& marked = *found;
    // The setting has to be off at the start. Otherwise the first removal would ask for the old
    // reason and show nothing about the change.
    ASSERT_FALSE(AppSettings::confirmBeforeDelete());

    writtenByAnotherProgram(QStringLiteral("confirmBeforeDelete"));
    runToEnd(removal.remove(vm));

    EXPECT_TRUE(inPlace(marked)) << "the removal ran without the confirmation the settings ask for";
    EXPECT_TRUE(vm.scanState().isReviewing()) << vm.scanState().caseName().toStdString();
    // The group must survive the refused removal, because the DeleteGroup variant takes the first
    // group's identifier again on the second call.
    EXPECT_EQ(vm.groups().size(), 1);
    EXPECT_TRUE(AppSettings::confirmBeforeDelete()) << "the screens ask from now on";
    EXPECT_TRUE(vm.transientNotice().contains(QStringLiteral("Confirm before delete")))
        << vm.transientNotice().toStdString();
    // The name is a plain char pointer, and comparing two of those compares addresses. Wrapping
    // both in QLatin1String compares the text.
    if (QLatin1String(removal.name) == QLatin1String("DeleteMarked")) {
        EXPECT_TRUE(vm.showConfirmDelete()) << "the delete sheet asks";
    }

    // The user confirms.
    vm.setShowConfirmDelete(false);
    // The same call as before now goes through: the first one brought the setting up to date, so
    // this one counts as made after the question.
    runToEnd(removal.remove(vm));
    EXPECT_FALSE(inPlace(marked)) << vm.transientNotice().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Removals, SettingsAtRemovalTest,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(Removal{"DeleteMarked", [](ReviewViewModel& vm) { return vm.deleteMarked(); }},
                                         Removal{"DeleteGroup",
                                                 [](ReviewViewModel& vm) {
                                                     // The identifier is read when the removal runs, not
                                                     // when the table is built, so each call acts on the
                                                     // group that is first at that moment.
                                                     return vm.deleteGroupNow(vm.groups().first().id);
                                                 }})),
    [](const auto& info) {
        // Yields names such as LibraryDeleteMarked and FolderDeleteGroup. The std::string on the
        // left is needed, since two char pointers cannot be added.
        return std::string(std::get<0>(info.param) ? "Library" : "Folder") + std::get<1>(info.param).name;
    });

// fernwick-scan --delete-marked over a library: between its scan and its removal another
// program switches on the hold, or the confirmation, in the user's settings file.
struct DriverChange {
    const char* name;
    // The settings key that the callback switches to true while the driver runs.
    const char* key;
    int exitCode;
    bool staged;  // the marked photo is in the review album; else it stays where it was
};

// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of the bytes of the struct.
void PrintTo(const DriverChange& row, std::ostream* out) { *out << row.name; }

class HeadlessSettingsAtRemoval : public ::testing::TestWithParam<DriverChange> {};

TEST_P(HeadlessSettingsAtRemoval, TheDriverActsOnTheSettingsAsTheyAreAtTheRemoval) {
    const DriverChange& row = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString libraryFolder = root.filePath(QStringLiteral("library"));
    const auto library = installLibrary(libraryFolder, AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    ASSERT_EQ(importPair(*library, root.filePath(QStringLiteral("input"))).size(), 2);
    const QString home = root.filePath(QStringLiteral("home"));
    const QString settings = home + QStringLiteral("/.config/fernwick/settings.json");
    const ProcessRun run = runInHome(
        home, driverPath(),
        {QStringLiteral("--library"), libraryFolder, QStringLiteral("--delete-marked"), QStringLiteral("--json")},
        [&] { SettingsStore(settings).setValues({{QLatin1String(row.key), SettingValue(true)}}); });

    // An EXPECT, so that after a wrong exit code the checks below still report where the photo
    // ended up.
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString() << run.out.toStdString();
    // Holds for both rows: a hold stages the photo and a missing confirmation stops the run, and
    // neither moves anything to the recently deleted photos.
    EXPECT_TRUE(library->recentlyDeleted().isEmpty()) << run.out.toStdString();
    qsizetype staged = 0;
    // Adds up the photos of the albums that bear the review title. With no such album the sum
    // stays 0, which is what the confirmation row expects.
    for (const AssetCollection& album : library->fetchUserAlbums())
        if (album.localizedTitle == DeletionService::reviewAlbumTitle)
            staged += library->fetchAssets(album, FetchOptions{}).count();
    EXPECT_EQ(staged, row.staged ? 1 : 0);
    const QJsonObject deletion = QJsonDocument::fromJson(run.out).object().value(QStringLiteral("deletion")).toObject();
    if (row.staged) {
        EXPECT_TRUE(deletion.value(QStringLiteral("holdForReview")).toBool()) << run.out.toStdString();
        EXPECT_EQ(deletion.value(QStringLiteral("done")).toObject().value(QStringLiteral("title")).toString(),
                  QStringLiteral("Staged for review!"));
    } else {
        // The driver has nobody to ask, so it names the setting on its error output, ends with
        // code 2 and reports an empty audit.
        EXPECT_TRUE(run.err.contains(QStringLiteral("Confirm before delete"))) << run.err.toStdString();
        EXPECT_TRUE(deletion.value(QStringLiteral("audit")).toArray().isEmpty());
    }
    PhotoLibrary::setShared(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Changes, HeadlessSettingsAtRemoval,
                         ::testing::Values(DriverChange{"HoldSwitchedOn", "holdForReview", 0, true},
                                           DriverChange{"ConfirmationSwitchedOn", "confirmBeforeDelete", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanternfold::test
