/*
 * Checks the size, date and burst identifier read from image headers against fixtures written with
 * known values. A table of formats drives two tests: one compares readImageProperties with the
 * expected values, the other compares it with the header that the thumbnail decoder hands back.
 * Further tests cover damaged, cut, oversized and foreign files, and reads from several threads.
 * The fixtures go into one temporary folder shared by the whole process, so different files need
 * different names.
 */
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/ImageMetadata.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"

using lanternfold::imaging::ImageProperties;
using lanternfold::imaging::JpegScale;
using lanternfold::imaging::readImageProperties;
namespace fixtures = lanternfold::test;

namespace {

// Created on first use and removed with its contents when the process ends. Tests write into the
// same folder, so reusing a name for other content would replace an earlier fixture.
QString folder() {
    static QTemporaryDir dir;
    return dir.path();
}

fixtures::JpegRecipe jpeg(QSize size, int orientation, std::optional<QByteArray> date,
                        std::optional<QByteArray> burst = std::nullopt) {
    fixtures::JpegRecipe options;
    options.size = size;
    options.orientation = orientation;
    options.dateTimeOriginal = std::move(date);
    options.appleBurstUuid = std::move(burst);
    return options;
}

// The fixture is made by a function so that the file is written when the test runs, not while the
// table is being initialised. An empty optional in date or burst is itself an expectation: the
// reader must report no value.
struct PropertiesCase {
    const char* label;
    std::function<QString()> make;  // empty path: the format cannot be written here
    qint64 width;
    qint64 height;
    std::optional<QString> date;
    std::optional<QString> burst;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// type. Without it a failing case is not shown by its label.
void PrintTo(const PropertiesCase& row, std::ostream* out) {
    *out << row.label;
}


const PropertiesCase propertiesCases[] = {
    // Size as stored: orientation 6 displays portrait but reports the landscape size.
    {"jpegOrientedWithDate",
     [] { return fixtures::writeJpeg(folder(), "a.jpg", jpeg({640, 480}, 6, "2023:05:01 09:30:00")); }, 640, 480,
     QStringLiteral("2023:05:01 09:30:00"), std::nullopt},
    {"jpegWithoutExif", [] { return fixtures::writeJpeg(folder(), "b.JPG", jpeg({200, 100}, 0, std::nullopt)); },
     200, 100, std::nullopt, std::nullopt},
    // The text is handed over raw; judging it is the caller's business.
    {"jpegZeroDate",
     [] { return fixtures::writeJpeg(folder(), "c.jpg", jpeg({64, 48}, 0, "0000:00:00 00:00:00")); }, 64, 48,
     QStringLiteral("0000:00:00 00:00:00"), std::nullopt},
    {"appleBurst",
     [] {
         return fixtures::writeJpeg(folder(), "d.jpg",
                                    jpeg({64, 48}, 1, "2024:01:02 03:04:05", "8E6C9F2B-31A7-4F0E-9D1C-5B7A2E4C6D80"));
     },
     64, 48, QStringLiteral("2024:01:02 03:04:05"), QStringLiteral("8E6C9F2B-31A7-4F0E-9D1C-5B7A2E4C6D80")},
    {"png", [] { return fixtures::writePng(folder(), "e.png", {300, 200}, true); }, 300, 200, std::nullopt,
     std::nullopt},
    {"tiff", [] { return fixtures::writeTiff(folder(), "f.tiff", {120, 90}); }, 120, 90, std::nullopt, std::nullopt},
    {"heic", [] { return fixtures::writeHeic(folder(), "g.heic", {320, 240}); }, 320, 240, std::nullopt,
     std::nullopt},
    {"heicWithDate", [] { return fixtures::writeHeic(folder(), "g2.HEIC", {320, 240}, QByteArray("2019:06:30 23:59:58")); },
     320, 240, QStringLiteral("2019:06:30 23:59:58"), std::nullopt},
    {"dngWithDate",
     [] { return fixtures::writeDng(folder(), "h.dng", {400, 300}, 6, QByteArray("2022:12:24 18:00:00")); }, 400, 300,
     QStringLiteral("2022:12:24 18:00:00"), std::nullopt},
};

class Properties : public ::testing::TestWithParam<PropertiesCase> {};

TEST_P(Properties, ReadFromTheHeader) {
    const PropertiesCase& row = GetParam();
    const QString path = row.make();
    // Only the HEIC rows may be skipped. An empty path for another format means that its fixture
    // could not be written, and the assertion below fails.
    if (path.isEmpty() && std::string(row.label).starts_with("heic"))
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    ASSERT_FALSE(path.isEmpty());
    const std::optional<ImageProperties> properties = readImageProperties(path);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->pixelWidth, row.width);
    EXPECT_EQ(properties->pixelHeight, row.height);
    EXPECT_EQ(properties->exifDateTimeOriginal, row.date);
    EXPECT_EQ(properties->burstIdentifier, row.burst);
}

// The header the decoder reads beside the pixels, from its one read of the file, against the
// reads of the header alone.
void expectTheDecodersHeader(const QString& path) {
    std::optional<ImageProperties> header;
    // The thumbnail is ignored on purpose. Some callers pass files whose pixels cannot be decoded,
    // and the header must still match there.
    lanternfold::imaging::areaThumbnailOfImageFile(path, 128, 0, JpegScale::atOrAbove, nullptr, &header);
    const std::optional<ImageProperties> alone = readImageProperties(path);
    // A failed ASSERT leaves only this helper, not the calling test. Past this point both
    // optionals are known to be filled or both empty, so testing one of them is enough before
    // dereferencing.
    ASSERT_EQ(header.has_value(), alone.has_value());
    if (!alone)
        return;
    EXPECT_EQ(header->pixelWidth, alone->pixelWidth);
    EXPECT_EQ(header->pixelHeight, alone->pixelHeight);
    EXPECT_EQ(header->exifDateTimeOriginal, alone->exifDateTimeOriginal);
    EXPECT_EQ(header->burstIdentifier, alone->burstIdentifier);
}

TEST_P(Properties, TheDecodersOneReadGivesTheSameHeader) {
    const PropertiesCase& row = GetParam();
    const QString path = row.make();
    if (path.isEmpty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    expectTheDecodersHeader(path);
}

// The label becomes part of the test name, so labels must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, Properties, ::testing::ValuesIn(propertiesCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ImageMetadata, DamagedExifKeepsTheSize) {
    const QString good = fixtures::writeJpeg(folder(), "good.jpg", jpeg({96, 64}, 6, "2020:02:02 02:02:02"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The length is passed because the text contains zero bytes, at which a plain C string would
    // end.
    const qsizetype tiff = bytes.indexOf(QByteArray("Exif\0\0MM", 8));
    ASSERT_GT(tiff, 0);
    // Counted from the match, "Exif" and two zeros take 6 bytes, the byte order mark 2 and the
    // TIFF magic number 2, which puts the four-byte offset at 10. Replacing four bytes with four
    // keeps the segment length correct, so only the EXIF block is damaged and the JPEG around it
    // still parses.
    bytes.replace(tiff + 10, 4, QByteArray("\xff\xff\xff\x00", 4));  // IFD0 offset far past the block
    const QString damaged = fixtures::writeFile(folder(), "damaged-exif.jpg", bytes);
    const std::optional<ImageProperties> properties = readImageProperties(damaged);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->pixelWidth, 96);
    EXPECT_EQ(properties->pixelHeight, 64);
    EXPECT_FALSE(properties->exifDateTimeOriginal.has_value());
}

// Files whose header is not that of a whole, small, well-formed file: damaged EXIF, pixels cut
// short, a file too large to be read whole at once (its header is read from the file), a real
// photograph, and files no loader opens.
TEST(ImageMetadata, TheDecodersHeaderOfOtherFiles) {
    const QString good = fixtures::writeJpeg(folder(), "other-good.jpg", jpeg({96, 64}, 6, "2020:02:02 02:02:02"));
    QByteArray bytes = fixtures::fileBytes(good);
    const qsizetype tiff = bytes.indexOf(QByteArray("Exif\0\0MM", 8));
    ASSERT_GT(tiff, 0);
    QByteArray damaged = bytes;
    damaged.replace(tiff + 10, 4, QByteArray("\xff\xff\xff\x00", 4));
    // Comment segments after the start marker take the file past what one read holds.
    QByteArray large = bytes.left(2);
    // The segment length 0xffff is 65535 and counts its own two bytes, which leaves 65533 for the
    // text. With the marker each segment adds 65537 bytes.
    const QByteArray comment = QByteArray("\xff\xfe\xff\xff", 4) + QByteArray(65533, 'c');
    // It takes 272 segments to pass 17 MiB. The original EXIF block then follows after them, so a
    // reader that looks only at the start of the file would miss the date.
    while (large.size() < (qsizetype(17) << 20))
        large += comment;
    large += bytes.mid(2);
    const QStringList paths{
        fixtures::writeFile(folder(), "other-damaged-exif.jpg", damaged),
        fixtures::writeTruncatedCopy(fixtures::writePhotoLikeJpeg(folder(), "other-whole.jpg", {800, 600}), folder(),
                                     "other-cut.jpg", 3000),
        fixtures::writeFile(folder(), "other-large.jpg", large),
        fixtures::writeFile(folder(), "other-text.jpg", "not a photo"),
        fixtures::writeGif(folder(), "other-gif.jpg"),
    };
    for (const QString& path : paths) {
        // Names the file in failures reported from inside the helper, which would otherwise point
        // at the same lines for each path.
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        expectTheDecodersHeader(path);
    }
    // Agreement alone would also hold if both reads missed the date of the large file, so its
    // value is checked here. The index follows the order of the list above.
    EXPECT_EQ(readImageProperties(paths[2])->exifDateTimeOriginal, QStringLiteral("2020:02:02 02:02:02"));
    // The photograph is not written by this test, so it is compared only where it is present.
    if (QFileInfo::exists(fixtures::graceHopperPath()))
        expectTheDecodersHeader(fixtures::graceHopperPath());
}

TEST(ImageMetadata, ConcurrentReadsAgree) {
    const QString path =
        fixtures::writeJpeg(folder(), "shared.jpg", jpeg({320, 240}, 3, "2021:07:08 10:11:12", "BURST-1"));
    // Each thread writes only its own element and the vector is never resized, so no lock is
    // needed. The elements must stay int: vector<bool> packs several flags into one byte, which
    // the threads would then share.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing t while the threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const auto p = readImageProperties(path);
                if (!p || p->pixelWidth != 320 || p->exifDateTimeOriginal != QStringLiteral("2021:07:08 10:11:12")
                    || p->burstIdentifier != QStringLiteral("BURST-1"))
                    ++failures[t];
            }
        });
    // Joining comes before the counts are read. It also has to happen before the vector goes away,
    // since destroying a thread that is still joinable ends the process.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0);
}

}  // namespace
