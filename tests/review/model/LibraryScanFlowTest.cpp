/*
 * Runs library, album and hand-picked scans through ReviewViewModel against a temporary library
 * and checks the states announced on the way, the closing message and the resulting groups. Tests
 * choose an authorization status with install(), import JPEGs whose pixel seed decides which ones
 * look alike, then attach a ScanRecorder before starting the scan, so that it catches the first
 * state too. Scans finish asynchronously, so results are read only after waitForEnd(). The shared
 * library and the protected-album setting outlive a view model and are reset in TearDown.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/library/PhotoLibrary.h"
#include "review/model/ReviewViewModel.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The messages are compared whole, so any change of wording has to be made here too. Library and
// album scans share this one; hand-picked photos have their own refusal below.
const QString libraryRefused = QStringLiteral(
    "Photo library access is required. Grant access in Photo Library Access.");
const QString selectedRefused = QStringLiteral(
    "Fernwick needs library access to scan selected photos. Open Photo Library Access and grant access, "
    "then try again.");
// Expected when access is granted but none of the picked identifiers leads to a photo.
const QString selectedNothing = QStringLiteral(
    "Couldn't read the selected photos. Some photos (e.g. from a Shared Library) can't be scanned this way — try "
    "\"Choose Album…\" for an album you own, or \"Choose Folder…\" for files on this computer.");

class LibraryScanFlowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    void TearDown() override {
        PhotoLibrary::setShared(nullptr);
        appDefaults().remove(QStringLiteral("protectedAlbumIDs"));
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void install(AuthorizationStatus status) {
        library_ = installLibrary(root_.filePath(QStringLiteral("library")), status);
        ASSERT_TRUE(library_);
    }
    // A photo-like JPEG of the given content seed, taken at 10:00:<second> on 2024-03-05.
    QString import(const QString& name, quint32 seed, int second, const PhotoLibrary::ImportOptions& options = {}) {
        JpegRecipe recipe;
        recipe.size = {800, 600};
        recipe.pixels = photoLikeImage(recipe.size, seed);
        recipe.dateTimeOriginal = QStringLiteral("2024:03:05 10:%1:%2")
                                    .arg(second / 60, 2, 10, QLatin1Char('0'))
                                    .arg(second % 60, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        // Keeps the quality between 70 and 94 and varies it among shots of one scene: seed 2 at
        // seconds 3600, 3610 and 3620 gives 72, 82 and 92. The copies are therefore similar
        // pictures rather than identical files.
        recipe.quality = 70 + (seed + second) % 25;
        // Sources go to a folder beside the library, so the importer reads them from outside it.
        const QString path = writeJpeg(root_.filePath(QStringLiteral("input")), name, recipe);
        const auto result = library_->importFile(path, options);
        EXPECT_TRUE(result.asset) << result.error.toStdString();
        // An empty identifier after a failed import lets the test run on, with the failure already
        // recorded by the EXPECT above.
        return result.asset ? result.asset->localIdentifier : QString();
    }
    QTemporaryDir root_;
    std::shared_ptr<PhotoLibrary> library_;
};

TEST_F(LibraryScanFlowTest, RefusedAccessGoesStraightToTheError) {
    install(AuthorizationStatus::denied);
    for (bool album : {false, true}) {
        ReviewViewModel vm;
        ScanRecorder recorder(vm);
        if (album)
            vm.scanAlbum(PhotoAlbum{QStringLiteral("x"), QStringLiteral("Trip"), 1, {}, CollectionType::album});
        else
            vm.scanLibrary();
        // The refusal is delivered later, not from within the call, so the state is still idle
        // here.
        EXPECT_TRUE(vm.scanState().isIdle());
        ASSERT_TRUE(recorder.waitForEnd());
        // The single recorded state is the error itself; a "Fetching photos…" state before it
        // would make this 2.
        ASSERT_EQ(recorder.states.size(), 1u) << "no progress state before the refusal";
        ASSERT_TRUE(vm.scanState().isError());
        EXPECT_EQ(vm.scanState().errorInfo()->message, libraryRefused);
        // The action is kept after a refusal, so the same scan can be repeated once access is
        // granted.
        EXPECT_TRUE(vm.lastScanAction());
    }
}

// No library, or one holding no photo, is reported as such with how to import photos, not as
// a clean library; and the scan makes no library where there was none.
enum class NoPhotos { missingFolder, folderWithoutCatalog, emptyLibrary, emptyLibraryAlbumScan };

// One row of the parameterized test; name becomes the last part of the test's name and so may hold
// only letters, digits and underscores.
struct NoPhotosCase {
    const char* name;
    NoPhotos shape;
};

class LibraryWithoutPhotosTest : public LibraryScanFlowTest, public ::testing::WithParamInterface<NoPhotosCase> {
protected:
    // The test body changes the process-wide default location, so it is reset here. The base
    // version must still be called, because this override replaces it and the shared library would
    // otherwise stay installed.
    void TearDown() override {
        PhotoLibrary::setDefaultLocation(QString());
        LibraryScanFlowTest::TearDown();
    }
};

TEST_P(LibraryWithoutPhotosTest, ReportsNoPhotosWithWhereToImportThem) {
    const NoPhotos shape = GetParam().shape;
    const QString folder = root_.filePath(QStringLiteral("library"));
    // With no shared library set, the scan has to look at the default location, which is the only
    // way it can meet a missing folder or one without a catalog.
    PhotoLibrary::setShared(nullptr);
    PhotoLibrary::setDefaultLocation(folder);
    if (shape == NoPhotos::folderWithoutCatalog) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // Only these two shapes get a real, empty library. The other two leave at most a bare folder
    // for the scan to find.
    const bool libraryExists = shape == NoPhotos::emptyLibrary || shape == NoPhotos::emptyLibraryAlbumScan;
    if (libraryExists)
        install(AuthorizationStatus::authorized);
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    if (shape == NoPhotos::emptyLibraryAlbumScan)
        vm.scanAlbum(PhotoAlbum{QStringLiteral("x"), QStringLiteral("Trip"), 1, {}, CollectionType::album});
    else
        vm.scanLibrary();
    ASSERT_TRUE(recorder.waitForEnd());
    if (shape == NoPhotos::emptyLibraryAlbumScan) {
        // An album with nothing in it is no empty library.
        EXPECT_TRUE(vm.scanState().isReviewing());
        return;
    }
    ASSERT_TRUE(vm.scanState().isError());
    const QString message = vm.scanState().errorInfo()->message;
    // The path is part of the expected text, in its cleaned form, so that the command can be
    // copied as shown.
    EXPECT_EQ(message, QStringLiteral("Your library holds no photos yet. Import some with the fernwick-library "
                                      "command:\nfernwick-library --library \"%1\" import FOLDER\nthen scan again.")
                           .arg(QDir::cleanPath(folder)));
    EXPECT_FALSE(message.contains(QStringLiteral("clean")));
    EXPECT_TRUE(vm.groups().isEmpty());
    EXPECT_TRUE(vm.lastScanAction()) << "Try Again scans again once photos are imported";
    if (!libraryExists) {
        EXPECT_EQ(recorder.states.size(), 1u) << "no progress state: there is nothing to fetch";
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/library.sqlite"))) << "the scan made no library";
        // The folder exists afterwards only if the test itself made it, so a scan that created the
        // missing folder would fail here.
        EXPECT_EQ(QFileInfo::exists(folder), shape == NoPhotos::folderWithoutCatalog);
        EXPECT_FALSE(PhotoLibrary::shared());
    } else {
        // An existing library has to be queried before it is known to be empty, hence one fetching
        // state and then the error.
        ASSERT_EQ(recorder.states.size(), 2u);
        EXPECT_EQ(recorder.states[0].scanningInfo()->message, QStringLiteral("Fetching photos…"));
    }
}

// The last argument names each instance after its row, so a failure reads as MissingFolder rather
// than as a number.
INSTANTIATE_TEST_SUITE_P(Shapes, LibraryWithoutPhotosTest,
                         ::testing::Values(NoPhotosCase{"MissingFolder", NoPhotos::missingFolder},
                                           NoPhotosCase{"FolderWithoutCatalog", NoPhotos::folderWithoutCatalog},
                                           NoPhotosCase{"EmptyLibrary", NoPhotos::emptyLibrary},
                                           NoPhotosCase{"EmptyAlbumOfAnEmptyLibrary", NoPhotos::emptyLibraryAlbumScan}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers three kinds of group in one scan: a burst, a scene with a favorite, and a scene with a
// photo from a protected album. Each uses its own seed (1, 2 and 3), so photos look alike only
// within their scene.
TEST_F(LibraryScanFlowTest, BurstFavoriteAndProtectedAlbum) {
    install(AuthorizationStatus::authorized);
    PhotoLibrary::ImportOptions burst;
    // Both burst shots carry the same identifier, which is what ties them together as one burst.
    burst.burstIdentifier = QStringLiteral("BURST-1");
    burst.burstUserPick = true;
    const QString burstA = import(QStringLiteral("burst-a.jpg"), 1, 0, burst);
    const QString burstB = import(QStringLiteral("burst-b.jpg"), 1, 1, burst);
    // Three shots of one scene ten seconds apart, hours after the burst; one is a favorite.
    PhotoLibrary::ImportOptions favorite;
    favorite.favorite = true;
    const QString plain = import(QStringLiteral("scene-1.jpg"), 2, 3600);
    const QString fav = import(QStringLiteral("scene-2.jpg"), 2, 3610, favorite);
    import(QStringLiteral("scene-3.jpg"), 2, 3620);
    // Two shots of another scene, one of them in a protected album.
    PhotoLibrary::ImportOptions keepAlbum;
    keepAlbum.albumTitle = QStringLiteral("Keep");
    const QString inAlbum = import(QStringLiteral("view-1.jpg"), 3, 7200, keepAlbum);
    import(QStringLiteral("view-2.jpg"), 3, 7205);
    // import() returns only the photo's identifier, so the album that the import created is looked
    // up by its title.
    QString albumID;
    for (const AssetCollection& collection : library_->fetchUserAlbums())
        if (collection.localizedTitle == QStringLiteral("Keep"))
            albumID = collection.localIdentifier;
    ASSERT_FALSE(albumID.isEmpty());
    // The second identifier belongs to no album: a stale entry in the setting must not stop the
    // scan or the protection of the real album.
    appDefaults().set(QStringLiteral("protectedAlbumIDs"), QStringList{albumID, QStringLiteral("gone-album")});

    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanLibrary();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    EXPECT_TRUE(vm.protectedAssetIDs().contains(inAlbum));

    // These flags keep the loop from passing without checking anything. If a photo ended up in no
    // group, its expectations would never run, and only the flag would tell.
    bool sawBurst = false;
    bool sawFavorite = false;
    bool sawProtected = false;
    for (const PhotoGroup& group : vm.groups()) {
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            const QString& id = group.items[i].id;
            if (id == burstA || id == burstB) {
                EXPECT_EQ(group.origin, GroupOrigin::burst);
                sawBurst = true;
            }
            // A photo from a protected album is expected to look just like a favorite: flagged as
            // one, kept, proposed as keeper and given the same explanation.
            if (id == fav || id == inAlbum) {
                EXPECT_TRUE(group.items[i].isFavorite);
                EXPECT_TRUE(group.keptIndices.contains(i));
                EXPECT_EQ(group.proposedKeeperIndex, i);
                EXPECT_EQ(group.localExplanation, QStringLiteral("Kept your protected photo"));
                (id == fav ? sawFavorite : sawProtected) = true;
            }
            // The flag must stay with the favorite and not spread to its neighbours.
            if (id == plain) {
                EXPECT_FALSE(group.items[i].isFavorite);
            }
        }
        for (const PhotoItem& item : group.itemsToDelete())
            EXPECT_FALSE(item.isFavorite);
    }
    EXPECT_TRUE(sawBurst);
    EXPECT_TRUE(sawFavorite);
    EXPECT_TRUE(sawProtected);
    // Oldest first: the burst (10:00) leads, and it is selected.
    ASSERT_FALSE(vm.groups().isEmpty());
    EXPECT_EQ(vm.groups()[0].origin, GroupOrigin::burst);
    EXPECT_EQ(vm.selectedGroupID(), vm.groups()[0].id);
    // The review's marks can never reach a protected photo.
    QList<QUuid> ids;
    // The identifiers are copied first, so that marking does not change the groups while they are
    // being walked.
    for (const PhotoGroup& group : vm.groups())
        ids.append(group.id);
    for (const QUuid& id : ids)
        vm.markAllForDeletion(id);
    // Even after every group was marked for deletion as a whole, no favorite or protected photo
    // may be among the items to delete.
    for (const PhotoGroup& group : vm.groups())
        for (const PhotoItem& item : group.itemsToDelete())
            EXPECT_FALSE(item.isFavorite);

    // An album scan names the album while fetching.
    const auto albums = PhotoLibraryManager::fetchAlbums();
    const auto it = std::find_if(albums.begin(), albums.end(), [&](const PhotoAlbum& a) { return a.id == albumID; });
    // Checked before the iterator is dereferenced for the album scan.
    ASSERT_NE(it, albums.end());
    // A second recorder on the same view model starts empty, so its states[0] belongs to the album
    // scan and not to the library scan before it.
    ScanRecorder albumRecorder(vm);
    vm.scanAlbum(*it);
    ASSERT_TRUE(albumRecorder.waitForEnd());
    ASSERT_FALSE(albumRecorder.states.empty());
    EXPECT_EQ(albumRecorder.states[0].scanningInfo()->message, QStringLiteral("Loading Keep…"));
    EXPECT_TRUE(vm.scanState().isReviewing());
    // The earlier scan's groups must be gone as well, since the album scan replaces the review.
    EXPECT_TRUE(vm.groups().isEmpty());  // one photo in the album
}

// Held only in the cloud, so scored from the library's stored previews (nothing is downloaded
// for a score), an original, its half-size copy and its re-save at quality 70 score alike; the
// original (the most pixels and, beside the re-save, the larger file) is kept, though the
// re-save was imported first and so ranks first on equal scores.
TEST_F(LibraryScanFlowTest, OriginalKeptOverItsReducedAndResavedCopies) {
    install(AuthorizationStatus::authorized);
    const QImage pixels = photoLikeImage({1200, 900}, 5);
    // import() fixes the size at 800 by 600 and derives the quality from the seed, while this test
    // needs to choose both; it also stores the photo as held only in the cloud.
    const auto importJpeg = [&](const QString& name, const QImage& image, int quality, int second) {
        JpegRecipe recipe;
        recipe.size = image.size();
        recipe.pixels = image;
        recipe.quality = quality;
        recipe.dateTimeOriginal = QStringLiteral("2024:03:05 10:00:%1").arg(second, 2, 10, QLatin1Char('0')).toLatin1();
        PhotoLibrary::ImportOptions inTheCloud;
        inTheCloud.cloudOnly = true;
        const auto result =
            library_->importFile(writeJpeg(root_.filePath(QStringLiteral("input")), name, recipe), inTheCloud);
        EXPECT_TRUE(result.asset) << result.error.toStdString();
        return result.asset ? result.asset->localIdentifier : QString();
    };
    const QString resaved = importJpeg(QStringLiteral("resaved.jpg"), pixels, 70, 0);
    // Half the width and height is a quarter of the pixels: 270,000 against 1,080,000. The quality
    // matches the original's, so the reduction in size is the main difference.
    const QString half = importJpeg(QStringLiteral("half.jpg"), pixels.scaled(600, 450, Qt::IgnoreAspectRatio,
                                                                              Qt::SmoothTransformation), 95, 5);
    const QString original = importJpeg(QStringLiteral("original.jpg"), pixels, 95, 10);

    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanLibrary();
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    ASSERT_EQ(vm.groups().size(), 1);
    const PhotoGroup& group = vm.groups()[0];
    QStringList ids;
    for (const PhotoItem& item : group.items)
        ids.append(item.id);
    // Import order and capture time agree (seconds 0, 5 and 10), so the original sits at index 2.
    // The score and keeper checks below depend on these positions.
    ASSERT_EQ(ids, (QStringList{resaved, half, original}));
    // Allows a difference of less than 15% of the original's score. With an original at 100, a
    // re-save at 90 gives 0.10 and passes, while one at 80 gives 0.20 and fails. The point is that
    // the keeper is not decided by a large gap in score.
    EXPECT_LT(std::abs(group.scores[0] - group.scores[2]) / group.scores[2], 0.15) << "they score alike";
    EXPECT_EQ(group.proposedKeeperIndex, 2);
    // Exactly one photo is kept, so both copies are proposed for deletion.
    EXPECT_EQ(group.keptIndices, std::set<qsizetype>{2});
    // The full-size rule speaks only where a reduced copy scored above the original.
    if (std::max(group.scores[0], group.scores[1]) > group.scores[2])
        EXPECT_EQ(group.localExplanation, QStringLiteral("Kept the full-size copy"));
    else
        EXPECT_EQ(group.localExplanation, std::nullopt) << group.scores[0] << " " << group.scores[1] << " " << group.scores[2];
    // A single download would mean that scoring fetched a cloud original instead of using the
    // stored previews.
    EXPECT_EQ(library_->downloadCountForTests(), 0);
}

TEST_F(LibraryScanFlowTest, HandPickedPhotos) {
    install(AuthorizationStatus::authorized);
    const QString a = import(QStringLiteral("pick-a.jpg"), 4, 0);
    const QString b = import(QStringLiteral("pick-b.jpg"), 4, 5);
    // One pick and its expected outcome; an error without a value means that the scan has to end
    // in the review.
    struct Row {
        QStringList ids;
        AuthorizationStatus status;
        QString loading;
        std::optional<QString> error;
    };
    const std::vector<Row> rows{
        {{a}, AuthorizationStatus::authorized, QStringLiteral("Loading 1 selected photo…"), std::nullopt},
        {{a, b}, AuthorizationStatus::limited, QStringLiteral("Loading 2 selected photos…"), std::nullopt},
        {{QStringLiteral("no-such-asset")}, AuthorizationStatus::authorized,
         QStringLiteral("Loading 1 selected photo…"), selectedNothing},
        {{a, b}, AuthorizationStatus::denied, QStringLiteral("Loading 2 selected photos…"), selectedRefused},
    };
    for (const Row& row : rows) {
        // All rows share one library, so the status is set anew for each and must be in place
        // before the scan starts.
        library_->setAuthorizationStatus(row.status);
        // Under limited access both picked photos are put in the permitted selection, so this row
        // should succeed just like full access.
        if (row.status == AuthorizationStatus::limited)
            library_->setLimitedSelection({a, b});
        ReviewViewModel vm;
        ScanRecorder recorder(vm);
        vm.scanSelectedPhotos(row.ids);
        // Nothing is announced from within the call; the first state arrives once the event loop
        // runs.
        EXPECT_TRUE(recorder.states.empty());
        ASSERT_TRUE(recorder.waitForEnd());
        // Even the denied row passes through a loading state before its error, unlike library and
        // album scans, which go straight to the refusal.
        ASSERT_GE(recorder.states.size(), 2u);
        const auto* first = recorder.states[0].scanningInfo();
        // scanningInfo() is checked before use, as the first state might not be a scanning one.
        ASSERT_TRUE(first);
        EXPECT_DOUBLE_EQ(first->progress, 0.02);
        EXPECT_EQ(first->message, row.loading);
        if (row.error) {
            ASSERT_TRUE(vm.scanState().isError());
            EXPECT_EQ(vm.scanState().errorInfo()->message, *row.error);
        } else {
            // A single picked photo can have no duplicate, yet its scan still ends in the review
            // rather than in an error.
            EXPECT_TRUE(vm.scanState().isReviewing());
        }
    }
}

TEST_F(LibraryScanFlowTest, EmptyPickOnlyCancelsTheRunningScan) {
    install(AuthorizationStatus::authorized);
    const NearDuplicateFolder folder = writeNearDuplicateFolder(root_.filePath(QStringLiteral("f")), 8, 0, false);
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(folder.path));
    // The folder scan must really be under way, or the empty pick would have nothing to cancel and
    // the test would prove nothing.
    ASSERT_TRUE(recorder.waitUntil([](const ScanState& s) { return s.isScanning(); }));
    vm.scanSelectedPhotos({});
    // Cancelling takes effect within the call: the state is idle before the event loop runs again.
    EXPECT_TRUE(vm.scanState().isIdle());
    EXPECT_FALSE(vm.hasCurrentScanTaskForTests());
    // An empty pick does not clear the repeatable action.
    ASSERT_TRUE(vm.lastScanAction());
    const std::size_t count = recorder.states.size();
    // Keeps the event loop running for a while, so that a late result from the cancelled scan
    // would reach the recorder and raise the count taken above.
    QTest::qWait(300);
    EXPECT_EQ(recorder.states.size(), count);
    EXPECT_TRUE(vm.scanState().isIdle());
}

}  // namespace
