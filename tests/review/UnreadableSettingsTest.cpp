// A settings file cut short (a full disk, a crash in another program): the defaults that stand
// in for it are less safe than what the user chose (no protected album, no hold for review),
// so no removal runs on them, and a library review made meanwhile waits for a rescan.
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/AppSettings.h"
#include "platform/PhotoLibrary.h"
#include "review/ReviewViewModel.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

// The process's settings file holding values, then cut to half its length, as the store
// finds it at start.
void storeCutShort(const std::map<QString, SettingValue>& values) {
    const QString path = appDefaults().filePath();
    SettingsStore(path).setValues(values);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    appDefaults().reload();
    ASSERT_TRUE(appDefaults().unreadable());
}

class UnreadableSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    void TearDown() override {
        const QFileInfo settings(appDefaults().filePath());
        for (const QString& name : settings.dir().entryList({settings.fileName() + QStringLiteral("*")}))
            QFile::remove(settings.dir().filePath(name));
        appDefaults().reload();
        PhotoLibrary::setShared(nullptr);
    }
    QTemporaryDir root_;
};

struct RemovalCase {
    const char* name;
    std::function<QCoro::Task<>(ReviewViewModel&)> remove;
    bool setAsideFirst;
};

void PrintTo(const RemovalCase& row, std::ostream* out) { *out << row.name; }

class UnreadableSettingsRemovalTest : public UnreadableSettingsTest,
                                      public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(UnreadableSettingsRemovalTest, NothingIsRemovedUntilTheSettingsAreSavedAgain) {
    const RemovalCase& row = GetParam();
    storeCutShort({{QStringLiteral("holdForReview"), SettingValue(true)}});
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("photos")), 3, 0, false,
                                                                 {320, 240});
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(fixture.path));  // a scan itself is allowed
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    ASSERT_EQ(vm.groups().size(), 1);
    if (row.setAsideFirst) {
        vm.setAside(vm.groups().first().id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.stagedGroups().isEmpty(); }, 10000));
    }
    const int trashedBefore = trashedCount();
    const qint64 marked = vm.markedForDeletionCount();
    ASSERT_GT(marked, 0);

    runToEnd(row.remove(vm));
    EXPECT_EQ(trashedCount(), trashedBefore);
    for (const QString& path : {fixture.sharp, fixture.blurred, fixture.resaved})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(vm.markedForDeletionCount(), marked);
    EXPECT_TRUE(vm.scanState().isReviewing());
    ASSERT_TRUE(ReviewViewModel::settingsRefusal(appDefaults()));
    EXPECT_EQ(vm.transientNotice(), *ReviewViewModel::settingsRefusal(appDefaults()));
    EXPECT_TRUE(vm.transientNotice().contains(appDefaults().filePath())) << vm.transientNotice().toStdString();

    // Saved again from the settings screen: the removal runs, on the settings the user saved.
    ASSERT_TRUE(appDefaults().saveReplacingUnreadable({{QStringLiteral("holdForReview"), SettingValue(false)}}));
    EXPECT_FALSE(vm.removalRefusal());
    runToEnd(row.remove(vm));
    EXPECT_EQ(trashedCount(), trashedBefore + marked);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, UnreadableSettingsRemovalTest,
    ::testing::Values(RemovalCase{"DeleteMarked", [](ReviewViewModel& vm) { return vm.deleteMarked(); }, false},
                      RemovalCase{"DeleteGroup",
                                  [](ReviewViewModel& vm) { return vm.deleteGroupNow(vm.groups().first().id); },
                                  false},
                      RemovalCase{"DeleteSetAside", [](ReviewViewModel& vm) { return vm.deleteSetAside(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault as users met it: photos of a protected album scanned while the settings could not
// be read are not protected; saving the settings does not protect that review after the fact.
TEST_F(UnreadableSettingsTest, ALibraryReviewMadeMeanwhileWaitsForARescan) {
    const auto library = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        JpegRecipe recipe;
        recipe.size = {640, 480};
        recipe.pixels = photoLikeImage(recipe.size, 5);
        recipe.quality = i == 0 ? 70 : 95;  // the album's copy scores lower and would be marked
        recipe.dateTimeOriginal = QByteArray("2024:03:05 10:00:0") + QByteArray::number(i * 2);
        PhotoLibrary::ImportOptions options;
        options.albumTitle = i == 0 ? QStringLiteral("Keep") : QString();
        const auto imported = library->importFile(
            writeJpeg(root_.filePath(QStringLiteral("input")), QStringLiteral("%1.jpg").arg(i), recipe), options);
        ASSERT_TRUE(imported.asset) << imported.error.toStdString();
        ids.append(imported.asset->localIdentifier);
    }
    const QString keepAlbum = library->fetchUserAlbums().value(0).localIdentifier;
    const std::map<QString, SettingValue> protecting{{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{keepAlbum})}};
    storeCutShort(protecting);

    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanLibrary();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(vm.groups().size(), 1);
    ASSERT_TRUE(appDefaults().saveReplacingUnreadable(protecting));
    const auto refusal = vm.removalRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(QStringLiteral("Scan again"))) << refusal->toStdString();
    runToEnd(vm.deleteMarked());
    EXPECT_TRUE(library->recentlyDeleted().isEmpty());
    EXPECT_EQ(vm.transientNotice(), *refusal);

    recorder.states.clear();
    vm.lastScanAction()();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_FALSE(vm.removalRefusal());
    runToEnd(vm.deleteMarked());
    ASSERT_TRUE(vm.scanState().isDone());
    const QList<LibraryAsset> deleted = library->recentlyDeleted();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().localIdentifier, ids[1]) << "the protected album's photo is kept";
}

}  // namespace
}  // namespace lanternfold::test
