/*
 * Tests the calls that ask for library access, fetch items and albums, and load thumbnails,
 * against a real library in a temporary folder. The fixture opens that library, makes it the
 * shared one and grants access, since the calls under test are not handed a library themselves.
 * Tests that need content import generated JPEGs or videos, then compare what the manager or the
 * scorer returns with the identifiers the imports gave back. Capture dates are fixed so that order
 * can be predicted, and cloud-only imports together with the download counter show whether an
 * original was fetched.
 */
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/scan/PhotoLibraryManager.h"
#include "engine/scoring/PhotoScorer.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

// A real library made shared for the test, holding photos, a video and albums.
class LibraryManager : public ::testing::Test {
protected:
    void SetUp() override {
        library = PhotoLibrary::open(libraryDir.path(), true);
        // A fatal failure here makes gtest skip the test body, so the tests may use library
        // without checking it.
        ASSERT_TRUE(library);
        PhotoLibrary::setShared(library);
        library->setAuthorizationStatus(AuthorizationStatus::authorized);
    }
    // Both settings are static and would outlive the fixture: a later test could meet this test's
    // library, or a prompter whose lambda refers to locals of a finished test body. This also runs
    // when SetUp failed, and neither call needs library.
    void TearDown() override {
        PhotoLibrary::setShared(nullptr);
        PhotoLibrary::setAuthorizationPrompter({});
    }

    // On failure this records a non-fatal error and returns an empty string, so the test carries
    // on. A test that cannot go on with an empty identifier has to assert on it.
    QString import(const QString& path, PhotoLibrary::ImportOptions options = {}) {
        const auto result = library->importFile(path, options);
        EXPECT_TRUE(result.asset) << result.error.toStdString();
        return result.asset ? result.asset->localIdentifier : QString();
    }
    // The date is written as "2021:05:01 10:00:00", with colons in the day part too, as EXIF has
    // it. All files go into the one media folder, so names must differ within a test.
    QString importPhoto(const char* name, const char* date, PhotoLibrary::ImportOptions options = {}) {
        test::JpegRecipe recipe;
        recipe.size = QSize(120, 90);
        recipe.dateTimeOriginal = QByteArray(date);
        return import(test::writeJpeg(media.path(), QLatin1String(name), recipe), options);
    }

    // Source files and the library have separate folders. Members are destroyed in reverse order,
    // so library drops its reference before either folder is removed.
    QTemporaryDir libraryDir, media;
    std::shared_ptr<PhotoLibrary> library;
};

TEST_F(LibraryManager, AuthorizedAndLimitedCountAsGranted) {
    const std::pair<AuthorizationStatus, bool> cases[] = {
        {AuthorizationStatus::authorized, true},  {AuthorizationStatus::limited, true},
        {AuthorizationStatus::denied, false},     {AuthorizationStatus::restricted, false},
        {AuthorizationStatus::notDetermined, false},
    };
    for (const auto& [status, granted] : cases) {
        library->setAuthorizationStatus(status);
        // All rows share this line, so the status is printed to tell which one failed.
        EXPECT_EQ(PhotoLibraryManager::requestAuthorization().result(), granted) << int(status);
    }
}

TEST_F(LibraryManager, TheUserAnswersOnlyWhileNotDetermined) {
    library->setAuthorizationStatus(AuthorizationStatus::notDetermined);
    int prompts = 0;
    PhotoLibrary::setAuthorizationPrompter([&](std::function<void(AuthorizationStatus)> answer) {
        ++prompts;
        // Answered before the prompter returns, so the test needs no event loop to receive it.
        answer(AuthorizationStatus::limited);
    });
    EXPECT_TRUE(PhotoLibraryManager::requestAuthorization().result());
    // The first answer changed the status to limited, so this request is settled without asking
    // and prompts stays at 1.
    EXPECT_TRUE(PhotoLibraryManager::requestAuthorization().result());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::limited);
}

TEST_F(LibraryManager, FetchesKeepDateOrderAndTheMediaSelection) {
    // The later photo is imported first, so a fetch that kept import order would give late, early
    // and fail.
    const QString late = importPhoto("late.jpg", "2022:01:01 12:00:00");
    const QString early = importPhoto("early.jpg", "2020:01:01 12:00:00");
    const QString clip = import(test::writeVideo(media.path(), QStringLiteral("clip.mp4")));
    ASSERT_FALSE(clip.isEmpty());

    const auto idsOf = [](const QList<PhotoItem>& items) {
        QStringList ids;
        for (const PhotoItem& item : items)
            ids.append(item.id);
        return ids;
    };
    PhotoLibraryManager manager;
    EXPECT_EQ(idsOf(manager.fetchAllItems(MediaSelection::photos).result().items), (QStringList{early, late}));
    // The video was made now, after both photos.
    const QList<PhotoItem> all = manager.fetchAllItems(MediaSelection::photosAndVideos).result().items;
    EXPECT_EQ(idsOf(all), (QStringList{early, late, clip}));
    EXPECT_EQ(all.last().mediaKind, PhotoItem::MediaKind::video);
    EXPECT_TRUE(all.last().duration.has_value());

    std::stop_source stop;
    // Stopped before the fetch begins, so the expected result is an empty list although two photos
    // match.
    stop.request_stop();
    EXPECT_TRUE(manager.fetchAllItems(MediaSelection::photos, stop.get_token()).result().items.isEmpty());
}

// The library ends up with two images, a.jpg and b.jpg, and two videos. Trip holds a.jpg and
// w.mp4, Clips holds only v.mp4, and b.jpg is a favorite in neither album.
TEST_F(LibraryManager, AlbumListHoldsOnlyAlbumsWithImagesCountingImagesOnly) {
    PhotoLibrary::ImportOptions inTrip;
    inTrip.albumTitle = QStringLiteral("Trip");
    PhotoLibrary::ImportOptions favorite;
    favorite.favorite = true;
    const QString a = importPhoto("a.jpg", "2021:05:01 10:00:00", inTrip);
    importPhoto("b.jpg", "2021:05:01 10:00:10", favorite);
    PhotoLibrary::ImportOptions inClips;
    inClips.albumTitle = QStringLiteral("Clips");
    import(test::writeVideo(media.path(), QStringLiteral("v.mp4")), inClips);
    PhotoLibrary::ImportOptions videoInTrip;
    // The title used for a.jpg again: both imports must land in one album, or the two members
    // expected at the end would not be found.
    videoInTrip.albumTitle = QStringLiteral("Trip");
    test::VideoRecipe shorter;
    shorter.seconds = 1.0;
    import(test::writeVideo(media.path(), QStringLiteral("w.mp4"), shorter), videoInTrip);

    QStringList titles;
    QList<qint64> counts;
    std::optional<PhotoAlbum> trip;
    for (const PhotoAlbum& album : PhotoLibraryManager::fetchAlbums()) {
        titles.append(album.title);
        counts.append(album.count);
        if (album.title == QLatin1String("Trip"))
            trip = album;
    }
    ASSERT_TRUE(trip.has_value());
    EXPECT_EQ(trip->collectionType, CollectionType::album);
    // The video w.mp4 is a member too but is not counted, while the identifier lookup below
    // returns both.
    EXPECT_EQ(trip->count, 1);
    EXPECT_FALSE(titles.contains(QStringLiteral("Clips")));
    // Smart albums first: the whole library (2 images), then recently added, then favorites.
    ASSERT_GE(titles.size(), 4);
    // Only a.jpg and b.jpg count, not the videos. The size check above makes the index valid,
    // because counts grows in step with titles.
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(titles.last(), QStringLiteral("Trip"));

    // Protected-album lookup: every member of any media type, each once.
    const QSet<QString> ids = PhotoLibraryManager::assetIdentifiers({trip->collection, trip->collection});
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains(a));
    // No collections means no identifiers, not those of the whole library.
    EXPECT_TRUE(PhotoLibraryManager::assetIdentifiers({}).isEmpty());
}

TEST_F(LibraryManager, AssetThumbnailComesFromWhatTheLibraryHoldsWithoutDownloading) {
    PhotoLibrary::ImportOptions cloud;
    cloud.cloudOnly = true;
    const QString local = importPhoto("local.jpg", "2021:01:01 00:00:00");
    const QString remote = importPhoto("remote.jpg", "2021:01:01 00:00:01", cloud);
    // The asset is dereferenced unchecked, so this relies on the import above having worked.
    const auto image = PhotoLibraryManager::loadThumbnailNow(PhotoItem(*library->assetForTests(local)), QSizeF(9, 8));
    ASSERT_TRUE(image.has_value());
    // Asks for more pixels than the 120 by 90 photo has, which must still not cause a download.
    // Whether an image comes back is left open here; only the counter is checked.
    PhotoLibraryManager::loadThumbnailNow(PhotoItem(*library->assetForTests(remote)), QSizeF(512, 512));
    EXPECT_EQ(library->downloadCountForTests(), 0);
}

// The scorer measures a library photo on the image its file gives: the original decoded at the
// file's own DCT scale, not the stored preview (a reduced re-encode that measures otherwise).
// An original held only in the cloud is not downloaded: its preview stands in.
TEST_F(LibraryManager, TheScorersImageOfALibraryPhotoIsTheImageOfItsFile) {
    // Long sides against a target of 512: an eighth of 4000 is 500, a quarter of 2400 is 600, and
    // 300 is already below it. The rows thus differ in how far a JPEG can be reduced while it is
    // decoded.
    const struct {
        const char* name;
        QSize size;
    } originals[] = {{"eighth.jpg", {4000, 3000}}, {"quarter.jpg", {2400, 1800}}, {"small.jpg", {300, 200}}};
    quint32 seed = 3;
    for (const auto& original : originals) {
        test::JpegRecipe recipe;
        recipe.size = original.size;
        recipe.pixels = test::photoLikeImage(original.size, seed++);
        const QString path = test::writeJpeg(media.path(), QLatin1String(original.name), recipe);
        // One file feeds both routes, through the library and straight from disk, so any
        // difference comes from the loading.
        const QString id = import(path);
        const auto fromLibrary = PhotoScorer::loadImage(PhotoItem(*library->assetForTests(id)), QSizeF(512, 512));
        const auto fromFile = PhotoScorer::loadImage(PhotoItem(QUrl::fromLocalFile(path)), QSizeF(512, 512));
        ASSERT_TRUE(fromLibrary && fromFile) << original.name;
        // QImage equality compares formats as well as pixels, so both sides are brought to one
        // format first. The match is exact: a single differing pixel fails.
        EXPECT_EQ(fromLibrary->convertToFormat(QImage::Format_RGB32), fromFile->convertToFormat(QImage::Format_RGB32))
            << original.name;
    }
    PhotoLibrary::ImportOptions cloud;
    cloud.cloudOnly = true;
    const QString remote = importPhoto("remote.jpg", "2021:01:01 00:00:01", cloud);
    EXPECT_TRUE(PhotoScorer::loadImage(PhotoItem(*library->assetForTests(remote)), QSizeF(512, 512)));
    EXPECT_EQ(library->downloadCountForTests(), 0);
}

}  // namespace
}  // namespace lanternfold
