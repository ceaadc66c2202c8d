// The corpus of real photographs: each photograph of Debian packages becomes a scene with
// edited copies, a burst, or look-alikes that are no copies (a lone photo, or neighbouring
// crops of it).
#include <algorithm>
#include <array>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "bench/common/BenchPhotoFolder.h"
#include "bench/grouping/GroupingCorpus.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

namespace lanternfold::bench {

namespace {

using test::PhotoEdit;

// The frames of a burst count as one scene, like an original and its edits; lone photos and
// neighbours get a scene number each.
enum class Use { scene, burst, lone, neighbours };

// One photograph and the photos made from it.
struct PhotoUnit {
    int photograph = 0;
    Use use = Use::scene;
    // Read only for scenes, where it seeds the edits and the extra dice; the other uses have their
    // moves fixed in the plan.
    quint32 seed = 0;
    QDateTime date;
    QList<PhotoEdit> edits;               // scene: the original and its edits
    QList<std::array<double, 3>> frames;  // burst: centre dx, dy and turn of each frame
    QList<double> lefts;                  // neighbours: the centre dx of each crop
    int firstPhoto = 0;
};

struct PhotoPlan {
    QList<PhotoUnit> units;
    QList<CorpusPhoto> photos;
};

// Photos of 70 % of the photograph's sides, so that edits have room to move and turn.
QSize photoSizeOf(const QImage& canvas) { return QSize(canvas.width() * 7 / 10, canvas.height() * 7 / 10); }

// Makes one unit for each photograph, in order, so the number of photos follows from the draws and
// is not set by the caller. The total has no influence on the draws: with more photographs at the
// end of the list, the units before them stay the same.
PhotoPlan makePhotoPlan(int photographs, quint32 seed) {
    QRandomGenerator random(seed * 7717u + 3);
    PhotoPlan plan;
    QDateTime date(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
    int scene = 0;
    for (int p = 0; p < photographs; ++p) {
        PhotoUnit unit;
        unit.photograph = p;
        unit.seed = random.generate();
        date = date.addSecs(300 + random.bounded(7200));
        unit.date = date;
        unit.firstPhoto = int(plan.photos.size());
        // Half of the photographs become scenes, 20 % bursts, 15 % lone photos and 15 % pairs of
        // neighbours.
        const int roll = int(random.bounded(100));
        QStringList roles;
        if (roll < 50) {
            unit.use = Use::scene;
            unit.edits.append(PhotoEdit::original);
            for (const PhotoEdit edit : {PhotoEdit::requality, PhotoEdit::half, PhotoEdit::brighten, PhotoEdit::crop,
                                         PhotoEdit::crop10, PhotoEdit::cropRequality, PhotoEdit::turn, PhotoEdit::shift})
                if (random.bounded(100) < 45)
                    unit.edits.append(edit);
            // Gives a scene without any edit a fixed one, so that it has at least one copy. This
            // takes no draw from random.
            if (unit.edits.size() == 1)
                unit.edits.append(PhotoEdit::crop10);
            // A copy turned and cut to fill and a blurred copy, from dice of their own.
            QRandomGenerator extra(unit.seed ^ 0x5bd1e995u);
            for (const PhotoEdit edit : {PhotoEdit::straighten, PhotoEdit::blur})
                if (extra.bounded(100) < 35)
                    unit.edits.append(edit);
            for (const PhotoEdit edit : std::as_const(unit.edits))
                roles.append(QString::fromLatin1(test::photoEditName(edit)));
        } else if (roll < 70) {
            // 3 to 8 frames, each moved by up to 2 % and turned by up to half a degree from the last.
            unit.use = Use::burst;
            double dx = 0, dy = 0, turn = 0;
            for (int f = 3 + int(random.bounded(6)); f > 0; --f) {
                unit.frames.append({dx, dy, turn});
                roles.append(QStringLiteral("burst frame"));
                // The clamps bound the sum of the steps, so that a run of moves in one direction
                // cannot carry the frame far off the photograph.
                dx = std::clamp(dx + (random.generateDouble() - 0.5) * 0.04, -0.08, 0.08);
                dy = std::clamp(dy + (random.generateDouble() - 0.5) * 0.04, -0.08, 0.08);
                turn = std::clamp(turn + (random.generateDouble() - 0.5), -1.5, 1.5);
            }
        } else if (roll < 85) {
            unit.use = Use::lone;
            roles.append(QStringLiteral("distractor"));
        } else {
            // Two crops 25 to 35 % of the photo's width apart.
            unit.use = Use::neighbours;
            const double apart = 0.25 + 0.10 * random.generateDouble();
            // Placed evenly about the centre to stay on the photograph. With 0.30 apart, the crops
            // lie 0.15 to either side; on a photograph 1000 pixels wide the photos are 700 wide,
            // so each moves 105 pixels where 150 are free.
            unit.lefts = {-apart / 2, apart / 2};
            roles = {QStringLiteral("distractor"), QStringLiteral("distractor")};
        }
        const bool copies = unit.use == Use::scene || unit.use == Use::burst;
        for (const QString& role : std::as_const(roles)) {
            CorpusPhoto photo;
            photo.fileName = QStringLiteral("photo-%1.jpg").arg(plan.photos.size(), 5, 10, QLatin1Char('0'));
            // The photo is not in the plan yet, so the difference is its index within the unit,
            // from 0. With scene at 10, a burst has 10 for all its frames, while two neighbours
            // get 11 and 12.
            photo.scene = copies ? scene : scene + 1 + int(plan.photos.size() - unit.firstPhoto);
            photo.kind = QStringLiteral("photograph");
            photo.role = role;
            plan.photos.append(photo);
        }
        // Steps past every number this unit could have used. Two neighbours move the counter from
        // 10 to 13; a burst of five frames moves it to 16 and leaves 11 to 15 unused. Gaps do no
        // harm, as the numbers only need to differ between scenes.
        scene += 1 + int(roles.size());
        plan.units.append(unit);
    }
    return plan;
}

bool writePhotoUnit(const QString& folder, const QList<test::DebianPhoto>& photographs, const PhotoPlan& plan,
                    const PhotoUnit& unit) {
    // The photograph itself is the canvas at its own size, so photos from different photographs
    // differ in size.
    const QImage& canvas = photographs[unit.photograph].pixels;
    const QSize size = photoSizeOf(canvas);
    // Needs no check for the end of the corpus: this plan is never cut short, and every edit,
    // frame or crop has its entry in photos.
    const auto write = [&](int offset, const test::ScenePhoto& photo, int secondsAfter) {
        return writeCorpusPhoto(folder, plan.photos[unit.firstPhoto + offset].fileName, photo.pixels, photo.quality,
                                unit.date.addSecs(secondsAfter));
    };
    switch (unit.use) {
    case Use::scene:
        for (qsizetype e = 0; e < unit.edits.size(); ++e)
            if (!write(int(e), test::editedPhoto(canvas, size, unit.edits[e], unit.seed + quint32(e)), 0))
                return false;
        return true;
    case Use::burst:
        for (qsizetype f = 0; f < unit.frames.size(); ++f) {
            const auto& [dx, dy, turn] = unit.frames[f];
            // Frames are dated one second apart.
            if (!write(int(f), {test::movedPhoto(canvas, size, dx, dy, turn), 90}, int(f)))
                return false;
        }
        return true;
    // Goes through movedPhoto without a move, so that a lone photo is cut to 70 % of the sides
    // like the burst frames and neighbours.
    case Use::lone: return write(0, {test::movedPhoto(canvas, size, 0, 0, 0), 90}, 0);
    case Use::neighbours:
        for (qsizetype c = 0; c < unit.lefts.size(); ++c)
            if (!write(int(c), {test::movedPhoto(canvas, size, unit.lefts[c], 0, 0), 90}, 5 * int(c)))
                return false;
        return true;
    }
    return false;
}

}  // namespace

GroupingCorpus photographCorpus(const QString& cacheRoot, quint32 seed, int threads) {
    GroupingCorpus corpus;
    const QList<test::DebianPhoto> photographs = test::debianPhotos();
    // Returns before anything is planned, so both the folder and the list of photos are empty.
    if (photographs.isEmpty())
        return corpus;
    const PhotoPlan plan = makePhotoPlan(int(photographs.size()), seed);
    corpus.photos = plan.photos;
    // The number of photographs is in the folder name because it decides how many units the plan
    // has. The callbacks only read the plan and the loaded photographs, which the writers share.
    const CachedFolder made = cachedFolder(
        QDir(cacheRoot).filePath(QStringLiteral("photographs-v2-%1-seed-%2").arg(photographs.size()).arg(seed)),
        int(plan.units.size()), threads,
        [&](const QString& folder, int unit) { return writePhotoUnit(folder, photographs, plan, plan.units[unit]); },
        [&plan](const QString& folder) { return writeTruth(folder, plan.photos); });
    corpus.folder = made.path;
    corpus.madeNow = made.madeNow;
    return corpus;
}

}  // namespace lanternfold::bench
