/*
 * Compares decodeAtAnEighth with libjpeg's own 1/8 decode byte for byte, and checks which files it
 * declines. For each layout row, encode runs cjpeg on a picture and hands the JPEG back in memory.
 * The bytes then go through eighthPixels and, if that gave pixels, through libjpegPixels as the
 * reference. A second test damages good files by hand and expects no pixels from them. The
 * temporary folder is shared state: it must exist before encode is called.
 */
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vips/vips8>

#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/JpegEighthDecoder.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

struct Header {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf jump;
};

// libjpeg passes error_exit only the address of info, so the enclosing Header is found by stepping
// back by the member's offset. The handler must not return to libjpeg; the jump lands at the
// setjmp in eighthPixels, which then yields 1.
[[noreturn]] void jumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Header*>(reinterpret_cast<char*>(info) - offsetof(Header, info))->jump, 1);
}

// decodeAtAnEighth over the header libjpeg reads; the pixels when it decoded them.
std::optional<QByteArray> eighthPixels(const QByteArray& file) {
    auto header = std::make_unique<Header>();
    header->info.err = jpeg_std_error(&header->errors);
    header->errors.error_exit = jumpBack;
    // Replaces the standard handler, which would count warnings and could print them.
    header->errors.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&header->info);
    // Declared before setjmp, so the decompressor is destroyed on each way out, including the
    // return taken after a jump.
    struct Destroy {
        jpeg_decompress_struct* info;
        ~Destroy() { jpeg_destroy_decompress(info); }
    } destroy{&header->info};
    if (setjmp(header->jump))
        return std::nullopt;
    // libjpeg reads these bytes in place, so file has to outlive the decode.
    jpeg_mem_src(&header->info, reinterpret_cast<const unsigned char*>(file.constData()), file.size());
    jpeg_read_header(&header->info, TRUE);
    // Rounds down, so a partial last block adds no pixel: 509x597 gives 63x74. The reference must
    // have the same size for the comparison to hold.
    const int width = int(header->info.image_width) / 8, height = int(header->info.image_height) / 8;
    // Rows are packed without padding, one byte per component: 63 * 74 * 3 = 13986 bytes in
    // colour, 4662 in grey. Widening before the multiplication keeps the product out of int.
    QByteArray pixels(qsizetype(width) * height * header->info.num_components, '\0');
    // A refusal and a libjpeg error both end as nullopt, so callers can't tell them apart.
    if (!imaging::detail::decodeAtAnEighth(header->info, reinterpret_cast<unsigned char*>(pixels.data()), width, height))
        return std::nullopt;
    return pixels;
}

// libjpeg's own 1/8 decode through the libvips loader.
QByteArray libjpegPixels(const QByteArray& file) {
    // With no free function the blob only borrows the bytes. libvips may decode as late as
    // write_to_memory, so the blob is released after the pixels are copied out.
    VipsBlob* blob = vips_blob_new(nullptr, file.constData(), size_t(file.size()));
    const vips::VImage image = vips::VImage::jpegload_buffer(blob, vips::VImage::option()->set("shrink", 8));
    size_t size = 0;
    void* data = image.write_to_memory(&size);
    QByteArray pixels(static_cast<const char*>(data), qsizetype(size));
    g_free(data);
    vips_area_unref(VIPS_AREA(blob));
    return pixels;
}

struct Layout {
    std::string name;
    QSize size;
    bool photograph;  // the real portrait, cropped to the size; else a photo-like picture
    QStringList cjpegArguments;
    bool decoded;     // by decodeAtAnEighth; false: left to libjpeg
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// One file per row made by cjpeg from a real photograph or a photo-like picture, at odd
// sizes so the last blocks and MCUs are partial.
class JpegEighthDecoder : public ::testing::TestWithParam<Layout> {
protected:
    // Runs once for the TEST_F suite and again for the instantiated TEST_P suite, since gtest
    // treats them as two; each gets a fresh folder.
    static void SetUpTestSuite() {
        imaging::initialiseImageLibraries();
        folder = new QTemporaryDir;
    }
    static void TearDownTestSuite() { delete folder; }

    // Gives an empty array when a step fails. The file names are the same on each call, which
    // works because the JPEG is read into memory before the next call overwrites it.
    static QByteArray encode(const Layout& layout) {
        QImage pixels;
        if (layout.photograph) {
            const QImage portrait = test::graceHopper();
            if (portrait.isNull())
                return {};
            pixels = portrait.copy(0, 0, layout.size.width(), layout.size.height());
        } else {
            pixels = test::photoLikeImage(layout.size, 7);
        }
        const QString source = folder->filePath(QStringLiteral("source.ppm"));
        const QString out = folder->filePath(QStringLiteral("out.jpg"));
        if (!pixels.save(source, "PPM"))
            return {};
        QProcess cjpeg;
        cjpeg.start(QStringLiteral("cjpeg"),
                    QStringList{"-quality", "90"} + layout.cjpegArguments + QStringList{"-outfile", out, source});
        // Also false when cjpeg could not be started, for instance because it is not installed.
        if (!cjpeg.waitForFinished() || cjpeg.exitCode() != 0)
            return {};
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static inline QTemporaryDir* folder = nullptr;
};

TEST_P(JpegEighthDecoder, GivesLibjpegsPixelsOrLeavesTheFileToIt) {
    const Layout& layout = GetParam();
    const QByteArray file = encode(layout);
    if (file.isEmpty() && layout.photograph)
        GTEST_FAIL() << "grace_hopper.jpg (python-matplotlib-data) is not installed";
    ASSERT_FALSE(file.isEmpty()) << "cjpeg (libjpeg-turbo-progs) failed";
    const std::optional<QByteArray> own = eighthPixels(file);
    ASSERT_EQ(bool(own), layout.decoded);
    if (own) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole pixel arrays.
        EXPECT_TRUE(*own == libjpegPixels(file)) << "pixels differ from libjpeg's";
    }
}

// Data libjpeg would warn about or fail on is left to it, so its warnings and failures
// stay what they were.
TEST_F(JpegEighthDecoder, LeavesDataLibjpegWouldWarnAboutToIt) {
    // Large enough to be decoded in parts.
    const QByteArray whole = encode({"whole", {2003, 1501}, false, {"-sample", "2x2"}, true});
    const QByteArray restarts = encode({"restarts", {2003, 1501}, false, {"-sample", "2x2", "-restart", "1"}, true});
    ASSERT_FALSE(whole.isEmpty() || restarts.isEmpty());
    // The undamaged files must decode, or the refusals below would prove nothing about the damage.
    ASSERT_TRUE(eighthPixels(whole) && eighthPixels(restarts));
    // Start of the scan header, whose marker is FF DA.
    const qsizetype data = whole.indexOf("\xff\xda");
    QByteArray badCode = whole;
    // All ones is no code of the standard tables.
    badCode.replace(whole.size() / 2, 16, QByteArray("\xff\x00", 2).repeated(8));
    // Restart markers count from FF D0 to FF D7 and round again, so turning the first FF D3 into
    // FF D5 breaks the sequence without moving a byte.
    QByteArray renumbered = restarts;
    const qsizetype marker = restarts.indexOf("\xff\xd3");
    renumbered[marker + 1] = char(0xd5);
    QByteArray early = whole;
    // Skips the 2 marker bytes and the 12-byte scan header of a three-component file, then goes
    // 500 bytes into the coded data. The loop moves on past an FF, so that the insertion does not
    // split it from the byte that follows.
    qsizetype cut = data + 2 + 12 + 500;
    while (static_cast<unsigned char>(whole[cut - 1]) == 0xff)
        ++cut;
    early.insert(cut, QByteArray("\xff\xd9", 2));  // an end marker mid-data
    const std::pair<const char*, QByteArray> rows[] = {
        {"cut at 90%", whole.left(whole.size() * 9 / 10)},
        {"end marker missing", whole.left(whole.size() - 2)},
        {"a code no table has", badCode},
        {"an end marker before the data ends", early},
        {"a restart marker out of order", renumbered},
        {"restart markers missing", restarts.left(restarts.size() / 2) + QByteArray("\xff\xd9", 2)},
    };
    for (const auto& [name, file] : rows)
        EXPECT_FALSE(eighthPixels(file)) << name;
}

// The last three rows are expected to be declined. Sizes decide how much is partial: 509 pixels at
// 2x2 sampling need 32 MCUs of 16, the last holding 13 pixels. At 2003x1501, 2x2 makes 126 * 94 =
// 11844 MCUs and 1x1 makes 251 * 188 = 47188, both over the 4096 named below.
const Layout kLayouts[] = {
    {"photograph_420", {509, 597}, true, {"-sample", "2x2"}, true},
    {"photograph_422", {509, 597}, true, {"-sample", "2x1"}, true},
    {"photograph_444", {509, 597}, true, {"-sample", "1x1"}, true},
    {"photograph_440", {509, 597}, true, {"-sample", "1x2"}, true},
    {"photograph_grey", {509, 597}, true, {"-grayscale"}, true},
    {"photograph_restart_every_row", {509, 597}, true, {"-restart", "1"}, true},
    {"photograph_optimised_tables", {509, 597}, true, {"-optimize"}, true},
    {"photo_like_420", {1203, 1001}, false, {"-sample", "2x2"}, true},
    // Over 1 MB of data without restart markers: decoded in parts side by side.
    {"photo_like_420_in_parts", {2003, 1501}, false, {"-sample", "2x2"}, true},
    {"photo_like_422_in_parts", {2003, 1501}, false, {"-sample", "2x1"}, true},
    {"photo_like_grey_in_parts", {3001, 2001}, false, {"-grayscale"}, true},
    // Over 4096 MCUs: the intervals are decoded in runs side by side.
    {"photo_like_420_restart_every_row", {2003, 1501}, false, {"-sample", "2x2", "-restart", "1"}, true},
    {"photo_like_444_restart_every_block", {2003, 1501}, false, {"-sample", "1x1", "-restart", "1B"}, true},
    {"photo_like_grey_restart_every_3_rows", {2003, 1501}, false, {"-grayscale", "-restart", "3"}, true},
    {"photo_like_411", {1203, 1001}, false, {"-sample", "4x1"}, true},
    {"photo_like_4x2", {1203, 1001}, false, {"-sample", "4x2"}, true},
    {"progressive", {509, 597}, true, {"-progressive"}, false},
    {"arithmetic", {509, 597}, true, {"-arithmetic"}, false},
    {"rgb", {509, 597}, true, {"-rgb"}, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, JpegEighthDecoder, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lanternfold
