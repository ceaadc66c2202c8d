// bench-lightbox-paging [--files N] [--dir DIR] [--dwell MS]
//
// Pages the full-window viewer through N 12-megapixel photo-like JPEGs (default 50), one
// right-arrow key at a time, and measures for every photo the time from the key to its first
// display (the image drawn, not the placeholder). Two passes: "reading" waits DWELL ms on
// each shown photo (the neighbours' prefetches get time to finish), "quick" presses the
// next key as soon as the photo is shown. Beside them, the reference decode
// `djpeg -scale 1/8` of the same files in the same run, and the peak resident set size,
// which the cache's count limit and the bounded loads keep flat however many photos pass.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThreadPool>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchJpegFiles.h"
#include "bench/common/DjpegRun.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/look/Motion.h"
#include "viewers/FullSizePhotoView.h"
#include "viewers/LightboxImageCache.h"
#include "viewers/PhotoLightboxView.h"

namespace {

using lanternfold::PhotoItem;
using lanternfold::PhotoLightboxView;

struct Options {
    int files = 50;
    QString dir;
    int dwellMs = 400;
};

double peakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double currentRssMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Wall milliseconds of one `djpeg -scale 1/8 -outfile /dev/null FILE`; -1 when it fails.
double djpegMs(const QString& path) {
    const lanternfold::bench::DjpegRun run = lanternfold::bench::runDjpeg(path, "1/8");
    return run.succeeded ? run.wallMs : -1;
}

std::vector<QString> prepareFiles(const Options& options, QTemporaryDir& scratch) {
    if (!options.dir.isEmpty())
        return lanternfold::bench::jpegsInFolder(options.dir, {QStringLiteral("*.jpg"), QStringLiteral("*.JPG")},
                                                 options.files);
    const int threads = int(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    return lanternfold::bench::writePhotoLikeJpegs(scratch.path(), options.files, threads);
}

struct Stats {
    double median = 0;
    double p90 = 0;
    double max = 0;
    double mean = 0;
};

Stats statsOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    Stats stats;
    stats.median = values[values.size() / 2];
    stats.p90 = values[std::min(values.size() - 1, size_t(double(values.size()) * 0.9))];
    stats.max = values.back();
    for (double value : values)
        stats.mean += value / double(values.size());
    return stats;
}

bool shown(PhotoLightboxView& viewer) {
    return viewer.photoViewForTests() && viewer.photoViewForTests()->hasImage();
}

// One pass over all photos: ms from the key press (or the opening) to the first display.
std::vector<double> pageThrough(const QList<PhotoItem>& items, int dwellMs, double* peakDuringMB) {
    PhotoLightboxView viewer(items, 0);
    viewer.resize(1400, 900);
    viewer.open();
    std::vector<double> times;
    QElapsedTimer timer;
    timer.start();
    for (qsizetype index = 0; index < items.size(); ++index) {
        if (index > 0) {
            timer.restart();
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(&viewer, &right);
        }
        while (!shown(viewer))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();  // the paint of the shown photo
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        *peakDuringMB = std::max(*peakDuringMB, currentRssMB());
        if (dwellMs > 0) {
            QElapsedTimer dwell;
            dwell.start();
            while (dwell.elapsed() < dwellMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    viewer.reject();
    return times;
}

void printRow(const char* name, const Stats& stats) {
    std::printf("%-26s %9.1f %9.1f %9.1f %9.1f\n", name, stats.median, stats.p90, stats.max, stats.mean);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Options options;
    const bool parsed = lanternfold::bench::BenchArguments()
                            .number("--files", "N", &options.files, 1)
                            .text("--dir", "DIR", &options.dir)
                            .number("--dwell", "MS", &options.dwellMs, 0)
                            .parse(argc, argv);
    if (!parsed)
        return 2;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    lanternfold::setMotionEnabledForTests(false);
    lanternfold::imaging::initialiseImageLibraries();
    QTemporaryDir scratch;
    const std::vector<QString> files = prepareFiles(options, scratch);
    if (files.empty()) {
        std::fprintf(stderr, "no JPEG files to page through\n");
        return 1;
    }
    QList<PhotoItem> items;
    for (const QString& file : files)
        items.append(PhotoItem(QUrl::fromLocalFile(file)));

    // Warm the page cache, then the reference decode of every file.
    std::vector<double> reference;
    for (const QString& file : files)
        djpegMs(file);
    for (const QString& file : files)
        reference.push_back(djpegMs(file));
    const double rssBefore = currentRssMB();
    std::printf("%zu JPEG files of 4000 x 3000 in a 1400 x 900 viewer, decoded to fit the screen or the viewer"
                " (at most %d px when zoomed in); dwell %d ms in the reading pass\n\n",
                files.size(), lanternfold::LightboxImageCache::maxPixelSide, options.dwellMs);

    double peakReading = 0;
    const Stats reading = statsOf(pageThrough(items, options.dwellMs, &peakReading));
    double peakQuick = 0;
    const Stats quick = statsOf(pageThrough(items, 0, &peakQuick));
    lanternfold::LightboxImageCache::pool().waitForDone();
    QCoreApplication::processEvents();
    const Stats djpeg = statsOf(reference);

    std::printf("%-26s %9s %9s %9s %9s\n", "first display (ms)", "median", "p90", "max", "mean");
    printRow("djpeg -scale 1/8", djpeg);
    printRow("viewer, reading pace", reading);
    printRow("viewer, quick paging", quick);
    std::printf("\nratio to djpeg -scale 1/8 (median): reading %.2f, quick %.2f\n", reading.median / djpeg.median,
                quick.median / djpeg.median);
    // A 3840 x 2880 display image is 42 MB; the cache keeps 8, at most 2 decode at once (each
    // with the decoder's own 4000 x 3000 RGB buffer of 34 MB), and the shown one is also drawn.
    const double imageMB = 3840.0 * 2880.0 * 4.0 / 1048576.0;
    const double decodeMB = 4000.0 * 3000.0 * 3.0 / 1048576.0;
    std::printf("RSS before paging %.0f MB; largest RSS while paging: reading %.0f MB, quick %.0f MB; peak RSS %.0f MB\n",
                rssBefore, peakReading, peakQuick, peakRssMB());
    std::printf("bound: RSS before + (8 stored + 2 decoding + 2 drawn) x %.0f MB + 2 x %.0f MB = %.0f MB\n", imageMB,
                decodeMB, rssBefore + 12 * imageMB + 2 * decodeMB);
    return 0;
}
