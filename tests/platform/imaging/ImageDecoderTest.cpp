#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "platform/imaging/ImageDecoder.h"
#include "tests/support/MediaFixtures.h"

using lanternfold::imaging::areaThumbnailOfImageFile;
using lanternfold::imaging::JpegScale;
using lanternfold::imaging::KeptDecode;
using lanternfold::imaging::thumbnailOfImageFile;
namespace fixtures = lanternfold::test;

namespace {

// Files shared by every case of this program; written once.
class Media {
public:
    static Media& get() {
        static Media media;
        return media;
    }
    QString folder() const { return dir_.path(); }
    QString photo12mp, marker, png, pngAlpha, tiff, webp, heic, dng, dngRotated;

private:
    Media() {
        const QString f = dir_.path();
        photo12mp = fixtures::writePhotoLikeJpeg(f, QStringLiteral("photo.jpg"));
        marker = fixtures::writeJpeg(f, QStringLiteral("marker.jpg"));
        png = fixtures::writePng(f, QStringLiteral("opaque.png"), QSize(300, 200), false);
        pngAlpha = fixtures::writePng(f, QStringLiteral("alpha.png"), QSize(300, 200), true);
        tiff = fixtures::writeTiff(f, QStringLiteral("marker.tif"), QSize(300, 200));
        webp = fixtures::writeWebp(f, QStringLiteral("marker.webp"), QSize(300, 200));
        heic = fixtures::writeHeic(f, QStringLiteral("marker.heic"), QSize(320, 240));
        dng = fixtures::writeDng(f, QStringLiteral("marker.dng"), QSize(400, 300));
        dngRotated = fixtures::writeDng(f, QStringLiteral("rotated.DNG"), QSize(400, 300), 6);
    }
    QTemporaryDir dir_;
};

// The quadrant (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) whose centre
// pixel is red, or -1; every other quadrant centre must be grey.
int redQuadrant(const QImage& image) {
    int red = -1;
    for (int q = 0; q < 4; ++q) {
        const QRgb pixel = image.pixel((q % 2 == 0 ? 1 : 3) * image.width() / 4, (q < 2 ? 1 : 3) * image.height() / 4);
        if (fixtures::looksRed(pixel)) {
            if (red >= 0)
                return -1;
            red = q;
        } else if (!fixtures::looksGrey(pixel)) {
            return -1;
        }
    }
    return red;
}

struct SizeCase {
    const char* label;
    QString Media::*file;
    int request;
    QSize expected;
};

void PrintTo(const SizeCase& row, std::ostream* out) {
    *out << row.label;
}


class DecodedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DecodedSize, FitsTheRequestKeepingAspect) {
    const SizeCase& row = GetParam();
    const QString path = Media::get().*row.file;
    if (path.isEmpty() && row.file == &Media::heic)
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    ASSERT_FALSE(path.isEmpty());
    const std::optional<QImage> image = thumbnailOfImageFile(path, row.request);
    ASSERT_TRUE(image.has_value());
    EXPECT_LE(std::max(image->width(), image->height()), row.request);
    EXPECT_NEAR(image->width(), row.expected.width(), 1);
    EXPECT_NEAR(image->height(), row.expected.height(), 1);
    EXPECT_EQ(std::max(image->width(), image->height()), std::max(row.expected.width(), row.expected.height()));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodedSize,
    ::testing::Values(SizeCase{"jpeg12mp_512", &Media::photo12mp, 512, {512, 384}},
                      SizeCase{"jpeg12mp_9", &Media::photo12mp, 9, {9, 7}},
                      SizeCase{"jpeg_neverUpscaled", &Media::marker, 1000, {640, 480}},
                      SizeCase{"png", &Media::png, 256, {256, 171}},
                      SizeCase{"tiff", &Media::tiff, 100, {100, 67}},
                      SizeCase{"webp", &Media::webp, 150, {150, 100}},
                      SizeCase{"heic", &Media::heic, 160, {160, 120}},
                      // LibRaw's half-size decode of a 400 x 300 sensor is 200 x 150.
                      SizeCase{"dng", &Media::dng, 100, {100, 75}},
                      SizeCase{"dngHalfSizeCap", &Media::dng, 512, {200, 150}}),
    [](const auto& info) { return std::string(info.param.label); });

struct OrientationCase {
    int orientation;
    int redQuadrant;  // where the stored top-left corner is displayed
};
void PrintTo(const OrientationCase& row, std::ostream* out) { *out << "orientation " << row.orientation; }

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, JpegComesBackUpright) {
    const OrientationCase& row = GetParam();
    fixtures::JpegRecipe options;
    options.size = QSize(64, 48);
    options.orientation = row.orientation;
    const QString path = fixtures::writeJpeg(Media::get().folder(),
                                             QStringLiteral("orientation-%1.jpg").arg(row.orientation), options);
    const bool portrait = row.orientation >= 5;
    for (int request : {256, 16}) {
        const std::optional<QImage> image = thumbnailOfImageFile(path, request);
        ASSERT_TRUE(image.has_value()) << request;
        EXPECT_EQ(image->height() > image->width(), portrait) << request;
        EXPECT_EQ(redQuadrant(*image), row.redQuadrant) << request;
        // The hash stage's own reduction turns it alike.
        const std::optional<QImage> averaged = areaThumbnailOfImageFile(path, request);
        ASSERT_TRUE(averaged.has_value()) << request;
        EXPECT_EQ(averaged->size(), image->size()) << request;
        EXPECT_EQ(redQuadrant(*averaged), row.redQuadrant) << request;
    }
}

INSTANTIATE_TEST_SUITE_P(AllEight, Orientation,
                         ::testing::Values(OrientationCase{1, 0}, OrientationCase{2, 1}, OrientationCase{3, 3},
                                           OrientationCase{4, 2}, OrientationCase{5, 0}, OrientationCase{6, 1},
                                           OrientationCase{7, 3}, OrientationCase{8, 2}),
                         [](const auto& info) { return std::to_string(info.param.orientation); });

TEST(ImageDecoder, UprightContentForEveryFormat) {
    const Media& media = Media::get();
    for (const QString& path : {media.marker, media.png, media.tiff, media.webp, media.heic, media.dng}) {
        if (path.isEmpty())
            continue;  // HEIC without an encoder
        const std::optional<QImage> image = thumbnailOfImageFile(path, 128);
        ASSERT_TRUE(image.has_value()) << path.toStdString();
        EXPECT_EQ(redQuadrant(*image), 0) << path.toStdString();
    }
}

// PNG, TIFF and WebP files stored turned, with an EXIF orientation saying so, come back upright.
// The marker photo stored a quarter turn anticlockwise, with orientation 6 to turn it back, as
// folder/turned.SUFFIX (.png, .tif or .webp).
QString writeTurnedMarker(const QString& folder, const char* suffix) {
    vips::VImage turned =
        vips::VImage::new_from_file(Media::get().png.toUtf8().constData()).rot(VIPS_ANGLE_D270).copy_memory();
    turned.set(VIPS_META_ORIENTATION, 6);
    fixtures::JpegRecipe exif;
    exif.orientation = 6;
    const QByteArray block = fixtures::exifBlock(exif);  // PNG and WebP keep orientation in EXIF
    vips_image_set_blob_copy(turned.get_image(), VIPS_META_EXIF_NAME, block.constData(), size_t(block.size()));
    const QString path = folder + QStringLiteral("/turned") + QLatin1String(suffix);
    turned.write_to_file(path.toUtf8().constData());
    return path;
}

TEST(ImageDecoder, TurnedPngTiffAndWebpComeBackUpright) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* suffix : {".png", ".tif", ".webp"}) {
        const QString path = writeTurnedMarker(folder.path(), suffix);
        ASSERT_EQ(vips::VImage::new_from_file(path.toUtf8().constData()).get_int(VIPS_META_ORIENTATION), 6) << suffix;
        for (const int request : {128, 40}) {
            const std::optional<QImage> image = thumbnailOfImageFile(path, request);
            ASSERT_TRUE(image.has_value()) << suffix;
            EXPECT_GT(image->width(), image->height()) << suffix << " at " << request;
            EXPECT_EQ(redQuadrant(*image), 0) << suffix << " at " << request;
        }
    }
}

TEST(ImageDecoder, RawOrientationIsApplied) {
    const std::optional<QImage> image = thumbnailOfImageFile(Media::get().dngRotated, 100);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(75, 100));
    EXPECT_EQ(redQuadrant(*image), 1);
}

TEST(ImageDecoder, ThumbnailIsMadeFromTheFullImageNotTheExifPreview) {
    QImage blue(160, 120, QImage::Format_RGB32);
    blue.fill(QColor(20, 40, 230));
    fixtures::JpegRecipe options;
    options.exifThumbnail = blue;
    options.orientation = 1;
    const QString path = fixtures::writeJpeg(Media::get().folder(), QStringLiteral("with-preview.jpg"), options);
    for (int request : {160, 9}) {
        const std::optional<QImage> image = thumbnailOfImageFile(path, request);
        ASSERT_TRUE(image.has_value());
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                ASSERT_LT(qBlue(image->pixel(x, y)), 200) << request << " at " << x << "," << y;
            }
        }
        if (request == 160) {
            EXPECT_EQ(redQuadrant(*image), 0);
        }
    }
}

TEST(ImageDecoder, AlphaIsKeptAndOpaqueImagesHaveNone) {
    const std::optional<QImage> alpha = thumbnailOfImageFile(Media::get().pngAlpha, 300);
    ASSERT_TRUE(alpha.has_value());
    EXPECT_EQ(alpha->format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(alpha->pixel(10, 10)), 255);
    EXPECT_TRUE(fixtures::looksRed(alpha->pixel(10, 10)));
    EXPECT_EQ(qAlpha(alpha->pixel(280, 10)), 0);
    EXPECT_NEAR(qAlpha(alpha->pixel(10, 190)), 128, 2);
    EXPECT_TRUE(fixtures::looksGrey(alpha->pixel(10, 190)));  // not premultiplied

    for (const QString& path : {Media::get().png, Media::get().marker}) {
        const std::optional<QImage> opaque = thumbnailOfImageFile(path, 64);
        ASSERT_TRUE(opaque.has_value());
        EXPECT_EQ(opaque->format(), QImage::Format_RGB32);
    }
}

// Decodes the files on 8 threads at once, decode k of thread t taking file (k + t), and counts
// per thread the images that differ from those of one decode at a time.
std::vector<int> mismatchesOnEightThreads(const std::vector<QString>& files, int size, int decodesPerThread) {
    std::vector<QImage> expected;
    for (const QString& path : files)
        expected.push_back(thumbnailOfImageFile(path, size).value_or(QImage()));
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < decodesPerThread; ++k) {
                const size_t i = size_t(k + t) % files.size();
                if (thumbnailOfImageFile(files[i], size).value_or(QImage()) != expected[i])
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return mismatches;
}

TEST(ImageDecoder, ConcurrentDecodesGiveTheSameImages) {
    const Media& media = Media::get();
    const std::vector<QString> files{media.marker, media.png, media.tiff, media.webp, media.dng, media.photo12mp};
    EXPECT_EQ(mismatchesOnEightThreads(files, 64, 3 * int(files.size())), std::vector<int>(8, 0));
}

// Every decode that resamples builds and frees compiled vector programs; many small ones on
// many threads at once must neither crash nor differ.
TEST(ImageDecoder, ManySmallResampledDecodesAtOnceGiveTheSameImages) {
    const Media& media = Media::get();
    EXPECT_EQ(mismatchesOnEightThreads({media.marker, media.png, media.webp}, 100, 150), std::vector<int>(8, 0));
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// libvips' operation cache would keep every file it opened alive.
TEST(ImageDecoder, LeavesNoFileOpen) {
    const Media& media = Media::get();
    const std::vector<QString> files{media.marker, media.png, media.tiff, media.webp, media.heic, media.dng,
                                     media.folder() + QStringLiteral("/absent.jpg")};
    thumbnailOfImageFile(media.marker, 32);
    const int before = openDescriptors();
    for (int round = 0; round < 10; ++round)
        for (const QString& path : files)
            thumbnailOfImageFile(path, 32 + round);
    // Not equal: descriptors of the earlier tests' pools may close meanwhile.
    EXPECT_LE(openDescriptors(), before);
}

// Largest difference of any channel of any pixel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Mean difference of the channels of two images of one size.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The hash stage's image is the thumbnail, a JPEG's brought down by an area average instead of
// lanczos3: the same size and nearly the same pixels. Other formats, and JPEGs that need no
// reduction, are the thumbnail itself.
TEST(ImageDecoder, AreaThumbnailIsTheThumbnailReducedByArea) {
    const Media& media = Media::get();
    struct Row {
        const char* label;
        QString path;
        int request;
        bool reducedByArea;
    };
    const Row rows[] = {
        {"12-megapixel JPEG", media.photo12mp, 128, true},
        {"marker JPEG", media.marker, 128, true},
        {"JPEG at its decoded size", media.marker, 80, false},
        {"PNG", media.png, 128, false},
        {"WebP", media.webp, 128, false},
        {"DNG", media.dng, 128, false},
    };
    for (const Row& row : rows) {
        const std::optional<QImage> thumbnail = thumbnailOfImageFile(row.path, row.request);
        const std::optional<QImage> averaged = areaThumbnailOfImageFile(row.path, row.request);
        ASSERT_TRUE(thumbnail && averaged) << row.label;
        ASSERT_EQ(averaged->size(), thumbnail->size()) << row.label;
        if (row.reducedByArea)
            EXPECT_LT(meanDifference(*averaged, *thumbnail), 3.0) << row.label;
        else
            EXPECT_EQ(*averaged, *thumbnail) << row.label;
    }
    // Away from the red block's edges the two reductions agree to a level or two.
    const QImage thumbnail = *thumbnailOfImageFile(media.marker, 128);
    const QImage averaged = *areaThumbnailOfImageFile(media.marker, 128);
    for (const QPoint at : {QPoint(20, 20), QPoint(100, 20), QPoint(20, 70), QPoint(100, 70)})
        EXPECT_LE(largestDifference(averaged.copy(QRect(at, QSize(8, 8))), thumbnail.copy(QRect(at, QSize(8, 8)))), 2)
            << at.x() << "," << at.y();
}

// A decode kept by the hash stage gives the scorer's request, pixel for pixel, where the file
// would be decoded at the same scale for it, and is not kept where it would not. A file of
// another format the scorer measures as a JPEG, which the hash decodes whole too, keeps those
// averages, for that request only.
TEST(ImageDecoder, KeptDecodeGivesTheImageOfItsOwnRequest) {
    const Media& media = Media::get();
    fixtures::JpegRecipe turned;
    turned.size = QSize(4000, 3000);
    turned.pixels = fixtures::photoLikeImage(turned.size, 7);
    turned.orientation = 6;
    const QString turnedPath = fixtures::writeJpeg(media.folder(), QStringLiteral("turned-12mp.jpg"), turned);
    const QString mid = fixtures::writePhotoLikeJpeg(media.folder(), QStringLiteral("mid.jpg"), {1600, 1200}, 3);
    const QString largeHeic = fixtures::writeHeic(media.folder(), QStringLiteral("large.heic"), QSize(2400, 1800));
    QTemporaryDir turnedFolder;
    const QString turnedPng = writeTurnedMarker(turnedFolder.path(), ".png");
    const QString turnedTiff = writeTurnedMarker(turnedFolder.path(), ".tif");
    struct Row {
        const char* label;
        QString path;
        bool kept;
        bool jpeg = true;
    };
    for (const Row& row : {Row{"12 megapixels", media.photo12mp, true}, Row{"12 megapixels, turned", turnedPath, true},
                           Row{"1600 x 1200: 1/8 for the hash, 1/2 for the scorer", mid, false},
                           Row{"PNG", media.png, true, false}, Row{"PNG with alpha", media.pngAlpha, false, false},
                           Row{"TIFF", media.tiff, true, false}, Row{"WebP, decoded small for the hash", media.webp, false, false},
                           Row{"HEIC", media.heic, true, false}, Row{"HEIC 2400 x 1800", largeHeic, true, false},
                           Row{"PNG, turned", turnedPng, true, false}, Row{"TIFF, turned", turnedTiff, true, false}}) {
        std::optional<KeptDecode> kept;
        const std::optional<QImage> hashImage =
            areaThumbnailOfImageFile(row.path, 128, 512, JpegScale::nearest, &kept);
        ASSERT_TRUE(hashImage) << row.label;
        EXPECT_EQ(*hashImage, *areaThumbnailOfImageFile(row.path, 128)) << row.label;
        ASSERT_EQ(kept.has_value(), row.kept) << row.label;
        if (!kept)
            continue;
        EXPECT_GT(kept->byteSize(), 0) << row.label;
        EXPECT_EQ(kept->thumbnail(512, JpegScale::nearest), thumbnailOfImageFile(row.path, 512, JpegScale::nearest))
            << row.label;
        if (!row.jpeg) {
            EXPECT_FALSE(kept->thumbnail(512, JpegScale::atOrAbove)) << row.label;
            continue;
        }
        // Another request at the same scale is the thumbnail too; one at another scale is not made.
        EXPECT_EQ(kept->thumbnail(256, JpegScale::atOrAbove), thumbnailOfImageFile(row.path, 256)) << row.label;
        EXPECT_FALSE(kept->thumbnail(1024, JpegScale::atOrAbove)) << row.label;
    }
}

TEST(ImageDecoder, RequestsOfNoSizeGiveNothing) {
    EXPECT_FALSE(thumbnailOfImageFile(Media::get().marker, 0).has_value());
    EXPECT_FALSE(thumbnailOfImageFile(Media::get().marker, -5).has_value());
    EXPECT_FALSE(areaThumbnailOfImageFile(Media::get().marker, 0).has_value());
}

}  // namespace
