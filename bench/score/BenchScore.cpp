// bench-score [--photos N] [--faces N] [--rounds R] [--reference BUILD]
//
// Quality scoring throughput on 12-megapixel photo-like JPEGs and on 9-megapixel portraits
// made from the public-domain portrait of python-matplotlib-data. Prints the time per photo
// of each stage at 512 x 512 (decode, sharpness, exposure, faces) on one thread, then whole
// items per second through PhotoScorer on one thread and at the scan's bound of 4, each with
// the CPU time an item took on all threads. With --reference (the build folder of another
// commit), then compares the scores of a corpus with that build's (see ScoreComparison.h) and
// exits with 1 when one is out of tolerance.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "bench/score/ScoreComparison.h"
#include "engine/faces/FaceAnalyzer.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "engine/scoring/PhotoScorer.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;

namespace {

const QString kPortrait = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");

struct Options {
    int photos = 16;
    int faces = 8;
    int rounds = 3;
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A 3000 x 3000 portrait from the public-domain one: variant v is mirrored, zoomed and lit
// differently, with sensor-like grain so it compresses like a photograph.
QImage portrait(const QImage& face, int v) {
    QImage image(3000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double zoom = 1.0 + 0.05 * (v % 4);
    const QImage source = (v % 2) ? face.mirrored(true, false) : face;
    const double height = 3000 * zoom;
    const double width = height * source.width() / source.height();
    painter.fillRect(image.rect(), Qt::darkGray);
    painter.drawImage(QRectF((3000 - width) / 2, (3000 - height) / 2, width, height), source);
    painter.fillRect(image.rect(), QColor(v % 3 == 0 ? 0 : 255, 255, 255, 10 * (v % 3)));
    painter.end();
    const QImage grain = test::photoLikeImage({3000, 3000}, 100 + v);
    for (int y = 0; y < 3000; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* noise = reinterpret_cast<const QRgb*>(grain.constScanLine(y));
        for (int x = 0; x < 3000; ++x) {
            const int n = (qGray(noise[x]) & 7) - 3;
            line[x] = qRgb(std::clamp(qRed(line[x]) + n, 0, 255), std::clamp(qGreen(line[x]) + n, 0, 255),
                           std::clamp(qBlue(line[x]) + n, 0, 255));
        }
    }
    return image;
}

struct Stages {
    std::vector<double> decode, sharpness, exposure, faces;
    int faceCount = 0;
};

Stages measureStages(const QList<PhotoItem>& items) {
    Stages stages;
    for (const PhotoItem& item : items) {
        double t = now();
        const std::optional<QImage> image = PhotoScorer::loadImage(item, QSizeF(512, 512));
        stages.decode.push_back(now() - t);
        if (!image)
            continue;
        t = now();
        PhotoScorer::sharpness(*image);
        stages.sharpness.push_back(now() - t);
        t = now();
        PhotoScorer::exposure(*image);
        stages.exposure.push_back(now() - t);
        t = now();
        stages.faceCount += int(FaceAnalyzer::analyze(*image).faceCount);
        stages.faces.push_back(now() - t);
    }
    return stages;
}

// CPU time of every thread of the process.
double processCpu() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + 1e-9 * double(time.tv_nsec);
}

struct Throughput {
    double itemsPerSecond = 0;
    double cpuPerItem = 0;  // seconds, over all threads, in the same round
};

// The best of the rounds, with the CPU time an item took in that round: CPU time per item
// beside wall time tells work saved from work spread over more cores.
Throughput throughput(const std::function<void()>& run, int count, int rounds) {
    Throughput best;
    for (int r = 0; r < rounds; ++r) {
        const double t = now(), cpu = processCpu();
        run();
        const double perSecond = count / (now() - t);
        if (perSecond > best.itemsPerSecond)
            best = {perSecond, (processCpu() - cpu) / count};
    }
    return best;
}

void printStages(const char* name, const Stages& s) {
    const double total = median(s.decode) + median(s.sharpness) + median(s.exposure) + median(s.faces);
    std::printf("%-22s %8.1f %10.2f %9.2f %8.1f %8.1f   (%zu photos, %d faces found)\n", name, 1e3 * median(s.decode),
                1e3 * median(s.sharpness), 1e3 * median(s.exposure), 1e3 * median(s.faces), 1e3 * total,
                s.decode.size(), s.faceCount);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::prepareBenchProcess(home);
    QGuiApplication app(argc, argv);
    Options options;
    QString reference;
    if (!bench::BenchArguments()
             .number("--photos", "N", &options.photos, 1)
             .number("--faces", "N", &options.faces, 0)
             .number("--rounds", "R", &options.rounds, 1)
             .text("--reference", "BUILD", &reference)
             .parse(argc, argv))
        return 2;

    double t = now();
    const std::optional<QString> modelError = FaceAnalyzer::loadModel();
    if (modelError) {
        std::fprintf(stderr, "%s\n", qPrintable(*modelError));
        return 1;
    }
    std::printf("landmark model loaded in %.0f ms\n", 1e3 * (now() - t));

    QTemporaryDir folder;
    QList<PhotoItem> landscapes, portraits;
    for (int i = 0; i < options.photos; ++i) {
        const QString path = test::writePhotoLikeJpeg(folder.path(), QStringLiteral("photo-%1.jpg").arg(i), {4000, 3000},
                                                      quint32(i + 1));
        if (!path.isEmpty())
            landscapes.append(PhotoItem(QUrl::fromLocalFile(path)));
    }
    const QImage face(kPortrait);
    if (face.isNull()) {
        std::printf("grace_hopper.jpg (python-matplotlib-data) not installed: no face photos\n");
    } else {
        for (int i = 0; i < options.faces; ++i) {
            test::JpegRecipe recipe;
            recipe.size = {3000, 3000};
            recipe.pixels = portrait(face.convertToFormat(QImage::Format_RGB32), i);
            const QString path = test::writeJpeg(folder.path(), QStringLiteral("portrait-%1.jpg").arg(i), recipe);
            if (!path.isEmpty())
                portraits.append(PhotoItem(QUrl::fromLocalFile(path)));
        }
    }
    FaceAnalyzer::analyze(face.isNull() ? test::photoLikeImage({512, 384}, 1) : face);  // detector set-up

    std::printf("\nper photo, one thread, median ms:\n");
    std::printf("%-22s %8s %10s %9s %8s %8s\n", "", "decode", "sharpness", "exposure", "faces", "sum");
    printStages("photo-like 12 MP", measureStages(landscapes));
    if (!portraits.isEmpty())
        printStages("portrait 9 MP", measureStages(portraits));

    const QList<PhotoItem> all = landscapes + portraits;
    const PhotoScorer scorer;
    const Throughput single = throughput(
        [&] {
            for (const PhotoItem& item : all)
                scorer.score(item);
        },
        all.size(), options.rounds);
    const Throughput bounded = throughput([&] { scorer.scoreAll(all); }, all.size(), options.rounds);
    std::printf("\nwhole items through PhotoScorer (%lld photos, best of %d, %u cores):\n", qint64(all.size()),
                options.rounds, std::thread::hardware_concurrency());
    std::printf("  one thread          %7.1f photos/s  %7.1f ms/photo  %5.1f ms CPU/photo\n", single.itemsPerSecond,
                1e3 / single.itemsPerSecond, 1e3 * single.cpuPerItem);
    std::printf("  bound of %d          %7.1f photos/s  %7.1f ms/photo  %5.1f ms CPU/photo  (x%.2f)\n",
                PhotoScorer::maxItemsInFlight, bounded.itemsPerSecond, 1e3 / bounded.itemsPerSecond,
                1e3 * bounded.cpuPerItem, bounded.itemsPerSecond / single.itemsPerSecond);
    if (!reference.isEmpty() &&
        !bench::compareScoresWithReference(reference, QCoreApplication::applicationDirPath() + QStringLiteral("/cache")))
        return 1;
    return 0;
}
