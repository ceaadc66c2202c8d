// The headless driver tools/fernwick-scan run on real fixtures, as a user of the command would.
#include <functional>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "tests/review/ProgramRun.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/DeepFolderChain.h"
#include "tests/support/FileOpens.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The initial values stand for a run that gave no result: exit code -1 matches none of the codes
// the tests expect, and the object and the text stay empty.
struct DriverRun {
    int exitCode = -1;
    QJsonObject json;
    QString stderrText;
};

// Runs the driver to its end and gathers its exit code and both output streams. It adds --json
// itself, so callers pass only the source and the options of the scan.
DriverRun runDriver(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(driverPath(), arguments + QStringList{QStringLiteral("--json")});
    DriverRun run;
    // False both when the program could not be started and when five minutes (300000 ms) have
    // passed. The caller then sees exit code -1, and the QProcess destructor kills a child that is
    // still running.
    if (!process.waitForFinished(300000))
        return run;
    run.exitCode = process.exitCode();
    // Standard output must hold one JSON object and nothing else. Text that does not parse gives
    // an empty object here, and lookups in it then yield 0, false or empty strings rather than an
    // error.
    run.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    run.stderrText = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class ScanDriverTest : public ::testing::Test {
protected:
    // A failed assertion or a skip in here keeps the test body from running, so the bodies can
    // rely on a usable folder and an executable driver.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        if (!QFileInfo(driverPath()).isExecutable())
            GTEST_SKIP() << "fernwick-scan is not built";
    }
    // Each test has its own fixture object and so its own directory, which goes when the object
    // does. Names such as "f" or "library" can be used again without clashing.
    QTemporaryDir root_;
};

TEST_F(ScanDriverTest, FolderGroupsTheCopiesAndProposesTheSharpOne) {
    // Five photos: the sharp original, its blurred and re-saved copies, one distinct picture and
    // one truncated copy. The item count below includes the truncated one.
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("f")), 5, 1, true);
    const DriverRun run = runDriver({QStringLiteral("--folder"), fixture.path});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(run.json[QStringLiteral("state")].toObject()[QStringLiteral("case")].toString(),
              QStringLiteral("reviewing"));
    EXPECT_EQ(run.json[QStringLiteral("items")].toInt(), 5);
    const QJsonArray groups = run.json[QStringLiteral("groups")].toArray();
    ASSERT_EQ(groups.size(), 1);
    const QJsonObject group = groups[0].toObject();
    EXPECT_EQ(group[QStringLiteral("origin")].toString(), QStringLiteral("timeWindow"));
    const QJsonArray items = group[QStringLiteral("items")].toArray();
    QStringList names;
    // The hash is expected as 64 bits in lower case, leading zeros kept. A missing hash reads as
    // an empty string, which the pattern rejects too.
    static const QRegularExpression sixteenHexDigits(QStringLiteral("^[0-9a-f]{16}$"));
    for (const QJsonValue& item : items) {
        names.append(QFileInfo(item.toObject()[QStringLiteral("path")].toString()).fileName());
        EXPECT_TRUE(sixteenHexDigits.match(item.toObject()[QStringLiteral("hash")].toString()).hasMatch())
            << item.toObject()[QStringLiteral("hash")].toString().toStdString();
    }
    // Only the presence of these three is asked for, so the check holds whether or not the
    // truncated copy joins the group.
    for (const char* name : {"sharp.jpg", "blurred.jpg", "resaved.jpg"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    // The index counts within the group's items array, and names was filled in that same order. An
    // index out of range gives an empty name below, so the comparison fails without reading past
    // the list.
    const int keeper = group[QStringLiteral("proposedKeeperIndex")].toInt();
    EXPECT_EQ(names.value(keeper), QStringLiteral("sharp.jpg"));
    EXPECT_TRUE(group.contains(QStringLiteral("localExplanation")));
    EXPECT_TRUE(group.contains(QStringLiteral("isCloseCall")));
    QList<int> kept;
    for (const QJsonValue& index : group[QStringLiteral("keptIndices")].toArray())
        kept.append(index.toInt());
    EXPECT_TRUE(kept.contains(keeper));
    // A photo that could not be decoded must never be marked for removal. If the truncated copy is
    // not in this group, the loop has nothing to check.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].toObject()[QStringLiteral("isUndecodable")].toBool()) {
            EXPECT_TRUE(kept.contains(int(i)));
        }
    }

    const QJsonArray progress = run.json[QStringLiteral("progress")].toArray();
    // Stops the test before the first and last entries are read from a list that may be empty.
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress[0].toObject()[QStringLiteral("message")].toString(), QStringLiteral("Reading folder…"));
    EXPECT_EQ(progress.last().toObject()[QStringLiteral("phase")].toString(), QStringLiteral("Finalising"));
}

// The whole run, its report included, opens each photo once to hash it and at most once more
// to score it: the report's count and what the walk skipped are those of the scan's own walk.
TEST_F(ScanDriverTest, TheRunOpensEachPhotoOnceForTheHashAndAtMostOnceToScore) {
    // Three versions of one picture, two distinct pictures and the truncated copy make the six
    // files expected below.
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("f")), 7, 2, true);
    // Created once the photos are written and before the driver starts, so that writing the
    // fixture does not add to the counts.
    FileOpens opens(fixture.path);
    ASSERT_TRUE(opens.watching());
    const DriverRun run = runDriver({QStringLiteral("--folder"), fixture.path});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(run.json[QStringLiteral("items")].toInt(), 6);
    EXPECT_EQ(run.json[QStringLiteral("skippedCount")].toInt(), 0);
    ASSERT_EQ(run.json[QStringLiteral("groups")].toArray().size(), 1);
    // A file that was never opened has no entry, and value() gives 0 for it, which fails the check
    // below just as a third opening would.
    const QHash<QString, int> opened = opens.byName();
    const QStringList names = QDir(fixture.path).entryList(QDir::Files);
    // Without this an empty listing would let the loop pass with no photo checked.
    ASSERT_EQ(names.size(), 6);
    for (const QString& name : names)
        EXPECT_TRUE(opened.value(name) == 1 || opened.value(name) == 2)
            << name.toStdString() << " opened " << opened.value(name) << " times";
}

// What the walk cannot take is named on standard error and counted in the JSON: a sub-folder
// that cannot be read (mode 0; root runs the driver without its power to read any folder) and
// a photo whose path is longer than a path may be. The scan goes on with the rest.
TEST_F(ScanDriverTest, WhatTheWalkSkipsIsNamedAndCounted) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("f")), 5, 1, true);
    const QString locked = fixture.path + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // The photo has to be written before the mode is taken away. It would raise the item count if
    // the walk got into the folder after all.
    ASSERT_FALSE(writeJpeg(locked, QStringLiteral("inside.jpg")).isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // A level takes at least two characters, a separator and a one-letter name, so 2200 levels
    // come to at least 4400, beyond the 4096 that Linux allows a path with its closing null byte.
    const DeepFolderChain chain(fixture.path, 2200);
    ASSERT_TRUE(chain.made());
    QFile photo(fixture.path + QStringLiteral("/sharp.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    // The chain writes the file because the system refuses an open by the full path. The content
    // is that of sharp.jpg, so a scan that reached it would count a sixth item.
    ASSERT_TRUE(chain.writeFile(2200, "deep.jpg", photo.readAll()));
    const QString deep = QFile::decodeName(chain.path(2200)) + QStringLiteral("/deep.jpg");
    ASSERT_GT(deep.size(), 4096);

    // The process is set up here and not through runDriver because the child needs a modifier
    // before it starts.
    QProcess process;
    // Runs in the child between fork and exec. Root ignores mode 0 through these two capabilities;
    // once they are out of the bounding set, the exec that follows does not grant them again. For
    // another user the mode alone is enough.
    process.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
    });
    process.start(driverPath(), {QStringLiteral("--folder"), fixture.path, QStringLiteral("--json")});
    ASSERT_TRUE(process.waitForFinished(300000));
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    // The folder has its mode back before the checks below, so one that stops the test still
    // leaves a directory that can be listed and removed with the rest.
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QJsonObject json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ASSERT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(json[QStringLiteral("items")].toInt(), 5);
    EXPECT_EQ(json[QStringLiteral("groups")].toArray().size(), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("fernwick-scan: skipped %1: the folder cannot be read").arg(locked)))
        << err.toStdString();
    // The deep path alone has more than 4096 characters, so a failure prints just the first 2000
    // of the error text.
    EXPECT_TRUE(err.contains(QStringLiteral("fernwick-scan: skipped %1: its path is longer than 4095 bytes").arg(deep)))
        << err.left(2000).toStdString();
    // The locked folder counts once, as a folder; the photo inside it is not counted, since the
    // walk never sees it.
    EXPECT_EQ(json[QStringLiteral("skippedCount")].toInt(), 2);
    QStringList paths;
    for (const QJsonValue& skippedEntry : json[QStringLiteral("skipped")].toArray())
        paths.append(skippedEntry.toObject()[QStringLiteral("path")].toString());
    // The order is checked as well as the content: the deep photo comes before the locked folder.
    EXPECT_EQ(paths, (QStringList{deep, locked}));
}

// A missing face model and each image refused for what it declares (more scans than any
// camera writes, more pixels than any loader takes) are each said once, on standard error and
// in the JSON; with the model, neither is.
TEST_F(ScanDriverTest, AMissingFaceModelAndRefusedImagesAreSaidOnce) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("f")), 3, 0, false);
    const QString refused = writeProgressiveJpeg(fixture.path, QStringLiteral("many-scans.jpg"), true);
    ASSERT_FALSE(refused.isEmpty());
    // 20000 x 10001 is 200,020,000 pixels, just over the limit of 200 million; one row fewer would
    // meet it exactly.
    const QString wide = writePngBomb(fixture.path, QStringLiteral("wide.png"), 20000, 10001);
    ASSERT_FALSE(wide.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Names a file that does not exist, and only in the child's environment, so the second run
    // below is not affected.
    environment.insert(QStringLiteral("FERNWICK_FACE_MODEL"), root_.filePath(QStringLiteral("no-model.dat")));
    const DriverRun run = runDriver({QStringLiteral("--folder"), fixture.path}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    // Counting the text, not just looking for it, fails both when the message is absent and when
    // it is repeated.
    EXPECT_EQ(run.stderrText.count(QStringLiteral("face landmark model was not found")), 1) << run.stderrText.toStdString();
    EXPECT_TRUE(run.json[QStringLiteral("faceModelProblem")].toString().contains(QStringLiteral("no-model.dat")));
    EXPECT_EQ(run.stderrText.count(QStringLiteral("many-scans.jpg was not decoded: it is a progressive JPEG of more "
                                                  "than 100 scans")),
              1)
        << run.stderrText.toStdString();
    EXPECT_EQ(run.stderrText.count(QStringLiteral("wide.png was not decoded: it has 20000 x 10001 pixels, more than "
                                                  "the 200 million one image may have")),
              1)
        << run.stderrText.toStdString();
    const QJsonArray notDecoded = run.json[QStringLiteral("refusedImages")].toArray();
    QStringList names;
    for (const QJsonValue& entry : notDecoded)
        names.append(QFileInfo(entry.toObject()[QStringLiteral("path")].toString()).fileName());
    // Sorted because the order in which the two are reported is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("many-scans.jpg"), QStringLiteral("wide.png")}));
    EXPECT_EQ(run.json[QStringLiteral("refusedImageCount")].toInt(), 2);

    // With both refused files gone, the second run has just the three good photos and must report
    // neither problem. It runs in the test's own environment, so a face model has to be found
    // there.
    QFile::remove(refused);
    QFile::remove(wide);
    const DriverRun withModel = runDriver({QStringLiteral("--folder"), fixture.path});
    ASSERT_EQ(withModel.exitCode, 0) << withModel.stderrText.toStdString();
    // The key must be present with the value null: a missing key reads as undefined, for which
    // isNull() is false.
    EXPECT_TRUE(withModel.json[QStringLiteral("faceModelProblem")].isNull());
    EXPECT_TRUE(withModel.json[QStringLiteral("refusedImages")].toArray().isEmpty());
    // The default of -1 tells a missing count from a real 0.
    EXPECT_EQ(withModel.json[QStringLiteral("refusedImageCount")].toInt(-1), 0);
}

// Covers the two endings other than a review: 2 for a scan that ends in error and 3 for a
// cancelled one. In both cases the driver still prints its JSON, with the state the scan ended in.
TEST_F(ScanDriverTest, ExitCodesOfErrorAndCancel) {
    const QString empty = root_.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const DriverRun error = runDriver({QStringLiteral("--folder"), empty});
    EXPECT_EQ(error.exitCode, 2);
    EXPECT_TRUE(error.stderrText.contains(QStringLiteral("No supported images found.")));
    EXPECT_EQ(error.json[QStringLiteral("state")].toObject()[QStringLiteral("case")].toString(),
              QStringLiteral("error"));

    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("c")), 7, 0, false);
    // Cancelled with a delay of 0, the scan must return to idle and leave no group, although the
    // folder holds three versions of one picture.
    const DriverRun cancelled = runDriver({QStringLiteral("--folder"), fixture.path, QStringLiteral("--cancel-after"),
                                           QStringLiteral("0")});
    EXPECT_EQ(cancelled.exitCode, 3);
    EXPECT_EQ(cancelled.json[QStringLiteral("state")].toObject()[QStringLiteral("case")].toString(),
              QStringLiteral("idle"));
    EXPECT_TRUE(cancelled.json[QStringLiteral("groups")].toArray().isEmpty());
}

TEST_F(ScanDriverTest, LibraryMadeWithTheLibraryToolNeverMarksTheFavorite) {
    const QString library = root_.filePath(QStringLiteral("library"));
    const QString input = root_.filePath(QStringLiteral("input"));
    QDir().mkpath(input);
    // Writes one photo into the input folder and returns its path, ready to be an argument of the
    // import. Photos made with the same seed share a picture, so seed and date together decide
    // what can be grouped.
    const auto shot = [&](const QString& name, quint32 seed, const char* date,
                          std::optional<QByteArray> burst = std::nullopt) {
        JpegRecipe recipe;
        recipe.size = {800, 600};
        recipe.pixels = photoLikeImage(recipe.size, seed);
        recipe.dateTimeOriginal = QByteArray(date);
        recipe.appleBurstUuid = burst;
        recipe.quality = 85;
        return writeJpeg(input, name, recipe);
    };
    const QString tool = libraryToolPath();
    // Returns the tool's exit code. QProcess::execute waits for the end and gives a negative value
    // if the tool cannot start or crashes, so comparing with 0 covers those cases too.
    const auto import = [&](QStringList arguments) {
        return QProcess::execute(tool, QStringList{QStringLiteral("--library"), library, QStringLiteral("import")} +
                                           arguments);
    };
    ASSERT_EQ(import({shot(QStringLiteral("scene-a.jpg"), 2, "2024:03:05 10:00:00"),
                      shot(QStringLiteral("scene-c.jpg"), 2, "2024:03:05 10:00:20")}),
              0);
    // Imported by a command of its own so that the option does not reach the other scenes. Its
    // date lies ten seconds from each of them, between scene-a and scene-c.
    ASSERT_EQ(import({QStringLiteral("--favorite"), shot(QStringLiteral("scene-b.jpg"), 2, "2024:03:05 10:00:10")}), 0);
    ASSERT_EQ(import({QStringLiteral("--album"), QStringLiteral("Keep"),
                      shot(QStringLiteral("view-a.jpg"), 3, "2024:03:05 12:00:00")}),
              0);
    ASSERT_EQ(import({shot(QStringLiteral("view-b.jpg"), 3, "2024:03:05 12:00:05"),
                      shot(QStringLiteral("burst-1.jpg"), 4, "2024:03:05 08:00:00", QByteArray("BURST-UUID-1")),
                      shot(QStringLiteral("burst-2.jpg"), 4, "2024:03:05 08:00:00", QByteArray("BURST-UUID-1"))}),
              0);

    const DriverRun run = runDriver({QStringLiteral("--library"), library});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    const QJsonArray groups = run.json[QStringLiteral("groups")].toArray();
    ASSERT_FALSE(groups.isEmpty());
    // The checks inside the loop run only for a favorite that is in some group. This flag makes
    // the test fail when there is none, where it would otherwise pass without checking anything.
    bool sawFavorite = false;
    QStringList origins;
    for (const QJsonValue& value : groups) {
        const QJsonObject group = value.toObject();
        origins.append(group[QStringLiteral("origin")].toString());
        QList<int> kept;
        for (const QJsonValue& index : group[QStringLiteral("keptIndices")].toArray())
            kept.append(index.toInt());
        const QJsonArray items = group[QStringLiteral("items")].toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].toObject()[QStringLiteral("isFavorite")].toBool()) {
                sawFavorite = true;
                // An index in keptIndices means the photo stays, so a favorite missing from the
                // list would be one marked for removal.
                EXPECT_TRUE(kept.contains(int(i)));
                EXPECT_EQ(group[QStringLiteral("localExplanation")].toString(),
                          QStringLiteral("Kept your protected photo"));
            }
        }
    }
    EXPECT_TRUE(sawFavorite);
    EXPECT_FALSE(origins.isEmpty());
}

// One group of a photo and its copies, scanned as a folder and, imported with the library
// tool, as a library: each photo is measured alike, so both choose the same keeper.
TEST_F(ScanDriverTest, AGroupScoresAndKeepsAlikeAsAFolderAndAsALibrary) {
    const QString input = root_.filePath(QStringLiteral("input"));
    QDir().mkpath(input);
    const QImage original = photoLikeImage({2400, 1800}, 5);
    struct Copy {
        const char* name;
        QImage pixels;
        int quality;
    };
    // Four versions of one picture: the same pixels at two JPEG qualities, one at half the size,
    // and one softened by going down to 1600 x 1200 and back up to full size.
    const QList<Copy> copies{
        {"original.jpg", original, 92},
        {"resaved.jpg", original, 55},
        {"half.jpg", original.scaled(1200, 900, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 90},
        {"softened.jpg",
         original.scaled(1600, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .scaled(2400, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         90},
    };
    QStringList files;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        JpegRecipe recipe;
        recipe.size = copies[i].pixels.size();
        recipe.pixels = copies[i].pixels;
        recipe.quality = copies[i].quality;
        // Dates are ten seconds apart: i = 0 gives 10:00:00 and i = 3 gives 10:00:30. The padding
        // to two digits is needed for the 0, and a seventh copy would reach second 60, which is
        // not a valid time.
        recipe.dateTimeOriginal = QStringLiteral("2024:06:01 10:00:%1").arg(10 * i, 2, 10, QLatin1Char('0')).toLatin1();
        files.append(writeJpeg(input, QLatin1String(copies[i].name), recipe));
    }
    const QString library = root_.filePath(QStringLiteral("library"));
    ASSERT_EQ(QProcess::execute(libraryToolPath(),
                                QStringList{QStringLiteral("--library"), library, QStringLiteral("import")} + files),
              0);
    QProcess listing;
    listing.start(libraryToolPath(), {QStringLiteral("--library"), library, QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_TRUE(listing.waitForFinished(60000));
    // The library run reports asset identifiers where the folder run reports file paths. This map
    // turns them back into file names, so the two results can be compared.
    QMap<QString, QString> nameOfAsset;
    const QJsonDocument assets = QJsonDocument::fromJson(listing.readAllStandardOutput());
    // Takes the listing either as a bare array or as an object with the array under "assets".
    const QJsonArray assetArray =
        assets.isArray() ? assets.array() : assets.object()[QStringLiteral("assets")].toArray();
    for (const QJsonValue& asset : assetArray)
        nameOfAsset[asset[QStringLiteral("id")].toString()] = asset[QStringLiteral("fileName")].toString();
    // Fails if a photo was not imported or listed; its identifier would otherwise turn into an
    // empty name further down.
    ASSERT_EQ(nameOfAsset.size(), copies.size());

    // Per photo name: its scores, and the names kept and proposed, of the single group.
    struct Choice {
        // Keyed by file name and kept sorted by the map, so the order of items within the group
        // has no effect on the comparison.
        QMap<QString, QJsonObject> items;
        QString keeper;
        QStringList kept;
    };
    // Reduces a run to its single group, with nameOf turning each item's path into a file name.
    // The check inside is an EXPECT because a fatal assertion needs a function returning void;
    // hence the separate return for an empty list.
    const auto choiceOf = [](const DriverRun& run, const std::function<QString(const QString&)>& nameOf) {
        Choice choice;
        const QJsonArray groups = run.json[QStringLiteral("groups")].toArray();
        EXPECT_EQ(groups.size(), 1);
        if (groups.isEmpty())
            return choice;
        const QJsonObject group = groups[0].toObject();
        const QJsonArray items = group[QStringLiteral("items")].toArray();
        QStringList names;
        for (const QJsonValue& item : items) {
            names.append(nameOf(item[QStringLiteral("path")].toString()));
            choice.items[names.last()] = item.toObject();
        }
        choice.keeper = names.value(group[QStringLiteral("proposedKeeperIndex")].toInt());
        for (const QJsonValue& index : group[QStringLiteral("keptIndices")].toArray())
            choice.kept.append(names.value(index.toInt()));
        // Kept indices follow the item order of their own run, so the names are sorted before they
        // are compared.
        choice.kept.sort();
        return choice;
    };
    const DriverRun asFolder = runDriver({QStringLiteral("--folder"), input});
    ASSERT_EQ(asFolder.exitCode, 0) << asFolder.stderrText.toStdString();
    const DriverRun asLibrary = runDriver({QStringLiteral("--library"), library});
    ASSERT_EQ(asLibrary.exitCode, 0) << asLibrary.stderrText.toStdString();
    const Choice folderChoice = choiceOf(asFolder, [](const QString& path) { return QFileInfo(path).fileName(); });
    const Choice libraryChoice = choiceOf(asLibrary, [&](const QString& id) { return nameOfAsset.value(id); });
    // Both sides must hold the same names before scores are compared, since a name missing from
    // one would read as an empty object with scores of 0.
    ASSERT_EQ(folderChoice.items.keys(), libraryChoice.items.keys());
    // The tolerance of 1e-9 leaves room for rounding only, not for a photo decoded or scaled
    // differently in the two runs.
    for (const QString& name : folderChoice.items.keys())
        for (const char* measure : {"sharpness", "exposure", "total"})
            EXPECT_NEAR(folderChoice.items[name][QLatin1String(measure)].toDouble(),
                        libraryChoice.items[name][QLatin1String(measure)].toDouble(), 1e-9)
                << name.toStdString() << " " << measure;
    EXPECT_EQ(folderChoice.keeper, libraryChoice.keeper);
    EXPECT_EQ(folderChoice.kept, libraryChoice.kept);
}

}  // namespace
