// Each operation of the library over a catalog with one page of random bytes: it fails with
// an error naming the catalog (never an empty or shorter answer), and the catalog and the
// library's folders are left as they were.
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"
#include "tests/platform/library/LibraryTestFixture.h"
#include "tests/support/CatalogDamage.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

// The assets of the clean library the operations name.
struct Names {
    QString live;     // in the album "Trip"
    QString deleted;  // in Recently Deleted
    // Taken from the first user album after the imports. "Trip" is the only title given to an
    // import.
    QString album;
    QString photo;    // a file not yet imported
};

// One row of the suite: what to garble in a copy of the clean library, and the operation to try on
// that copy. A run returns the reported error, or a short phrase such as "deleted" when the
// operation succeeded. The phrase holds no catalog path, so it fails the test just as an empty
// error does.
struct OperationCase {
    // Serves as the test's name suffix and as the name of the folder its copy lives in, so it must
    // be unique among the rows and use only characters GoogleTest accepts in a test name.
    const char* name;
    const char* damaged;  // table or index whose root page is garbled
    // Runs the operation; returns the error it reported (empty when it reported none).
    std::function<QString(PhotoLibrary&, const Names&)> run;
    // Stays last with a default so that rows garbling the whole page can leave it out.
    PageDamage damage = PageDamage::wholePage;
};

// GoogleTest finds this overload by argument lookup and prints the row's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const OperationCase& row, std::ostream* out) { *out << row.name; }

// The clean library is built once for the suite and afterwards only copied. Each row damages its
// own copy, so the rows don't depend on each other or on their order.
class DamagedCatalogReadTest : public ::testing::TestWithParam<OperationCase> {
protected:
    static void SetUpTestSuite() {
        root_ = new QTemporaryDir;
        auto library = PhotoLibrary::open(root_->filePath(QStringLiteral("clean")), true);
        ASSERT_TRUE(library);
        // The seed sets both the picture and the file name, so seeds 1 and 2 give 1.jpg and 2.jpg
        // with different content. A failed import comes back as an empty identifier.
        const auto import = [&](quint32 seed, const QString& album) {
            JpegRecipe recipe;
            recipe.size = {96, 72};
            recipe.pixels = photoLikeImage(recipe.size, seed);
            PhotoLibrary::ImportOptions options;
            options.albumTitle = album;
            const auto imported = library->importFile(
                writeJpeg(root_->filePath(QStringLiteral("input")), QStringLiteral("%1.jpg").arg(seed), recipe), options);
            return imported.asset ? imported.asset->localIdentifier : QString();
        };
        names_.live = import(1, QStringLiteral("Trip"));
        // The null title leaves this photo without an album. It is imported only to be deleted on
        // the next line, which gives the recover and deleted-asset rows something to name.
        names_.deleted = import(2, QString());
        ASSERT_TRUE(library->deleteAssets({names_.deleted}));
        // value(0) yields a default-constructed album when the list is empty, so a failed import
        // leaves an empty identifier here instead of reading out of range.
        names_.album = library->fetchUserAlbums().value(0).localIdentifier;
        JpegRecipe recipe;
        recipe.pixels = photoLikeImage(recipe.size, 3);
        // Written to the input folder and not imported, so the Import row has a file the catalog
        // doesn't know yet.
        names_.photo = writeJpeg(root_->filePath(QStringLiteral("input")), QStringLiteral("new.jpg"), recipe);
    }
    // Deleting the QTemporaryDir also removes its folder from disk, with the clean library, the
    // input files and the copies made by the rows.
    static void TearDownTestSuite() { delete root_; }

    static inline QTemporaryDir* root_ = nullptr;
    static inline Names names_;
};

// Every file of the library folder with its bytes.
std::map<QString, QByteArray> contents(const QString& folder) {
    // Keys are paths relative to the library folder, such as "originals/x.jpg". Comparing two of
    // these maps therefore shows a file that was added, removed or renamed as well as one whose
    // bytes changed.
    std::map<QString, QByteArray> files;
    // The empty entry stands for the library folder itself. entryList doesn't descend, so the two
    // subfolders are named here, and files in other subfolders would go unnoticed.
    for (const QString& sub : {QString(), QStringLiteral("originals/"), QStringLiteral("derivatives/")})
        for (const QString& name : QDir(folder + QLatin1Char('/') + sub).entryList(QDir::Files))
            files[sub + name] = fileBytes(folder + QLatin1Char('/') + sub + name);
    return files;
}

TEST_P(DamagedCatalogReadTest, FailsNamingTheCatalogAndChangesNothing) {
    const OperationCase& row = GetParam();
    // Stops the row when the suite's setup didn't get as far as a live asset, since the operations
    // would then be run with empty identifiers.
    ASSERT_FALSE(names_.live.isEmpty());
    const QString folder = root_->filePath(QString::fromLatin1(row.name));
    // Copies the clean library file by file, one level at a time. QFile::copy refuses to
    // overwrite, so two rows sharing a name would fail here.
    for (const QString& sub : {QString(), QStringLiteral("/originals"), QStringLiteral("/derivatives")}) {
        QDir().mkpath(folder + sub);
        const QString from = root_->filePath(QStringLiteral("clean")) + sub;
        for (const QString& name : QDir(from).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, folder + sub + QLatin1Char('/') + name));
    }
    const QString catalog = folder + QStringLiteral("/library.sqlite");
    // Damages the copy while this test has no library open on it.
    ASSERT_TRUE(garbleRootPage(catalog, QString::fromLatin1(row.damaged), row.damage));
    // Taken after the garbling, so the damage itself doesn't count as a change.
    const auto before = contents(folder);

    QString error;
    {
        LibraryError opening;
        // Opening has to succeed despite the damage, because the row is about the error of the
        // operation and not about one from opening.
        const auto library = PhotoLibrary::open(folder, false, &opening);
        ASSERT_TRUE(library) << opening.message.toStdString();
        library->setFullAccess(true);
        error = row.run(*library, names_);
    }
    // The ImageRequest row delivers its result through a handler, so requests are finished before
    // the folder is read a second time.
    PhotoLibrary::finishPendingRequests();
    // The error must contain the full path of library.sqlite. This one check rejects an empty
    // error, a success phrase and an error that doesn't say which catalog is damaged.
    EXPECT_TRUE(error.contains(catalog)) << error.toStdString();
    // Compared with == inside EXPECT_TRUE so that a failure prints this short message and not the
    // bytes of the files.
    EXPECT_TRUE(contents(folder) == before) << "the library was changed";
}

// An empty result without an error gives an empty string, which the test rejects. That is how an
// answer that silently lost its assets is caught.
QString fetchError(const FetchResult& result) {
    return result.count() == 0 ? result.error() : QStringLiteral("assets despite the damage");
}

// Each row garbles a table or index that its operation is expected to read. Names starting with
// sqlite_autoindex_ are the indexes SQLite creates itself for UNIQUE and PRIMARY KEY constraints,
// numbered per table, so changing those constraints in the schema can change which index a row
// damages.
INSTANTIATE_TEST_SUITE_P(
    Operations, DamagedCatalogReadTest,
    ::testing::Values(
        OperationCase{"FetchAll", "deleted_assets",
                      [](PhotoLibrary& library, const Names&) { return fetchError(library.fetchAssets(FetchOptions{})); }},
        OperationCase{"FetchAlbum", "memberships_order",
                      [](PhotoLibrary& library, const Names& names) {
                          // The album is looked up first and must still be found, so only the
                          // index memberships_order is garbled and the error has to come from the
                          // fetch.
                          return fetchError(library.fetchAssets(*library.collection(names.album), FetchOptions{}));
                      }},
        OperationCase{"FetchByIdentifier", "sqlite_autoindex_assets_1",
                      [](PhotoLibrary& library, const Names& names) {
                          return fetchError(library.fetchAssets(QStringList{names.live}, FetchOptions{}));
                      }},
        OperationCase{"Asset", "sqlite_autoindex_resources_1",
                      [](PhotoLibrary& library, const Names& names) {
                          QString error;
                          return library.assetForTests(names.live, &error) ? QStringLiteral("an asset") : error;
                      }},
        OperationCase{"UserAlbums", "collections",
                      [](PhotoLibrary& library, const Names&) {
                          QString error;
                          // An empty list is not enough to pass: the error is returned with it,
                          // and an empty error fails the test.
                          return library.fetchUserAlbums(&error).isEmpty() ? error : QStringLiteral("albums");
                      }},
        OperationCase{"RecentlyDeleted", "deleted_assets",
                      [](PhotoLibrary& library, const Names&) {
                          QString error;
                          return library.recentlyDeleted(&error).isEmpty() ? error : QStringLiteral("assets");
                      }},
        OperationCase{"Delete", "deleted_assets",
                      [](PhotoLibrary& library, const Names& names) {
                          QString error;
                          return library.deleteAssets({names.live}, &error) ? QStringLiteral("deleted") : error;
                      }},
        OperationCase{"Recover", "deleted_assets",
                      [](PhotoLibrary& library, const Names& names) {
                          QString error;
                          return library.recoverAssets({names.deleted}, &error) ? QStringLiteral("recovered") : error;
                      }},
        OperationCase{"AddToAlbum", "memberships",
                      [](PhotoLibrary& library, const Names& names) {
                          QString error;
                          return library.addAssets({names.live}, names.album, &error) ? QStringLiteral("added") : error;
                      }},
        OperationCase{"Import", "sqlite_autoindex_assets_3",
                      [](PhotoLibrary& library, const Names& names) { return library.importFile(names.photo, {}).error; }},
        // Recently Deleted with only its cells garbled: each lookup of one deleted asset finds
        // nothing, which must not show the asset as live or Recently Deleted as empty.
        OperationCase{"RecentlyDeletedCells", "deleted_assets",
                      [](PhotoLibrary& library, const Names&) {
                          QString error;
                          return library.recentlyDeleted(&error).isEmpty() ? error : QStringLiteral("assets");
                      },
                      PageDamage::cellsOnly},
        OperationCase{"FetchAllWithRecentlyDeletedCells", "deleted_assets",
                      [](PhotoLibrary& library, const Names&) { return fetchError(library.fetchAssets(FetchOptions{})); },
                      PageDamage::cellsOnly},
        OperationCase{"FetchDeletedByIdentifierWithRecentlyDeletedCells", "deleted_assets",
                      [](PhotoLibrary& library, const Names& names) {
                          // Asks for the deleted asset by its identifier. Neither the asset nor an
                          // empty result without an error is accepted.
                          return fetchError(library.fetchAssets(QStringList{names.deleted}, FetchOptions{}));
                      },
                      PageDamage::cellsOnly},
        OperationCase{"DeletedAssetWithRecentlyDeletedCells", "deleted_assets",
                      [](PhotoLibrary& library, const Names& names) {
                          QString error;
                          return library.assetForTests(names.deleted, &error) ? QStringLiteral("an asset") : error;
                      },
                      PageDamage::cellsOnly},
        OperationCase{"DeleteWithRecentlyDeletedCells", "deleted_assets",
                      [](PhotoLibrary& library, const Names& names) {
                          QString error;
                          return library.deleteAssets({names.live}, &error) ? QStringLiteral("deleted") : error;
                      },
                      PageDamage::cellsOnly},
        OperationCase{"RecoverWithRecentlyDeletedCells", "deleted_assets",
                      [](PhotoLibrary& library, const Names& names) {
                          QString error;
                          return library.recoverAssets({names.deleted}, &error) ? QStringLiteral("recovered") : error;
                      },
                      PageDamage::cellsOnly},
        OperationCase{"ImageRequest", "sqlite_autoindex_assets_1",
                      [](PhotoLibrary& library, const Names& names) {
                          Deliveries deliveries;
                          library.requestImage(names.live, QSizeF(64, 64), ImageContentMode::aspectFit,
                                               {ImageDeliveryMode::fastFormat, ImageResizeMode::fast, false},
                                               deliveries.handler());
                          // Returns a phrase without the catalog path when no final delivery
                          // arrives, so a request that never answers fails the row.
                          if (!deliveries.waitForFinal())
                              return QStringLiteral("no delivery");
                          const auto all = deliveries.all();
                          // Judges the last delivery, which exists because waitForFinal succeeded.
                          // An image there means the damage went unreported.
                          return all.back().image ? QStringLiteral("an image") : all.back().info.error;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanternfold::test
