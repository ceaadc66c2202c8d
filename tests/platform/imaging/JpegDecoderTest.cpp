/*
 * Checks decodeJpeg and the thumbnails built on it against the libvips JPEG loader, which serves
 * as the reference. Both decoders' results are copied out into plain pixel records, with thrown
 * errors turned into empty values or flags, so that a test can compare successes and failures
 * alike. The fixture initialises the imaging libraries, then has cjpeg write one picture in
 * several layouts, and the tests share those bytes and the temporary folder. The tests go from
 * intact files through damaged ones to whole thumbnails, and end with a colour space that
 * decodeJpeg declines.
 */
#include <algorithm>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/ImageFilters.h"
#include "platform/imaging/JpegDecoder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using imaging::detail::decodeJpeg;

// A decoded image detached from libvips. The interpretation is kept because equal bytes under
// another colour space would still be a different picture.
struct Pixels {
    int width = 0, height = 0, bands = 0;
    VipsInterpretation interpretation = VIPS_INTERPRETATION_ERROR;
    QByteArray bytes;
};

// Libvips images are lazy: writing to memory is what runs the decode. An error in the compressed
// data can therefore throw here, after the image was created without complaint, so callers that
// expect bad files keep this call inside their try block.
Pixels pixelsOf(const vips::VImage& image) {
    size_t size = 0;
    void* data = image.write_to_memory(&size);
    Pixels pixels{image.width(), image.height(), image.bands(), image.interpretation(),
                  QByteArray(static_cast<const char*>(data), qsizetype(size))};
    // The buffer from write_to_memory belongs to the caller and comes from GLib's allocator.
    // QByteArray has made its own copy by now.
    g_free(data);
    return pixels;
}

// The libvips loader over the file's bytes, as the decoder called it before: sequential,
// fail_on=truncated. The bytes must outlive the image.
vips::VImage loaderImage(const QByteArray& file, int shrink) {
    // With a null free function the blob borrows the file's bytes, neither copying nor freeing
    // them.
    VipsBlob* blob = vips_blob_new(nullptr, file.constData(), size_t(file.size()));
    struct Unref {
        VipsBlob* blob;
        ~Unref() { vips_area_unref(VIPS_AREA(blob)); }  // the load holds a reference of its own
    } unref{blob};
    // Sequential access lets the rows be read once, from top to bottom, so each comparison builds
    // a fresh loader image.
    return vips::VImage::jpegload_buffer(blob, vips::VImage::option()
                                                   ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                   ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                                                   ->set("shrink", shrink));
}

// What the loader decodes, or none when it fails.
std::optional<Pixels> loaderPixels(const QByteArray& file, int shrink) {
    try {
        // Opening and reading share one try block: a broken header throws from the first,
        // truncated data from the second.
        return pixelsOf(loaderImage(file, shrink));
    } catch (const vips::VError&) {
        // Libvips appends messages to an error buffer that outlives the exception. Clearing it
        // keeps an expected failure out of the text of a later one.
        vips_error_clear();
        return std::nullopt;
    }
}

// What decodeJpeg gives: pixels, none for a colour space it leaves to the loader, or an error.
struct Decoded {
    // After ownPixels returns, exactly one of the three holds: pixels is set, leftToLoader is
    // true, or failed is true.
    std::optional<Pixels> pixels;
    bool leftToLoader = false;
    bool failed = false;
};

Decoded ownPixels(const QByteArray& file, int shrink) {
    Decoded decoded;
    try {
        const std::optional<vips::VImage> image = decodeJpeg(file, shrink);
        // Set before the pixels are read. If reading them then throws, an image did exist, so this
        // stays false and the result counts as failed.
        decoded.leftToLoader = !image;
        if (image)
            decoded.pixels = pixelsOf(*image);
    } catch (const vips::VError&) {
        vips_error_clear();
        decoded.failed = true;
    }
    return decoded;
}

void expectSamePixels(const Pixels& own, const Pixels& loader, const std::string& what) {
    EXPECT_EQ(own.width, loader.width) << what;
    EXPECT_EQ(own.height, loader.height) << what;
    EXPECT_EQ(own.bands, loader.bands) << what;
    EXPECT_EQ(own.interpretation, loader.interpretation) << what;
    // Compared as a bool, so that a mismatch does not make the test framework print both buffers,
    // about 1.4 MB each for an 803 x 611 colour picture.
    EXPECT_TRUE(own.bytes == loader.bytes) << what << ": pixels differ";
}

// JPEG files of one photo-like picture made by cjpeg in every layout it writes, once.
class JpegLayouts : public ::testing::Test {
protected:
    struct Layout {
        const char* name;
        QStringList cjpegArguments;
    };

    static void SetUpTestSuite() {
        imaging::initialiseImageLibraries();
        folder = new QTemporaryDir;
        // Odd sizes, so the last blocks and rows are partial at every scale.
        const QString source = folder->filePath(QStringLiteral("source.ppm"));
        // 803 and 611 both leave 3 over when divided by 8, so the last column and the last row of
        // 8 x 8 blocks are only partly filled.
        ASSERT_TRUE(test::photoLikeImage({803, 611}, 5).save(source, "PPM"));
        const std::vector<Layout> layouts = {
            {"baseline 4:2:0", {"-sample", "2x2"}},
            {"4:4:4", {"-sample", "1x1"}},
            {"4:2:2", {"-sample", "2x1"}},
            {"progressive", {"-progressive"}},
            {"restart markers", {"-restart", "2"}},
            {"a restart marker after every block", {"-restart", "1B"}},
            {"optimised Huffman tables", {"-optimize"}},
            {"arithmetic coding", {"-arithmetic"}},
            {"RGB colour space", {"-rgb"}},
            {"grey", {"-grayscale"}},
        };
        files = new std::vector<std::pair<std::string, QByteArray>>;
        for (const Layout& layout : layouts) {
            // The vector grows by one each round, so its size gives every layout a file name of
            // its own: 0.jpg, 1.jpg and so on.
            const QString out = folder->filePath(QStringLiteral("%1.jpg").arg(files->size()));
            QProcess cjpeg;
            cjpeg.start(QStringLiteral("cjpeg"), QStringList{"-quality", "88"} + layout.cjpegArguments +
                                                     QStringList{"-outfile", out, source});
            // waitForFinished is also false when cjpeg could not be started, so a missing program
            // is reported here and not as a decode failure later.
            ASSERT_TRUE(cjpeg.waitForFinished() && cjpeg.exitCode() == 0)
                << "cjpeg (libjpeg-turbo-progs) failed for " << layout.name;
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            files->emplace_back(layout.name, file.readAll());
        }
    }
    static void TearDownTestSuite() {
        delete files;
        // Deleting the QTemporaryDir also removes the directory and the files in it.
        delete folder;
    }

    // An unknown name throws, so a renamed layout cannot quietly turn a test into one of empty
    // data. The reference stays good until the suite is torn down, as the vector is not changed
    // after set-up.
    static const QByteArray& layout(const std::string& name) {
        for (const auto& [layoutName, file] : *files) {
            if (layoutName == name)
                return file;
        }
        throw std::logic_error("no layout " + name);
    }

    // Static, because the test framework builds a new fixture object for each test while the
    // encoded files are made once per suite.
    static inline QTemporaryDir* folder = nullptr;
    static inline std::vector<std::pair<std::string, QByteArray>>* files = nullptr;
};

TEST_F(JpegLayouts, EveryLayoutDecodesToTheLoadersPixelsAtEveryScale) {
    for (const auto& [name, file] : *files) {
        for (const int shrink : {1, 2, 4, 8}) {
            const std::string what = name + " at 1/" + std::to_string(shrink);
            const Decoded own = ownPixels(file, shrink);
            const std::optional<Pixels> loader = loaderPixels(file, shrink);
            // Both optionals are dereferenced below, so a missing result has to end the test here.
            ASSERT_TRUE(own.pixels) << what;
            ASSERT_TRUE(loader) << what;
            expectSamePixels(*own.pixels, *loader, what);
        }
    }
}

// The first count restart markers of a file renumbered, each a warning of corrupt data.
QByteArray withWrongRestartMarkers(QByteArray file, int count) {
    // The search begins at the start-of-scan marker, so header bytes that look like restart
    // markers stay as they are. Within the coded data a literal 0xff is followed by a zero byte,
    // which the range test below passes over.
    qsizetype at = file.indexOf("\xff\xda");
    for (int done = 0; done < count && at >= 0;) {
        at = file.indexOf('\xff', at + 1);
        if (at < 0 || at + 1 >= file.size())
            break;
        const auto marker = static_cast<unsigned char>(file[at + 1]);
        if (marker >= 0xd0 && marker <= 0xd7) {
            // Moves the number three on, modulo 8: 0xd0 becomes 0xd3 and 0xd6 becomes 0xd1.
            // Libjpeg takes a number one or two away from the expected one for a lost or repeated
            // interval and resynchronises; at three away it warns, drops the marker and decodes
            // on, so each change costs one warning and no data.
            file[at + 1] = char(0xd0 + (marker - 0xd0 + 3) % 8);
            ++done;
        }
    }
    return file;
}

// Damaged data fails, or decodes to the same pixels, exactly where the loader's does: data
// ending before the last row is an error, and so is the hundredth warning of corrupt data;
// fewer warnings, and bytes in place of the end marker, are not.
TEST_F(JpegLayouts, DamagedDataFailsWhereTheLoaderFails) {
    const QByteArray& whole = layout("baseline 4:2:0");
    QByteArray scrambled = whole;
    // Overwrites 64 bytes in the middle, which garbles the codes but keeps the file's length and
    // its end marker.
    for (qsizetype i = whole.size() / 2; i < whole.size() / 2 + 64; ++i)
        scrambled[i] = 0x55;
    const QByteArray& restarts = layout("a restart marker after every block");
    // The expected outcome is written down for each scale, and both decoders are held to it. Two
    // decoders that merely agreed with each other would not show that the rule itself had moved.
    struct Damage {
        const char* name;
        QByteArray file;
        bool failsAtFullSize, failsAtAnEighth;
    };
    const Damage rows[] = {
        {"header only", whole.left(400), true, true},
        {"cut at 30%", whole.left(whole.size() * 3 / 10), true, true},
        {"cut at 90%", whole.left(whole.size() * 9 / 10), true, true},
        // At 1/8 the last row of blocks only gives the row of 611 / 8 that is dropped.
        {"cut in the last row of blocks", whole.left(whole.size() - whole.size() / 100), true, true},
        {"end marker missing", whole.left(whole.size() - 2), true, true},
        {"end marker missing, zeros after", whole.left(whole.size() - 2) + QByteArray(64, '\0'), false, false},
        {"extraneous bytes before the end marker", whole.left(whole.size() - 2) + "\x12\x34\x56" + whole.right(2),
         false, false},
        {"scrambled entropy data", scrambled, false, false},
        {"99 wrong restart markers", withWrongRestartMarkers(restarts, 99), false, false},
        {"100 wrong restart markers", withWrongRestartMarkers(restarts, 100), true, true},
        {"not a JPEG", QByteArray(2000, 'x'), true, true},
    };
    for (const Damage& row : rows) {
        for (const int shrink : {1, 8}) {
            const std::string what = std::string(row.name) + " at 1/" + std::to_string(shrink);
            const bool fails = shrink == 1 ? row.failsAtFullSize : row.failsAtAnEighth;
            const Decoded own = ownPixels(row.file, shrink);
            const std::optional<Pixels> loader = loaderPixels(row.file, shrink);
            // The loader is checked against the table first, so a libvips that behaves differently
            // is told apart from a fault in decodeJpeg.
            EXPECT_EQ(!loader, fails) << what << ": the loader's outcome changed";
            EXPECT_EQ(own.failed, fails) << what;
            // If just one of the two decoded, the checks above have already reported it.
            if (own.pixels && loader)
                expectSamePixels(*own.pixels, *loader, what);
        }
    }
}

// A thumbnail is the picture the libvips loader and its resize give on one thread, pixel for
// pixel, at every request size, for a photo in either orientation. At the nearest scale, a
// decode at most 3% short of the request is brought up to it: 1/8 of 2400 (300) for 305,
// 1/8 of 2000 (250) for 256 and 1/4 of it (500) for 512, by ImageFilters::cubicUpscaled.
TEST_F(JpegLayouts, ThumbnailsAreTheLoadersPipelinePixelForPixel) {
    struct Photo {
        const char* name;
        QSize size;
    };
    for (const Photo& photo : {Photo{"landscape", {2400, 1800}}, Photo{"portrait", {1500, 2000}}}) {
        const QString path = test::writePhotoLikeJpeg(folder->path(), QStringLiteral("%1.jpg").arg(photo.name),
                                                      photo.size, 11);
        ASSERT_FALSE(path.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const int longer = std::max(photo.size.width(), photo.size.height());
        for (const auto scale : {imaging::JpegScale::atOrAbove, imaging::JpegScale::nearest}) {
            for (const int request : {512, 305, 300, 256, 128, 9}) {
                const bool nearest = scale == imaging::JpegScale::nearest;
                const std::string what = std::string(photo.name) + " at " + std::to_string(request) +
                                         (nearest ? ", nearest scale" : "");
                int shrink = 8;
                // Repeats the choice of scale independently of the decoder. For the nearest scale,
                // request 305 tolerates 305 * 3 / 100 = 9 pixels, so 2400 / 8 = 300 passes the
                // limit of 296 and 1/8 is kept. For atOrAbove, 300 is below 305, so the shrink
                // drops to 4, which gives 600.
                while (shrink > 1 && (nearest ? longer / shrink < request - request * 3 / 100
                                              : (longer + shrink - 1) / shrink < request))
                    shrink /= 2;
                vips::VImage expected = loaderImage(bytes, shrink);
                const int decodedLonger = std::max(expected.width(), expected.height());
                // A longer decode is reduced with Lanczos, an equal one (300 for a request of 300)
                // is left alone, and a shorter one is enlarged further down, once it is a QImage.
                const bool up = nearest && shrink > 1 && decodedLonger < request;
                if (decodedLonger > request)
                    expected = expected.resize(double(request) / decodedLonger,
                                               vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
                const Pixels decoded = pixelsOf(expected);
                ASSERT_EQ(decoded.bands, 3) << what;
                QImage reference(decoded.width, decoded.height, QImage::Format_RGB32);
                for (int y = 0; y < decoded.height; ++y)
                    for (int x = 0; x < decoded.width; ++x) {
                        // The libvips bytes are packed at three per pixel with no padding between
                        // rows, hence the check for 3 bands above.
                        const auto* p = reinterpret_cast<const uchar*>(decoded.bytes.constData()) + (qsizetype(y) * decoded.width + x) * 3;
                        reference.setPixel(x, y, qRgb(p[0], p[1], p[2]));
                    }
                if (up) {
                    const double factor = double(request) / decodedLonger;
                    // The longer side is set to the request itself and the other is rounded: 300 x
                    // 225 for a request of 305 becomes 305 x 229, from 225 * 305 / 300 = 228.75.
                    reference = ImageFilters::cubicUpscaled(
                        reference, decoded.width > decoded.height ? QSize(request, qRound(decoded.height * factor))
                                                                  : QSize(qRound(decoded.width * factor), request));
                }

                const std::optional<QImage> image = imaging::thumbnailOfImageFile(path, request, scale);
                ASSERT_TRUE(image) << what;
                if (up) {
                    EXPECT_EQ(std::max(image->width(), image->height()), request) << what;
                }
                // Sizes must agree before the loop, which reads both images at the same
                // coordinates.
                ASSERT_EQ(image->size(), reference.size()) << what;
                // Counting gives one message per thumbnail in place of one per pixel.
                qsizetype differing = 0;
                for (int y = 0; y < image->height(); ++y)
                    for (int x = 0; x < image->width(); ++x)
                        differing += image->pixel(x, y) != reference.pixel(x, y);
                EXPECT_EQ(differing, 0) << what << ": pixels differ";
            }
        }
    }
}

// CMYK (and YCCK) are the loader's: it inverts Adobe CMYK and converts it to sRGB.
TEST_F(JpegLayouts, CmykIsLeftToTheLoader) {
    // A one-band image of zeros raised to 128. The arithmetic yields floating-point values, so
    // they are cast back to the 8 bits a JPEG stores.
    const vips::VImage grey = vips::VImage::black(64, 48).linear(1, 128).cast(VIPS_FORMAT_UCHAR);
    // Joining gives four bands, and the copy relabels them as CMYK without touching the values, so
    // that the saver writes a CMYK file.
    const vips::VImage cmyk = vips::VImage::bandjoin(std::vector<vips::VImage>{grey, grey, grey, grey}).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    VipsBlob* blob = cmyk.jpegsave_buffer();
    // Copies the bytes out before the reference to the blob is given up.
    const QByteArray file(static_cast<const char*>(VIPS_AREA(blob)->data), qsizetype(VIPS_AREA(blob)->length));
    vips_area_unref(VIPS_AREA(blob));
    const Decoded own = ownPixels(file, 1);
    // Declining is an empty result and not an error, which is how a caller can tell it from a
    // damaged file.
    EXPECT_TRUE(own.leftToLoader);
    EXPECT_FALSE(own.failed);

    const QString path = folder->filePath(QStringLiteral("cmyk.jpg"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closing flushes the data, so the thumbnail call finds the complete file under this path.
    out.close();
    // The request equals the longer side, so the result keeps the picture's 64 x 48. It shows that
    // a file decodeJpeg declines still gets a thumbnail.
    const std::optional<QImage> image = imaging::thumbnailOfImageFile(path, 64);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(64, 48));
}

}  // namespace
}  // namespace lanternfold
