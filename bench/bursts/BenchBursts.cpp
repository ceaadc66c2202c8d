// Long bursts scanned as a folder through the review controller, as fernwick-scan runs it:
// folders of one static scene with grain and a shake of up to 2 pixels (1,000 and 3,000
// frames by default) and a slow pan (2,000 frames, 4 pixels a frame), 1024 x 768 JPEGs. For
// each: the whole scan's wall and CPU time, the time until the verification ended, and the
// longest time the progress figure stood still (over the whole scan and during the
// verification), beside the hash-only grouping (links on the difference hash alone, joined
// transitively) of the same frames in the same run. The face model is loaded before either
// scan and the order of the two scans alternates. Then the confirmation of the frames' links
// alone, from signatures made once, with each number of workers in turn: its wall and CPU
// time (user and system), each best of the rounds; and, beside the most workers, as many
// copies of the one-worker confirmation at once, whose CPU is what this machine makes a pair
// cost while that many threads are busy.
//
// --no-scans leaves out the two scans, for a quick look at the confirmation alone.
//
//   bench-bursts [--static 1000,3000] [--pan 2000] [--workers 1,8] [--rounds N] [--no-scans] [--cache DIR]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QtConcurrent>
#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchPhotoFolder.h"
#include "bench/common/BenchProcess.h"
#include "bench/verify/BenchStats.h"
#include "engine/grouping/ConfirmedGroups.h"
#include "engine/faces/FaceAnalyzer.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "platform/settings/AppSettings.h"
#include "platform/imaging/ImageDecoder.h"
#include "review/model/ReviewViewModel.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

using namespace lanternfold;
using namespace lanternfold::bench;

namespace {

constexpr QSize kFrame{1024, 768};
constexpr int kShake = 2;     // pixels either way
constexpr int kPanStep = 4;   // pixels a frame
constexpr int kGrain = 8;     // grey levels either way
constexpr int kFramesPerJob = 50;

// The frame at (left, top) of the canvas with fresh grain.
QImage frameOf(const QImage& canvas, int left, int top, quint32 seed) {
    QImage frame = test::window(canvas, kFrame, left, top).convertToFormat(QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const int grain = int(random.bounded(2 * kGrain + 1)) - kGrain;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return frame;
}

// The folder of `frames` frames of one static scene (pan false) or of a pan across a wide one.
QString burstFolder(const QString& cache, int frames, bool pan) {
    const QSize canvasSize = pan ? QSize(kFrame.width() + frames * kPanStep, kFrame.height())
                                 : kFrame + QSize(2 * kShake, 2 * kShake);
    const QString name = QStringLiteral("%1-%2").arg(pan ? "pan" : "static").arg(frames);
    QImage canvas;
    std::once_flag rendered;
    const int jobs = (frames + kFramesPerJob - 1) / kFramesPerJob;
    const CachedFolder made = cachedFolder(QDir(cache).filePath(name), jobs, 3, [&](const QString& folder, int job) {
        std::call_once(rendered, [&] { canvas = test::renderScene(test::SceneKind::landscape, canvasSize, 11); });
        for (int f = job * kFramesPerJob; f < std::min(frames, (job + 1) * kFramesPerJob); ++f) {
            QRandomGenerator shake(quint32(f) * 2654435761u + 7);
            const int left = pan ? f * kPanStep : kShake + int(shake.bounded(2 * kShake + 1)) - kShake;
            const int top = pan ? 0 : kShake + int(shake.bounded(2 * kShake + 1)) - kShake;
            test::JpegRecipe recipe;
            recipe.pixels = frameOf(canvas, left, top, quint32(f) + 1);
            recipe.size = kFrame;
            if (test::writeJpeg(folder, QStringLiteral("frame-%1.jpg").arg(f, 5, 10, QLatin1Char('0')), recipe).isEmpty())
                return false;
        }
        return true;
    });
    return made.path;
}

struct ScanResult {
    double seconds = 0;
    double cpu = 0;                // user and system seconds of the whole process
    double verifiedAt = 0;         // seconds from the start until the verification ended
    double longestGap = 0;         // of the progress figure unchanged, over the whole scan
    double longestVerifyGap = 0;   // the same while verifying
    qsizetype groups = 0, largest = 0;
};

ScanResult runScan(const QString& folder, bool hashOnly) {
    ReviewViewModel vm;
    if (hashOnly)
        vm.setGrouperFactory([] { return std::make_shared<const SimilarityGrouper>(&SimilarityGrouper::hashItem); });
    ScanResult result;
    QEventLoop loop;
    const double start = wallSeconds();
    const double cpuStart = cpuSeconds();
    // The figure and when it last changed; a report that repeats it leaves the bar standing.
    double figure = -1;
    double changedAt = start;
    bool verifying = false;
    QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &loop, [&] {
        const double now = wallSeconds();
        const auto* scanning = vm.scanState().scanningInfo();
        const bool verifyingNow = scanning && scanning->phase == ScanPhase::visualVerify;
        const bool ended = !vm.scanState().isScanning() && !vm.scanState().isIdle();
        if (ended || (scanning && scanning->progress != figure)) {
            result.longestGap = std::max(result.longestGap, now - changedAt);
            if (verifying)
                result.longestVerifyGap = std::max(result.longestVerifyGap, now - changedAt);
            changedAt = now;
            if (scanning)
                figure = scanning->progress;
        }
        if (verifying && !verifyingNow)
            result.verifiedAt = now - start;
        verifying = verifyingNow;
        if (ended)
            loop.quit();
    });
    vm.scanFolder(QUrl::fromLocalFile(folder));
    loop.exec();
    result.seconds = wallSeconds() - start;
    result.cpu = cpuSeconds() - cpuStart;
    if (!vm.scanState().isReviewing())
        std::fprintf(stderr, "bench-bursts: the scan ended in %s\n", qPrintable(vm.scanState().caseName()));
    result.groups = vm.groups().size();
    for (const PhotoGroup& group : vm.groups())
        result.largest = std::max(result.largest, group.items.size());
    return result;
}

// The signatures of every frame of the folder, in name order (their date order).
std::vector<SimilarityGrouper::Signature> signaturesOf(const QString& folder) {
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    const QList<std::optional<SimilarityGrouper::Signature>> signed_ =
        QtConcurrent::blockingMapped(files, [](const QFileInfo& file) {
            return SimilarityGrouper::signItem(PhotoItem(QUrl::fromLocalFile(file.absoluteFilePath())));
        });
    std::vector<SimilarityGrouper::Signature> out;
    for (const auto& signature : signed_)
        if (signature && signature->detail)
            out.push_back(*signature);
    return out;
}

struct ConfirmResult {
    double seconds = 0, cpu = 0;
    qint64 pairs = 0;  // confirmations asked
    std::size_t groups = 0, largest = 0;
};

ConfirmResult runConfirmation(const std::vector<SimilarityGrouper::Signature>& signatures, int workers) {
    std::vector<std::optional<quint64>> hashes;
    for (const auto& signature : signatures)
        hashes.push_back(signature.hash);
    std::atomic<qint64> pairs{0};
    const double start = wallSeconds();
    const double cpuStart = cpuSeconds();
    const auto groups = confirmedGroups(
        hashes, int(AppSettings::pHashThreshold()),
        [&](int a, int b) {
            pairs.fetch_add(1, std::memory_order_relaxed);
            return VisualDetail::confirms(*signatures[a].detail, *signatures[b].detail);
        },
        {}, {}, workers);
    ConfirmResult result{wallSeconds() - start, cpuSeconds() - cpuStart, pairs.load()};
    for (const auto& group : groups.value_or(std::vector<std::vector<int>>{})) {
        ++result.groups;
        result.largest = std::max(result.largest, group.size());
    }
    return result;
}

// `copies` runs of the one-worker confirmation at once, each on its own thread: the CPU one
// worker takes while as many threads are busy as in the run of that many workers. On a machine
// whose cores share their hardware (hyperthreads, a virtual machine's vCPUs) a pair costs more
// CPU once the others are busy, whatever the pool does; this is that cost alone.
double crowdedOneWorkerCpu(const std::vector<SimilarityGrouper::Signature>& signatures, int copies) {
    std::vector<double> cpu(std::size_t(copies), 0.0);
    std::vector<std::thread> threads;
    for (int c = 0; c < copies; ++c)
        threads.emplace_back([&signatures, &cpu, c] {
            const double start = threadCpuSeconds();
            runConfirmation(signatures, 1);
            cpu[std::size_t(c)] = threadCpuSeconds() - start;
        });
    for (std::thread& thread : threads)
        thread.join();
    double total = 0;
    for (const double seconds : cpu)
        total += seconds;
    return total / copies;
}

void printRow(const char* label, const ScanResult& r) {
    std::printf("  %-20s scan %7.2f s (CPU %7.2f s)  verified at %7.2f s  figure still at most %5.2f s (verifying "
                "%5.2f s)  groups %4lld  largest %5lld\n",
                label, r.seconds, r.cpu, r.verifiedAt, r.longestGap, r.longestVerifyGap,
                static_cast<long long>(r.groups), static_cast<long long>(r.largest));
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    QString statics = QStringLiteral("1000,3000");
    QString pans = QStringLiteral("2000");
    QString workerCounts = QStringLiteral("1,8");
    int rounds = 1;
    bool scans = true;
    QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/cache");
    if (!BenchArguments()
             .text("--static", "N,N", &statics)
             .text("--pan", "N,N", &pans)
             .text("--workers", "N,N", &workerCounts)
             .number("--rounds", "N", &rounds, 1)
             .toggle("--no-scans", &scans, false)
             .text("--cache", "DIR", &cache)
             .parse(argc, argv))
        return 2;
    registerAppDefaults();
    imaging::initialiseImageLibraries();
    FaceAnalyzer::loadModelInBackground().waitForFinished();
    std::printf("threshold %lld bits; times are the best of %d round(s), the two ways alternating\n",
                static_cast<long long>(AppSettings::pHashThreshold()), rounds);

    QList<std::pair<int, bool>> folders;
    for (const QString& n : statics.split(QLatin1Char(','), Qt::SkipEmptyParts))
        folders.append({n.toInt(), false});
    for (const QString& n : pans.split(QLatin1Char(','), Qt::SkipEmptyParts))
        folders.append({n.toInt(), true});
    int index = 0;
    for (const auto& [frames, pan] : folders) {
        if (frames < 2)
            continue;
        const double madeAt = wallSeconds();
        const QString folder = burstFolder(cache, frames, pan);
        if (folder.isEmpty()) {
            std::fprintf(stderr, "bench-bursts: cannot make the frames under %s\n", qPrintable(cache));
            return 1;
        }
        std::printf("%s of %d frames in %s (ready in %.1f s)\n", pan ? "slow pan" : "static scene", frames,
                    qPrintable(folder), wallSeconds() - madeAt);
        warmPageCache(folder);
        ScanResult before, now;
        for (int round = 0; scans && round < rounds; ++round) {
            const bool hashFirst = (round + index) % 2 == 0;
            for (const bool hashOnly : hashFirst ? QList<bool>{true, false} : QList<bool>{false, true}) {
                ScanResult run = runScan(folder, hashOnly);
                ScanResult& best = hashOnly ? before : now;
                if (round == 0 || run.seconds < best.seconds)
                    best = run;
            }
        }
        ++index;
        if (scans) {
            printRow("hash only", before);
            printRow("confirmed", now);
            std::printf("  scan time confirmed / hash only %.2fx (goal at most 1.2x); figure still while verifying at "
                        "most %.2f s (goal under 1 s)\n",
                        now.seconds / before.seconds, now.longestVerifyGap);
        }

        QList<int> workers;
        for (const QString& n : workerCounts.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (n.toInt() > 0)
                workers.append(n.toInt());
        if (workers.isEmpty())
            continue;
        const std::vector<SimilarityGrouper::Signature> signatures = signaturesOf(folder);
        QList<ConfirmResult> best(workers.size());
        // Set beside one worker alone, when the counts start with it.
        const int most = workers.first() == 1 ? *std::max_element(workers.begin(), workers.end()) : 1;
        double crowded = 0;  // best of the rounds
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype k = 0; k < workers.size(); ++k) {
                // Alternating which count runs first.
                const qsizetype w = round % 2 ? workers.size() - 1 - k : k;
                const ConfirmResult run = runConfirmation(signatures, workers[w]);
                ConfirmResult& b = best[w];
                if (round == 0) {
                    b = run;
                } else {
                    b.seconds = std::min(b.seconds, run.seconds);
                    b.cpu = std::min(b.cpu, run.cpu);
                }
            }
            if (most > 1) {
                const double cpu = crowdedOneWorkerCpu(signatures, most);
                crowded = round == 0 ? cpu : std::min(crowded, cpu);
            }
        }
        std::printf("  confirmation alone of %zu signed frames:\n", signatures.size());
        for (qsizetype w = 0; w < workers.size(); ++w)
            std::printf("    %2d worker(s)  wall %6.3f s  CPU %6.3f s  (%.2fx the CPU, %.2fx the wall of %d)  pairs %lld  "
                        "groups %zu  largest %zu\n",
                        workers[w], best[w].seconds, best[w].cpu, best[w].cpu / best[0].cpu,
                        best[w].seconds / best[0].seconds, workers[0], static_cast<long long>(best[w].pairs),
                        best[w].groups, best[w].largest);
        if (most > 1)
            std::printf("    %d copies of 1 worker at once: CPU %6.3f s each (%.2fx the CPU of 1 worker alone); "
                        "%d workers take %.2fx that\n",
                        most, crowded, crowded / best[0].cpu, most,
                        best[workers.indexOf(most)].cpu / crowded);
    }
    return 0;
}
