// Import: dates, sizes, media types, options, previews, duplicates and refused files.
#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>

#include "tests/platform/library/LibraryTestFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TimeZoneOverride.h"

namespace lanternfold::test {
namespace {

// Imports small generated files into a library and checks the returned asset record, the files
// left in the library's folders and what later fetches report. Accepted files are imported through
// the fixture's helpers, while the duplicate and refusal tests call importFile directly to inspect
// its error text. filesIn() ties the two sides together by counting files on disk, hidden ones
// included, so a leftover with a dot name would also be noticed. The refused-file suite derives
// from this fixture to run the same checks over a table of bad inputs.
class PhotoLibraryImportTest : public LibraryTestFixture {
protected:
    int filesIn(const QString& sub) const {
        return int(QDir(libraryFolder() + QLatin1Char('/') + sub).entryList(QDir::Files | QDir::Hidden).size());
    }
};

TEST_F(PhotoLibraryImportTest, ExifCaptureDateIsReadAsLocalTime) {
    // The override must be in place before the import, because the EXIF text carries no zone and
    // is read in the current one. Kolkata is 5:30 ahead of UTC, so 09:30 becomes 04:00 UTC with an
    // offset of 19800 seconds.
    TimeZoneOverride zone("Asia/Kolkata");
    const LibraryAsset asset = importJpeg(QStringLiteral("dated.jpg"), QByteArray("2023:05:01 09:30:00"));
    ASSERT_TRUE(asset.creationDate);
    EXPECT_EQ(asset.creationDate->toUTC(), QDateTime(QDate(2023, 5, 1), QTime(4, 0), Qt::UTC));
    EXPECT_EQ(asset.creationDate->offsetFromUtc(), 5 * 3600 + 1800);
}

TEST_F(PhotoLibraryImportTest, UnreadableExifDateFallsBackToTheFilesBirthTime) {
    // EXIF dates are written with colons and seconds, as in 2023:05:01 09:30:00. This one has
    // hyphens and no seconds, so it cannot be parsed as such.
    const LibraryAsset asset = importJpeg(QStringLiteral("odd.jpg"), QByteArray("2023-05-01 09:30"));
    ASSERT_TRUE(asset.creationDate);
    const QFileInfo source(inputFolder() + QStringLiteral("/odd.jpg"));
    // Not every file system reports a birth time; where it is invalid, the modification time is
    // what the import is expected to use.
    const QDateTime expected = source.birthTime().isValid() ? source.birthTime() : source.lastModified();
    // Allows a second of difference, since the stored date and the file system may keep different
    // precision.
    EXPECT_LE(std::abs(asset.creationDate->msecsTo(expected)), 1000);
}

TEST_F(PhotoLibraryImportTest, RecordsSizeResourceAndOptions) {
    PhotoLibrary::ImportOptions options;
    options.favorite = true;
    options.hidden = true;
    options.albumTitle = QStringLiteral("Holiday");
    options.location = QPointF(48.85, 2.35);
    const LibraryAsset asset = importJpeg(QStringLiteral("photo.jpg"), std::nullopt, options, QSize(800, 600));
    EXPECT_EQ(asset.mediaType, AssetMediaType::image);
    EXPECT_EQ(asset.pixelWidth, 800);
    EXPECT_EQ(asset.pixelHeight, 600);
    EXPECT_TRUE(asset.favorite);
    EXPECT_TRUE(asset.hidden);
    EXPECT_TRUE(asset.locallyAvailable);
    EXPECT_TRUE(asset.addedDate);
    EXPECT_EQ(asset.location, QPointF(48.85, 2.35));
    // A fatal check, because first() must not be called on an empty list.
    ASSERT_EQ(asset.resources.size(), 1);
    EXPECT_EQ(asset.resources.first().type, AssetResourceType::photo);
    EXPECT_EQ(asset.resources.first().originalFilename, QStringLiteral("photo.jpg"));
    EXPECT_EQ(asset.resources.first().fileSize, QFileInfo(inputFolder() + QStringLiteral("/photo.jpg")).size());

    const auto albums = library_->fetchUserAlbums();
    ASSERT_EQ(albums.size(), 1);
    EXPECT_EQ(albums.first().localizedTitle, QStringLiteral("Holiday"));
    // The asset was imported as hidden, so the album is fetched with hidden assets included.
    FetchOptions withHidden;
    withHidden.includeHiddenAssets = true;
    EXPECT_EQ(idsOf(library_->fetchAssets(albums.first(), withHidden)), QStringList{asset.localIdentifier});

    // A second import into the same album title reuses the album.
    PhotoLibrary::ImportOptions again;
    again.albumTitle = QStringLiteral("Holiday");
    importJpeg(QStringLiteral("second.jpg"), std::nullopt, again);
    EXPECT_EQ(library_->fetchUserAlbums().size(), 1);
}

TEST_F(PhotoLibraryImportTest, MakesBothPreviewsAtTheirSizes) {
    // The previews are bounded by their long side: 2000x1000 should give long sides of 1024 and
    // 256, which is why the larger of width and height is collected.
    importJpeg(QStringLiteral("big.jpg"), std::nullopt, {}, QSize(2000, 1000));
    const QStringList previews = QDir(libraryFolder() + QStringLiteral("/derivatives")).entryList(QDir::Files);
    ASSERT_EQ(previews.size(), 2);
    QList<int> sides;
    for (const QString& name : previews) {
        QImageReader reader(libraryFolder() + QStringLiteral("/derivatives/") + name);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        sides.append(std::max(reader.size().width(), reader.size().height()));
    }
    // The directory listing is ordered by name, which says nothing about size, so the sides are
    // sorted before comparing.
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (QList<int>{256, 1024}));
}

TEST_F(PhotoLibraryImportTest, VideoHasItsDisplaySizeAndDuration) {
    const LibraryAsset video = importVideo(QStringLiteral("clip.mov"));
    EXPECT_EQ(video.mediaType, AssetMediaType::video);
    EXPECT_EQ(video.pixelWidth, 320);
    EXPECT_EQ(video.pixelHeight, 240);
    // The tolerance leaves room for a container duration that is not exactly two seconds.
    EXPECT_NEAR(video.duration, 2.0, 0.2);
    ASSERT_EQ(video.resources.size(), 1);
    EXPECT_EQ(video.resources.first().type, AssetResourceType::video);
    // A video gets two stored previews, just as a photo does.
    EXPECT_EQ(filesIn(QStringLiteral("derivatives")), 2);
}

TEST_F(PhotoLibraryImportTest, CloudOnlyKeepsTheOriginalInTheCloudFolder) {
    PhotoLibrary::ImportOptions cloud;
    cloud.cloudOnly = true;
    const LibraryAsset asset = importJpeg(QStringLiteral("far.jpg"), std::nullopt, cloud);
    EXPECT_FALSE(asset.locallyAvailable);
    // Both folders are counted, so a stray local copy would fail the test even if the asset were
    // marked as not available locally.
    EXPECT_EQ(filesIn(QStringLiteral("originals")), 0);
    EXPECT_EQ(filesIn(QStringLiteral("cloud")), 1);
}

TEST_F(PhotoLibraryImportTest, BurstMembersShareTheFilesIdentifierAndTheFirstRepresentsIt) {
    const QByteArray uuid("6A7B1E0C-1F2D-4E3C-9B8A-7F6E5D4C3B2A");
    const LibraryAsset first = importJpeg(QStringLiteral("b1.jpg"), QByteArray("2024:01:01 10:00:00"), {},
                                          QSize(640, 480), uuid);
    // Same identifier and one second later, so the burst already has a member when this file
    // arrives and the new one must not represent it.
    const LibraryAsset second = importJpeg(QStringLiteral("b2.jpg"), QByteArray("2024:01:01 10:00:01"), {},
                                           QSize(640, 480), uuid);
    EXPECT_EQ(first.burstIdentifier, QString::fromLatin1(uuid));
    EXPECT_EQ(second.burstIdentifier, QString::fromLatin1(uuid));
    EXPECT_TRUE(first.representsBurst);
    EXPECT_FALSE(second.representsBurst);
}

TEST_F(PhotoLibraryImportTest, SameContentIsRefusedByNameWhateverTheFileIsCalled) {
    importJpeg(QStringLiteral("once.jpg"));
    const QString copy = inputFolder() + QStringLiteral("/copy.jpg");
    ASSERT_TRUE(QFile::copy(inputFolder() + QStringLiteral("/once.jpg"), copy));
    // Tries the very same file again and then a byte-for-byte copy under another name. Each error
    // must name the path just given, not that of the file imported first.
    for (const QString& path : {inputFolder() + QStringLiteral("/once.jpg"), copy}) {
        const auto result = library_->importFile(path, {});
        EXPECT_FALSE(result.asset);
        EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("already"))) << result.error.toStdString();
    }
    EXPECT_EQ(library_->fetchAssets(FetchOptions()).count(), 1);
    EXPECT_EQ(filesIn(QStringLiteral("originals")), 1);
}

// One refused file, with reason being a fragment that the error must contain. The fragment
// separates types the library does not take from files whose content fails to decode.
struct RefusedRow {
    const char* name;
    const char* fileName;
    QByteArray bytes;  // empty: a GIF from the fixtures
    const char* reason;
};
void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

class PhotoLibraryRefusedImportTest : public PhotoLibraryImportTest, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(PhotoLibraryRefusedImportTest, IsRefusedWithAReasonAndLeavesNoCopy) {
    const RefusedRow& row = GetParam();
    const QString name = QString::fromLatin1(row.fileName);
    // Empty bytes select the generated GIF, so a row cannot be used to test an empty file.
    const QString path = row.bytes.isEmpty() ? writeGif(inputFolder(), name) : writeFile(inputFolder(), name, row.bytes);
    ASSERT_FALSE(path.isEmpty());
    const auto result = library_->importFile(path, {});
    EXPECT_FALSE(result.asset);
    EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QString::fromLatin1(row.reason))) << result.error.toStdString();
    // Counts cannot be negative, so a sum of zero means that both folders are empty.
    EXPECT_EQ(filesIn(QStringLiteral("originals")) + filesIn(QStringLiteral("derivatives")), 0);
    EXPECT_EQ(library_->fetchAssets(FetchOptions()).count(), 0);
}

// The GIF is refused as a type although it is a real image. The upper-case JPG gets as far as the
// decoding error, which shows that the case of the extension does not matter.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhotoLibraryRefusedImportTest,
    ::testing::Values(RefusedRow{"text", "notes.txt", "hello\n", "not a supported"},
                      RefusedRow{"gif", "anim.gif", QByteArray(), "not a supported"},
                      RefusedRow{"fakeJpeg", "fake.JPG", "this is not a JPEG\n", "cannot be read as an image"},
                      RefusedRow{"fakeVideo", "fake.mp4", "this is not a video\n", "cannot be read as a video"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoLibraryImportTest, MissingFileAndFolderAreRefused) {
    // No input file has been written in this test, so the folder is created here; otherwise the
    // second path would be just another missing file and not a folder.
    QDir().mkpath(inputFolder());
    for (const QString& path : {inputFolder() + QStringLiteral("/absent.jpg"), inputFolder()}) {
        const auto result = library_->importFile(path, {});
        EXPECT_FALSE(result.asset);
        EXPECT_TRUE(result.error.contains(path));
    }
}

}  // namespace
}  // namespace lanternfold::test
