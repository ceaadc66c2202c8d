/*
 * Checks how facts about a photo are gathered into one record and turned into display text. The
 * pure steps, namely shutter text, merging EXIF values into a record and mapping a library asset,
 * are called statically with tables of input and wanted output. The loader itself runs on files in
 * a temporary folder, and the tests block on its futures before comparing. The cache test deletes
 * a file after its first load, so that a stored answer can be told from a fresh read by whether
 * the file size is still there.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CameraJpegFixture.h"
#include "platform/imaging/ImageExifProperties.h"
#include "support/MediaFixtures.h"
#include "viewers/PhotoInfoPanel.h"
#include "viewers/PhotoMetadataLoader.h"

namespace lanternfold {
namespace {

namespace keys = imaging::exifkeys;

TEST(PhotoMetadataLoaderTest, ShutterSpeedTexts) {
    // An absent text means the function must give no value at all, which differs from giving an
    // empty string.
    struct Row {
        double seconds;
        std::optional<QString> text;
    };
    // From one second up the text is the number with one decimal; below that it is 1 over the
    // rounded reciprocal. So 0.008 gives 1/125s, and 0.6 has the reciprocal 1.67, which rounds to
    // 2 and gives 1/2s. The value 1e-300 is positive and finite, but its reciprocal of 1e300 is
    // far beyond any integer type, so it has no text either.
    const Row rows[] = {
        {1, QStringLiteral("1.0s")},
        {2.5, QStringLiteral("2.5s")},
        {30, QStringLiteral("30.0s")},
        {0.008, QStringLiteral("1/125s")},
        {0.0125, QStringLiteral("1/80s")},
        {0.4, QStringLiteral("1/3s")},  // 2.5 rounds away from zero
        {0.6, QStringLiteral("1/2s")},
        {0.7, QStringLiteral("1/1s")},  // a reciprocal below 2 becomes 1
        {0.999, QStringLiteral("1/1s")},
        // Values without a meaningful text leave the field absent instead of stopping.
        {0, std::nullopt},
        {-0.01, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {1e-300, std::nullopt},
    };
    for (const Row& row : rows) {
        // A failed EXPECT does not end the loop, so the trace tells which row it belongs to.
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(PhotoMetadataLoader::formatShutterSpeed(row.seconds), row.text);
    }
}

TEST(PhotoMetadataLoaderTest, ApplyExifTakesOnlyValuesOfTheExpectedType) {
    // Every field that the EXIF step can write starts out filled, so a kept, a replaced and a
    // cleared value can be told apart.
    PhotoMetadata before;
    before.cameraMake = QStringLiteral("Old make");
    before.cameraModel = QStringLiteral("Old model");
    before.lens = QStringLiteral("Old lens");
    before.aperture = 4.0;
    before.shutterSpeed = QStringLiteral("1/60s");
    before.iso = 800;
    before.focalLength = 50;

    struct Row {
        const char* name;
        QVariantMap properties;
        // Each row states only its differences from the starting record. Fields it leaves alone
        // are still compared, so an unwanted change to one of them fails the row.
        std::function<void(PhotoMetadata&)> expect;  // turns `before` into the wanted result
    };
    // Camera make and model sit in a nested TIFF dictionary, the lens and exposure values in an
    // Exif one. The two helpers build a map holding just one of them, which lets a row test what
    // happens when the other is absent.
    const auto tiff = [](QVariantMap values) { return QVariantMap{{keys::tiffDictionary, values}}; };
    const auto exif = [](QVariantMap values) { return QVariantMap{{keys::exifDictionary, values}}; };
    // Two rules are at work. Make, model and lens are rewritten whenever their dictionary is
    // present, and become absent if the entry is missing or is not text. Aperture, shutter, ISO
    // and focal length change only when a value of the right type is found, and otherwise keep
    // what they had.
    const Row rows[] = {
        {"nothing: all kept", {}, [](PhotoMetadata&) {}},
        {"make and model trimmed of spaces and line breaks",
         tiff({{keys::make, QStringLiteral("  Canon\n")}, {keys::model, QStringLiteral("\tEOS R5 ")}}),
         [](PhotoMetadata& m) {
             m.cameraMake = QStringLiteral("Canon");
             m.cameraModel = QStringLiteral("EOS R5");
         }},
        {"make that is a number becomes absent, missing model too", tiff({{keys::make, qint64(42)}}),
         [](PhotoMetadata& m) {
             // The TIFF dictionary exists, so both names are taken from it: 42 is not text and the
             // model has no entry, which clears both old names.
             m.cameraMake.reset();
             m.cameraModel.reset();
         }},
        {"without an Exif dictionary the exposure stays", tiff({{keys::make, QStringLiteral("Sony")}}),
         [](PhotoMetadata& m) {
             // The lens stays as well here, because it is cleared only when an Exif dictionary is
             // there to be read.
             m.cameraMake = QStringLiteral("Sony");
             m.cameraModel.reset();
         }},
        {"Exif values replace; the lens goes when absent",
         exif({{keys::fNumber, 1.8}, {keys::exposureTime, 0.008}, {keys::isoSpeedRatings, QVariantList{qint64(100), qint64(200)}},
               {keys::focalLength, 26.0}}),
         [](PhotoMetadata& m) {
             // The map has no lens entry, so the old lens goes. The exposure time of 0.008 is
             // stored as finished text, and of the ISO list 100, 200 the first entry is taken.
             m.lens.reset();
             m.aperture = 1.8;
             m.shutterSpeed = QStringLiteral("1/125s");
             m.iso = 100;
             m.focalLength = 26.0;
         }},
        {"empty ISO list and wrong types keep the old values",
         exif({{keys::lensModel, QStringLiteral(" 24-70mm \n")}, {keys::fNumber, QStringLiteral("f/2")},
               {keys::exposureTime, QStringLiteral("fast")}, {keys::isoSpeedRatings, QVariantList{}},
               {keys::focalLength, QVariantList{}}}),
         [](PhotoMetadata& m) { m.lens = QStringLiteral("24-70mm"); }},
        {"ISO list with a non-integer keeps the old ISO", exif({{keys::isoSpeedRatings, QVariantList{1.5}}}),
         [](PhotoMetadata& m) { m.lens.reset(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The merge changes the record in place, so each row works on its own copy and no result
        // leaks into the next row.
        PhotoMetadata got = before;
        PhotoMetadataLoader::applyExif(row.properties, got);
        PhotoMetadata want = before;
        row.expect(want);
        // Comparing whole records also catches changes to fields that no row mentions.
        EXPECT_EQ(got, want);
    }
}

TEST(PhotoMetadataLoaderTest, RealJpegWithCameraExifGivesTheExposureLine) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test::CameraExif exif = test::phoneCameraExif();
    exif.make = QByteArray("Apple ");  // read back trimmed
    const QString path = test::writeCameraJpeg(folder.path(), QStringLiteral("IMG_0001.jpg"), {640, 480}, exif);
    // Without a written file the loader would still return a record, and the failures below would
    // point at the wrong cause.
    ASSERT_FALSE(path.isEmpty());

    PhotoMetadataLoader loader;
    // The load gives a future; result() blocks until the record is ready.
    const PhotoMetadata metadata = loader.metadata(PhotoItem(QUrl::fromLocalFile(path))).result();
    EXPECT_EQ(metadata.filename, QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(metadata.fileSize, QFileInfo(path).size());
    EXPECT_TRUE(metadata.date);
    // The size comes back in pixels as a floating-point size, equal to the 640 x 480 that the
    // fixture was asked to write.
    EXPECT_EQ(metadata.dimensions, QSizeF(640, 480));
    EXPECT_EQ(metadata.cameraMake, QStringLiteral("Apple"));
    EXPECT_EQ(PhotoInfoPanel::cameraName(metadata), QStringLiteral("Apple iPhone 15 Pro"));
    EXPECT_EQ(metadata.lens, QStringLiteral("iPhone 15 Pro back triple camera 6.765mm f/1.78"));
    // The summary joins focal length, aperture, shutter and ISO in that order with bullets between
    // them.
    EXPECT_EQ(PhotoInfoPanel::exposureSummary(metadata), QStringLiteral("26mm  •  ƒ/1.8  •  1/125s  •  ISO 100"));
    EXPECT_FALSE(metadata.location);  // files never carry a location here
}

TEST(PhotoMetadataLoaderTest, FilesWithoutExifOrNotImagesGiveOnlyFileFacts) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row {
        const char* name;
        QString path;
        bool wantDimensions;
        // Also decides whether a date is wanted, since size and date are present or absent
        // together in these rows.
        bool wantSize;
    };
    // The SVG row shows that a .jpg name is not enough: the file exists and has a size, but no
    // dimensions are reported for its content. The missing file lacks size and date too.
    const Row rows[] = {
        {"JPEG without EXIF", test::writeJpeg(folder.path(), QStringLiteral("plain.jpg")), true, true},
        {"SVG named as a photo", test::writeFile(folder.path(), QStringLiteral("vector.jpg"), test::svgDocument()), false, true},
        {"missing file", folder.filePath(QStringLiteral("gone.jpg")), false, false},
    };
    PhotoMetadataLoader loader;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A missing file still finishes with a record that holds the names, so callers get a
        // result rather than a failed future.
        const PhotoMetadata metadata = loader.metadata(PhotoItem(QUrl::fromLocalFile(row.path))).result();
        EXPECT_EQ(metadata.filename, QFileInfo(row.path).fileName());
        EXPECT_EQ(metadata.folder, folder.path());  // named from the path, even for a missing file
        EXPECT_EQ(metadata.dimensions.has_value(), row.wantDimensions);
        EXPECT_EQ(metadata.fileSize.has_value(), row.wantSize);
        EXPECT_EQ(metadata.date.has_value(), row.wantSize);
        EXPECT_FALSE(PhotoInfoPanel::hasCameraSection(metadata));
    }
}

TEST(PhotoMetadataLoaderTest, CacheAnswersRepeatsAndEvictsTheFirstStoredAfterTheLimit) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = test::writeJpeg(folder.path(), QStringLiteral("first.jpg"));
    const PhotoItem first(QUrl::fromLocalFile(path));
    PhotoMetadataLoader loader;
    const PhotoMetadata original = loader.metadata(first).result();
    // The size must be present now, because its absence after the reload is what proves that the
    // cache was bypassed.
    ASSERT_TRUE(original.fileSize);
    ASSERT_TRUE(QFile::remove(path));

    // The file is gone, yet a repeat is answered from the cache.
    EXPECT_EQ(loader.metadata(first).result(), original);
    // Starting at 1 leaves room for the photo already stored: with a limit of 500 this adds 499
    // entries and fills the cache exactly. Records of missing files are stored like others.
    for (int i = 1; i < PhotoMetadataLoader::cacheLimit; ++i) {
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing-%1.jpg").arg(i)));
        // Waiting for each load before starting the next fixes the order in which the entries are
        // stored.
        loader.metadata(PhotoItem(url)).waitForFinished();
    }
    EXPECT_EQ(loader.metadata(first).result(), original);  // 500 stored: still there
    // One entry over the limit pushes out the oldest stored one. The photo was asked for just
    // before, yet it is the one to go, so a repeat request does not renew an entry's place.
    const QUrl extra = QUrl::fromLocalFile(folder.filePath(QStringLiteral("the-501st.jpg")));
    loader.metadata(PhotoItem(extra)).waitForFinished();
    const QStringList stored = loader.storedIDsForTests().result();
    EXPECT_EQ(stored.size(), PhotoMetadataLoader::cacheLimit);
    EXPECT_FALSE(stored.contains(first.id));

    // Loaded again (the file is gone now) and stored as the newest.
    const PhotoMetadata reloaded = loader.metadata(first).result();
    // No size means the path was read again instead of being answered from the old record.
    EXPECT_FALSE(reloaded.fileSize);
    // The IDs are listed from oldest to newest, so a reloaded entry stands last.
    EXPECT_EQ(loader.storedIDsForTests().result().constLast(), first.id);
}

TEST(PhotoMetadataLoaderTest, LibraryAssetTakesThePhotoResourceElseTheFirst) {
    struct Row {
        const char* name;
        QList<AssetResource> resources;
        std::optional<QString> filename;
        std::optional<qint64> fileSize;
    };
    // The photo resource wins wherever it stands in the list, and without one the first entry is
    // used. Name and size come from the same resource, and a size of 0 counts as unknown.
    const Row rows[] = {
        {"photo resource after a video", {{AssetResourceType::pairedVideo, "IMG_1.MOV", 900}, {AssetResourceType::photo, "IMG_1.HEIC", 300}},
         QStringLiteral("IMG_1.HEIC"), 300},
        {"no photo resource: the first", {{AssetResourceType::video, "CLIP.MP4", 5000}, {AssetResourceType::pairedVideo, "X.MOV", 1}},
         QStringLiteral("CLIP.MP4"), 5000},
        {"unknown size", {{AssetResourceType::photo, "IMG_2.JPG", 0}}, QStringLiteral("IMG_2.JPG"), std::nullopt},
        {"no resources", {}, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LibraryAsset asset;
        asset.localIdentifier = QStringLiteral("not-in-any-library");
        asset.pixelWidth = 4032;
        asset.pixelHeight = 3024;
        asset.creationDate = QDateTime(QDate(2024, 3, 5), QTime(9, 30));
        // The point holds latitude in x and longitude in y; swapping them would move the photo
        // elsewhere on the map.
        asset.location = QPointF(48.8584, 2.2945);
        asset.resources = row.resources;
        const PhotoMetadata metadata = PhotoMetadataLoader::loadLibraryMetadata(asset);
        EXPECT_EQ(metadata.filename, row.filename);
        EXPECT_EQ(metadata.fileSize, row.fileSize);
        EXPECT_EQ(metadata.dimensions, QSizeF(4032, 3024));
        EXPECT_EQ(metadata.date, asset.creationDate);
        // Must stop the test on failure, as the next line reads through the optional.
        ASSERT_TRUE(metadata.location);
        EXPECT_DOUBLE_EQ(metadata.location->latitude, 48.8584);
        EXPECT_FALSE(metadata.cameraMake);  // no original to read
        EXPECT_FALSE(metadata.folder);
    }
}

}  // namespace
}  // namespace lanternfold
