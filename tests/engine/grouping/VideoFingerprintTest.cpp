/*
 * Checks that a video is reduced to difference hashes of its frames at 10, 50 and 90 percent of
 * its length, and that it gets no fingerprint when fewer than two of them can be hashed. The frame
 * tests feed fromFrames with pictures from a lambda, which makes sample times, failures and stop
 * requests exact. The file tests run make on files in one shared temporary folder, and the last
 * test runs it on a library asset. The two sample videos are made on first use and then reused, so
 * a test must leave them unchanged.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include "engine/grouping/SimilarityGrouper.h"
#include "engine/grouping/VideoFingerprint.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/files/SecurityScopedAccess.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

QString folder() {
    // One folder serves the whole process and is removed at exit, so each file a test writes needs
    // a name of its own.
    static QTemporaryDir dir;
    return dir.path();
}

// 9 x 8 cells scaled to size: darker to the right, brighter to the right, or alternating
// green and blue columns (hashes all ones, 0 and 0x55 in every row).
enum class Pattern { darkening, brightening, alternating };

QImage patternImage(Pattern pattern, QSize size = {320, 240}) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Integer division maps x to columns 0 to 8: at width 320, x = 35 gives 315 / 320 = 0,
            // x = 36 gives 324 / 320 = 1 and x = 319 gives 2871 / 320 = 8.
            const int column = x * 9 / size.width();
            // With columns 0 to 8 the darkening ramp runs from 250 to 26 and the brightening one
            // from 26 to 250, so no value leaves the byte range.
            const int value = pattern == Pattern::darkening ? 250 - 28 * column : 26 + 28 * column;
            image.setPixel(x, y, pattern == Pattern::alternating
                                     ? (column % 2 ? qRgb(0, 0, 255) : qRgb(0, 255, 0))
                                     : qRgb(value, value, value));
        }
    }
    return image;
}

// An image without a hash makes value() throw, which fails the test instead of comparing a made-up
// hash.
quint64 hashOf(const QImage& image) { return SimilarityGrouper::differenceHash(image).value(); }

bool runFfmpeg(const QStringList& arguments) {
    QProcess process;
    // With -y an existing output is overwritten without a question, and -nostdin keeps ffmpeg from
    // waiting for input.
    process.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    // waitForFinished is false after 120 seconds and also when ffmpeg could not be started. The
    // exit code means something only after a normal exit, so that is tested first.
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// A 10-second video showing the three patterns in turn, a third of the time each.
QString threePartVideo() {
    // The lambda runs on the first call only. Its result is kept even when it is an empty path, so
    // a failed encode is not tried again.
    static const QString path = [] {
        QStringList arguments;
        const Pattern parts[] = {Pattern::darkening, Pattern::brightening, Pattern::alternating};
        for (int i = 0; i < 3; ++i) {
            const QString still = QDir(folder()).filePath(QStringLiteral("part%1.png").arg(i));
            if (!patternImage(parts[i]).save(still))
                return QString();
            // Placed before -i, -t limits the looped still to 3.33 seconds, about 100 frames. The
            // parts change near 3.33 and 6.67 s, so the samples at 1, 5 and 9 s each lie more than
            // a second from a change.
            arguments << "-loop" << "1" << "-framerate" << "30" << "-t" << QString::number(10.0 / 3) << "-i" << still;
        }
        const QString out = QDir(folder()).filePath(QStringLiteral("three-parts.mp4"));
        // concat needs inputs of equal size, which the default size of patternImage provides. The
        // colour columns are about 35 pixels wide, so they survive the halved colour resolution of
        // yuv420p.
        arguments << "-filter_complex" << "[0][1][2]concat=n=3:v=1:a=0,format=yuv420p" << "-c:v" << "libx264" << out;
        return runFfmpeg(arguments) ? out : QString();
    }();
    return path;
}

QString testSourceVideo() {
    static const QString path = [] {
        test::VideoRecipe recipe;
        recipe.seconds = 4;
        recipe.marker = false;
        return test::writeVideo(folder(), QStringLiteral("testsrc.mp4"), recipe);
    }();
    return path;
}

// The kind is whatever the caller says and is not read from the file, which lets a test present a
// real video as a photo.
PhotoItem fileItem(const QString& path, PhotoItem::MediaKind kind = PhotoItem::MediaKind::video) {
    const QUrl url = QUrl::fromLocalFile(path);
    return PhotoItem(fileItemID(url), url, std::nullopt, 0, 0, kind, false, std::nullopt, std::nullopt, std::nullopt);
}

// Frames by time for the injected source: the darkening pattern before 3 s, the brightening
// one until 7 s, the alternating one after; the listed times fail or give no picture.
struct FrameCase {
    const char* name;
    double duration;
    QList<double> failing;     // the decoder fails
    QList<double> pictureless; // a frame without a picture
    // Keyed by sample index, with failed samples left out and the others keeping their index;
    // nullopt means no fingerprint at all.
    std::optional<QMap<int, quint64>> expected;
    // The times asked for, in order, including those that then fail.
    QList<double> requested;
};

// A failed sample neither ends the sampling nor shifts the others: all three times are still asked
// for, and two hashes are enough. With 1 failing and 9 pictureless only the hash at 5 is left,
// which is too few. A duration that is zero, negative or not finite must be refused before any
// frame is read.
TEST(VideoFingerprintFrames, SamplesAtTenFiftyAndNinetyPercent) {
    const quint64 dark = hashOf(patternImage(Pattern::darkening, {64, 48}));
    const quint64 bright = hashOf(patternImage(Pattern::brightening, {64, 48}));
    const quint64 alternate = hashOf(patternImage(Pattern::alternating, {64, 48}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const FrameCase cases[] = {
        {"a 10 s video", 10, {}, {}, QMap<int, quint64>{{0, dark}, {1, bright}, {2, alternate}}, {1, 5, 9}},
        {"the 50 % frame fails", 10, {5}, {}, QMap<int, quint64>{{0, dark}, {2, alternate}}, {1, 5, 9}},
        {"the 50 % frame has no picture", 10, {}, {5}, QMap<int, quint64>{{0, dark}, {2, alternate}}, {1, 5, 9}},
        {"only one frame", 10, {1}, {9}, std::nullopt, {1, 5, 9}},
        {"no frame", 10, {1, 5, 9}, {}, std::nullopt, {1, 5, 9}},
        {"zero duration", 0, {}, {}, std::nullopt, {}},
        {"negative duration", -4, {}, {}, std::nullopt, {}},
        {"indefinite duration", nan, {}, {}, std::nullopt, {}},
        {"infinite duration", infinity, {}, {}, std::nullopt, {}},
    };
    const PhotoItem item = fileItem(QStringLiteral("/videos/clip.mp4"));
    for (const FrameCase& c : cases) {
        QList<double> requested;
        const auto fingerprint =
            VideoFingerprint::fromFrames(item, c.duration, [&](double seconds) -> std::optional<QImage> {
                requested.append(seconds);
                // Times are compared exactly here and in the check of the requested list, so a new
                // case needs a duration whose sample times come out as the listed doubles.
                if (c.failing.contains(seconds))
                    return std::nullopt;
                if (c.pictureless.contains(seconds))
                    return QImage();
                // The limits 3 and 7 put the samples at 1, 5 and 9 s in three different patterns,
                // so a hash stored under the wrong index shows up.
                const Pattern pattern = seconds < 3   ? Pattern::darkening
                                        : seconds < 7 ? Pattern::brightening
                                                      : Pattern::alternating;
                return patternImage(pattern, {64, 48});
            });
        EXPECT_EQ(requested, c.requested) << c.name;
        // Has to end the test on a mismatch, because the block below reads the expected map
        // whenever there is a fingerprint.
        ASSERT_EQ(fingerprint.has_value(), c.expected.has_value()) << c.name;
        if (fingerprint) {
            EXPECT_EQ(fingerprint->hashes, *c.expected) << c.name;
            EXPECT_EQ(fingerprint->duration, c.duration) << c.name;
            EXPECT_EQ(fingerprint->item.id, item.id) << c.name;
        }
    }
}

TEST(VideoFingerprintFrames, StopRequestReadsNoFurtherFrame) {
    std::stop_source stop;
    int frames = 0;
    const auto fingerprint = VideoFingerprint::fromFrames(
        fileItem(QStringLiteral("/videos/clip.mp4")), 10,
        [&](double) {
            // The stop comes while the second frame is being fetched, and that frame is still
            // delivered. Two hashes would otherwise be enough, so the empty result shows that a
            // stop discards partial work.
            if (++frames == 2)
                stop.request_stop();
            return std::optional(patternImage(Pattern::darkening, {64, 48}));
        },
        stop.get_token());
    EXPECT_FALSE(fingerprint.has_value());
    EXPECT_EQ(frames, 2);
}

// Expected picture of each sample of a real video, or of all three.
struct ContentCase {
    const char* name;
    // A function, so that a video is written only when its case is reached.
    std::function<QString()> video;
    // Holds either three pictures, one for each sample, or a single one that all samples are
    // compared with.
    QList<QImage> samples;
};

TEST(VideoFingerprintFiles, HashTheFramesAtTheirSampleTimes) {
    const QImage marker = test::markerImage({320, 240});
    const ContentCase cases[] = {
        {"three parts", threePartVideo,
         {patternImage(Pattern::darkening), patternImage(Pattern::brightening), patternImage(Pattern::alternating)}},
        {"upright marker", [] { return test::writeVideo(folder(), QStringLiteral("marker.mp4")); }, {marker}},
        {"marker turned a quarter clockwise",
         [] {
             // The picture must be turned upright before it is hashed. The expected image uses a
             // positive QTransform angle, which is clockwise because y points down, and so becomes
             // 240 x 320.
             test::VideoRecipe recipe;
             recipe.rotation = 90;
             return test::writeVideo(folder(), QStringLiteral("marker-90.mp4"), recipe);
         },
         {marker.transformed(QTransform().rotate(90))}},
    };
    for (const ContentCase& c : cases) {
        const QString path = c.video();
        ASSERT_FALSE(path.isEmpty()) << c.name;
        const auto fingerprint = VideoFingerprint::make(fileItem(path));
        ASSERT_TRUE(fingerprint.has_value()) << c.name;
        // Looking up a missing key in a const QMap gives 0, which is also the hash of the
        // brightening pattern, so the keys are checked before the hashes are read.
        ASSERT_EQ(fingerprint->hashes.keys(), (QList<int>{0, 1, 2})) << c.name;
        for (int index = 0; index < 3; ++index) {
            const QImage& expected = c.samples[c.samples.size() == 3 ? index : 0];
            // Two differing bits are allowed for what lossy encoding changes.
            EXPECT_LE(SimilarityGrouper::distance(fingerprint->hashes[index], hashOf(expected)), 2)
                << c.name << " sample " << index;
        }
    }
}

// A smaller, more strongly compressed copy may differ by up to 6 bits in a sample, while unrelated
// footage must differ by at least 12, which keeps a gap between the two.
TEST(VideoFingerprintFiles, ReencodedAtAnotherSizeMatchesClosely) {
    const QString original = testSourceVideo();
    ASSERT_FALSE(original.isEmpty());
    const QString smaller = QDir(folder()).filePath(QStringLiteral("testsrc-small.mp4"));
    ASSERT_TRUE(runFfmpeg({"-i", original, "-vf", "scale=176:144", "-c:v", "libx264", "-crf", "30", smaller}));
    const auto a = VideoFingerprint::make(fileItem(original));
    const auto b = VideoFingerprint::make(fileItem(smaller));
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->duration, 4.0, 0.1);
    EXPECT_NEAR(b->duration, a->duration, 0.1);
    ASSERT_EQ(a->hashes.keys(), (QList<int>{0, 1, 2}));
    ASSERT_EQ(b->hashes.keys(), a->hashes.keys());
    for (const int index : a->hashes.keys())
        EXPECT_LE(SimilarityGrouper::distance(a->hashes[index], b->hashes[index]), 6) << "sample " << index;
    // Other footage is far off in every sample.
    const auto other = VideoFingerprint::make(fileItem(threePartVideo()));
    ASSERT_TRUE(other.has_value());
    for (const int index : a->hashes.keys())
        EXPECT_GT(SimilarityGrouper::distance(a->hashes[index], other->hashes[index]), 11) << "sample " << index;
}

TEST(VideoFingerprintFiles, BrokenVideosHaveNoFingerprint) {
    const QString good = testSourceVideo();
    ASSERT_FALSE(good.isEmpty());
    // Read into memory only, since the other tests share this video.
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray scrambled = file.readAll();
    // Changes bytes 64, 69, 74 and so on; XOR with a nonzero value alters each one it touches. The
    // first 64 bytes stay intact, so the file still begins like the good video.
    for (qsizetype i = 64; i < scrambled.size(); i += 5)
        scrambled[i] = char(scrambled[i] ^ 0xa5);
    const QString photo = test::writeJpeg(folder(), QStringLiteral("photo.jpg"));
    const QString paths[] = {
        test::writeFile(folder(), QStringLiteral("empty.mp4"), {}),
        test::writeTruncatedCopy(good, folder(), QStringLiteral("cut.mp4"), 1500),
        test::writeFile(folder(), QStringLiteral("scrambled.mp4"), scrambled),
        test::writeFile(folder(), QStringLiteral("text.mov"), "not a video"),
        QFile::copy(photo, folder() + QStringLiteral("/photo.mp4")) ? folder() + QStringLiteral("/photo.mp4")
                                                                    : QString(),
        folder() + QStringLiteral("/missing.mp4"),
    };
    for (const QString& path : paths) {
        // An empty path means the input could not be prepared. It would have no fingerprint
        // either, and the case would pass without testing anything.
        ASSERT_FALSE(path.isEmpty());
        EXPECT_FALSE(VideoFingerprint::make(fileItem(path)).has_value()) << path.toStdString();
        // Access has to be given back on the failure paths too.
        EXPECT_EQ(SecurityScopedAccess::activeCountForTests(), 0) << path.toStdString();
    }
}

// Records the paths whose access is asked for, granting or refusing all.
struct AccessLog {
    // The policy keeps a pointer to this object, so a log must stay where it was built, and a
    // second one alive at the same time would take over the recording.
    explicit AccessLog(bool grant) {
        SecurityScopedAccess::setPolicyForTests([this, grant](const QString& path) {
            asked.append(path);
            return grant;
        });
    }
    // The destructor body runs before the members are destroyed, so the policy is replaced while
    // the list it appends to still exists.
    ~AccessLog() { SecurityScopedAccess::setPolicyForTests({}); }
    QStringList asked;
};

TEST(VideoFingerprintFiles, HoldsFileAccessOnlyWhileWorking) {
    const QString video = testSourceVideo();
    ASSERT_FALSE(video.isEmpty());
    for (const bool grant : {true, false}) {
        // A new log for each round starts with an empty list, so the check below also proves that
        // access is asked for exactly once.
        AccessLog log(grant);
        // Refused access does not stop the attempt; here the file is readable all the same.
        EXPECT_TRUE(VideoFingerprint::make(fileItem(video)).has_value()) << grant;
        EXPECT_EQ(log.asked, QStringList{video}) << grant;
        EXPECT_EQ(SecurityScopedAccess::activeCountForTests(), 0) << grant;
    }
}

TEST(VideoFingerprintFiles, PhotosAreNotTouched) {
    // A readable video is used on purpose: only the media kind can be the reason for the refusal,
    // and it must come before access is asked for.
    const QString video = testSourceVideo();
    ASSERT_FALSE(video.isEmpty());
    for (const auto kind : {PhotoItem::MediaKind::still, PhotoItem::MediaKind::livePhoto}) {
        AccessLog log(true);
        EXPECT_FALSE(VideoFingerprint::make(fileItem(video, kind)).has_value());
        EXPECT_TRUE(log.asked.isEmpty());
    }
}

TEST(VideoFingerprintLibrary, LibraryVideoMayBeDownloaded) {
    // Declared before the library, so the folder is removed only after the local library handle is
    // gone.
    QTemporaryDir root;
    LibraryError error;
    const auto library = PhotoLibrary::open(root.filePath(QStringLiteral("library")), true, &error);
    ASSERT_TRUE(library) << error.message.toStdString();
    PhotoLibrary::setShared(library);
    PhotoLibrary::ImportOptions inCloud;
    inCloud.cloudOnly = true;
    const auto imported = library->importFile(testSourceVideo(), inCloud);
    ASSERT_TRUE(imported.asset) << imported.error.toStdString();
    const PhotoItem item(*imported.asset);
    // Any other kind would be refused, as the test above shows, and the download would never be
    // tried.
    ASSERT_EQ(item.mediaKind, PhotoItem::MediaKind::video);

    const auto fingerprint = VideoFingerprint::make(item);
    ASSERT_TRUE(fingerprint.has_value());
    EXPECT_EQ(fingerprint->hashes.size(), 3);
    // One download has to serve all three samples.
    EXPECT_EQ(library->downloadCountForTests(), 1);
    const auto fromFile = VideoFingerprint::make(fileItem(testSourceVideo()));
    ASSERT_TRUE(fromFile.has_value());
    // The hashes must be equal, not merely close, because the asset was imported from this very
    // file.
    EXPECT_EQ(fingerprint->hashes, fromFile->hashes);

    // Only the identifier differs from the asset that worked, so the missing fingerprint comes
    // from the failed lookup.
    LibraryAsset unknown = *imported.asset;
    unknown.localIdentifier = QStringLiteral("no-such-asset");
    EXPECT_FALSE(VideoFingerprint::make(PhotoItem(unknown)).has_value());
    // The shared library is process-wide and its folder goes away with this test, so it is cleared
    // for whatever runs next.
    PhotoLibrary::setShared(nullptr);
}

}  // namespace
}  // namespace lanternfold
