// bench-hash-stage [--folder DIR] [--reference BUILD] [--rounds R]
//
// This build's `fernwick-scan --folder DIR --json` (by default on the cached folder of
// $FERNWICK_BENCH_PHOTOS photo-like 12-megapixel JPEGs, else 200) beside a Pillow
// difference-hash peer of the same files (pillow_dhash.py, one process per core) and, with
// --reference, beside another build's scan. Each round runs all of them, the order reversed
// every other round, so none gets the quieter machine. Prints every run with its CPU time, the
// best of each and the ratios: each scan's hash stage over the peer's time, and the
// reference's whole scan, hash stage and CPU over this build's. Runs on the cores it is given
// (taskset -c 0,1 bench-hash-stage ... measures on two).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

constexpr const char* kWho = "bench-hash-stage";

// Seconds the peer took over the folder, or none when it failed.
std::optional<double> peerSeconds(const QString& folder, int* files, double* cpu) {
    const auto output =
        runProgram(kWho, QStringLiteral("/usr/bin/python3"), {QStringLiteral(FERNWICK_HASH_PEER), folder}, cpu);
    if (!output)
        return std::nullopt;
    static const QRegularExpression line(QStringLiteral(R"((\d+) files ([0-9.]+) s)"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(*output));
    if (!match.hasMatch())
        return std::nullopt;
    *files = match.captured(1).toInt();
    return match.captured(2).toDouble();
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    QString folder, reference;
    int rounds = 3;
    if (!BenchArguments()
             .text("--folder", "DIR", &folder)
             .text("--reference", "BUILD", &reference)
             .number("--rounds", "N", &rounds, 1)
             .parse(argc, argv))
        return 2;
    if (folder.isEmpty())
        folder = benchPhotoFolder(sharedPhotoCache(), positiveIntArgument(std::getenv("FERNWICK_BENCH_PHOTOS"), 200), 8)
                     .path;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "%s: no folder to scan\n", kWho);
        return 2;
    }
    const QString current = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).canonicalFilePath();
    if (!reference.isEmpty())
        reference = QFileInfo(reference).canonicalFilePath();
    warmPageCache(folder);

    struct Entrant {
        const char* name;
        std::function<std::optional<double>()> run;  // the figure compared: hash stage or peer time
        double best = 0, bestWall = 0, bestCpu = 0;
    };
    std::optional<ScanRun> last;
    const auto scanOf = [&](const QString& build) {
        return [&, build]() -> std::optional<double> {
            last = folderScan(kWho, build, folder);
            return last ? std::optional<double>(last->hash) : std::nullopt;
        };
    };
    int files = 0;
    double peerCpu = 0;
    std::vector<Entrant> entrants = {{"this build", scanOf(current)}};
    if (!reference.isEmpty())
        entrants.push_back({"reference", scanOf(reference)});
    entrants.push_back({"Pillow peer", [&] { return peerSeconds(folder, &files, &peerCpu); }});

    for (int round = 1; round <= rounds; ++round) {
        std::vector<Entrant*> order;
        for (Entrant& entrant : entrants)
            order.push_back(&entrant);
        if (round % 2 == 0)
            std::reverse(order.begin(), order.end());
        for (Entrant* entrant : order) {
            last.reset();
            const std::optional<double> seconds = entrant->run();
            if (!seconds)
                return 1;
            const double wall = last ? last->wall : *seconds;
            const double cpu = last ? last->cpu : peerCpu;
            if (last)
                std::printf("  round %d  %-11s hash %7.3f s  wall %7.3f s  CPU %7.2f s  peak %6.1f MiB\n", round,
                            entrant->name, *seconds, wall, cpu, last->peakMiB);
            else
                std::printf("  round %d  %-11s %7.3f s  CPU %7.2f s (%d files)\n", round, entrant->name, *seconds, cpu,
                            files);
            const auto least = [](double best, double now) { return best > 0 ? std::min(best, now) : now; };
            entrant->best = least(entrant->best, *seconds);
            entrant->bestWall = least(entrant->bestWall, wall);
            entrant->bestCpu = least(entrant->bestCpu, cpu);
        }
    }

    const Entrant& peer = entrants.back();
    std::printf("\nbest of %d:\n", rounds);
    for (size_t i = 0; i + 1 < entrants.size(); ++i)
        std::printf("  %-11s hash %7.3f s  wall %7.3f s  CPU %7.2f s  hash / peer x%.2f (goal at most x1.00)\n",
                    entrants[i].name, entrants[i].best, entrants[i].bestWall, entrants[i].bestCpu,
                    entrants[i].best / peer.best);
    std::printf("  %-11s %7.3f s  CPU %7.2f s\n", peer.name, peer.best, peer.bestCpu);
    if (entrants.size() == 3)
        std::printf("  reference / this build: whole scan x%.2f, hash stage x%.2f, CPU x%.2f\n",
                    entrants[1].bestWall / entrants[0].bestWall, entrants[1].best / entrants[0].best,
                    entrants[1].bestCpu / entrants[0].bestCpu);
    return 0;
}
