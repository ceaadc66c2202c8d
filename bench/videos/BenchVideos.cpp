// Video fingerprints of 1080p H.264 clips (20 by default, 8 to 27 s, made once with ffmpeg into
// a cache folder beside this program): on the scan's video pool, and one video after another
// as a single decoder thread would, beside `ffmpeg -threads 1` run 8 at once over the same
// clips, each of its runs seeking to the same three sample times and scaling each frame to
// 64 pixels, as a fingerprint does. Rounds take turns; the best wall time of each is kept.
//
//   bench-videos [--clips N] [--rounds N] [--cache DIR]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QUrl>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "bench/verify/BenchStats.h"
#include "engine/grouping/VideoFingerprint.h"
#include "review/scan/VideoFingerprinting.h"

using namespace lanternfold;
using namespace lanternfold::bench;

namespace {

constexpr int referenceProcesses = 8;

struct Clip {
    QString path;
    double seconds = 0;
};

// Runs ffmpeg to its end, blocking the calling thread. The shared options keep it from reading the
// terminal, limit its output to errors and let it overwrite a file left by an interrupted run
// without asking.
bool runFfmpeg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} +
                                                arguments);
    // There is no time limit. A program that cannot be started, a crash and a non-zero exit code
    // all come back as false.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Clip i: ffmpeg's second test pattern with moving grain (a camera's bit rate), its hue
// turned by i, 8 + i seconds at 30 frames a second, x264's default key-frame spacing.
std::vector<Clip> makeClips(const QString& cache, int count) {
    QDir().mkpath(cache);
    // Sized before the threads start, so each of them fills its own element without a lock and
    // nothing is reallocated under a reference. The clips stay in index order whichever thread
    // finishes first.
    std::vector<Clip> clips(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t)
        makers.emplace_back([&] {
            // The atomic increment hands each index to one thread; a thread stops at the first
            // index past the end.
            for (int i = next++; i < count; i = next++) {
                Clip& clip = clips[static_cast<std::size_t>(i)];
                // Lengths run from 8 s for clip 0 to 27 s for clip 19, then clip 20 starts again
                // at 8 s. Set before the cache check because a cached clip needs its length too:
                // ffmpegEightAtOnce works out its seek times from it.
                clip.seconds = 8 + i % 20;
                clip.path = QDir(cache).filePath(QStringLiteral("clip-%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
                // A missing file has size 0. The name carries only the index, so after a change to
                // the recipe below the old clips are still used until the cache folder is emptied.
                if (QFileInfo(clip.path).size() > 0)
                    continue;
                // ffmpeg writes under another name and the clip gets its own only when complete,
                // so an interrupted run leaves no half-written file that the next run would take
                // as cached. The name still ends in .mp4, from which ffmpeg picks the container.
                const QString partial = clip.path + QStringLiteral(".part.mp4");
                const bool made = runFfmpeg(
                    {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(clip.seconds),
                     QStringLiteral("-vf"), QStringLiteral("hue=h=%1,noise=alls=4:allf=t").arg(17 * i),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                     QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), partial});
                // One failure makes the whole call return no clips, but the threads carry on, and
                // the clips that were finished stay in the cache for the next run.
                if (!made || !QFile::rename(partial, clip.path))
                    failed = true;
            }
        });
    for (std::thread& maker : makers)
        maker.join();
    return failed ? std::vector<Clip>() : clips;
}

// One ffmpeg process per clip: three inputs, each seeking to one sample time, each giving one
// frame scaled to 64 pixels wide; 8 processes at once. Wall seconds, or -1 when one fails.
double ffmpegEightAtOnce(const std::vector<Clip>& clips) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const double start = wallSeconds();
    std::vector<std::thread> runners;
    for (int t = 0; t < referenceProcesses; ++t)
        runners.emplace_back([&] {
            for (std::size_t i = next++; i < clips.size(); i = next++) {
                QStringList arguments;
                // ffmpeg applies these options to the input that follows them, so they are
                // repeated before each -i. With -ss in front, it seeks to a key frame near the
                // time instead of decoding from the start. A fraction of 0.5 in a 10 s clip would
                // give -ss 5.
                for (const double fraction : VideoFingerprint::sampleFractions)
                    arguments << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-ss")
                              << QString::number(clips[i].seconds * fraction) << QStringLiteral("-i") << clips[i].path;
                // One output per input, so this 3 has to equal the number of sampleFractions: with
                // more fractions an input would go unused, with fewer -map would name an input
                // that is not there. The -2 keeps the aspect ratio with an even height, here 64 x
                // 36, and raw video to /dev/null avoids the cost of an encoder.
                for (int input = 0; input < 3; ++input)
                    arguments << QStringLiteral("-map") << QStringLiteral("%1:v:0").arg(input)
                              << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-filter_threads")
                              << QStringLiteral("1") << QStringLiteral("-vf") << QStringLiteral("scale=64:-2")
                              << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
                              << QStringLiteral("rgb24") << QStringLiteral("/dev/null");
                if (!runFfmpeg(arguments))
                    failed = true;
            }
        });
    for (std::thread& runner : runners)
        runner.join();
    return failed ? -1 : wallSeconds() - start;
}

struct Fingerprinted {
    double seconds = 0;
    int made = 0;
    quint64 digest = 0;  // of every hash and its sample index, to compare builds by
};

// Submits all the videos at once, then collects the results in the order of the returned futures
// rather than the order of completion, so the digest does not depend on which finishes first.
Fingerprinted fingerprintAll(VideoFingerprinting& pool, const QList<PhotoItem>& videos) {
    Fingerprinted result;
    const double start = wallSeconds();
    for (QFuture<std::optional<VideoFingerprint>> future : pool.start(videos, {})) {
        // Blocks until this video is done, so the time taken after the loop covers the slowest
        // one.
        const std::optional<VideoFingerprint> fingerprint = future.result();
        // A video without a fingerprint counts neither in made nor in the digest.
        if (!fingerprint)
            continue;
        ++result.made;
        // The multiplication makes the digest depend on order as well as values, and it wraps
        // modulo 2^64. From 0, hash 5 at index 0 gives 5, then hash 7 at index 1 gives 5 x 1000003
        // + (7 xor 1) = 5000021.
        for (auto hash = fingerprint->hashes.cbegin(); hash != fingerprint->hashes.cend(); ++hash)
            result.digest = result.digest * 1000003u + (hash.value() ^ quint64(hash.key()));
    }
    result.seconds = wallSeconds() - start;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    int clipCount = 20;
    int rounds = 3;
    // applicationDirPath needs the application object, so this comes after app is constructed.
    QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/cache");
    if (!BenchArguments()
             .number("--clips", "N", &clipCount, 2)
             .number("--rounds", "N", &rounds, 1)
             .text("--cache", "DIR", &cache)
             .parse(argc, argv))
        return 2;
    const std::vector<Clip> clips = makeClips(cache, clipCount);
    if (clips.empty()) {
        std::fprintf(stderr, "bench-videos: cannot make the clips under %s with ffmpeg\n", qPrintable(cache));
        return 1;
    }
    QList<PhotoItem> videos;
    for (const Clip& clip : clips) {
        PhotoItem item(QUrl::fromLocalFile(clip.path));
        item.mediaKind = PhotoItem::MediaKind::video;
        videos.append(item);
    }
    VideoFingerprinting& pool = VideoFingerprinting::shared();
    VideoFingerprinting single(1);
    // The longest clip follows from the count: 5 clips reach 12 s, and 20 or more reach 27 s.
    std::printf("%d clips of 1920 x 1080 H.264, 8 to %d s, in %s; the video pool has %d threads, %d cores\n",
                clipCount, 8 + std::min(clipCount, 20) - 1, qPrintable(cache), pool.maxThreads(),
                QThread::idealThreadCount());

    // Far above a real round's time, so the first round replaces all three.
    double bestReference = 1e9, bestPool = 1e9, bestSingle = 1e9;
    int made = 0;
    quint64 digest = 0;
    for (int round = 1; round <= rounds; ++round) {
        // The three measurements run one after another, so they do not compete with each other for
        // the cores.
        const double reference = ffmpegEightAtOnce(clips);
        const Fingerprinted onPool = fingerprintAll(pool, videos);
        const Fingerprinted oneByOne = fingerprintAll(single, videos);
        // Must come before the minimum is taken: the -1 of a failed run would otherwise be kept as
        // the best time and turn the final ratio negative.
        if (reference < 0) {
            std::fprintf(stderr, "bench-videos: ffmpeg failed on a clip\n");
            return 1;
        }
        std::printf("  round %d: ffmpeg -threads 1, %d at once %6.2f s   video pool %6.2f s   one at a time %6.2f s\n",
                    round, referenceProcesses, reference, onPool.seconds, oneByOne.seconds);
        bestReference = std::min(bestReference, reference);
        bestPool = std::min(bestPool, onPool.seconds);
        bestSingle = std::min(bestSingle, oneByOne.seconds);
        // Kept from the last round and from the pool alone; the one-at-a-time result is only
        // compared with it.
        made = onPool.made;
        digest = onPool.digest;
        if (oneByOne.digest != onPool.digest)
            std::printf("  the fingerprints made one at a time differ from those of the pool\n");
    }
    // Wall time shared out over the clips, not the time one clip takes: 20 clips in 4 s give 0.2 s
    // each although several overlap.
    const double perClip = 1.0 / double(clipCount);
    std::printf("best of %d: ffmpeg %d at once %.2f s (%.3f s of wall a clip), video pool %.2f s (%.3f s), "
                "one at a time %.2f s (%.3f s); %d of %d fingerprinted (digest %016llx)\n",
                rounds, referenceProcesses, bestReference, bestReference * perClip, bestPool, bestPool * perClip,
                bestSingle, bestSingle * perClip, made, clipCount, static_cast<unsigned long long>(digest));
    // A pool time of 6 s against 5 s for ffmpeg gives 1.20, just within the goal. The peak memory
    // is that of this process since it started, without the ffmpeg children.
    std::printf("video pool / ffmpeg -threads 1 %d at once: %.2f (goal <= 1.2); one at a time / pool: %.2f; "
                "peak RSS %.0f MiB\n",
                referenceProcesses, bestPool / bestReference, bestSingle / bestPool, statusKiB("VmHWM") / 1024.0);
    return 0;
}
