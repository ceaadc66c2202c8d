/*
 * Exercises VideoFrameReader on clips and other files written as the tests run: upright frames,
 * several containers, seeking in both directions, refused input and odd names or requests. The
 * tests share one temporary folder, so their file names must not clash. Fixture helpers make a
 * file and give its path, open turns the path into a reader or an error, and frameAt is then asked
 * for pictures that fit a given box. The tables of cases hold what differs between rows, while one
 * test body does the checking.
 */
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/imaging/VideoFrameReader.h"
#include "tests/support/MediaFixtures.h"

using lanternfold::imaging::VideoFrameReader;
namespace fixtures = lanternfold::test;

namespace {

// The folder is made on the first call and removed with its contents when the process exits.
QString clipFolder() {
    static QTemporaryDir dir;
    return dir.path();
}

// Written once, on the first use, then shared by the tests that copy, cut or refer to it; they
// must leave the file itself unchanged.
QString plainClip() {
    static const QString path = fixtures::writeVideo(clipFolder(), QStringLiteral("plain.mp4"));
    return path;
}

// Quadrant (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) whose centre is red.
int shownRedQuadrant(const QImage& image) {
    // Samples at a quarter and three quarters of each side. In a 64x48 picture, quadrant 1 is read
    // at x = 3 * 64 / 4 = 48, y = 48 / 4 = 12.
    for (int q = 0; q < 4; ++q)
        if (fixtures::looksRed(image.pixel((q % 2 == 0 ? 1 : 3) * image.width() / 4, (q < 2 ? 1 : 3) * image.height() / 4)))
            return q;
    // Matches no row's quadrant, so a frame with no red centre fails the comparison.
    return -1;
}

// One clip stored with a rotation and what should be shown for it. A quarter turn either way swaps
// the sides, 320x240 to 240x320. The turn is clockwise: at 90 the stored top-left corner shows at
// the top right, quadrant 1, and at 270 at the bottom left, quadrant 2.
struct RotationCase {
    const char* label;
    const char* name;
    int rotation;
    QSize display;
    int redQuadrant;  // where the stored top-left corner is shown
};

// gtest finds this overload by the argument's type and prints the label instead of the struct's
// raw bytes.
void PrintTo(const RotationCase& row, std::ostream* out) {
    *out << row.label;
}


class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, FramesComeOutUpright) {
    const RotationCase& row = GetParam();
    fixtures::VideoRecipe options;
    options.rotation = row.rotation;
    const QString path = fixtures::writeVideo(clipFolder(), QString::fromLatin1(row.name), options);
    ASSERT_FALSE(path.isEmpty());
    // Starts as a failure, so the check for none below shows that a successful open writes the
    // value.
    VideoFrameReader::Error error = VideoFrameReader::Error::noFrame;
    const auto reader = VideoFrameReader::open(path, &error);
    ASSERT_TRUE(reader) << int(error);
    EXPECT_EQ(error, VideoFrameReader::Error::none);
    EXPECT_NEAR(reader->durationSeconds(), 2.0, 0.1);
    EXPECT_EQ(reader->displaySize(), row.display);

    const std::optional<QImage> small = reader->frameAt(0.5, QSize(64, 64));
    ASSERT_TRUE(small.has_value());
    // The box is filled without distortion: 320x240 becomes 64x48, and the turned 240x320 becomes
    // 48x64.
    EXPECT_EQ(small->size(), row.display.scaled(64, 64, Qt::KeepAspectRatio));
    EXPECT_EQ(small->format(), QImage::Format_RGB32);
    EXPECT_EQ(qAlpha(small->pixel(0, 0)), 255);
    EXPECT_EQ(shownRedQuadrant(*small), row.redQuadrant);

    // Never scaled past the source.
    const std::optional<QImage> full = reader->frameAt(1.0, QSize(4000, 4000));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), row.display);
    EXPECT_EQ(shownRedQuadrant(*full), row.redQuadrant);
}

INSTANTIATE_TEST_SUITE_P(
    Mp4, Rotation,
    ::testing::Values(RotationCase{"none", "r0.mp4", 0, {320, 240}, 0}, RotationCase{"quarter", "r90.mp4", 90, {240, 320}, 1},
                      RotationCase{"half", "r180.mp4", 180, {320, 240}, 3},
                      RotationCase{"threeQuarters", "r270.mp4", 270, {240, 320}, 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VideoFrameReader, OpensEveryAllowedContainer) {
    for (const char* name : {"clip.mkv", "clip.webm", "clip.avi", "clip.mov", "clip.m4v"}) {
        fixtures::VideoRecipe options;
        options.seconds = 1.0;
        // WebM takes VP8, VP9 or AV1 video, so the codec is named here and not left to the recipe.
        if (std::string(name).ends_with(".webm"))
            options.codec = QStringLiteral("libvpx");
        if (std::string(name).ends_with(".avi"))
            options.codec = QStringLiteral("mpeg4");
        const QString path = fixtures::writeVideo(clipFolder(), QString::fromLatin1(name), options);
        ASSERT_FALSE(path.isEmpty()) << name;
        const auto reader = VideoFrameReader::open(path);
        ASSERT_TRUE(reader) << name;
        EXPECT_NEAR(reader->durationSeconds(), 1.0, 0.1) << name;
        const auto frame = reader->frameAt(0.5, QSize(64, 64));
        ASSERT_TRUE(frame.has_value()) << name;
        // A 4:3 picture in a square box of 64 comes out 48 high.
        EXPECT_EQ(frame->size(), QSize(64, 48)) << name;
    }
}

TEST(VideoFrameReader, SamplesAcrossTheDurationInAnyOrder) {
    fixtures::VideoRecipe options;
    options.seconds = 4.0;
    options.marker = false;  // moving test pattern
    const QString path = fixtures::writeVideo(clipFolder(), QStringLiteral("moving.mp4"), options);
    const auto reader = VideoFrameReader::open(path);
    ASSERT_TRUE(reader);
    std::map<double, QImage> frames;
    // On a 4 s clip this asks for about 3.6 s, then 0.4 s, then 2.0 s, all from one reader, so an
    // earlier request must not affect a later one.
    for (double fraction : {0.9, 0.1, 0.5}) {  // backwards seeks too
        const auto frame = reader->frameAt(reader->durationSeconds() * fraction, QSize(64, 64), 0.0);
        ASSERT_TRUE(frame.has_value()) << fraction;
        frames[fraction] = *frame;
    }
    // The pattern moves, so equal pictures would mean that the requested time was ignored.
    EXPECT_NE(frames[0.1], frames[0.5]);
    EXPECT_NE(frames[0.5], frames[0.9]);
    // The same request gives the same frame again.
    EXPECT_EQ(reader->frameAt(reader->durationSeconds() * 0.1, QSize(64, 64), 0.0), frames[0.1]);
}

TEST(VideoFrameReader, AudioOnlyFileHasNoVideoTrack) {
    const QString path = fixtures::writeAudioOnlyMp4(clipFolder(), QStringLiteral("sound.m4a"));
    ASSERT_FALSE(path.isEmpty());
    // Starts as none, so the expected value can only come from the failed open.
    VideoFrameReader::Error error = VideoFrameReader::Error::none;
    EXPECT_FALSE(VideoFrameReader::open(path, &error));
    EXPECT_EQ(error, VideoFrameReader::Error::noVideoTrack);
}

struct RefusedCase {
    const char* label;
    // Run inside the test, not when the table is built, so no file is written before main. An
    // empty path means that the input could not be made.
    std::function<QString()> make;
};

void PrintTo(const RefusedCase& row, std::ostream* out) {
    *out << row.label;
}


QString copyOfClip(const QString& name) {
    const QString path = clipFolder() + '/' + name;
    // QFile::copy does not overwrite, so a name already taken gives an empty path, which the
    // caller has to check.
    return QFile::copy(plainClip(), path) ? path : QString();
}

// Each row gives a non-empty path even where no file stands behind it, as with the missing file
// and the protocol spellings; the test would otherwise take it for a failed setup.
const RefusedCase refusedCases[] = {
    {"zeroBytes", [] { return fixtures::writeFile(clipFolder(), "empty.mp4", QByteArray()); }},
    {"truncated", [] { return fixtures::writeTruncatedCopy(plainClip(), clipFolder(), "cut.mp4", 1500); }},
    {"garbage", [] { return fixtures::writeFile(clipFolder(), "noise.mp4", QByteArray(64 * 1024, '\x42')); }},
    {"jpegNamedMp4", [] { return fixtures::writeJpeg(clipFolder(), "still.mp4"); }},
    {"textNamedMov", [] { return fixtures::writeFile(clipFolder(), "readme.mov", "not a movie\n"); }},
    // Formats that would make FFmpeg open other files or URLs.
    {"hlsNamedMp4", [] { return fixtures::writeFile(clipFolder(), "stream.mp4", fixtures::hlsPlaylist(plainClip())); }},
    {"m3uNamedMkv", [] { return fixtures::writeFile(clipFolder(), "list.mkv", fixtures::m3uPlaylist(plainClip())); }},
    {"ffconcatNamedMp4",
     [] { return fixtures::writeFile(clipFolder(), "joined.mp4", fixtures::ffconcatScript(plainClip())); }},
    // A protocol spelled as the path: it names no file.
    {"concatProtocol", [] { return QStringLiteral("concat:") + plainClip() + '|' + plainClip(); }},
    {"fileUrl", [] { return QStringLiteral("file://") + plainClip(); }},
    {"fifo",
     [] {
         const QString path = clipFolder() + QStringLiteral("/pipe.mp4");
         // Opening a pipe for reading normally waits for a writer, and none comes here, so a
         // reader that simply opened the path would hang the test.
         return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
     }},
    {"folder", [] { return QDir(clipFolder()).mkdir("album.mp4") ? clipFolder() + "/album.mp4" : QString(); }},
    {"missing", [] { return clipFolder() + "/absent.mp4"; }},
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Accepts either of two outcomes: open fails and says why, or it succeeds and the reader has no
// frame to give at 0.5 s. Which error is reported is left open.
TEST_P(Refused, OpensNothing) {
    const QString path = GetParam().make();
    ASSERT_FALSE(path.isEmpty());
    VideoFrameReader::Error error = VideoFrameReader::Error::none;
    const auto reader = VideoFrameReader::open(path, &error);
    if (reader) {  // a damaged file may open; then it yields no frame
        EXPECT_FALSE(reader->frameAt(0.5, QSize(64, 64)).has_value());
    } else {
        EXPECT_NE(error, VideoFrameReader::Error::none);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VideoFrameReader, NamesThatLookLikeProtocolsOpenThatVeryFile) {
    // The file the odd names would lead to if they were parsed as protocols. It lasts one second
    // and the copies under those names last two, so the duration tells which was opened.
    fixtures::VideoRecipe oneSecond;
    oneSecond.seconds = 1.0;
    ASSERT_FALSE(fixtures::writeVideo(clipFolder(), QStringLiteral("x.mp4"), oneSecond).isEmpty());
    for (const char* name : {"concat:x.mp4|x.mp4", "http:clip.mp4", "file:clip.mp4", "subfile,,start,0,end,0,,:x.mp4"}) {
        const QString path = copyOfClip(QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty()) << name;
        const auto reader = VideoFrameReader::open(path);
        ASSERT_TRUE(reader) << name;
        EXPECT_NEAR(reader->durationSeconds(), 2.0, 0.1) << name;  // the 2 s clip, not 1 s + 1 s
        EXPECT_TRUE(reader->frameAt(0.5, QSize(32, 32)).has_value()) << name;
    }
}

// The three requests go to the same reader, so the last one also shows that a refused request
// leaves it usable.
TEST(VideoFrameReader, InvalidRequestsGiveNothing) {
    const auto reader = VideoFrameReader::open(plainClip());
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->frameAt(0.5, QSize(0, 64)).has_value());
    // NaN compares false with everything, so a plain range check on the time could let it through.
    EXPECT_FALSE(reader->frameAt(std::numeric_limits<double>::quiet_NaN(), QSize(64, 64)).has_value());
    EXPECT_TRUE(reader->frameAt(-3.0, QSize(64, 64)).has_value());  // before the start: the first frame
}

}  // namespace
