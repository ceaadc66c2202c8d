// The fernwick-library command, run as a program on real files.
#include <ostream>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"
#include "tests/platform/library/LibraryTestFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace lanternfold::test {
namespace {

// What one run of the command left behind, with the two output streams kept apart so that tests
// can tell results from messages.
struct CommandRun {
    // Stays -1 for a run that crashed, which matches none of the codes 0, 1 and 2 the tests
    // expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// Gives each test its own temporary folder, with input files and the library side by side. Tests
// run the real program through run or runOnLibrary and, where its output isn't enough, open the
// same library in this process with PhotoLibrary.
class FernwickLibraryCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // Only the path is set. The folder is left for the import command to create, and the test
        // of a missing library depends on it not existing.
        library_ = root_.filePath(QStringLiteral("library"));
        input_ = root_.filePath(QStringLiteral("input"));
        QDir().mkpath(input_);
    }

    // Starts the program from the tools folder and blocks until it ends, so a later step of a test
    // sees everything the run wrote.
    CommandRun run(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(toolsDir() + QStringLiteral("/fernwick-library"), arguments);
        // Allows 300,000 ms, which is five minutes. EXPECT is used because ASSERT can't return
        // from a function that has a result.
        EXPECT_TRUE(process.waitForFinished(300'000));
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned
        // into -1.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Prepends in reverse order: {"list"} becomes {"--library", folder, "list"}. The list is taken
    // by value, so the caller's stays as it was.
    CommandRun runOnLibrary(QStringList arguments) {
        arguments.prepend(library_);
        arguments.prepend(QStringLiteral("--library"));
        return run(arguments);
    }

    // Output that doesn't parse fails the test but still returns an empty array. JSON whose root
    // is not an array also gives an empty one, without a failure here, so callers check the size
    // or the content.
    static QJsonArray jsonArray(const CommandRun& result) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString();
        return document.array();
    }

    // Returns the path of the written file. The date uses the Exif form "2024:06:01 08:00:00",
    // with colons in the day as well, and different seeds give different pictures.
    QString writeDatedJpeg(const QString& folder, const QString& name, const char* date, quint32 seed) {
        JpegRecipe recipe;
        recipe.size = QSize(320, 240);
        recipe.pixels = photoLikeImage(recipe.size, seed);
        recipe.dateTimeOriginal = QByteArray(date);
        return writeJpeg(folder, name, recipe);
    }

    // Imports two photos, taken at 08:00 and 09:00, then deletes both; *ids: theirs.
    void importAndDeleteTwo(const QString& first, const QString& second, quint32 seed, QStringList* ids) {
        const QString early = writeDatedJpeg(input_, first, "2024:06:01 08:00:00", seed);
        // The next seed makes the second picture differ from the first, so the import doesn't
        // refuse it as one the library already has. A caller passing 6 uses seeds 6 and 7.
        const QString late = writeDatedJpeg(input_, second, "2024:06:01 09:00:00", seed + 1);
        ASSERT_EQ(runOnLibrary({QStringLiteral("import"), early, late}).exitCode, 0);
        const auto library = PhotoLibrary::open(library_, false);
        ASSERT_TRUE(library);
        // The identifiers are collected before the deletion, while the default fetch still returns
        // both photos.
        library->fetchAssets(FetchOptions()).enumerate(
            [&](const LibraryAsset& asset, qsizetype, bool*) { ids->append(asset.localIdentifier); });
        // Callers index ids[0] and ids[1], so any other count must stop them. ASSERT only leaves
        // this function, which is why they wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(ids->size(), 2);
        ASSERT_TRUE(library->deleteAssets(*ids));
    }

    // Removes the whole folder when the test's fixture is destroyed, library and input included.
    QTemporaryDir root_;
    QString library_;
    QString input_;
};

// The file names sort opposite to the dates: a-late.jpg is from June 2 and b-early.jpg from June
// 1. The expected order of the listing can therefore only come from the dates.
TEST_F(FernwickLibraryCliTest, ImportsAFolderListsItAndSkipsWhatItCannotImport) {
    const QString late = writeDatedJpeg(input_, QStringLiteral("a-late.jpg"), "2024:06:02 12:00:00", 1);
    // Lies in a subfolder while the command is given only the top folder, so finding it shows that
    // the import descends.
    const QString early = writeDatedJpeg(input_ + QStringLiteral("/sub"), QStringLiteral("b-early.jpg"),
                                         "2024:06:01 08:00:00", 2);
    ASSERT_FALSE(late.isEmpty() || early.isEmpty());
    VideoRecipe videoRecipe;
    videoRecipe.seconds = 1.5;
    ASSERT_FALSE(writeVideo(input_, QStringLiteral("c-clip.mp4"), videoRecipe).isEmpty());
    writeFile(input_, QStringLiteral("notes.txt"), "not a photo\n");

    const CommandRun imported = runOnLibrary({QStringLiteral("import"), QStringLiteral("--favorite"), QStringLiteral("--album"),
                                       QStringLiteral("Trip"), input_});
    // The text file is refused with a message on standard error, yet the run counts as a success
    // because other files were imported.
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains(QStringLiteral("notes.txt"))) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains(QStringLiteral("not a supported"))) << imported.err.toStdString();

    const QJsonArray assets = jsonArray(runOnLibrary({QStringLiteral("list"), QStringLiteral("--json")}));
    ASSERT_EQ(assets.size(), 3);
    const QJsonObject first = assets.at(0).toObject();
    const QJsonObject second = assets.at(1).toObject();
    const QJsonObject video = assets.at(2).toObject();  // dated by its file, after the 2024 photos
    EXPECT_EQ(first.value("fileName").toString(), QStringLiteral("b-early.jpg"));
    EXPECT_EQ(second.value("fileName").toString(), QStringLiteral("a-late.jpg"));
    EXPECT_EQ(video.value("fileName").toString(), QStringLiteral("c-clip.mp4"));
    EXPECT_EQ(first.value("mediaKind").toString(), QStringLiteral("still"));
    EXPECT_EQ(video.value("mediaKind").toString(), QStringLiteral("video"));
    // The photo's date has no time zone, so the printed date is expected to name the same moment
    // as 08:00 local time.
    const QDateTime firstDate = QDateTime::fromString(first.value("creationDate").toString(), Qt::ISODate);
    EXPECT_EQ(firstDate, QDateTime(QDate(2024, 6, 1), QTime(8, 0)));
    EXPECT_EQ(first.value("pixelWidth").toInt(), 320);
    EXPECT_EQ(first.value("pixelHeight").toInt(), 240);
    EXPECT_TRUE(first.value("isFavorite").toBool());
    // isNull is false for a missing key, which Qt reports as undefined. The listing must therefore
    // write these keys with an explicit null.
    EXPECT_TRUE(first.value("burstIdentifier").isNull());
    EXPECT_TRUE(first.value("duration").isNull());
    // Encoded length can differ a little from the requested 1.5 seconds, so 1.3 to 1.7 is
    // accepted.
    EXPECT_NEAR(video.value("duration").toDouble(), 1.5, 0.2);
    EXPECT_FALSE(first.value("id").toString().isEmpty());

    const QJsonArray albums = jsonArray(runOnLibrary({QStringLiteral("albums"), QStringLiteral("--json")}));
    QStringList summary;
    for (const QJsonValue& value : albums) {
        const QJsonObject album = value.toObject();
        // Builds "type:id:title:count". Smart albums keep their fixed identifier, while a user
        // album's is replaced by "user", because it isn't known in advance. The first arg call
        // fills %1 to %3 and the second fills %4.
        summary.append(QStringLiteral("%1:%2:%3:%4")
                           .arg(album.value("type").toString(), album.value("id").toString().startsWith("smart/")
                                                                    ? album.value("id").toString()
                                                                    : QStringLiteral("user"),
                                album.value("title").toString())
                           .arg(album.value("count").toInt()));
    }
    // Comparing the whole list also fixes the order, smart albums before the user's own, and rules
    // out further albums.
    EXPECT_EQ(summary, (QStringList{"smart:smart/userLibrary:Library:2", "smart:smart/recentlyAdded:Recently Added:2",
                                    "smart:smart/favorites:Favorites:2", "album:user:Trip:2"}));
}

TEST_F(FernwickLibraryCliTest, RefusesADuplicateByNameAndFailsWhenNothingWasImported) {
    const QString photo = writeDatedJpeg(input_, QStringLiteral("photo.jpg"), "2024:06:01 08:00:00", 3);
    ASSERT_EQ(runOnLibrary({QStringLiteral("import"), photo}).exitCode, 0);
    // The same path again is the only file of this run, so nothing is imported and the exit code
    // is 1. The message must name the file and the reason.
    const CommandRun again = runOnLibrary({QStringLiteral("import"), photo});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(photo)) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("already in the photo library"))) << again.err.toStdString();

    // One new file among refused ones is a success.
    const QString other = writeDatedJpeg(input_, QStringLiteral("other.jpg"), "2024:06:01 09:00:00", 4);
    EXPECT_EQ(runOnLibrary({QStringLiteral("import"), photo, other}).exitCode, 0);
    // One photo from the first run and one from the last make 2, so the refused file was not
    // stored a second time.
    EXPECT_EQ(jsonArray(runOnLibrary({QStringLiteral("list"), QStringLiteral("--json")})).size(), 2);
}

struct UsageRow {
    const char* name;
    // Passed to the program as they stand, without the --library prefix that runOnLibrary adds.
    QStringList arguments;
};
void PrintTo(const UsageRow& row, std::ostream* out) { *out << row.name; }

// Adds the row parameter to the fixture, so that TEST_P can use its helpers while the plain tests
// of the same fixture stay unparameterized.
class FernwickLibraryUsageTest : public FernwickLibraryCliTest, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(FernwickLibraryUsageTest, BadInputGetsTheUsageText) {
    const CommandRun result = run(GetParam().arguments);
    // Code 2 is for a command line that can't be understood, apart from 1, which the other tests
    // expect when a valid command fails.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains(QStringLiteral("Usage: fernwick-library"))) << result.err.toStdString();
}

// The rows cover a missing command, missing values, and unknown words or options. An identifier of
// only a blank is treated like a missing one, even though a file follows it.
INSTANTIATE_TEST_SUITE_P(
    Rows, FernwickLibraryUsageTest,
    ::testing::Values(UsageRow{"noCommand", {}}, UsageRow{"unknownCommand", {"frobnicate"}},
                      UsageRow{"importWithoutPaths", {"import", "--favorite"}},
                      UsageRow{"albumWithoutName", {"import", "--album"}},
                      UsageRow{"burstWithoutIdentifier", {"import", "--burst"}},
                      UsageRow{"burstWithBlankIdentifier", {"import", "--burst", " ", "x.jpg"}},
                      UsageRow{"unknownImportOption", {"import", "--sideways", "x.jpg"}},
                      UsageRow{"libraryWithoutFolder", {"--library"}},
                      UsageRow{"badStatus", {"access", "sometimes"}},
                      UsageRow{"listExtra", {"list", "--yaml"}},
                      UsageRow{"recoverWithoutIds", {"recently-deleted", "--recover"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Three shots imported with the burst options of a row: which of them the library's default
// fetch shows, and how each is recorded.
struct BurstImportRow {
    const char* name;
    // Placed between "import" and the three file paths.
    QStringList options;
    bool filesCarryBurst;      // the JPEGs hold an Apple maker note BurstUUID
    const char* burst;         // identifier every shot is expected to have; null for none
    // How many of the three shots a fetch with default options returns: 1 when only the
    // representative shows, 3 when all do.
    qsizetype visibleByDefault;
    // Expected pick mark of each shot. It is false in the row without a burst, although that row
    // passes --burst-pick.
    bool picks;
    bool warnsOfNoBurst;
};
void PrintTo(const BurstImportRow& row, std::ostream* out) { *out << row.name; }

class FernwickLibraryBurstTest : public FernwickLibraryCliTest, public ::testing::WithParamInterface<BurstImportRow> {};

TEST_P(FernwickLibraryBurstTest, BurstOptionsDecideWhichShotsTheLibraryShows) {
    const BurstImportRow& row = GetParam();
    QStringList arguments{QStringLiteral("import")};
    arguments += row.options;
    // Shots 0 to 2 get seeds 40 to 42 and the times 08:00:00 to 08:00:02. The time is built by
    // appending the shot number as one digit, so this form holds for at most ten shots.
    for (int shot = 0; shot < 3; ++shot) {
        JpegRecipe recipe;
        recipe.size = QSize(320, 240);
        recipe.pixels = photoLikeImage(recipe.size, 40 + shot);
        recipe.dateTimeOriginal = QByteArray("2024:06:01 08:00:0") + QByteArray::number(shot);
        if (row.filesCarryBurst)
            recipe.appleBurstUuid = QByteArray("FILE-BURST-7");
        arguments.append(writeJpeg(input_, QStringLiteral("shot-%1.jpg").arg(shot), recipe));
    }
    const CommandRun imported = runOnLibrary(arguments);
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // A pick option that has no burst to apply to gives a warning only: the import has already
    // been checked to exit with 0. The other rows must not print it.
    EXPECT_EQ(imported.err.contains(QStringLiteral("belongs to no burst")), row.warnsOfNoBurst) << imported.err.toStdString();

    const auto library = PhotoLibrary::open(library_, false);
    ASSERT_TRUE(library);
    library->setFullAccess(true);
    FetchOptions everything;
    // Without this the fetch would leave out the shots hidden behind their representative, and the
    // count of 3 would fail for the first row.
    everything.includeAllBurstAssets = true;
    // Ascending dates make index i the shot number, which the check for the representative at i ==
    // 0 relies on.
    everything.sortByCreationDateAscending = true;
    const FetchResult all = library->fetchAssets(everything);
    ASSERT_EQ(all.count(), 3);
    for (qsizetype i = 0; i < all.count(); ++i) {
        const LibraryAsset& asset = all.at(i);
        // A row without a burst expects no identifier at all, which is different from an empty
        // one.
        EXPECT_EQ(asset.burstIdentifier, row.burst ? std::optional(QString::fromLatin1(row.burst)) : std::nullopt);
        EXPECT_EQ(asset.burstUserPick, row.picks) << i;
        // The first shot of a burst represents it, whatever the picks.
        EXPECT_EQ(asset.representsBurst, row.burst != nullptr && i == 0) << i;
    }
    // Uses default options, unlike the fetch above, to see what a user of the library would be
    // shown.
    EXPECT_EQ(library->fetchAssets(FetchOptions{}).count(), row.visibleByDefault);
}

// With --burst alone, only the first of the three shots is visible. Adding --burst-pick marks all
// three, so all are visible. When the files carry FILE-BURST-7 and the command names TRIP-BURST,
// the name from the command is the one recorded.
INSTANTIATE_TEST_SUITE_P(
    Rows, FernwickLibraryBurstTest,
    ::testing::Values(
        BurstImportRow{"namedBurstShowsOnlyItsRepresentative", {"--burst", "TRIP-BURST"}, false, "TRIP-BURST", 1, false, false},
        BurstImportRow{"namedBurstOfPicksShowsEveryShot", {"--burst", "TRIP-BURST", "--burst-pick"}, false, "TRIP-BURST", 3, true, false},
        BurstImportRow{"fileBurstOfPicksShowsEveryShot", {"--burst-pick"}, true, "FILE-BURST-7", 3, true, false},
        BurstImportRow{"namedBurstReplacesTheFilesOwn", {"--burst", "TRIP-BURST", "--burst-pick"}, true, "TRIP-BURST", 3, true, false},
        BurstImportRow{"picksOutsideAnyBurstAreOrdinaryPhotos", {"--burst-pick"}, false, nullptr, 3, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The error must give the folder's path, and a command that only reads must not create the library
// as a side effect.
TEST_F(FernwickLibraryCliTest, ReadCommandsOnAMissingLibraryNameIt) {
    const CommandRun result = runOnLibrary({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(library_)) << result.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(library_));
}

TEST_F(FernwickLibraryCliTest, AccessIsPrintedAndSetForTheLibraryOfTheEnvironment) {
    const QString photo = writeDatedJpeg(input_, QStringLiteral("photo.jpg"), "2024:06:01 08:00:00", 5);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Takes the place of --library here, so the test calls run directly and passes this
    // environment each time.
    environment.insert(QStringLiteral("FERNWICK_LIBRARY"), library_);
    ASSERT_EQ(run({QStringLiteral("import"), photo}, environment).exitCode, 0);
    // Shows that the import went to the folder from the environment and not to some other library.
    EXPECT_TRUE(QFileInfo::exists(library_ + QStringLiteral("/library.sqlite")));
    EXPECT_EQ(run({QStringLiteral("access")}, environment).out.trimmed(), QStringLiteral("notDetermined"));
    // Setting the status also prints it. The later call without an argument is a new process, so
    // it can only print "denied" if the status was stored.
    EXPECT_EQ(run({QStringLiteral("access"), QStringLiteral("denied")}, environment).out.trimmed(),
              QStringLiteral("denied"));
    // The same per-user store the application reads.
    EXPECT_EQ(PhotoLibrary::open(library_, false)->authorizationStatus(), AuthorizationStatus::denied);
    EXPECT_EQ(run({QStringLiteral("access")}, environment).out.trimmed(), QStringLiteral("denied"));
}

TEST_F(FernwickLibraryCliTest, RecentlyDeletedIsListedRecoveredAndPurged) {
    QStringList ids;
    // From here on both photos are in Recently Deleted and the library shows none.
    ASSERT_NO_FATAL_FAILURE(importAndDeleteTwo(QStringLiteral("one.jpg"), QStringLiteral("two.jpg"), 6, &ids));
    const CommandRun listed = runOnLibrary({QStringLiteral("recently-deleted")});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.out.contains(ids[0]) && listed.out.contains(ids[1])) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("one.jpg")));

    EXPECT_EQ(runOnLibrary({QStringLiteral("recently-deleted"), QStringLiteral("--recover"), ids[0]}).exitCode, 0);
    EXPECT_EQ(jsonArray(runOnLibrary({QStringLiteral("list"), QStringLiteral("--json")})).size(), 1);
    // The first photo has already been recovered, so asking again fails with 1 and names the
    // identifier.
    const CommandRun badRecover = runOnLibrary({QStringLiteral("recently-deleted"), QStringLiteral("--recover"), ids[0]});
    EXPECT_EQ(badRecover.exitCode, 1);
    EXPECT_TRUE(badRecover.err.contains(ids[0]));

    EXPECT_EQ(runOnLibrary({QStringLiteral("recently-deleted"), QStringLiteral("--purge")}).exitCode, 0);
    EXPECT_FALSE(runOnLibrary({QStringLiteral("recently-deleted")}).out.contains(ids[1]));
    // Two originals were imported. The purge removes the file of the photo still in Recently
    // Deleted, and the recovered photo's file must remain.
    EXPECT_EQ(QDir(library_ + QStringLiteral("/originals")).entryList(QDir::Files).size(), 1);
}

// The listing first removes what has been in Recently Deleted for 30 days, and says how many
// on standard error; a listing that removes nothing says nothing.
TEST_F(FernwickLibraryCliTest, TheListingSaysHowManyPhotosItsPurgeRemoved) {
    QStringList ids;
    ASSERT_NO_FATAL_FAILURE(importAndDeleteTwo(QStringLiteral("old.jpg"), QStringLiteral("recent.jpg"), 8, &ids));
    const QDateTime now = QDateTime::currentDateTime();
    // The added date is moved back as well, to 40 days ago, so that it still comes before the
    // deletion 31 days ago.
    setCatalogAddedDate(library_, ids[0], now.addDays(-40));
    // 31 days is just past the limit of 30. The other photo keeps its deletion date of today and
    // must survive the listing.
    setCatalogDeletionDate(library_, ids[0], now.addDays(-31));

    const CommandRun purging = runOnLibrary({QStringLiteral("recently-deleted")});
    EXPECT_EQ(purging.exitCode, 0) << purging.err.toStdString();
    // Compares all of standard error, so the message must be the only one and must count exactly
    // one photo.
    EXPECT_EQ(purging.err.trimmed(),
              QStringLiteral("fernwick-library: Removed 1 asset(s) for good after 30 days in Recently Deleted."));
    EXPECT_FALSE(purging.out.contains(ids[0])) << purging.out.toStdString();
    EXPECT_TRUE(purging.out.contains(ids[1])) << purging.out.toStdString();

    // The old photo is gone after the first listing, so this one has nothing to remove and must
    // keep standard error empty.
    const CommandRun again = runOnLibrary({QStringLiteral("recently-deleted")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.err.isEmpty()) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(ids[1]));
}

}  // namespace
}  // namespace lanternfold::test
