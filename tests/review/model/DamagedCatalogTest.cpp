// A library whose catalog has one page of random bytes, as a failing disk leaves it: every
// reader of that page says so, naming the catalog, and none takes the damage for an empty
// library or album; nothing writes to the catalog. The clean copy shows the two groups the
// damaged ones would otherwise lose.
#include <ostream>
#include <string>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"
#include "review/model/ReviewViewModel.h"
#include "tests/review/ProgramRun.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/CatalogDamage.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

struct DamageCase {
    const char* name;
    const char* damaged;  // table or index whose root page is garbled; empty for the clean copy
    const char* listing;  // the fernwick-library command that reads it, with its options
    bool album;           // scan the album "Trip" rather than the whole library
    PageDamage damage = PageDamage::wholePage;
};

void PrintTo(const DamageCase& row, std::ostream* out) { *out << row.name; }

class DamagedCatalogTest : public ::testing::TestWithParam<DamageCase> {
protected:
    // Two groups of near-duplicates, the first also in the album "Trip", and one photo in
    // Recently Deleted.
    static void SetUpTestSuite() {
        root_ = new QTemporaryDir;
        LibraryError error;
        auto library = PhotoLibrary::open(cleanFolder(), true, &error);
        ASSERT_TRUE(library) << error.message.toStdString();
        const auto import = [&](quint32 seed, int quality, const char* time, const QString& album) {
            JpegRecipe recipe;
            recipe.size = {320, 240};
            recipe.pixels = photoLikeImage(recipe.size, seed);
            recipe.quality = quality;
            recipe.dateTimeOriginal = QByteArray("2024:03:05 ") + time;
            const QString path = writeJpeg(root_->filePath(QStringLiteral("input")),
                                           QStringLiteral("%1-%2.jpg").arg(seed).arg(quality), recipe);
            PhotoLibrary::ImportOptions options;
            options.albumTitle = album;
            const auto imported = library->importFile(path, options);
            EXPECT_TRUE(imported.asset) << imported.error.toStdString();
            return imported.asset ? imported.asset->localIdentifier : QString();
        };
        const QString trip = QStringLiteral("Trip");
        import(1, 95, "10:00:00", trip);
        import(1, 80, "10:00:02", trip);
        import(1, 70, "10:00:04", trip);
        import(2, 95, "12:00:00", QString());
        import(2, 75, "12:00:03", QString());
        ASSERT_TRUE(library->deleteAssets({import(3, 90, "15:00:00", QString())}));
    }
    static void TearDownTestSuite() { delete root_; }
    static QString cleanFolder() { return root_->filePath(QStringLiteral("clean")); }

    // A copy of the clean library in a folder of its own, with the row's damage.
    QString damagedCopy(const DamageCase& row) const {
        const QString folder = root_->filePath(QString::fromLatin1(row.name));
        const QDir clean(cleanFolder());
        for (const QString& sub : {QStringLiteral("."), QStringLiteral("originals"), QStringLiteral("derivatives"),
                                   QStringLiteral("cloud")}) {
            QDir().mkpath(folder + QLatin1Char('/') + sub);
            for (const QString& name : QDir(clean.filePath(sub)).entryList(QDir::Files))
                EXPECT_TRUE(QFile::copy(clean.filePath(sub + QLatin1Char('/') + name),
                                        folder + QLatin1Char('/') + sub + QLatin1Char('/') + name));
        }
        const QString catalog = folder + QStringLiteral("/library.sqlite");
        if (*row.damaged) {
            EXPECT_TRUE(garbleRootPage(catalog, QString::fromLatin1(row.damaged), row.damage));
        }
        return folder;
    }
    QString home(const DamageCase& row) const {
        return root_->filePath(QStringLiteral("home-") + QString::fromLatin1(row.name));
    }

    static inline QTemporaryDir* root_ = nullptr;
};

TEST_P(DamagedCatalogTest, EveryReaderFailsNamingTheCatalogAndNothingIsWritten) {
    const DamageCase& row = GetParam();
    const bool damaged = *row.damaged != 0;
    const QString folder = damagedCopy(row);
    const QString catalog = folder + QStringLiteral("/library.sqlite");
    const QByteArray before = fileBytes(catalog);

    const ProcessRun listing =
        runInHome(home(row), libraryToolPath(),
                  QStringList{QStringLiteral("--library"), folder} + QString::fromLatin1(row.listing).split(QLatin1Char(' ')));
    QStringList scanArguments{QStringLiteral("--library"), folder, QStringLiteral("--json")};
    if (row.album)
        scanArguments += {QStringLiteral("--album"), QStringLiteral("Trip")};
    const ProcessRun scan = runInHome(home(row), driverPath(), scanArguments);

    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    {
        const auto library = installLibrary(folder, AuthorizationStatus::authorized);
        ASSERT_TRUE(library);
        const QList<AssetCollection> albums = library->fetchUserAlbums();
        ASSERT_EQ(albums.size(), 1);
        if (row.album)
            vm.scanAlbum(PhotoAlbum{albums[0].localIdentifier, QStringLiteral("Trip"), 3, albums[0], CollectionType::album});
        else
            vm.scanLibrary();
        ASSERT_TRUE(recorder.waitForEnd());
        PhotoLibrary::setShared(nullptr);
    }
    PhotoLibrary::finishPendingRequests();

    if (!damaged) {
        EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
        EXPECT_FALSE(QJsonDocument::fromJson(listing.out).array().isEmpty());
        EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
        const int groups = QJsonDocument::fromJson(scan.out).object()[QStringLiteral("groups")].toArray().size();
        EXPECT_EQ(groups, row.album ? 1 : 2) << scan.out.toStdString();
        ASSERT_TRUE(vm.scanState().isReviewing());
        EXPECT_EQ(vm.groups().size(), row.album ? 1 : 2);
        return;
    }
    EXPECT_EQ(listing.exitCode, 1) << listing.out.toStdString();
    EXPECT_TRUE(listing.out.trimmed().isEmpty()) << listing.out.toStdString();
    EXPECT_TRUE(listing.err.contains(catalog)) << listing.err.toStdString();
    EXPECT_EQ(scan.exitCode, 2) << scan.out.toStdString();
    EXPECT_TRUE(scan.err.contains(catalog)) << scan.err.toStdString();
    ASSERT_TRUE(vm.scanState().isError()) << vm.scanState().caseName().toStdString();
    EXPECT_TRUE(vm.scanState().errorInfo()->message.contains(catalog))
        << vm.scanState().errorInfo()->message.toStdString();
    EXPECT_TRUE(fileBytes(catalog) == before) << "the damaged catalog was written to";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DamagedCatalogTest,
    ::testing::Values(DamageCase{"Clean", "", "list --json", false},
                      DamageCase{"CleanAlbum", "", "albums --json", true},
                      DamageCase{"RecentlyDeletedTable", "deleted_assets", "list --json", false},
                      // Only its cells garbled: lookups of the deleted photo find nothing, which
                      // must not read as an empty Recently Deleted or the photo as live.
                      DamageCase{"RecentlyDeletedCells", "deleted_assets", "recently-deleted", false,
                                 PageDamage::cellsOnly},
                      DamageCase{"RecentlyDeletedCellsInTheList", "deleted_assets", "list --json", false,
                                 PageDamage::cellsOnly},
                      DamageCase{"ResourcesIndex", "sqlite_autoindex_resources_1", "list --json", false},
                      DamageCase{"AssetsTable", "assets", "list --json", false},
                      DamageCase{"AlbumOrderIndex", "memberships_order", "albums --json", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanternfold::test
