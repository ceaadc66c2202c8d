// decodeJpeg against a plain libjpeg decode of the same bytes at the same scale: on JPEG files
// of the layouts cjpeg writes, on deterministic mutants of them, and on files made to stress
// a decoder (a large image of one-bit codes followed by junk, stray bytes before restart
// markers, extreme chroma quantisation). Every file decodes to libjpeg's pixels byte for byte,
// or fails where libjpeg reports the data ending early or warns a hundredth time.
#include <sys/resource.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <vips/vips8>

#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/JpegDecoder.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

enum class Outcome { decoded, failed, otherColourSpace };

struct Decode {
    Outcome outcome = Outcome::failed;
    int width = 0, height = 0, bands = 0;
    QByteArray pixels;
    int warnings = 0;
};

// decodeJpeg's result in the same terms.
Decode ownDecode(const QByteArray& file, int shrink) {
    Decode decode;
    try {
        const std::optional<vips::VImage> image = imaging::detail::decodeJpeg(file, shrink);
        if (!image) {
            decode.outcome = Outcome::otherColourSpace;
            return decode;
        }
        size_t size = 0;
        void* data = image->write_to_memory(&size);
        decode = {Outcome::decoded, image->width(), image->height(), image->bands(),
                  QByteArray(static_cast<const char*>(data), qsizetype(size))};
        g_free(data);
    } catch (const vips::VError&) {
        vips_error_clear();
    }
    return decode;
}

struct Libjpeg {
    jpeg_decompress_struct info{};
    struct Errors {
        jpeg_error_mgr library;
        std::jmp_buf jump;
        int warnings = 0;
        bool endOfData = false;
    } errors{};
    bool created = false;
    std::vector<unsigned char> row;
    ~Libjpeg() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// Larger images are not decoded: the scan declines them before any decode, and a mutated
// header may ask for gigabytes.
constexpr qint64 kMostPixels = qint64(4096) * 4096;

// libjpeg itself, scaled by 1/shrink, every warning counted: RGB for YCbCr and RGB data, grey
// for grey, cropped to the image's size divided by the shrink, rounded down. None for a
// header declaring more than kMostPixels.
std::optional<Decode> libjpegDecode(const QByteArray& file, int shrink) {
    auto libjpeg = std::make_unique<Libjpeg>();
    Decode decode;
    libjpeg->info.err = jpeg_std_error(&libjpeg->errors.library);
    libjpeg->errors.library.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<Libjpeg::Errors*>(info->err)->jump, 1);
    };
    libjpeg->errors.library.emit_message = [](j_common_ptr info, int level) {
        auto* errors = reinterpret_cast<Libjpeg::Errors*>(info->err);
        if (level < 0) {
            ++errors->warnings;
            errors->endOfData |= info->err->msg_code == JWRN_JPEG_EOF;
        }
    };
    if (setjmp(libjpeg->errors.jump)) {
        decode.warnings = libjpeg->errors.warnings;
        return decode;
    }
    jpeg_create_decompress(&libjpeg->info);
    libjpeg->created = true;
    jpeg_mem_src(&libjpeg->info, reinterpret_cast<const unsigned char*>(file.constData()), file.size());
    jpeg_read_header(&libjpeg->info, TRUE);
    jpeg_decompress_struct& info = libjpeg->info;
    if (qint64(info.image_width) * info.image_height > kMostPixels)
        return std::nullopt;
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
    } else if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB) {
        info.out_color_space = JCS_RGB;
    } else {
        decode.outcome = Outcome::otherColourSpace;
        return decode;
    }
    decode.width = int(info.image_width) / shrink;
    decode.height = int(info.image_height) / shrink;
    decode.bands = info.out_color_space == JCS_RGB ? 3 : 1;
    if (decode.width <= 0 || decode.height <= 0)
        return decode;
    info.scale_num = 1;
    info.scale_denom = shrink;
    jpeg_start_decompress(&info);
    const qsizetype rowBytes = qsizetype(decode.width) * decode.bands;
    libjpeg->row.resize(size_t(info.output_width) * decode.bands);
    decode.pixels = QByteArray(rowBytes * decode.height, '\0');
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW row = libjpeg->row.data();
        jpeg_read_scanlines(&info, &row, 1);
        if (y < decode.height)
            std::memcpy(decode.pixels.data() + y * rowBytes, libjpeg->row.data(), size_t(rowBytes));
    }
    decode.warnings = libjpeg->errors.warnings;
    // As the libvips loader with fail_on=truncated, and a bound on warnings of corrupt data.
    decode.outcome = libjpeg->errors.endOfData || decode.warnings >= 100 ? Outcome::failed : Outcome::decoded;
    return decode;
}

// What differs between decodeJpeg's result and libjpeg's, empty when nothing does.
std::string difference(const Decode& own, const Decode& libjpeg) {
    const char* names[] = {"decoded", "failed", "left to the loader"};
    if (own.outcome != libjpeg.outcome)
        return std::string(names[int(own.outcome)]) + " where libjpeg's is " + names[int(libjpeg.outcome)] + " (" +
               std::to_string(libjpeg.warnings) + " warnings)";
    if (own.outcome != Outcome::decoded)
        return {};
    if (own.width != libjpeg.width || own.height != libjpeg.height || own.bands != libjpeg.bands)
        return "another size";
    qsizetype differing = 0;
    for (qsizetype i = 0; i < own.pixels.size(); ++i)
        differing += own.pixels[i] != libjpeg.pixels[i];
    return differing ? std::to_string(differing) + " of " + std::to_string(own.pixels.size()) + " bytes differ"
                     : std::string();
}

void expectLibjpegsDecode(const QByteArray& file, int shrink, const std::string& what) {
    const std::optional<Decode> libjpeg = libjpegDecode(file, shrink);
    ASSERT_TRUE(libjpeg) << what;
    const std::string differs = difference(ownDecode(file, shrink), *libjpeg);
    EXPECT_TRUE(differs.empty()) << what << " at 1/" << shrink << ": " << differs;
}

QTemporaryDir& scratch() {
    static QTemporaryDir folder;
    return folder;
}

// cjpeg's file of pixels; empty when it fails.
QByteArray cjpeg(const QImage& pixels, const QStringList& arguments) {
    const QString source = scratch().filePath(QStringLiteral("source.ppm"));
    const QString out = scratch().filePath(QStringLiteral("out.jpg"));
    if (!pixels.save(source, "PPM"))
        return {};
    QProcess process;
    process.start(QStringLiteral("cjpeg"), arguments + QStringList{"-outfile", out, source});
    if (!process.waitForFinished() || process.exitCode() != 0)
        return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The quantisation table `table` of a file with its DC step set to `step` (8-bit tables).
QByteArray withDcStep(QByteArray file, int table, int step) {
    for (qsizetype at = 2; at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xff;) {
        const auto marker = static_cast<unsigned char>(file[at + 1]);
        const int length = (static_cast<unsigned char>(file[at + 2]) << 8) | static_cast<unsigned char>(file[at + 3]);
        if (marker == 0xda)
            break;
        if (marker == 0xdb) {
            for (qsizetype t = at + 4; t < at + 2 + length; t += 65) {
                if ((file[t] & 0x0f) == table && (file[t] & 0xf0) == 0)
                    file[t + 1] = char(step);
            }
        }
        at += 2 + length;
    }
    return file;
}

QByteArray segment(unsigned char marker, const QByteArray& body) {
    QByteArray out("\xff", 1);
    out += char(marker);
    out += char((body.size() + 2) >> 8);
    out += char((body.size() + 2) & 0xff);
    return out + body;
}

// A 4096 x 4096 grey baseline JPEG whose only DC and AC codes are one bit long (no difference,
// end of block), so 64 KB of zeros are the whole image, followed by `junk` more zero bytes
// before the end marker. libjpeg stops reading at the last block.
QByteArray oneBitCodesImage(qsizetype junk) {
    QByteArray file("\xff\xd8", 2);
    file += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    file += segment(0xc0, QByteArray("\x08\x10\x00\x10\x00\x01\x01\x11\x00", 9));
    const QByteArray oneCode = QByteArray(1, '\1') + QByteArray(15, '\0') + QByteArray(1, '\0');
    file += segment(0xc4, QByteArray(1, '\0') + oneCode) + segment(0xc4, QByteArray(1, '\x10') + oneCode);
    file += segment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6));
    const qsizetype header = file.size();
    file.resize(header + 4096 * 4096 / 64 * 2 / 8 + junk + 2);  // in place: no copy raises the peak
    std::memset(file.data() + header, 0, size_t(file.size() - header - 2));
    file[file.size() - 2] = '\xff';
    file[file.size() - 1] = '\xd9';
    return file;
}

// Files of the layouts cjpeg writes, small so that a few thousand mutants decode quickly.
class JpegDecodeMutants : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        imaging::initialiseImageLibraries();
        const QImage photo = test::photoLikeImage({203, 157}, 9);
        const QImage portrait = test::graceHopper();
        const QImage face = portrait.isNull() ? photo : portrait.copy(100, 120, 171, 133);
        const struct {
            const char* name;
            const QImage& pixels;
            QStringList arguments;
        } layouts[] = {
            {"4:2:0", photo, {"-sample", "2x2"}},
            {"4:2:2 of a photograph", face, {"-sample", "2x1"}},
            {"4:4:4", photo, {"-sample", "1x1", "-quality", "97"}},
            {"grey", face, {"-grayscale"}},
            {"restart marker every row", photo, {"-restart", "1"}},
            {"restart marker every block", face, {"-sample", "1x1", "-restart", "1B"}},
            {"optimised tables", face, {"-optimize", "-quality", "60"}},
            {"progressive", photo, {"-progressive"}},
            {"arithmetic", face, {"-arithmetic"}},
            {"RGB", photo, {"-rgb"}},
        };
        seeds = new std::vector<std::pair<std::string, QByteArray>>;
        for (const auto& layout : layouts)
            seeds->emplace_back(layout.name, cjpeg(layout.pixels, layout.arguments));
        seeds->emplace_back("quality 100 4:2:0, chroma DC step 255",
                            withDcStep(cjpeg(face, {"-quality", "100", "-sample", "2x2"}), 1, 255));
    }
    static void TearDownTestSuite() { delete seeds; }

    static inline std::vector<std::pair<std::string, QByteArray>>* seeds = nullptr;
};

// Each mutant changes its seed in one way: bits flipped, bytes overwritten, a run of zeros or
// of 0xff, a marker inserted, the file cut, or a header byte changed.
QByteArray mutant(const QByteArray& seed, std::mt19937& random, std::string* kind) {
    QByteArray file = seed;
    const auto at = [&](qsizetype size) { return qsizetype(random() % quint32(size)); };
    switch (random() % 7) {
    case 0:
        *kind = "bits flipped";
        for (int n = 1 + int(random() % 4); n > 0; --n) {
            const qsizetype i = at(file.size());
            file[i] = char(file[i] ^ (1 << (random() % 8)));
        }
        break;
    case 1:
        *kind = "bytes overwritten";
        for (int n = 1 + int(random() % 8); n > 0; --n)
            file[at(file.size())] = char(random());
        break;
    case 2:
    case 3: {
        *kind = "a run of the same byte";
        const qsizetype start = at(file.size());
        const char fill = random() % 2 ? '\0' : '\xff';
        for (qsizetype i = start; i < std::min(file.size(), start + 1 + qsizetype(random() % 64)); ++i)
            file[i] = fill;
        break;
    }
    case 4:
        *kind = "a marker inserted";
        file.insert(at(file.size()), QByteArray("\xff", 1) + char(0xd0 + random() % 10));
        break;
    case 5:
        *kind = "cut";
        file.truncate(at(file.size()));
        break;
    default:
        *kind = "a header byte changed";
        file[at(std::min<qsizetype>(file.size(), 700))] = char(random());
        break;
    }
    return file;
}

TEST_F(JpegDecodeMutants, SeedsDecodeAsLibjpegDoesAtEveryScale) {
    for (const auto& [name, file] : *seeds) {
        ASSERT_FALSE(file.isEmpty()) << name << ": cjpeg (libjpeg-turbo-progs) failed";
        for (const int shrink : {1, 2, 4, 8})
            expectLibjpegsDecode(file, shrink, name);
    }
}

// 200 mutants of each seed, a fixed sequence: the decode never crashes, leaks or reads
// outside its data (the sanitizer build runs this), and gives libjpeg's outcome and pixels.
TEST_F(JpegDecodeMutants, MutantsDecodeAsLibjpegDoes) {
    std::vector<std::string> failures;
    int compared = 0;
    for (size_t s = 0; s < seeds->size(); ++s) {
        const auto& [name, seed] = (*seeds)[s];
        ASSERT_FALSE(seed.isEmpty()) << name;
        std::mt19937 random(quint32(1000 + s));
        for (int m = 0; m < 200; ++m) {
            std::string kind;
            const QByteArray file = mutant(seed, random, &kind);
            const int shrink = m % 4 == 3 ? 1 << (m / 4 % 3) : 8;  // mostly 1/8, as a scan decodes
            const std::optional<Decode> libjpeg = libjpegDecode(file, shrink);
            if (!libjpeg)
                continue;
            ++compared;
            const std::string differs = difference(ownDecode(file, shrink), *libjpeg);
            if (!differs.empty())
                failures.push_back(name + ", mutant " + std::to_string(m) + " (" + kind + ") at 1/" +
                                   std::to_string(shrink) + ": " + differs);
        }
    }
    std::string first;
    for (size_t i = 0; i < std::min<size_t>(failures.size(), 10); ++i)
        first += "\n  " + failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << compared << " mutants differ:" << first;
}

// Files made to find where a decoder departs from libjpeg.
TEST_F(JpegDecodeMutants, CraftedFilesDecodeAsLibjpegDoes) {
    const QImage picture = test::photoLikeImage({803, 611}, 4);
    const QByteArray whole = cjpeg(picture, {"-sample", "2x2"});
    const QByteArray restarts = cjpeg(picture, {"-sample", "2x2", "-restart", "1"});
    ASSERT_FALSE(whole.isEmpty() || restarts.isEmpty());
    std::vector<std::pair<std::string, QByteArray>> rows;
    rows.emplace_back("4096 x 4096 of one-bit codes, 16 MB of junk before the end marker",
                      oneBitCodesImage(qsizetype(16) << 20));
    QByteArray badCode = whole;
    badCode.replace(whole.size() / 2, 16, QByteArray("\xff\x00", 2).repeated(8));  // all ones: no code
    rows.emplace_back("a code no table has", badCode);
    QByteArray early = whole;
    qsizetype cut = whole.indexOf("\xff\xda") + 2 + 12 + 500;
    while (static_cast<unsigned char>(whole[cut - 1]) == 0xff)
        ++cut;
    rows.emplace_back("an end marker mid-data", early.insert(cut, QByteArray("\xff\xd9", 2)));
    rows.emplace_back("restart markers missing", restarts.left(restarts.size() / 2) + QByteArray("\xff\xd9", 2));
    for (const auto& [name, file] : rows)
        expectLibjpegsDecode(file, 8, name);
    // A stray byte before each restart marker in turn: the same pixels, and a warning where
    // libjpeg notices the byte (where it has not read it into its bit buffer already).
    int markers = 0, warned = 0;
    for (qsizetype at = restarts.indexOf("\xff\xda"); (at = restarts.indexOf('\xff', at + 1)) >= 0;) {
        const auto marker = static_cast<unsigned char>(restarts[at + 1]);
        if (marker < 0xd0 || marker > 0xd7)
            continue;
        QByteArray stray = restarts;
        stray.insert(at, '\x5a');
        const std::string name = "a stray byte before restart marker " + std::to_string(++markers);
        expectLibjpegsDecode(stray, 8, name);
        const std::optional<Decode> libjpeg = libjpegDecode(stray, 8);
        ASSERT_TRUE(libjpeg && libjpeg->outcome == Outcome::decoded) << name;
        warned += libjpeg->warnings > 0;
    }
    EXPECT_EQ(markers, 38);
    EXPECT_GT(warned, markers / 2);
}

// A suite of its own, so that the process's high-water mark is this decode's.
TEST(JpegDecodeMemory, AScanFollowedByJunkTakesMemoryForTheImageNotTheFile) {
    imaging::initialiseImageLibraries();
    const QByteArray file = oneBitCodesImage(qsizetype(64) << 20);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const Decode own = ownDecode(file, 8);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(own.outcome, Outcome::decoded);
    EXPECT_EQ(own.width, 512);
    EXPECT_EQ(own.pixels, QByteArray(512 * 512, char(128)));
    // The grey image itself at full size would take 16 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KB more at the peak";
}

}  // namespace
}  // namespace lanternfold
