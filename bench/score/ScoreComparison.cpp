/*
 * Checks this build's photo scores against a reference build's on a fixed corpus of generated
 * JPEGs. Each scene is written at quality 90 and again at quality 80. The reference build's
 * fernwick-scan scores the folder in a child process and its JSON is read back, while this build
 * scores the same files in-process through PhotoScorer. The two sets are joined by file name, and
 * the largest difference of each score is held to a tolerance. The quality pairs also show how far
 * a plain re-save moves the reference's own scores, which is printed but does not affect the
 * verdict.
 */
#include "bench/score/ScoreComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>

#include "bench/common/BenchPhotoFolder.h"
#include "engine/scoring/PhotoScorer.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::bench {

namespace {

// A public-domain portrait (US Navy photo) shipped by python-matplotlib-data.
const QString kFacePhoto = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");

// One set of pixels to render; it becomes two files, name-q90.jpg and name-q80.jpg.
struct Scene {
    QString name;
    QSize size;
    quint32 seed;
    bool face;
};

// 12-megapixel photos in both orientations (decoded at 1/8 and brought up to 512), 4032 x 3024
// (1/8 gives 504), 24 megapixels (1/8 gives 750, brought down) and 6 megapixels (1/4).
std::vector<Scene> scenes(bool withFaces) {
    std::vector<Scene> list;
    auto add = [&](const char* kind, QSize size, int count, bool face) {
        // The seed is 300 plus the scene's position in the whole list, so no two scenes share one:
        // the first photo-12mp gets 300, the first photo-12mp-portrait 310. Inserting a scene
        // earlier changes the pixels of every scene after it.
        for (int i = 0; i < count; ++i)
            list.push_back({QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(i), size, quint32(300 + list.size()), face});
    };
    add("photo-12mp", {4000, 3000}, 10, false);
    add("photo-12mp-portrait", {3000, 4000}, 3, false);
    add("photo-4032", {4032, 3024}, 3, false);
    add("photo-24mp", {6000, 4000}, 2, false);
    add("photo-6mp", {3000, 2000}, 2, false);
    // Faces come last so that the 20 scenes before them keep their seeds whether or not the
    // portrait is installed.
    if (withFaces)
        add("face-12mp", {4000, 3000}, 8, true);
    return list;
}

// The portrait over a photo-like background, variant v zoomed, mirrored, moved and lit
// differently, so the face is 150 to 260 pixels across in the scorer's 512-pixel image.
QImage facePhoto(const QImage& portrait, QSize size, quint32 seed, int v) {
    QImage image = test::photoLikeImage(size, seed);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The portrait takes 70 to 100 % of the photo's height: on a 3000-pixel-high photo, variant 20
    // gives 2100 and variant 23 gives 3000.
    const double height = size.height() * (0.7 + 0.1 * (v % 4));
    const double width = height * portrait.width() / portrait.height();
    const QImage source = (v % 2) ? portrait.mirrored(true, false) : portrait;
    // Centred, then shifted by -7.5, 0 or +7.5 % of the width (300 pixels on a 4000-wide photo)
    // and set on the bottom edge.
    painter.drawImage(QRectF((size.width() - width) / 2 + 0.075 * size.width() * ((v % 3) - 1),
                             size.height() - height, width, height),
                      source);
    // A white veil of alpha 10 or 20 brightens two variants of three; for the third the alpha is 0
    // and nothing changes.
    painter.fillRect(image.rect(), QColor(v % 3 == 0 ? 0 : 255, 255, 255, 10 * (v % 3)));
    return image;
}

struct Scores {
    double total = 0, sharpness = 0, exposure = 0, eyesOpen = 0;
    // Empty when the JSON holds no number for it, which keeps a missing face score apart from a
    // score of 0.
    std::optional<double> faceScore;
    qint64 faceCount = 0;
    bool undecodable = false;
};

// Scores by file name from fernwick-scan --json: the photos of every group.
std::optional<std::map<QString, Scores>> referenceScores(const QString& build, const QString& folder) {
    QString program;
    // The first executable found wins, so the tools folder goes before the bench folder.
    for (const char* place : {"/tools/fernwick-scan/fernwick-scan", "/bench/fernwick-scan/fernwick-scan"})
        if (QFileInfo(build + QLatin1String(place)).isExecutable() && program.isEmpty())
            program = build + QLatin1String(place);
    if (program.isEmpty()) {
        std::fprintf(stderr, "bench-score: no fernwick-scan in %s\n", qPrintable(build));
        return std::nullopt;
    }
    QProcess process;
    process.start(program, {QStringLiteral("--folder"), folder, QStringLiteral("--json")});
    // No time limit, since a scan of the whole corpus can outlast the default 30 seconds. A
    // program that fails to start also ends up here.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench-score: %s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().right(400).constData());
        return std::nullopt;
    }
    std::map<QString, Scores> scores;
    // Output that is not valid JSON gives an empty object and so an empty map; no photo is then
    // compared and the verdict is a failure.
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (const QJsonValue& group : root.value(QStringLiteral("groups")).toArray()) {
        for (const QJsonValue& value : group.toObject().value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            Scores s;
            s.total = item.value(QStringLiteral("total")).toDouble();
            s.sharpness = item.value(QStringLiteral("sharpness")).toDouble();
            s.exposure = item.value(QStringLiteral("exposure")).toDouble();
            s.eyesOpen = item.value(QStringLiteral("eyesOpen")).toDouble();
            s.faceCount = item.value(QStringLiteral("faceCount")).toInteger();
            if (item.value(QStringLiteral("faceScore")).isDouble())
                s.faceScore = item.value(QStringLiteral("faceScore")).toDouble();
            s.undecodable = item.value(QStringLiteral("isUndecodable")).toBool();
            // The bare file name is a sufficient key because the whole corpus lies in one folder.
            scores[QFileInfo(item.value(QStringLiteral("path")).toString()).fileName()] = s;
        }
    }
    return scores;
}

struct Largest {
    double difference = 0;
    QString photo;
    // Keeps the first photo to reach the largest difference; photo stays empty while all
    // differences are 0.
    void take(double a, double b, const QString& name) {
        if (std::abs(a - b) > difference) {
            difference = std::abs(a - b);
            photo = name;
        }
    }
};

}  // namespace

// False means either a score out of tolerance or a comparison that could not be made, with the
// reason printed to stderr in the latter case.
bool compareScoresWithReference(const QString& referenceBuild, const QString& cacheFolder) {
    // Without the portrait file the image stays null through the conversion, and the corpus is
    // made without faces under a cache name of its own, so the two corpora never mix.
    const QImage portrait = QImage(kFacePhoto).convertToFormat(QImage::Format_RGB32);
    const std::vector<Scene> list = scenes(!portrait.isNull());
    const CachedFolder folder = cachedFolder(
        QDir(cacheFolder).filePath(portrait.isNull() ? QStringLiteral("compare") : QStringLiteral("compare-faces")),
        int(list.size()), 4, [&](const QString& path, int job) {
            const Scene& scene = list[size_t(job)];
            test::JpegRecipe recipe;
            recipe.size = scene.size;
            recipe.pixels = scene.face ? facePhoto(portrait, scene.size, scene.seed, job)
                                       : test::photoLikeImage(scene.size, scene.seed);
            // Both copies come from the same pixels, so their scores differ only through JPEG
            // compression.
            for (const int quality : {90, 80}) {
                recipe.quality = quality;
                if (test::writeJpeg(path, QStringLiteral("%1-q%2.jpg").arg(scene.name).arg(quality), recipe).isEmpty())
                    return false;
            }
            return true;
        });
    if (folder.path.isEmpty()) {
        std::fprintf(stderr, "bench-score: cannot make the comparison photos\n");
        return false;
    }
    const std::optional<std::map<QString, Scores>> reference = referenceScores(referenceBuild, folder.path);
    if (!reference)
        return false;

    QList<PhotoItem> items;
    // files, items and now are read by the same index below, so items must keep this order and
    // leave no file out.
    const QFileInfoList files = QDir(folder.path).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        items.append(PhotoItem(QUrl::fromLocalFile(file.absoluteFilePath())));
    const QList<PhotoQuality> now = PhotoScorer().scoreAll(items);

    // The reference's own difference between the two copies of a scene: how much a re-save moves each score.
    Largest resaved[5];
    for (const auto& [name, q90] : *reference) {
        if (!name.endsWith(QLatin1String("-q90.jpg")))
            continue;
        // For example photo-12mp-0-q90.jpg is paired with photo-12mp-0-q80.jpg.
        const auto q80 = reference->find(QString(name).replace(QLatin1String("-q90"), QLatin1String("-q80")));
        if (q80 == reference->end())
            continue;
        // The indexes 0 to 4 must follow the order of rows below, which prints resaved[r] beside
        // row r.
        resaved[0].take(q90.sharpness, q80->second.sharpness, name);
        resaved[1].take(q90.exposure, q80->second.exposure, name);
        if (q90.faceScore && q80->second.faceScore)
            resaved[2].take(*q90.faceScore, *q80->second.faceScore, name);
        resaved[3].take(q90.eyesOpen, q80->second.eyesOpen, name);
        resaved[4].take(q90.total, q80->second.total, name);
    }

    Largest total, sharpness, exposure, faceScore, eyesOpen;
    int compared = 0, facesNow = 0, facesBefore = 0, countDiffers = 0, undecodableDiffers = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString name = files[i].fileName();
        const auto before = reference->find(name);
        // A photo the reference did not list in a group is skipped here, but it leaves compared
        // short of the file count and so fails the verdict.
        if (before == reference->end())
            continue;
        const Scores& b = before->second;
        const PhotoQuality& q = now[i];
        ++compared;
        total.take(q.total, b.total, name);
        sharpness.take(q.sharpness, b.sharpness, name);
        exposure.take(q.exposure, b.exposure, name);
        eyesOpen.take(q.eyesOpen, b.eyesOpen, name);
        if (q.faceScore && b.faceScore)
            faceScore.take(*q.faceScore, *b.faceScore, name);
        facesNow += int(q.faceCount);
        facesBefore += int(b.faceCount);
        countDiffers += q.faceCount != b.faceCount;
        undecodableDiffers += q.isUndecodable != b.undecodable;
    }

    // The tolerance the scorer's JPEG decode is held to (see jpegShrink in ImageDecoder.cpp).
    struct Row {
        const char* name;
        const Largest& largest;
        double tolerance;
    };
    // The rows refer to the Largest values above rather than copying them, so those must outlive
    // the table.
    const Row rows[] = {{"sharpness", sharpness, 0.03}, {"exposure", exposure, 0.015}, {"face score", faceScore, 0.10},
                        {"eyes open", eyesOpen, 0.10},  {"total", total, 0.04}};
    std::printf("\nscores against the reference build, %d of %lld photos scored by both (%d faces found now, %d "
                "before):\n",
                compared, qint64(items.size()), facesNow, facesBefore);
    // Every photo must have been scored by both builds, with equal face counts and undecodable
    // flags, before the tolerances matter: 55 of 56 compared is already a failure.
    bool within = compared == items.size() && countDiffers == 0 && undecodableDiffers == 0;
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        // The limit is inclusive.
        const bool ok = row.largest.difference <= row.tolerance;
        within = within && ok;
        std::printf("  %-11s largest difference %.4f  (tolerance %.3f, %s; a re-save at quality 80 moves it by up to %.4f)  %s\n",
                    row.name, row.largest.difference, row.tolerance, ok ? "within" : "OUTSIDE", resaved[r].difference,
                    qPrintable(row.largest.photo));
    }
    std::printf("  face count  differs on %d photos, undecodable on %d (tolerance 0)\n", countDiffers,
                undecodableDiffers);
    std::printf("  %s\n", within ? "all within tolerance" : "NOT within tolerance");
    return within;
}

}  // namespace lanternfold::bench
