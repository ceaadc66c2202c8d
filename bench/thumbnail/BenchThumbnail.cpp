// bench-thumbnail [--files N] [--dir DIR] [--threads T] [--rounds R]
//
// Thumbnails of 12-megapixel photo-like JPEGs at 9 px (the 9 x 8 hash request) and at
// 512 px, on one thread and on all cores, beside the DCT-scaled reference decode
// `djpeg -scale 1/8` of the same files in the same run. Prints files per second and CPU
// milliseconds per file, then the target ratios.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <time.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchJpegFiles.h"
#include "bench/common/DjpegRun.h"
#include "platform/imaging/ImageDecoder.h"

namespace {

struct Options {
    int files = 24;
    QString dir;
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    int rounds = 3;
};

struct Measurement {
    double filesPerSecond = 0;
    double cpuMsPerFile = 0;
    int failures = 0;
};

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs `job` over files x rounds items on `threads` threads, each item taken once.
// `job` returns false on failure and adds any CPU time spent outside this process.
template <typename Job>
Measurement measure(const std::vector<QString>& files, int threads, int rounds, Job job, bool childCpu) {
    const int total = int(files.size()) * rounds;
    std::atomic<int> next{0}, failures{0};
    std::atomic<long long> childMicros{0};
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < total; i = next++) {
                double extraCpu = 0;
                if (!job(files[size_t(i) % files.size()], extraCpu))
                    ++failures;
                childMicros += (long long)(extraCpu * 1e6);
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = childCpu ? double(childMicros.load()) / 1e6 : processCpuSeconds() - cpuBefore;
    return Measurement{total / wall, cpu * 1000.0 / total, failures.load()};
}

bool ourThumbnail(const QString& path, int size) {
    const std::optional<QImage> image = lanternfold::imaging::thumbnailOfImageFile(path, size);
    return image && !image->isNull() && std::max(image->width(), image->height()) <= size;
}

// One `djpeg -scale SCALE -outfile /dev/null FILE`; its CPU time comes from wait4.
bool djpeg(const QString& path, const char* scale, double& childCpu) {
    const lanternfold::bench::DjpegRun run = lanternfold::bench::runDjpeg(path, scale);
    childCpu = run.cpuSeconds;
    return run.succeeded;
}

std::vector<QString> prepareFiles(const Options& options, QTemporaryDir& scratch) {
    if (!options.dir.isEmpty())
        return lanternfold::bench::jpegsInFolder(
            options.dir, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.JPG")}, options.files);
    return lanternfold::bench::writePhotoLikeJpegs(scratch.path(), options.files, options.threads);
}

void printRow(const char* step, int threads, const Measurement& m) {
    std::printf("%-22s %7d %10.1f %12.2f%s\n", step, threads, m.filesPerSecond, m.cpuMsPerFile,
                m.failures ? "   (failures!)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const bool parsed = lanternfold::bench::BenchArguments()
                            .number("--files", "N", &options.files, 1)
                            .text("--dir", "DIR", &options.dir)
                            .number("--threads", "T", &options.threads, 1)
                            .number("--rounds", "R", &options.rounds, 1)
                            .parse(argc, argv);
    if (!parsed)
        return 2;
    lanternfold::imaging::initialiseImageLibraries();
    QTemporaryDir scratch;
    const std::vector<QString> files = prepareFiles(options, scratch);
    if (files.empty()) {
        std::fprintf(stderr, "no JPEG files to decode\n");
        return 1;
    }
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    std::printf("%zu JPEG files, %.2f MB average, %d rounds each; all cores = %d threads\n\n", files.size(),
                double(bytes) / double(files.size()) / 1e6, options.rounds, options.threads);

    // Warm the page cache and the libraries.
    for (const QString& file : files) {
        double ignored = 0;
        ourThumbnail(file, 9);
        djpeg(file, "1/8", ignored);
    }

    const auto ours = [](int size) {
        return [size](const QString& file, double&) { return ourThumbnail(file, size); };
    };
    const auto reference = [](const char* scale) {
        return [scale](const QString& file, double& cpu) { return djpeg(file, scale, cpu); };
    };
    std::printf("%-22s %7s %10s %12s\n", "step", "threads", "files/s", "CPU ms/file");
    const Measurement djpeg1 = measure(files, 1, options.rounds, reference("1/8"), true);
    printRow("djpeg -scale 1/8", 1, djpeg1);
    const Measurement djpegAll = measure(files, options.threads, options.rounds, reference("1/8"), true);
    printRow("djpeg -scale 1/8", options.threads, djpegAll);
    // The DCT scale a 512 request on a 4000-pixel photo decodes at.
    const Measurement quarter1 = measure(files, 1, options.rounds, reference("1/4"), true);
    printRow("djpeg -scale 1/4", 1, quarter1);
    const Measurement hash1 = measure(files, 1, options.rounds, ours(9), false);
    printRow("thumbnail 9 (9x8)", 1, hash1);
    const Measurement hashAll = measure(files, options.threads, options.rounds, ours(9), false);
    printRow("thumbnail 9 (9x8)", options.threads, hashAll);
    const Measurement score1 = measure(files, 1, options.rounds, ours(512), false);
    printRow("thumbnail 512", 1, score1);
    const Measurement scoreAll = measure(files, options.threads, options.rounds, ours(512), false);
    printRow("thumbnail 512", options.threads, scoreAll);

    const double cpuRatio = hash1.cpuMsPerFile / djpeg1.cpuMsPerFile;
    const double scaling = hashAll.filesPerSecond / (options.threads * hash1.filesPerSecond);
    const double reference512 = 159.0 * options.threads / 8.0;
    const double rate512 = scoreAll.filesPerSecond / reference512;
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("\n9x8 CPU per file / djpeg CPU per file      %6.2f   (target <= 1.15: %s)\n", cpuRatio,
                verdict(cpuRatio <= 1.15));
    std::printf("9x8 all-core rate / (%d x one-thread rate)  %6.2f   (target >= 0.80: %s)\n", options.threads, scaling,
                verdict(scaling >= 0.8));
    std::printf("512 all-core rate / %.0f files/s            %6.2f   (target >= 1.00: %s)\n", reference512, rate512,
                verdict(rate512 >= 1.0));
    // What this machine allows: the same ratios for the reference decoder, and the 512
    // target scaled by this machine's speed (djpeg 1/8 takes about 26 ms where the
    // 159 files/s were measured).
    std::printf("\nmachine: djpeg all-core rate / (%d x one-thread rate)  %6.2f\n", options.threads,
                djpegAll.filesPerSecond / (options.threads * djpeg1.filesPerSecond));
    std::printf("machine: 512 one-thread CPU / djpeg 1/4 CPU            %6.2f\n",
                score1.cpuMsPerFile / quarter1.cpuMsPerFile);
    std::printf("machine: 512 all-core rate / (%.0f x 26 ms / %.1f ms)   %6.2f\n", reference512,
                djpeg1.cpuMsPerFile, scoreAll.filesPerSecond / (reference512 * 26.0 / djpeg1.cpuMsPerFile));
    return 0;
}
