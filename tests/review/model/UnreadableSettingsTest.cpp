// A settings file cut short (a full disk, a crash in another program): the defaults that stand
// in for it are less safe than what the user chose (no protected album, no hold for review),
// so no removal runs on them, and a library review made meanwhile waits for a rescan.
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/library/PhotoLibrary.h"
#include "review/model/ReviewViewModel.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/ChildTest.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

// The process's settings file holding values, then cut to half its length, as the store
// finds it at start.
void storeCutShort(const std::map<QString, SettingValue>& values) {
    // Callers pass the values the user is meant to have chosen; none of them can be read back
    // afterwards, which the last assertion checks before a test goes on.
    const QString path = appDefaults().filePath();
    SettingsStore(path).setValues(values);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The store has just written a whole JSON document. Half of it lacks the closing braces, so it
    // cannot be parsed, whatever values were put in.
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    // The file was written and cut through objects other than the shared store, so that store has
    // to read it again before it can report it unreadable.
    appDefaults().reloadForTests();
    ASSERT_TRUE(appDefaults().unreadable());
}

// The settings file and the shared library belong to the whole process, not to a test, so this
// fixture clears both after a test. Photos and libraries go under root_, which is deleted with the
// fixture, after TearDown has run.
class UnreadableSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    void TearDown() override {
        const QFileInfo settings(appDefaults().filePath());
        // QDir::System is needed to list a FIFO, which one of the shape rows leaves in the file's
        // place. The trailing * also takes in neighbours whose names begin with the file's name.
        for (const QString& name : settings.dir().entryList({settings.fileName() + QStringLiteral("*")},
                                                            QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            // QFile::remove fails on a directory, which is what the FolderInItsPlace row leaves;
            // that one goes with its contents instead.
            const QString path = settings.dir().filePath(name);
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
        }
        // Comes after the deletion, so the shared store drops what this test left in it and the
        // next test starts without a file.
        appDefaults().reloadForTests();
        PhotoLibrary::setShared(nullptr);
    }
    QTemporaryDir root_;
};

// One way of removing photos. The test calls the same remove twice on one model: first while the
// settings are unreadable, then after they were saved.
struct RemovalCase {
    const char* name;
    std::function<QCoro::Task<>(ReviewViewModel&)> remove;
    // deleteSetAside works on the staged groups, so that row needs its group moved there before
    // the removal.
    bool setAsideFirst;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages rather than the bytes of the struct.
void PrintTo(const RemovalCase& row, std::ostream* out) { *out << row.name; }

class UnreadableSettingsRemovalTest : public UnreadableSettingsTest,
                                      public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(UnreadableSettingsRemovalTest, NothingIsRemovedUntilTheSettingsAreSavedAgain) {
    const RemovalCase& row = GetParam();
    // The choice that the cut loses: with it the user had asked for a hold before removal.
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
        // The group does not have to be staged when setAside returns, so the event loop runs until
        // it is, for at most 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.stagedGroups().isEmpty(); }, 10000));
    }
    // The Trash may already hold files from earlier tests, so the checks compare against this
    // count and not against zero.
    const int trashedBefore = trashedCount();
    const qint64 marked = vm.markedForDeletionCount();
    // With nothing marked, the refused removal and one that ran would look the same, and the
    // checks below would prove nothing.
    ASSERT_GT(marked, 0);

    runToEnd(row.remove(vm));
    EXPECT_EQ(trashedCount(), trashedBefore);
    for (const QString& path : {fixture.sharp, fixture.blurred, fixture.resaved})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    // A refusal leaves the marks and the review as they were, which is what lets the same removal
    // run again further down.
    EXPECT_EQ(vm.markedForDeletionCount(), marked);
    EXPECT_TRUE(vm.scanState().isReviewing());
    // Guards the dereference on the next line: an empty refusal would end the test here.
    ASSERT_TRUE(ReviewViewModel::settingsRefusal(appDefaults()));
    EXPECT_EQ(vm.transientNotice(), *ReviewViewModel::settingsRefusal(appDefaults()));
    EXPECT_TRUE(vm.transientNotice().contains(appDefaults().filePath())) << vm.transientNotice().toStdString();

    // Saved again from the settings screen: the removal runs, on the settings the user saved.
    ASSERT_TRUE(appDefaults().saveReplacingUnreadable({{QStringLiteral("holdForReview"), SettingValue(false)}}));
    // This review came from a folder scan, and saving alone lifts the refusal. A library review
    // made in the same state still needs a rescan, as the last test shows.
    EXPECT_FALSE(vm.removalRefusal());
    runToEnd(row.remove(vm));
    // trashedBefore still holds as the base because the refused run added nothing; the rise must
    // equal the marks counted before it.
    EXPECT_EQ(trashedCount(), trashedBefore + marked);
}

// The lambdas take the model when called, since a group's id exists only after the scan. The last
// argument turns the row's name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Removals, UnreadableSettingsRemovalTest,
    ::testing::Values(RemovalCase{"DeleteMarked", [](ReviewViewModel& vm) { return vm.deleteMarked(); }, false},
                      RemovalCase{"DeleteGroup",
                                  [](ReviewViewModel& vm) { return vm.deleteGroupNow(vm.groups().first().id); },
                                  false},
                      RemovalCase{"DeleteSetAside", [](ReviewViewModel& vm) { return vm.deleteSetAside(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- settings of the wrong shape ---------------------------------------------------------

bool writeSettings(const QByteArray& bytes) {
    // Writes past the store, so a test can leave contents of any shape. The folder may not exist
    // yet, hence mkpath first; the file is closed on return, before the caller reloads the
    // settings.
    QFile file(appDefaults().filePath());
    return QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Wraps the members in a well-formed document: "holdForReview": {"bool": 1} becomes {"version": 1,
// "values": {"holdForReview": {"bool": 1}}}. The JSON parses, so only the shape of the value is at
// fault.
bool writeSettingsValues(const QByteArray& members) {
    return writeSettings("{\"version\": 1, \"values\": {" + members + "}}");
}

// How the settings file is found at start, and whether a removal may run on it.
struct SettingsShape {
    const char* name;
    // Returns false when the file could not be put in that state, which stops the test before it
    // judges anything.
    std::function<bool()> make;
    bool refused;            // removals refused until the settings are saved again
    const char* fellBack;    // else: the setting named as read at its default
};

void PrintTo(const SettingsShape& row, std::ostream* out) { *out << row.name; }

// Inherits the cleanup too, without which a FIFO or folder left by one row would be in the way of
// the next.
class SettingsShapeTest : public UnreadableSettingsTest, public ::testing::WithParamInterface<SettingsShape> {};

// A review of two folder copies, one marked; the removal runs or is refused on the settings
// as the row leaves them.
TEST_P(SettingsShapeTest, ProtectionKeysRefuseRemovalsOthersFallBackWithAMessage) {
    const SettingsShape& row = GetParam();
    const QString folder = root_.filePath(QStringLiteral("photos"));
    JpegRecipe recipe;
    recipe.size = {160, 120};
    recipe.pixels = photoLikeImage(recipe.size, 3);
    const PhotoItem keeper = realFileItem(writeJpeg(folder, QStringLiteral("keep.jpg"), recipe));
    const PhotoItem copy = realFileItem(writeJpeg(folder, QStringLiteral("copy.jpg"), recipe));
    ASSERT_TRUE(row.make());
    appDefaults().reloadForTests();
    ReviewFixtureModel vm;
    // The review is set directly, without a scan. Index 0 is the photo to keep, so copy.jpg is the
    // one marked.
    vm.setReview({groupOf({keeper, copy}, {0})});
    const int trashedBefore = trashedCount();

    runToEnd(vm.deleteMarked());
    if (row.refused) {
        const auto refusal = ReviewViewModel::settingsRefusal(appDefaults());
        ASSERT_TRUE(refusal);
        EXPECT_EQ(vm.transientNotice(), *refusal);
        EXPECT_TRUE(vm.scanState().isReviewing());
        EXPECT_EQ(trashedCount(), trashedBefore);
        EXPECT_TRUE(QFileInfo::exists(copy.fileURL()->toLocalFile()));
        // Refused rows carry a null fellBack, so they must not reach the checks below.
        return;
    }
    EXPECT_FALSE(appDefaults().unreadable());
    // The list must hold this one name and no other: for TimeWindowAsText, just "Time window".
    EXPECT_EQ(appDefaults().fellBack(), QStringList{QLatin1String(row.fellBack)});
    ASSERT_TRUE(vm.scanState().isDone()) << vm.transientNotice().toStdString();
    EXPECT_EQ(trashedCount(), trashedBefore + 1);
}

// The first six rows are refused: three settings that guard removals, in wrong shapes, and two
// things that are no regular file. A number is not taken for a boolean, so {"bool": 1} refuses and
// does not read as true. The last two rows concern only the time window and the order, so the
// removal goes ahead on their defaults.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SettingsShapeTest,
    ::testing::Values(
        SettingsShape{"ProtectedAlbumsAsText",
                      [] { return writeSettingsValues(R"("protectedAlbumIDs": {"texts": "ID"})"); }, true, nullptr},
        SettingsShape{"ProtectedAlbumsWithAnExtraMember",
                      [] { return writeSettingsValues(R"("protectedAlbumIDs": {"texts": ["ID"], "bool": true})"); },
                      true, nullptr},
        SettingsShape{"HoldForReviewAsANumberInABoolean",
                      [] { return writeSettingsValues(R"("holdForReview": {"bool": 1})"); }, true, nullptr},
        SettingsShape{"ConfirmBeforeDeleteAsText",
                      [] { return writeSettingsValues(R"("confirmBeforeDelete": {"text": "no"})"); }, true, nullptr},
        SettingsShape{"FifoInItsPlace",
                      [] {
                          // Opening a FIFO for reading normally blocks until a writer comes, so
                          // this row also shows that loading the settings does not hang. mkfifo
                          // fails if the path already exists.
                          return QDir().mkpath(QFileInfo(appDefaults().filePath()).absolutePath()) &&
                                 ::mkfifo(QFile::encodeName(appDefaults().filePath()).constData(), 0600) == 0;
                      },
                      true, nullptr},
        SettingsShape{"FolderInItsPlace", [] { return QDir().mkpath(appDefaults().filePath()); }, true, nullptr},
        SettingsShape{"TimeWindowAsText", [] { return writeSettingsValues(R"("timeWindow": {"text": "soon"})"); },
                      false, "Time window"},
        SettingsShape{"ReviewOrderWithAnExtraMember",
                      [] { return writeSettingsValues(R"("reviewSortNewestFirst": {"bool": true, "real": 1})"); },
                      false, "Review order"}),
    [](const auto& info) { return std::string(info.param.name); });

// As another user would find it: a settings folder of someone else's, mode 0700. It reads as
// unreadable, not as a first start.
TEST(SettingsFolderChild, AFolderThatCannotBeEnteredRefusesRemovals) {
    if (!ChildTest::isChild())
        GTEST_SKIP() << "runs only as the child of SettingsFolderTest";
    // Root passes over folder modes, so the child gives up its rights first. The group goes before
    // the user, as a process that is no longer root may not change its group; setting all three
    // ids leaves no way back.
    if (::geteuid() == 0) {
        ASSERT_EQ(::setresgid(65534, 65534, 65534), 0);
        ASSERT_EQ(::setresuid(65534, 65534, 65534), 0);
    }
    // Nothing above asks for the settings, so this test does not read them with root's rights.
    const auto problem = appDefaults().unreadable();
    ASSERT_TRUE(problem) << "read as no file";
    EXPECT_TRUE(problem->contains(QStringLiteral("folder cannot be entered"))) << problem->toStdString();
    const QDir folder(ChildTest::value("FERNWICK_PHOTOS"));
    ReviewFixtureModel vm;
    vm.setReview({groupOf({realFileItem(folder.filePath(QStringLiteral("keep.jpg"))),
                           realFileItem(folder.filePath(QStringLiteral("copy.jpg")))},
                          {0})});
    runToEnd(vm.deleteMarked());
    EXPECT_EQ(vm.transientNotice(), *ReviewViewModel::settingsRefusal(appDefaults()));
    EXPECT_TRUE(vm.scanState().isReviewing());
}

TEST_F(UnreadableSettingsTest, SettingsFolderTest) {
    // Everything but the settings folder open to the child's user.
    ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
    const QString config = root_.filePath(QStringLiteral("config"));
    const QString settings = config + QStringLiteral("/fernwick");
    ASSERT_TRUE(QDir().mkpath(settings));
    SettingsStore(settings + QStringLiteral("/settings.json"))
        .setValues({{QStringLiteral("holdForReview"), SettingValue(true)}});
    // Run as root, the child becomes another user, and 0700 is enough to shut it out. Otherwise it
    // runs as the folder's own owner, so the mode has to be 0. It is put back at the end so the
    // temporary folder can be deleted.
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), ::geteuid() == 0 ? 0700 : 0), 0);
    const QString photos = root_.filePath(QStringLiteral("photos"));
    JpegRecipe recipe;
    recipe.size = {160, 120};
    recipe.pixels = photoLikeImage(recipe.size, 4);
    const QString copy = writeJpeg(photos, QStringLiteral("copy.jpg"), recipe);
    writeJpeg(photos, QStringLiteral("keep.jpg"), recipe);
    // Set outright because the umask may have narrowed them. The child must get through config, so
    // that the settings folder itself is what stops it.
    for (const QString& path : {config, photos})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    // A process of its own, since the changed user ids could not be undone here and the
    // environment must point to these folders from its start.
    ChildTest child(QStringLiteral("SettingsFolderChild.AFolderThatCannotBeEnteredRefusesRemovals"),
                    {{QStringLiteral("HOME"), root_.path()},
                     {QStringLiteral("XDG_CONFIG_HOME"), config},
                     {QStringLiteral("XDG_DATA_HOME"), root_.filePath(QStringLiteral("data"))},
                     {QStringLiteral("XDG_CACHE_HOME"), root_.filePath(QStringLiteral("cache"))},
                     {QStringLiteral("FERNWICK_PHOTOS"), photos}});
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(child.finish(60000));
    EXPECT_TRUE(child.exitedCleanly()) << child.output().toStdString();
    // A clean exit is not enough: a child whose test was skipped or not matched by name also exits
    // with 0, but reports 0 tests passed.
    EXPECT_TRUE(child.output().contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output().toStdString();
    ::chmod(QFile::encodeName(settings).constData(), 0700);
    EXPECT_TRUE(QFileInfo::exists(copy));
}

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
        // Gives 10:00:00 for the first photo and 10:00:02 for the second, two seconds apart.
        recipe.dateTimeOriginal = QByteArray("2024:03:05 10:00:0") + QByteArray::number(i * 2);
        PhotoLibrary::ImportOptions options;
        options.albumTitle = i == 0 ? QStringLiteral("Keep") : QString();
        const auto imported = library->importFile(
            writeJpeg(root_.filePath(QStringLiteral("input")), QStringLiteral("%1.jpg").arg(i), recipe), options);
        ASSERT_TRUE(imported.asset) << imported.error.toStdString();
        // Kept in import order: ids[0] is the photo in the album Keep, ids[1] the one in no album.
        ids.append(imported.asset->localIdentifier);
    }
    const QString keepAlbum = library->fetchUserAlbums().value(0).localIdentifier;
    // Used twice: first as the choice lost in the cut file, then as what the user saves again.
    const std::map<QString, SettingValue> protecting{{QStringLiteral("protectedAlbumIDs"), SettingValue(QStringList{keepAlbum})}};
    storeCutShort(protecting);

    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanLibrary();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(vm.groups().size(), 1);
    ASSERT_TRUE(appDefaults().saveReplacingUnreadable(protecting));
    // The settings are readable by now, so this refusal comes from the review, which was made
    // without the protection. That is why the model is asked here and not settingsRefusal, which
    // looks at the settings alone.
    const auto refusal = vm.removalRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(QStringLiteral("Scan again"))) << refusal->toStdString();
    runToEnd(vm.deleteMarked());
    EXPECT_TRUE(library->recentlyDeleted().isEmpty());
    EXPECT_EQ(vm.transientNotice(), *refusal);

    // Drops the states of the first scan, so that its end is not taken for the end of the rescan.
    recorder.states.clear();
    // lastScanAction returns the action and the second pair of parentheses runs it, repeating the
    // library scan, now with the album protected.
    vm.lastScanAction()();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_FALSE(vm.removalRefusal());
    runToEnd(vm.deleteMarked());
    ASSERT_TRUE(vm.scanState().isDone());
    const QList<LibraryAsset> deleted = library->recentlyDeleted();
    ASSERT_EQ(deleted.size(), 1);
    // The protected photo has quality 70 and the other 95, so by score alone ids[0] would have
    // gone. That ids[1] went shows protection outranking the score.
    EXPECT_EQ(deleted.first().localIdentifier, ids[1]) << "the protected album's photo is kept";
}

}  // namespace
}  // namespace lanternfold::test
