// The corpus of a user's photo folder: mostly unique photos at camera sizes, some photos with
// a few copies, and a few long bursts.
#include <algorithm>
#include <array>

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

#include "bench/common/BenchPhotoFolder.h"
#include "bench/grouping/GroupingCorpus.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/SceneFixtures.h"

namespace lanternfold::bench {

namespace {

using test::PhotoEdit;
using test::SceneKind;

// Camera sizes from 2 to 12 megapixels and how often each is drawn.
constexpr std::array<std::pair<QSize, int>, 6> kSizes{{{{1600, 1200}, 15},
                                                       {{2048, 1536}, 30},
                                                       {{2592, 1944}, 25},
                                                       {{3000, 2000}, 10},
                                                       {{3264, 2448}, 12},
                                                       {{4000, 3000}, 8}}};
// Edits of the copies of one photo, drawn without repeats.
constexpr std::array kEdits{PhotoEdit::requality, PhotoEdit::half,   PhotoEdit::crop,
                            PhotoEdit::crop10,    PhotoEdit::cropRequality, PhotoEdit::turn,
                            PhotoEdit::rotate,    PhotoEdit::shift,  PhotoEdit::brighten};
constexpr int kPhotosPerBurst = 2000;  // one burst for every this many photos

// All photos of a unit share one scene number whatever its use, so burst frames belong together
// just as copies do.
enum class Use { lone, copies, burst };

struct FolderUnit {
    Use use = Use::lone;
    SceneKind kind = SceneKind::busy;
    // The scene kind is drawn for these units too, but the canvas then comes from the photograph.
    int photograph = -1;  // copies of a real photograph: its index, else a rendered scene
    quint32 seed = 0;
    QSize size;
    QDateTime date;
    QList<PhotoEdit> edits;               // copies: the original and its edits
    QList<std::array<double, 3>> frames;  // burst: centre dx, dy and turn of each frame
    // Index in FolderPlan::photos of the unit's first photo; edit or frame number n belongs to the
    // entry n places further on.
    int firstPhoto = 0;
};

struct FolderPlan {
    QList<FolderUnit> units;
    QList<CorpusPhoto> photos;
};

// Walks the weights as a running remainder: a roll of 50 passes 15 and 30, becomes 5 and picks
// 2592 x 1944. The weights in kSizes must add up to 100; with less, the rolls left over would fall
// to the first size, and with more, the last sizes would be drawn less often than their weight
// says.
QSize drawSize(QRandomGenerator& random) {
    int roll = int(random.bounded(100));
    for (const auto& [size, weight] : kSizes) {
        if (roll < weight)
            return size;
        roll -= weight;
    }
    return kSizes.front().first;
}

SceneKind drawKind(QRandomGenerator& random) {
    // The limits are cumulative, so a share is the gap to the limit before it: 32 % busy, 35 %
    // landscape, 12 % sky, 9 % dunes, 5 % gradient and 7 % subject.
    const int roll = int(random.bounded(100));
    return roll < 32 ? SceneKind::busy
           : roll < 67 ? SceneKind::landscape
           : roll < 79 ? SceneKind::sky
           : roll < 88 ? SceneKind::dunes
           : roll < 93 ? SceneKind::gradient
                       : SceneKind::subject;
}

// About 5 % of the photos in bursts of 20 to 200 frames, 15 % in photos with 1 to 7 copies
// (a third of them real photographs, each used once), the rest unique.
FolderPlan makeFolderPlan(int count, int photographs, quint32 seed, bool small) {
    // The product may wrap round, which is well defined for unsigned numbers; as the factor is
    // odd, different seeds still start the generator from different values.
    QRandomGenerator random(seed * 4099u + 17);
    FolderPlan plan;
    QDateTime date(QDate(2022, 3, 1), QTime(9, 0), Qt::UTC);
    // A corpus of fewer than 2,000 photos still plans one burst.
    const int bursts = std::max(1, count / kPhotosPerBurst);
    int burstsMade = 0;
    int photographsUsed = 0;
    int scene = 0;
    while (plan.photos.size() < count) {
        FolderUnit unit;
        unit.seed = random.generate();
        // Size and kind are drawn for every unit before its use is known; a burst replaces both
        // below.
        unit.size = drawSize(random);
        unit.kind = drawKind(random);
        // Sessions of shots a minute or so apart, a day or more between them.
        date = date.addSecs(random.bounded(100) < 4 ? 86400 + random.bounded(864000) : 20 + random.bounded(150));
        unit.date = date;
        unit.firstPhoto = int(plan.photos.size());
        QStringList roles;
        // Applied after the draws and without any of its own, so a small corpus has the same
        // units, seeds and dates as the large one. A photo of 1600 x 1200 becomes 400 x 300.
        const auto sized = [small](QSize size) { return small ? size / 4 : size; };
        unit.size = sized(unit.size);
        // Spreads the bursts evenly, each at the first unit that starts at or after the middle of
        // its stretch: 10,000 photos have five bursts, due at photos 1,000, 3,000, 5,000, 7,000
        // and 9,000.
        if (burstsMade < bursts && plan.photos.size() >= (burstsMade + 0.5) * count / bursts) {
            unit.use = Use::burst;
            unit.kind = random.bounded(2) ? SceneKind::landscape : SceneKind::busy;
            // Bursts use one of the two middling sizes, 2048 x 1536 or 2592 x 1944.
            unit.size = sized(kSizes[1 + random.bounded(2)].first);
            double dx = 0, dy = 0, turn = 0;
            for (int f = 20 + int(random.bounded(181)); f > 0; --f) {
                unit.frames.append({dx, dy, turn});
                roles.append(QStringLiteral("burst frame"));
                // A random walk in steps of up to 0.005 either way. The clamp keeps the drift of a
                // long burst within 0.06, while the canvas leaves a tenth of the photo's size on
                // each side.
                dx = std::clamp(dx + (random.generateDouble() - 0.5) * 0.01, -0.06, 0.06);
                dy = std::clamp(dy + (random.generateDouble() - 0.5) * 0.01, -0.06, 0.06);
                turn = std::clamp(turn + (random.generateDouble() - 0.5) * 0.2, -1.0, 1.0);
            }
            ++burstsMade;
        } else if (random.bounded(100) < 4) {
            // Four in 100 of these units have copies, with five photos on average. That makes
            // about 20 photos beside 96 unique ones, or a sixth of the photos outside the bursts.
            unit.use = Use::copies;
            // The die is thrown only while photographs are left, so the number of photographs
            // affects all later draws.
            if (photographsUsed < photographs && random.bounded(3) == 0)
                unit.photograph = photographsUsed++;
            unit.edits.append(PhotoEdit::original);
            QList<PhotoEdit> edits(kEdits.begin(), kEdits.end());
            // Taking each edit out of the list prevents repeats; at most seven of the nine are
            // taken, so the list cannot run empty.
            for (int c = 1 + int(random.bounded(7)); c > 0; --c)
                unit.edits.append(edits.takeAt(random.bounded(int(edits.size()))));
            for (const PhotoEdit edit : std::as_const(unit.edits))
                roles.append(QString::fromLatin1(test::photoEditName(edit)));
        } else {
            roles.append(QStringLiteral("unique"));
        }
        for (const QString& role : std::as_const(roles)) {
            if (plan.photos.size() >= count)
                break;  // the last unit may be cut short
            CorpusPhoto photo;
            photo.fileName = QStringLiteral("IMG_%1.jpg").arg(plan.photos.size(), 5, 10, QLatin1Char('0'));
            photo.scene = scene;
            photo.kind = unit.photograph >= 0 ? QStringLiteral("photograph")
                                              : QString::fromLatin1(test::sceneKindName(unit.kind));
            photo.role = role;
            plan.photos.append(photo);
        }
        ++scene;
        plan.units.append(unit);
    }
    return plan;
}

// The canvas the copies of a unit are taken from, a fifth larger than its photos, and the
// photos' size.
std::pair<QImage, QSize> copiesCanvas(const FolderUnit& unit, const QList<test::DebianPhoto>& photographs) {
    const QSize canvasSize = unit.size * 1.2;
    // Without a usable photograph index the canvas is rendered, and the photos have exactly the
    // planned size.
    if (unit.photograph < 0 || unit.photograph >= photographs.size())
        return {test::renderScene(unit.kind, canvasSize, unit.seed), unit.size};
    // Keeping the aspect ratio can leave one side shorter than asked, so the photo size is worked
    // out from the real canvas. For photos of 1600 x 1200 the box is 1920 x 1440; a 3:2 photograph
    // fills 1920 x 1280 of it and gives photos of 1600 x 1067.
    const QImage canvas = photographs[unit.photograph].pixels.scaled(canvasSize, Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation);
    return {canvas, canvas.size() / 1.2};
}

bool writeFolderUnit(const QString& folder, const QList<test::DebianPhoto>& photographs, const FolderPlan& plan,
                     const FolderUnit& unit) {
    const auto write = [&](int offset, const test::ScenePhoto& photo, int secondsAfter) {
        // The plan lists no photo here when the corpus ended within this unit; skipping it is no
        // failure.
        if (unit.firstPhoto + offset >= plan.photos.size())
            return true;
        return writeCorpusPhoto(folder, plan.photos[unit.firstPhoto + offset].fileName, photo.pixels, photo.quality,
                                unit.date.addSecs(secondsAfter));
    };
    switch (unit.use) {
    case Use::lone: return write(0, {test::renderScene(unit.kind, unit.size, unit.seed), 90}, 0);
    case Use::copies: {
        // One canvas serves all the edits, so the original and its copies show the same picture.
        const auto [canvas, size] = copiesCanvas(unit, photographs);
        for (qsizetype e = 0; e < unit.edits.size(); ++e)
            if (!write(int(e), test::editedPhoto(canvas, size, unit.edits[e], unit.seed + quint32(e)), 0))
                return false;
        return true;
    }
    case Use::burst: {
        const QImage canvas = test::renderScene(unit.kind, unit.size * 1.2, unit.seed);
        for (qsizetype f = 0; f < unit.frames.size(); ++f) {
            const auto& [dx, dy, turn] = unit.frames[f];
            // Five frames share each second, as the EXIF date holds whole seconds: frames 0 to 4
            // are dated at the unit's date, 5 to 9 one second later, and frame 199 comes 39
            // seconds after the first.
            if (!write(int(f), {test::movedPhoto(canvas, unit.size, dx, dy, turn), 90}, int(f) / 5))
                return false;
        }
        return true;
    }
    }
    return false;
}

}  // namespace

GroupingCorpus photoFolderCorpus(const QString& cacheRoot, int count, quint32 seed, int threads, bool small) {
    GroupingCorpus corpus;
    // Loaded even when the folder already exists, since the plan depends on how many photographs
    // there are.
    const QList<test::DebianPhoto> photographs = test::debianPhotos();
    const FolderPlan plan = makeFolderPlan(count, int(photographs.size()), seed, small);
    corpus.photos = plan.photos;
    // Holds everything the plan depends on. The number of photographs is part of it because the
    // same count and seed give other units when that number changes.
    const QString name = QStringLiteral("folder-%1%2-seed-%3-photographs-%4")
                             .arg(small ? QStringLiteral("small-") : QString())
                             .arg(count)
                             .arg(seed)
                             .arg(photographs.size());
    const CachedFolder made = cachedFolder(
        QDir(cacheRoot).filePath(name), int(plan.units.size()), threads,
        [&](const QString& folder, int unit) { return writeFolderUnit(folder, photographs, plan, plan.units[unit]); },
        [&plan](const QString& folder) { return writeTruth(folder, plan.photos); });
    corpus.folder = made.path;
    corpus.madeNow = made.madeNow;
    return corpus;
}

}  // namespace lanternfold::bench
