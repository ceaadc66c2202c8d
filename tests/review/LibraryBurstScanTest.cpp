// A library filled by the fernwick-library command, with a burst, a favorite and a protected
// album, scanned whole by the headless driver in a home of its own.
#include <ostream>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"
#include "platform/settings/SettingsStore.h"
#include "tests/review/ProgramRun.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The two flags go together: the burst shots can form a group only when the library's view lists
// them, and that depends on how they were imported.
struct BurstScanRow {
    const char* name;
    bool burstPick;      // import the burst with --burst-pick
    bool expectsBurst;   // a burst group of the three shots comes out
};
void PrintTo(const BurstScanRow& row, std::ostream* out) { *out << row.name; }

// Each test works under a temporary root of its own, with library, input and home folders. SetUp
// prepares paths and the environment only; the library folder is left for the first import to
// make.
class LibraryBurstScanTest : public ::testing::TestWithParam<BurstScanRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // A build without the driver skips the test instead of failing it. The library tool is not
        // checked here, so its absence would show as a failure in import.
        if (!QFileInfo(driverPath()).isExecutable())
            GTEST_SKIP() << "fernwick-scan is not built";
        library_ = root_.filePath(QStringLiteral("library"));
        input_ = root_.filePath(QStringLiteral("input"));
        QDir().mkpath(input_);
        // The children read their settings from this home, never from the test program's.
        const QString config = root_.filePath(QStringLiteral("home/.config"));
        QDir().mkpath(config);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        // An inherited value is dropped, so that --library alone tells the children which library
        // to use.
        environment_.remove(QStringLiteral("FERNWICK_LIBRARY"));
        // Must be the path the driver derives from XDG_CONFIG_HOME, because the test writes the
        // protected album into it from its own process.
        settingsPath_ = config + QStringLiteral("/fernwick/settings.json");
    }

    // The seed selects the scene: shots that share one are drawn from the same picture and differ
    // in compression and date, which makes them candidates for one group. Returns what writeJpeg
    // gives for the file, ready to pass to import.
    QString shot(const QString& name, quint32 seed, const char* date, int quality) {
        JpegRecipe recipe;
        recipe.size = {800, 600};
        // Reads recipe.size, so the size has to be set first.
        recipe.pixels = photoLikeImage(recipe.size, seed);
        recipe.dateTimeOriginal = QByteArray(date);
        recipe.quality = quality;
        return writeJpeg(input_, name, recipe);
    }

    // Runs the library tool once and waits up to five minutes. The exit code means something only
    // after a normal exit, so a crash gives -1 and callers can simply compare with 0. Options such
    // as --favorite go before the file in arguments.
    int import(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(libraryToolPath(),
                      QStringList{QStringLiteral("--library"), library_, QStringLiteral("import")} + arguments);
        EXPECT_TRUE(process.waitForFinished(300'000));
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir root_;
    QString library_;
    QString input_;
    QString settingsPath_;
    QProcessEnvironment environment_;
};

// Imports seven photos: a burst of three and two pairs of one scene each. In both pairs the photo
// to be protected is saved at quality 60 and its partner at 92, so quality alone would favor the
// partner and protection has to be what keeps the weaker one.
TEST_P(LibraryBurstScanTest, BurstGroupComesOutAndProtectedPhotosAreKept) {
    const BurstScanRow& row = GetParam();
    QStringList burst{QStringLiteral("--burst"), QStringLiteral("BURST-1")};
    if (row.burstPick)
        burst.append(QStringLiteral("--burst-pick"));
    // All three shots go into one import call, so that they share the burst identifier given with
    // it.
    burst += {shot(QStringLiteral("burst-1.jpg"), 4, "2024:03:05 08:00:00", 92),
              shot(QStringLiteral("burst-2.jpg"), 4, "2024:03:05 08:00:00", 80),
              shot(QStringLiteral("burst-3.jpg"), 4, "2024:03:05 08:00:01", 70)};
    ASSERT_EQ(import(burst), 0);
    ASSERT_EQ(import({shot(QStringLiteral("scene-a.jpg"), 2, "2024:03:05 10:00:00", 92)}), 0);
    ASSERT_EQ(import({QStringLiteral("--favorite"), shot(QStringLiteral("scene-b.jpg"), 2, "2024:03:05 10:00:10", 60)}), 0);
    ASSERT_EQ(import({QStringLiteral("--album"), QStringLiteral("Keep"),
                      shot(QStringLiteral("view-a.jpg"), 3, "2024:03:05 12:00:00", 60)}),
              0);
    ASSERT_EQ(import({shot(QStringLiteral("view-b.jpg"), 3, "2024:03:05 12:00:05", 92)}), 0);

    // File names by asset id, and the album to protect.
    QHash<QString, QString> names;
    {
        // The block drops this library handle and the settings store before the driver opens the
        // same files.
        const auto library = PhotoLibrary::open(library_, false);
        ASSERT_TRUE(library);
        library->setFullAccess(true);
        FetchOptions all;
        // Without this the fetch would miss burst shots outside the library's normal view, and the
        // count of 7 below would fail for the row without picks.
        all.includeAllBurstAssets = true;
        library->fetchAssets(all).enumerate([&](const LibraryAsset& asset, qsizetype, bool*) {
            // The scan names a library photo by its asset id, so this map is what turns its output
            // back into file names.
            names.insert(asset.localIdentifier, asset.resources.first().originalFilename);
        });
        const QList<AssetCollection> albums = library->fetchUserAlbums();
        // Guards the call of first() below; the import with --album made the only album.
        ASSERT_EQ(albums.size(), 1);
        SettingsStore settings(settingsPath_);
        // Protection is stored by album identifier and not by the name "Keep", so it can be
        // written only after the library has been read.
        settings.set(QStringLiteral("protectedAlbumIDs"), QStringList{albums.first().localIdentifier});
    }
    ASSERT_EQ(names.size(), 7);

    QProcess scan;
    scan.setProcessEnvironment(environment_);
    scan.start(driverPath(), {QStringLiteral("--library"), library_, QStringLiteral("--json")});
    ASSERT_TRUE(scan.waitForFinished(300'000));
    ASSERT_EQ(scan.exitCode(), 0) << scan.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(scan.readAllStandardOutput()).object();
    // Without picks only one of the three burst shots is in view: 7 - 2 = 5.
    EXPECT_EQ(json[QStringLiteral("items")].toInt(), row.burstPick ? 7 : 5);

    QStringList burstNames;
    QStringList protectedNames;
    for (const QJsonValue& value : json[QStringLiteral("groups")].toArray()) {
        const QJsonObject group = value.toObject();
        QList<int> kept;
        for (const QJsonValue& index : group[QStringLiteral("keptIndices")].toArray())
            kept.append(index.toInt());
        const QJsonArray items = group[QStringLiteral("items")].toArray();
        QStringList groupNames;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items[i].toObject();
            const QString name = names.value(item[QStringLiteral("path")].toString());
            groupNames.append(name);
            // The flag also stands for album protection: view-a.jpg is expected here although it
            // was imported without --favorite. Its position in items is the index that keptIndices
            // uses.
            if (item[QStringLiteral("isFavorite")].toBool()) {
                protectedNames.append(name);
                EXPECT_TRUE(kept.contains(int(i))) << name.toStdString();
            }
        }
        if (group[QStringLiteral("origin")].toString() == QStringLiteral("burst")) {
            // A second burst group would otherwise overwrite the names of the first unnoticed.
            EXPECT_TRUE(burstNames.isEmpty()) << "one burst group only";
            burstNames = groupNames;
        }
    }
    // The order of groups and of items is not under test, so both lists are sorted before they are
    // compared.
    burstNames.sort();
    protectedNames.sort();
    EXPECT_EQ(burstNames, row.expectsBurst ? QStringList({"burst-1.jpg", "burst-2.jpg", "burst-3.jpg"}) : QStringList());
    // The favorite, and the photo of the protected album that the library itself does not mark.
    EXPECT_EQ(protectedNames, QStringList({"scene-b.jpg", "view-a.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, LibraryBurstScanTest,
                         ::testing::Values(BurstScanRow{"burstOfPicks", true, true},
                                           // Only the representative is in the library's view.
                                           BurstScanRow{"burstWithoutPicks", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
