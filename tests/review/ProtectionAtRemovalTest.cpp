// A photo that becomes protected after the scan and before the removal: a favorite, or in an
// album the settings then protect. The removal reads protection as it stands then and leaves
// such a photo, whatever the review marked; the summary names it.
#include <functional>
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

#include "platform/AppSettings.h"
#include "platform/PhotoLibrary.h"
#include "platform/SqliteDatabase.h"
#include "review/ReviewViewModel.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ProgramRun.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

// Two shots of one scene a second apart; the second scores higher, so the first is marked.
QStringList importPair(PhotoLibrary& library, const QString& input) {
    // The position of an id is the number in its file name, so ids[1] belongs to shot-1.jpg; the
    // test relies on this to name the marked photo. A failed import gives an empty list, which the
    // callers' check for two ids catches.
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        JpegRecipe recipe;
        recipe.size = {640, 480};
        recipe.pixels = photoLikeImage(recipe.size, 5);
        // Both shots are drawn from the same picture, so compression is what sets their scores
        // apart.
        recipe.quality = i == 0 ? 70 : 95;
        // The last digit is i * 2, which puts the shots at 10:00:00 and 10:00:02.
        recipe.dateTimeOriginal = QByteArray("2024:03:05 10:00:0") + QByteArray::number(i * 2);
        const auto imported =
            library.importFile(writeJpeg(input, QStringLiteral("shot-%1.jpg").arg(i), recipe), {});
        if (!imported.asset)
            return {};
        ids.append(imported.asset->localIdentifier);
    }
    return ids;
}

// A new album "Holiday" holding the photos.
QString holidayAlbumWith(PhotoLibrary& library, const QStringList& assetIDs) {
    // An empty result means that the album could not be made or filled; the callers turn it into a
    // failed setup.
    const auto album = library.createAlbum(QStringLiteral("Holiday"));
    if (!album || !library.addAssets(assetIDs, album->localIdentifier))
        return {};
    return album->localIdentifier;
}

// Writes to the library's database file over a connection of its own, past the PhotoLibrary object
// that the review uses, so the removal has to notice a change it was not told about.
bool markFavorite(const PhotoLibrary& library, const QString& assetID) {
    auto db = SqliteDatabase::open(library.path() + QStringLiteral("/library.sqlite"), SqliteDatabase::Mode::readWrite);
    if (!db)
        return false;
    db->prepare("UPDATE assets SET favorite = 1 WHERE local_id = ?1").bind(1, assetID).run();
    // Exactly one changed row shows that the id exists; an unknown id updates nothing and gives
    // false.
    return db->changes() == 1;
}

// How the marked photo comes to be protected after the scan.
struct Change {
    const char* name;
    // Returns false when the change could not be made, so that the test stops at its setup instead
    // of blaming the removal.
    std::function<bool(PhotoLibrary&, const QString& marked)> protect;
};

struct Removal {
    const char* name;
    // Both ways of removing return a coroutine task, which lets one test body run either of them
    // to its end.
    std::function<QCoro::Task<>(ReviewViewModel&)> remove;
};

class ProtectionAtRemovalTest : public ::testing::TestWithParam<std::tuple<Change, Removal>> {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    // The settings and the shared library belong to the whole process, so an album protected by
    // one case would carry over to the next. The file is removed before reload, which then finds
    // none of the saved values. The shared library is cleared here, before root_ is destroyed and
    // takes the folder with it.
    void TearDown() override {
        QFile::remove(appDefaults().filePath());
        appDefaults().reload();
        PhotoLibrary::setShared(nullptr);
    }
    QTemporaryDir root_;
};

TEST_P(ProtectionAtRemovalTest, TheRemovalLeavesAPhotoProtectedSinceTheScan) {
    const auto& [change, removal] = GetParam();
    const auto library = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const QStringList ids = importPair(*library, root_.filePath(QStringLiteral("input")));
    ASSERT_EQ(ids.size(), 2);
    ReviewViewModel vm;
    // Attached before the scan starts, so that it cannot miss the end.
    ScanRecorder recorder(vm);
    vm.scanLibrary();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(vm.groups().size(), 1);
    const QList<PhotoItem> marked = vm.groups().first().itemsToDelete();
    // One of the two photos is marked and the other is the keeper. Once the marked one is
    // protected, nothing is left to remove.
    ASSERT_EQ(marked.size(), 1);
    const QString name = QStringLiteral("shot-%1.jpg").arg(ids.indexOf(marked.first().id));

    // Protection changes only after the marks have been read, and no second scan follows, so the
    // check made at the removal has to be the one that saves the photo.
    ASSERT_TRUE(change.protect(*library, marked.first().id));
    runToEnd(removal.remove(vm));

    EXPECT_TRUE(library->recentlyDeleted().isEmpty()) << "a photo protected at the removal was removed";
    // The notice and the list must both give the file name, which a user can recognize, and not
    // the asset id.
    EXPECT_EQ(vm.lastProtectedAtRemoval(), QStringList{name});
    EXPECT_TRUE(vm.transientNotice().contains(name)) << vm.transientNotice().toStdString();
    EXPECT_TRUE(vm.transientNotice().startsWith(QStringLiteral("Kept 1 photo protected since the scan")))
        << vm.transientNotice().toStdString();
    // The counts are checked only when the state carries them. Both photos count as kept: the
    // keeper and the one protected since the scan.
    if (const auto* done = vm.scanState().doneInfo()) {
        EXPECT_EQ(done->deletedCount, 0);
        EXPECT_EQ(done->keptCount, 2);
        EXPECT_EQ(done->freedBytes, 0);
    }
    EXPECT_FALSE(vm.lastReceipt()) << "nothing to undo";
}

// Three changes times two ways of removing give six cases.
INSTANTIATE_TEST_SUITE_P(
    Changes, ProtectionAtRemovalTest,
    ::testing::Combine(
        ::testing::Values(
            // The settings screen: add "Holiday" to the protected albums, Save.
            Change{"AlbumProtectedInSettings",
                   [](PhotoLibrary& library, const QString& marked) {
                       // The album holds just the marked photo, so the keeper stays unprotected
                       // and the notice has to speak of one photo.
                       const QString album = holidayAlbumWith(library, {marked});
                       // Saves through the store that this process shares, so the new value is
                       // known here at once, unlike in the next change.
                       appDefaults().saveReplacingUnreadable(
                           {{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{album})}});
                       return !album.isEmpty();
                   }},
            // Another window or program wrote the settings file; this process's store has not read it.
            Change{"AlbumProtectedByAnotherProgram",
                   [](PhotoLibrary& library, const QString& marked) {
                       const QString album = holidayAlbumWith(library, {marked});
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
        // Joins the two names, as in MadeAFavoriteDeleteGroup.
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
    // Prepared outside the home, so the driver scans with no settings file there and finds one
    // only when the callback puts it in place.
    const QString protecting = root.filePath(QStringLiteral("protecting.json"));
    SettingsStore(protecting).setValues({{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{album})}});
    const QString home = root.filePath(QStringLiteral("home"));
    const QString settings = home + QStringLiteral("/.config/fernwick");
    // QFile::copy neither makes folders nor overwrites a file, so the folder must exist beforehand
    // and settings.json must not.
    ASSERT_TRUE(QDir().mkpath(settings));
    // The callback runs while the driver is paused between its scan and its removal. An ASSERT
    // inside the lambda leaves only the lambda: a failed copy is recorded, but the driver still
    // goes on.
    const ProcessRun run = runInHome(
        home, driverPath(),
        {QStringLiteral("--library"), libraryFolder, QStringLiteral("--delete-marked"), QStringLiteral("--json")},
        [&] { ASSERT_TRUE(QFile::copy(protecting, settings + QStringLiteral("/settings.json"))); });

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(library->recentlyDeleted().isEmpty()) << run.out.toStdString();
    const QJsonObject deletion = QJsonDocument::fromJson(run.out).object().value(QStringLiteral("deletion")).toObject();
    const QJsonObject done = deletion.value(QStringLiteral("done")).toObject();
    // Both photos are in the protected album, but only the marked one was due for removal, so the
    // count is 1 and not 2.
    EXPECT_EQ(done.value(QStringLiteral("protectedCount")).toInt(), 1) << run.out.toStdString();
    EXPECT_EQ(done.value(QStringLiteral("deletedCount")).toInt(), 0);
    // Matches either file name, since the test leaves open which shot the driver marks.
    EXPECT_TRUE(deletion.value(QStringLiteral("transientNotice")).toString().contains(QStringLiteral(": shot-")))
        << run.out.toStdString();
    EXPECT_TRUE(deletion.value(QStringLiteral("audit")).toArray().isEmpty());
    // This test has no fixture to clean up after it, so it clears the shared library itself while
    // the temporary folder still exists.
    PhotoLibrary::setShared(nullptr);
}

}  // namespace
}  // namespace lanternfold::test
