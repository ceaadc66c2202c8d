// bench-scan-speed [--reference BUILD] [--photos N] [--rounds R]
//
// This build beside a reference build (the build folder of another commit, made by
// scripts/bench), run in turns on the same photos in one command:
// - scoring throughput at the scan's bound of 4: the "bound of" line of each build's
//   bench-score, whose photos are made from fixed seeds, so both score the same pixels;
// - the whole scan of the cached folder of N photo-like 12-megapixel JPEGs (default
//   $FERNWICK_BENCH_PHOTOS, else 200): each build's fernwick-scan --folder --json, with its
//   phase times and the photos it scored.
// Prints every run, the best of each build and the ratios. Without --reference only this
// build's figures are printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchFolderScan.h"
#include "bench/common/BenchPhotoFolder.h"
#include "bench/common/BenchProcess.h"

using namespace lanternfold::bench;

namespace {

// Photos per second at the bound of 4, read from bench-score's "bound of" line.
std::optional<double> scoringThroughput(const QString& build, int rounds) {
    const auto output = runProgram("bench-scan-speed", build + QStringLiteral("/bench/score/bench-score"),
                                   {QStringLiteral("--rounds"), QString::number(rounds)});
    if (!output)
        return std::nullopt;
    static const QRegularExpression line(QStringLiteral(R"(bound of 4\s+([0-9.]+) photos/s)"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(*output));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

void printScan(const char* who, int round, const ScanRun& s) {
    std::printf("  %-9s round %d  wall %6.2f s  hash %5.2f  to first score %5.2f  score %5.2f s"
                "  (%lld photos, %5.1f photos/s)\n",
                who, round, s.wall, s.hash, s.verify, s.score, static_cast<long long>(s.scored), s.scoredPerSecond());
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    int photos = positiveIntArgument(std::getenv("FERNWICK_BENCH_PHOTOS"), 200);
    int rounds = 3;
    QString reference;
    if (!BenchArguments()
             .text("--reference", "BUILD", &reference)
             .number("--photos", "N", &photos, 2)
             .number("--rounds", "N", &rounds, 1)
             .parse(argc, argv))
        return 2;
    const QString current = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).canonicalFilePath();
    if (!reference.isEmpty())
        reference = QFileInfo(reference).canonicalFilePath();
    if (reference == current)
        reference.clear();
    if (reference.isEmpty())
        std::printf("no reference build: this build's figures only\n");
    else
        std::printf("reference build %s\n", qPrintable(reference));

    const BenchPhotoFolder folder = benchPhotoFolder(sharedPhotoCache(), photos, 8);
    if (folder.path.isEmpty()) {
        std::fprintf(stderr, "bench-scan-speed: cannot make the photo folder\n");
        return 1;
    }
    warmPageCache(folder.path);

    // Turns alternate, so neither build gets the quieter machine; the best of each counts.
    std::printf("\nscoring at the bound of 4 (bench-score, best of 2 rounds per run):\n");
    double bestNow = 0, bestBefore = 0;
    for (int turn = 1; turn <= 2; ++turn) {
        if (!reference.isEmpty()) {
            const auto before = scoringThroughput(reference, 2);
            if (!before)
                return 1;
            bestBefore = std::max(bestBefore, *before);
            std::printf("  reference run %d  %6.1f photos/s\n", turn, *before);
        }
        const auto now = scoringThroughput(current, 2);
        if (!now)
            return 1;
        bestNow = std::max(bestNow, *now);
        std::printf("  this build run %d %6.1f photos/s\n", turn, *now);
    }

    std::printf("\nfolder scan of %d photos (fernwick-scan --folder):\n", photos);
    std::optional<ScanRun> scanNow, scanBefore;
    for (int round = 1; round <= rounds; ++round) {
        if (!reference.isEmpty()) {
            const auto before = folderScan("bench-scan-speed", reference, folder.path);
            if (!before)
                return 1;
            printScan("reference", round, *before);
            if (!scanBefore || before->wall < scanBefore->wall)
                scanBefore = before;
        }
        const auto now = folderScan("bench-scan-speed", current, folder.path);
        if (!now)
            return 1;
        printScan("this", round, *now);
        if (!scanNow || now->wall < scanNow->wall)
            scanNow = now;
    }

    std::printf("\nbest of each:\n");
    if (reference.isEmpty()) {
        std::printf("  scoring at the bound of 4  %.1f photos/s\n  folder scan wall %.2f s\n", bestNow, scanNow->wall);
        return 0;
    }
    std::printf("  scoring at the bound of 4  reference %6.1f photos/s  this build %6.1f photos/s  x%.2f (goal x1.50)\n",
                bestBefore, bestNow, bestNow / bestBefore);
    std::printf("  scan scoring               reference %6.1f photos/s  this build %6.1f photos/s  x%.2f\n",
                scanBefore->scoredPerSecond(), scanNow->scoredPerSecond(),
                scanNow->scoredPerSecond() / scanBefore->scoredPerSecond());
    std::printf("  last hash to first score   reference %6.2f s         this build %6.2f s\n", scanBefore->verify,
                scanNow->verify);
    std::printf("  folder scan wall           reference %6.2f s         this build %6.2f s         x%.2f (goal x1.30)\n",
                scanBefore->wall, scanNow->wall, scanBefore->wall / scanNow->wall);
    return 0;
}
