// Files the image layer must refuse: empty, damaged, mislabelled, of formats no allowed
// loader reads, too large to decode. Each gives no image, no properties and no crash.
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/ImageMetadata.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/VipsLoaderLog.h"

using lanternfold::imaging::readImageProperties;
using lanternfold::imaging::areaThumbnailOfImageFile;
using lanternfold::imaging::thumbnailOfImageFile;
namespace fixtures = lanternfold::test;

namespace {

// Returned by reference because a QTemporaryDir cannot be copied. The folder stays until the
// process ends, so the paths cached by the helpers below remain valid.
QTemporaryDir& rejectionFolder() {
    static QTemporaryDir dir;
    return dir;
}

// A valid JPEG written once and reused: as the source of cut and renamed copies, as the playlist's
// entry and as the file that must still load. Work on copies, since changing it would affect the
// other tests.
QString marker() {
    static const QString path = fixtures::writeJpeg(rejectionFolder().path(), QStringLiteral("source.jpg"));
    return path;
}

// The clip is written on the first call only, so a run that does not reach the video case does not
// pay for it.
QString video() {
    static const QString path = fixtures::writeVideo(rejectionFolder().path(), QStringLiteral("clip.mp4"));
    return path;
}

// Here an empty path means that the fixture could not be made and fails the test; there is no
// skipping as for HEIC elsewhere.
struct HostileCase {
    const char* label;
    const char* name;
    std::function<QString(const QString& folder, const QString& name)> make;
};

void PrintTo(const HostileCase& row, std::ostream* out) {
    *out << row.label;
}


QString bytes(const QString& f, const QString& n, const QByteArray& content) {
    return fixtures::writeFile(f, n, content);
}

// A path need not lead to a regular file. "missing" returns a name under which nothing was
// written, and two other cases create a folder and a named pipe. The cases share one folder, so
// names must differ: mkfifo, mkdir and QFile::copy all fail if the target exists.
const HostileCase hostileCases[] = {
    {"zeroBytes", "empty.jpg", [](auto f, auto n) { return bytes(f, n, QByteArray()); }},
    {"randomBytes", "noise.jpg", [](auto f, auto n) { return bytes(f, n, QByteArray(4096, '\x5a')); }},
    {"textNamedPng", "notes.png", [](auto f, auto n) { return bytes(f, n, "just some text\n"); }},
    {"jpegHeaderOnly", "cut.jpg", [](auto f, auto n) { return fixtures::writeTruncatedCopy(marker(), f, n, 120); }},
    {"svgNamedJpg", "drawing.jpg", [](auto f, auto n) { return bytes(f, n, fixtures::svgDocument()); }},
    {"svg", "drawing.svg", [](auto f, auto n) { return bytes(f, n, fixtures::svgDocument()); }},
    {"pdfNamedJpg", "page.jpg", [](auto f, auto n) { return bytes(f, n, fixtures::pdfDocument()); }},
    {"mvgNamedJpg", "vector.jpg", [](auto f, auto n) { return bytes(f, n, fixtures::mvgDocument()); }},
    {"playlistNamedJpg", "list.jpg", [](auto f, auto n) { return bytes(f, n, fixtures::m3uPlaylist(marker())); }},
    {"gifNamedJpg", "anim.jpg", [](auto f, auto n) { return fixtures::writeGif(f, n); }},
    {"ppmNamedJpg", "pixmap.jpg", [](auto f, auto n) { return fixtures::writePpm(f, n, QSize(32, 24)); }},
    {"videoNamedJpg", "movie.jpg",
     [](auto f, auto n) { return QFile::copy(video(), f + '/' + n) ? f + '/' + n : QString(); }},
    {"notRawNamedNef", "camera.nef", [](auto f, auto n) { return bytes(f, n, QByteArray(8192, '\x11')); }},
    // Most RAW formats are TIFF-structured with a preview as their first page.
    {"tiffNamedNef", "preview.nef", [](auto f, auto n) { return fixtures::writeTiff(f, n, QSize(64, 48)); }},
    {"fifoNamedJpg", "pipe.jpg",
     [](auto f, auto n) {
         // Opening a pipe for reading normally blocks until someone opens it for writing, and
         // nobody does here. A reader that opens the path without checking its type would hang the
         // test instead of failing it.
         const QString path = f + '/' + n;
         return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
     }},
    {"folderNamedJpg", "album.jpg", [](auto f, auto n) { return QDir(f).mkdir(n) ? f + '/' + n : QString(); }},
    {"missing", "absent.jpg", [](auto f, auto n) { return f + '/' + n; }},
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, GivesNoImageAndNoProperties) {
    const HostileCase& row = GetParam();
    const QString path = row.make(rejectionFolder().path(), QString::fromLatin1(row.name));
    ASSERT_FALSE(path.isEmpty());
    // Both thumbnail functions are tried at a tiny and a larger size, so that a refusal which
    // depends on the requested size does not pass.
    for (int request : {9, 512}) {
        EXPECT_FALSE(thumbnailOfImageFile(path, request).has_value()) << request;
        EXPECT_FALSE(areaThumbnailOfImageFile(path, request).has_value()) << "the hash stage's read at " << request;
    }
    EXPECT_FALSE(readImageProperties(path).has_value());
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The refusals above are the allow-list at work, not broken fixtures: libvips knows a
// loader for each of these files, and that loader is blocked before it reads a byte.
TEST(ImageRejection, LoadersOfOtherFormatsAreBlocked) {
    const QString f = rejectionFolder().path() + QStringLiteral("/recognised");
    const QString files[] = {bytes(f, QStringLiteral("a.svg"), fixtures::svgDocument()),
                             bytes(f, QStringLiteral("a.pdf"), fixtures::pdfDocument()),
                             bytes(f, QStringLiteral("a.mvg"), fixtures::mvgDocument()),
                             fixtures::writeGif(f, QStringLiteral("a.gif")),
                             fixtures::writePpm(f, QStringLiteral("a.ppm"), QSize(8, 8))};
    for (const QString& path : files) {
        const QString loader = fixtures::vipsLoaderFor(path);
        ASSERT_FALSE(loader.isEmpty()) << path.toStdString();
        for (const char* allowed : {"Jpeg", "Png", "Tiff", "Heif", "Webp"})
            EXPECT_FALSE(loader.contains(QLatin1String(allowed))) << loader.toStdString();
        EXPECT_FALSE(fixtures::vipsReadsHeader(path)) << loader.toStdString();
    }
    // The counterpart to the loop: an ordinary JPEG still loads, so the failures above do not come
    // from a libvips that refuses everything.
    EXPECT_TRUE(fixtures::vipsReadsHeader(marker()));
}

// A file reaches a libvips loader only when its first bytes are those of that loader's
// format: a blocked loader is still built (and a PDF parsed by poppler) before the block
// refuses it, so files of other formats named like photos must reach none at all.
struct LoaderCase {
    const char* label;
    const char* name;
    std::function<QString(const QString& folder, const QString& name)> make;
    const char* loader;  // the only loader class the file may reach, or none
};

void PrintTo(const LoaderCase& row, std::ostream* out) {
    *out << row.label;
}

// Names and contents are mixed on purpose. A JPEG named .nef and a WebP named .jpg must each reach
// the loader of their content, while a PDF must reach none under three different photo extensions.
const LoaderCase loaderCases[] = {
    {"pdfNamedJpg", "page.jpg", [](auto f, auto n) { return bytes(f, n, fixtures::pdfDocument()); }, nullptr},
    {"pdfNamedHeic", "page.heic", [](auto f, auto n) { return bytes(f, n, fixtures::pdfDocument()); }, nullptr},
    {"pdfNamedNef", "page.nef", [](auto f, auto n) { return bytes(f, n, fixtures::pdfDocument()); }, nullptr},
    {"svgNamedJpg", "drawing.jpg", [](auto f, auto n) { return bytes(f, n, fixtures::svgDocument()); }, nullptr},
    {"mvgNamedPng", "vector.png", [](auto f, auto n) { return bytes(f, n, fixtures::mvgDocument()); }, nullptr},
    {"gifNamedJpg", "anim.jpg", [](auto f, auto n) { return fixtures::writeGif(f, n); }, nullptr},
    {"ppmNamedTiff", "pixmap.tiff", [](auto f, auto n) { return fixtures::writePpm(f, n, QSize(32, 24)); }, nullptr},
    {"jpeg", "photo.jpg", [](auto f, auto n) { return fixtures::writeJpeg(f, n); }, "VipsForeignLoadJpegSource"},
    {"jpegNamedNef", "photo.nef", [](auto f, auto n) { return fixtures::writeJpeg(f, n); }, "VipsForeignLoadJpegSource"},
    {"png", "photo.png", [](auto f, auto n) { return fixtures::writePng(f, n, QSize(64, 48), false); },
     "VipsForeignLoadPngSource"},
    {"tiff", "photo.tif", [](auto f, auto n) { return fixtures::writeTiff(f, n, QSize(64, 48)); },
     "VipsForeignLoadTiffSource"},
    {"webpNamedJpg", "photo.jpg", [](auto f, auto n) { return fixtures::writeWebp(f, n, QSize(64, 48)); },
     "VipsForeignLoadWebpSource"},
    {"heic", "photo.heic", [](auto f, auto n) { return fixtures::writeHeic(f, n, QSize(64, 48)); },
     "VipsForeignLoadHeifSource"},
};

class LoaderChoice : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderChoice, OnlyTheLoaderOfTheFilesSignatureSeesIt) {
    const LoaderCase& row = GetParam();
    // Each case gets a folder named after its label because file names repeat: "jpeg" and
    // "webpNamedJpg" both write photo.jpg.
    const QString path = row.make(rejectionFolder().path() + QStringLiteral("/loaders/") + QString::fromLatin1(row.label),
                                  QString::fromLatin1(row.name));
    if (path.isEmpty())
        GTEST_SKIP() << "this machine cannot write the fixture (no HEVC encoder for HEIC)";
    QStringList reached;
    bool decoded = false;
    {
        // The log lives only in this block, after the fixture has been written, so loaders used
        // while making the file are not counted. Its list has to be fetched before the block ends.
        const lanternfold::test::VipsLoaderLog log;
        decoded = thumbnailOfImageFile(path, 64).has_value();
        // The call stands left of && so that it runs even when the thumbnail failed. The other way
        // round, a refused file would never be tried by the properties reader and a loader reached
        // there would go unnoticed.
        decoded = readImageProperties(path).has_value() && decoded;
        reached = log.loaders();
    }
    // The thumbnail and the properties may each reach the same loader, which is one loader for
    // this test. A second, different one stays in the list and makes the comparison fail.
    reached.removeDuplicates();
    const QStringList expected = row.loader ? QStringList{QString::fromLatin1(row.loader)} : QStringList{};
    EXPECT_EQ(reached.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
    // True needs both reads to succeed. For a file that should be refused, this line alone shows
    // only that at least one of them failed.
    EXPECT_EQ(decoded, row.loader != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderChoice, ::testing::ValuesIn(loaderCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ImageRejection, MislabelledAllowedFormatsStillDecodeByContent) {
    const QString f = rejectionFolder().path() + QStringLiteral("/mislabelled");
    // QFile::copy does not create missing folders, so the target folder must exist first.
    QDir().mkpath(f);
    ASSERT_TRUE(QFile::copy(marker(), f + QStringLiteral("/photo.png")));
    ASSERT_TRUE(QFile::copy(marker(), f + QStringLiteral("/photo.nef")));  // LibRaw refuses it, libvips reads it
    for (const QString& name : {QStringLiteral("photo.png"), QStringLiteral("photo.nef")}) {
        const std::optional<QImage> image = thumbnailOfImageFile(f + '/' + name, 64);
        ASSERT_TRUE(image.has_value()) << name.toStdString();
        // The exact size shows that the picture itself was decoded from the renamed copy, not
        // merely that some image came back.
        EXPECT_EQ(image->size(), QSize(64, 48));
    }
}

// A photo cut short is undecodable, at every scale, rather than a picture with filled-in rows.
TEST(ImageRejection, TruncatedPhotoGivesNoImage) {
    const QString png = fixtures::writePng(rejectionFolder().path(), QStringLiteral("whole.png"), QSize(640, 480), false);
    for (const QString& source : {marker(), png}) {
        const qint64 size = QFileInfo(source).size();
        // Half the bytes leave the start of the file and part of the pixel data in place, unlike
        // the 120-byte cut among the hostile files. The refusal must therefore come from the
        // missing rows.
        const QString cut = fixtures::writeTruncatedCopy(source, rejectionFolder().path(),
                                                         QStringLiteral("half-") + QFileInfo(source).fileName(), size / 2);
        // 640 is the full width of the PNG and 9 a strong reduction. A decoder that works at a
        // reduced scale must notice the missing data too.
        for (const int side : {9, 320, 640}) {
            EXPECT_FALSE(thumbnailOfImageFile(cut, side).has_value()) << cut.toStdString() << " at " << side;
            EXPECT_FALSE(areaThumbnailOfImageFile(cut, side).has_value())
                << "the hash stage's read of " << cut.toStdString() << " at " << side;
        }
    }
}

// Reads the highest resident memory the process has reached, as Linux reports it in kB. The number
// starts after the six characters of "VmHWM:"; stoll skips the blanks and stops at the unit. If
// the line is not found the result is -1, which the caller rejects.
qint64 peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

// On Linux, writing 5 here lowers the recorded peak to the current use. Otherwise a high peak left
// by earlier tests could hide the growth to be measured. The temporary stream is flushed and
// closed at the end of the statement.
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(ImageRejection, DecompressionBombIsRefusedWithoutDecoding) {
    const QString bomb = fixtures::writePngBomb(rejectionFolder().path(), QStringLiteral("bomb.png"));
    ASSERT_FALSE(bomb.isEmpty());
    // Confirms that the file is small on disk, so its size alone gives no reason to refuse it.
    EXPECT_LT(QFileInfo(bomb).size(), 2 * 1024 * 1024);
    // The same bytes under a .jpg name, so that the refusal cannot depend on the extension.
    const QString disguised = rejectionFolder().path() + QStringLiteral("/bomb.jpg");
    ASSERT_TRUE(QFile::copy(bomb, disguised));

    // Done after both fixtures exist, so that the memory used to write them is not part of the
    // measurement.
    resetPeakResident();
    // The peak does not fall when memory is freed, so a single comparison after the loop covers
    // all the calls in it, including a decode that released its buffers. The limit of 64 * 1024
    // KiB is 64 MiB, far below the 50000 x 50000 = 2.5 billion pixels of the picture.
    const qint64 before = peakResidentKiB();
    ASSERT_GT(before, 0);
    for (const QString& path : {bomb, disguised}) {
        for (int request : {9, 512}) {
            EXPECT_FALSE(thumbnailOfImageFile(path, request).has_value());
            EXPECT_FALSE(areaThumbnailOfImageFile(path, request).has_value());
        }
        // Its header is honest: the properties read it without touching the pixels.
        const auto properties = readImageProperties(path);
        // Unlike the hostile files, this one has a readable header. Only the decode is refused,
        // and the size must still be reported.
        ASSERT_TRUE(properties.has_value());
        EXPECT_EQ(properties->pixelWidth, 50000);
        EXPECT_EQ(properties->pixelHeight, 50000);
    }
    // A decode would need 2.5 GB; the header reads need almost nothing.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
}

}  // namespace
