// bench-faces --folder DIR [--write FILE] [--compare FILE] [--threads N]
//
// The faces of every JPEG of a folder, found on its scoring image (PhotoScorer::loadImage at
// 512 x 512): each face's box, eye openness, smile and capture quality, and the photo's face
// score, count and eye mean, one line per photo. --write keeps the lines in FILE; --compare
// sets them beside the lines another build wrote and prints each photo whose face count,
// boxes (more than 2 pixels apart), face score or eye mean differ. Also prints the smallest
// face found and the analysis' CPU time per photo (on the first 64 photos, one at a time).
// Exits with 1 when a photo differs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "engine/faces/FaceAnalyzer.h"
#include "engine/scoring/PhotoScorer.h"

using namespace lanternfold;

namespace {

constexpr double kBoxTolerance = 2.0;   // pixels of the scoring image
// Wide enough for the rounding of the written lines: 10 significant digits put a value below 1 off
// by at most 5e-11.
constexpr double kTermTolerance = 1e-6;

// One face as a line holds it. An eyes value of 0 also stands for a face with an eye region
// missing.
struct FaceLine {
    QRectF box;
    double eyes = 0;  // mean of the face's two eye regions
    bool smiling = false;
    double capture = -1;  // -1: no value
};

struct PhotoFaces {
    QString name;
    QSize scored;
    FaceAnalyzer::Result result;
    std::vector<FaceLine> faces;
};

// CPU time of every thread of the process: the analysis spreads a photo's pyramid levels over
// a pool.
double processCpu() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + 1e-9 * double(time.tv_nsec);
}

// Runs on several pool threads at once, one call for each photo, and changes no variable shared
// between calls here. The photo's score, count and eye mean come from summarize; the faces are
// kept beside them for the written lines and the box comparison.
PhotoFaces facesOf(const QString& path) {
    PhotoFaces photo;
    photo.name = QFileInfo(path).fileName();
    const std::optional<QImage> image =
        PhotoScorer::loadImage(PhotoItem(QUrl::fromLocalFile(path)), PhotoScorer::photoTarget);
    // A photo that cannot be loaded keeps its name and an empty face list, so it still gets a
    // line, with the invalid size -1x-1.
    if (!image)
        return photo;
    photo.scored = image->size();
    const FaceAnalyzer::Observations observed = FaceAnalyzer::observe(*image);
    photo.result = FaceAnalyzer::summarize(observed);
    for (qsizetype i = 0; i < observed.faces.size(); ++i) {
        const FaceAnalyzer::Face& face = observed.faces[i];
        FaceLine line;
        line.box = face.box;
        if (face.leftEye && face.rightEye)
            line.eyes = (FaceAnalyzer::eyeOpenness(*face.leftEye) + FaceAnalyzer::eyeOpenness(*face.rightEye)) / 2;
        line.smiling = face.outerLips && FaceAnalyzer::isSmiling(*face.outerLips);
        // Capture qualities are looked up by the face's index; a list that is too short or an
        // entry without a value leaves capture at -1.
        if (i < observed.captureQualities.size() && observed.captureQualities[i])
            line.capture = *observed.captureQualities[i];
        photo.faces.push_back(line);
    }
    return photo;
}

// Writes five tab-separated fields, then for each face one field of seven comma-separated values,
// so a photo with two faces gives 7 fields. parseLine reads this layout by position: the two must
// change together, and reference files written before such a change no longer fit.
QString lineOf(const PhotoFaces& photo) {
    QString text = QStringLiteral("%1\t%2x%3\t%4\t%5\t%6")
                       .arg(photo.name)
                       .arg(photo.scored.width())
                       .arg(photo.scored.height())
                       .arg(photo.result.faceCount)
                       .arg(photo.result.score, 0, 'g', 10)
                       .arg(photo.result.meanEyeOpenness, 0, 'g', 10);
    for (const FaceLine& face : photo.faces)
        text += QStringLiteral("\t%1,%2,%3,%4,%5,%6,%7")
                    .arg(face.box.x(), 0, 'f', 2)
                    .arg(face.box.y(), 0, 'f', 2)
                    .arg(face.box.width(), 0, 'f', 2)
                    .arg(face.box.height(), 0, 'f', 2)
                    .arg(face.eyes, 0, 'g', 8)
                    .arg(face.smiling ? 1 : 0)
                    .arg(face.capture, 0, 'g', 8);
    return text;
}

// Returns a photo with an empty name for a line of fewer than five fields, which compare uses to
// skip blank or cut-off lines.
PhotoFaces parseLine(const QString& line) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    PhotoFaces photo;
    if (fields.size() < 5)
        return photo;
    photo.name = fields[0];
    const QStringList size = fields[1].split(QLatin1Char('x'));
    photo.scored = QSize(size.value(0).toInt(), size.value(1).toInt());
    photo.result.faceCount = fields[2].toLongLong();
    photo.result.score = fields[3].toDouble();
    photo.result.meanEyeOpenness = fields[4].toDouble();
    for (qsizetype i = 5; i < fields.size(); ++i) {
        const QStringList v = fields[i].split(QLatin1Char(','));
        // A face field that is too short is dropped, so later faces move up by one index while
        // faceCount keeps the written number.
        if (v.size() < 7)
            continue;
        FaceLine face;
        face.box = QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
        face.eyes = v[4].toDouble();
        face.smiling = v[5] == QLatin1String("1");
        face.capture = v[6].toDouble();
        photo.faces.push_back(face);
    }
    return photo;
}

// The largest shift of a single edge, not of the centre. Boxes at x 10, width 50 and at x 11,
// width 52, with equal top and height, have left edges 1 apart and right edges at 60 and 63, so
// the result is 3.
double boxDistance(const QRectF& a, const QRectF& b) {
    return std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()), std::abs(a.right() - b.right()),
                     std::abs(a.bottom() - b.bottom())});
}

// What differs between a reference photo's faces and this build's, or an empty text.
QString differences(const PhotoFaces& reference, const PhotoFaces& now) {
    // With unequal counts the indexes no longer pair the same faces, so nothing further is
    // compared.
    if (reference.result.faceCount != now.result.faceCount)
        return QStringLiteral("faces %1 -> %2").arg(reference.result.faceCount).arg(now.result.faceCount);
    QStringList found;
    // Faces are paired by index, so the same boxes found in another order count as moved. The
    // eyes, smile and capture of a single face are written and read back but not compared.
    for (std::size_t i = 0; i < now.faces.size() && i < reference.faces.size(); ++i) {
        const double apart = boxDistance(reference.faces[i].box, now.faces[i].box);
        if (apart > kBoxTolerance)
            found << QStringLiteral("face %1 box %2 px apart").arg(i).arg(apart, 0, 'f', 1);
    }
    if (std::abs(reference.result.score - now.result.score) > kTermTolerance)
        found << QStringLiteral("score %1 -> %2").arg(reference.result.score).arg(now.result.score);
    if (std::abs(reference.result.meanEyeOpenness - now.result.meanEyeOpenness) > kTermTolerance)
        found << QStringLiteral("eyes %1 -> %2").arg(reference.result.meanEyeOpenness).arg(now.result.meanEyeOpenness);
    return found.join(QStringLiteral(", "));
}

// The analysis' CPU time per photo, over the scoring images of at most kTimedPhotos photos,
// decoded first so that no decoder thread runs beside it; one photo at a time.
constexpr int kTimedPhotos = 64;

// The clock covers the whole process, so no other work may run meanwhile: main calls this after
// blockingMapped has returned. One untimed analysis comes first to keep set-up out of the figure,
// and the total is divided by the images that loaded, not by the paths.
double analysisCpuPerPhoto(const QStringList& paths) {
    std::vector<QImage> images;
    for (const QString& path : paths.mid(0, kTimedPhotos))
        if (std::optional<QImage> image =
                PhotoScorer::loadImage(PhotoItem(QUrl::fromLocalFile(path)), PhotoScorer::photoTarget))
            images.push_back(std::move(*image));
    if (images.empty())
        return 0;
    FaceAnalyzer::observe(images.front());  // the detector's set-up
    const double cpu = processCpu();
    for (const QImage& image : images)
        FaceAnalyzer::observe(image);
    return (processCpu() - cpu) / double(images.size());
}

// differing is -1 when the reference file could not be read, which main tells apart from a count.
struct Comparison {
    int photos = 0;
    int differing = 0;
    double largestBoxShift = 0;
};

// Matches photos by file name. A photo present on one side only is neither counted nor reported,
// so a comparison that matches 0 photos also ends with 0 differing.
Comparison compare(const QString& file, const std::vector<PhotoFaces>& photos) {
    Comparison comparison;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "bench-faces: cannot read %s\n", qPrintable(file));
        comparison.differing = -1;
        return comparison;
    }
    std::map<QString, PhotoFaces> reference;
    QTextStream text(&in);
    while (!text.atEnd()) {
        PhotoFaces photo = parseLine(text.readLine());
        if (!photo.name.isEmpty())
            reference.emplace(photo.name, std::move(photo));
    }
    for (const PhotoFaces& photo : photos) {
        const auto found = reference.find(photo.name);
        if (found == reference.end())
            continue;
        ++comparison.photos;
        const PhotoFaces& before = found->second;
        // Also taken where the face counts differ or the shift is within tolerance, so the summary
        // can show movement for which no photo was reported.
        for (std::size_t i = 0; i < photo.faces.size() && i < before.faces.size(); ++i)
            comparison.largestBoxShift =
                std::max(comparison.largestBoxShift, boxDistance(before.faces[i].box, photo.faces[i].box));
        const QString differ = differences(before, photo);
        if (!differ.isEmpty()) {
            ++comparison.differing;
            std::printf("  %s: %s\n", qPrintable(photo.name), qPrintable(differ));
        }
    }
    return comparison;
}

}  // namespace

// Returns 2 for bad arguments, 1 when the model or a file fails or a photo differs, and 0
// otherwise.
int main(int argc, char** argv) {
    QTemporaryDir home;
    // Must come before QGuiApplication, which reads the platform choice from the environment when
    // constructed. home is declared first, so its folder is removed after app is gone.
    bench::prepareBenchProcess(home);
    QGuiApplication app(argc, argv);
    QString folder, writeTo, compareWith;
    int threads = 4;
    if (!bench::BenchArguments()
             .text("--folder", "DIR", &folder)
             .text("--write", "FILE", &writeTo)
             .text("--compare", "FILE", &compareWith)
             .number("--threads", "N", &threads, 1)
             .parse(argc, argv))
        return 2;
    if (folder.isEmpty()) {
        std::fprintf(stderr, "bench-faces: --folder DIR is needed\n");
        return 2;
    }
    if (const std::optional<QString> problem = FaceAnalyzer::loadModel()) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        return 1;
    }
    QStringList paths;
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                                             QDir::Files, QDir::Name))
        paths << file.filePath();
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    // blockingMapped waits for all photos and keeps the order of paths, so the lines come out in
    // name order whichever thread finishes first.
    const QList<PhotoFaces> found = QtConcurrent::blockingMapped(&pool, paths, facesOf);
    const std::vector<PhotoFaces> photos(found.begin(), found.end());

    int withFaces = 0, faces = 0;
    // 0 means no face yet, and is what gets printed when none is found.
    double smallest = 0;
    for (const PhotoFaces& photo : photos) {
        withFaces += photo.result.faceCount > 0;
        faces += int(photo.result.faceCount);
        for (const FaceLine& face : photo.faces)
            if (smallest == 0 || face.box.width() < smallest)
                smallest = face.box.width();
    }
    std::printf("%s: %zu photos, %d with faces, %d faces, smallest %.0f px wide", qPrintable(folder), photos.size(),
                withFaces, faces, smallest);
    std::printf("; analysis %.2f ms CPU per photo\n", 1e3 * analysisCpuPerPhoto(paths));
    // The stream and then the file are destroyed at the end of this block, so the lines are
    // flushed and the file closed before compare opens its own. Naming one FILE for both options
    // compares the run with itself.
    if (!writeTo.isEmpty()) {
        QFile out(writeTo);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "bench-faces: cannot write %s\n", qPrintable(writeTo));
            return 1;
        }
        QTextStream text(&out);
        for (const PhotoFaces& photo : photos)
            text << lineOf(photo) << '\n';
    }
    if (compareWith.isEmpty())
        return 0;
    const Comparison comparison = compare(compareWith, photos);
    if (comparison.differing < 0)
        return 1;
    std::printf("compared with %s: %d photos, %d differ, boxes at most %.2f px apart\n", qPrintable(compareWith),
                comparison.photos, comparison.differing, comparison.largestBoxShift);
    return comparison.differing == 0 ? 0 : 1;
}
