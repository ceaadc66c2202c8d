/*
 * Builds a repeatable set of rendered JPEGs together with a table that says which of them belong
 * together. The random choices of what to make are drawn first, in makePlan; groupingCorpus then
 * hands the plan's units to cachedFolder, whose callback writeUnit renders a unit's picture and
 * saves its photos. The writers only read the plan, and a unit carries its own seed, date and
 * first photo index, so its photos do not depend on the order in which units are written.
 * writeCorpusPhoto and writeTruth stand outside the unnamed namespace because the other corpora
 * save their files through them too.
 */
#include "bench/grouping/GroupingCorpus.h"

#include <algorithm>
#include <array>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "bench/common/BenchPhotoFolder.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

namespace lanternfold::bench {

namespace {

using test::PhotoEdit;
using test::SceneKind;

constexpr QSize kPhoto{4000, 3000};
// 1.2 times the photo each way, which leaves 400 pixels left and right and 300 above and below a
// centred photo.
constexpr QSize kCanvas{4800, 3600};  // room for the shift and the turn

// Only the photos of a scene unit share a scene number; in the other four types each photo gets a
// number of its own.
enum class UnitType { scene, loneSmooth, panorama, reframed, loneBusy };

// One rendered canvas and the photos taken from it.
struct Unit {
    UnitType type = UnitType::scene;
    SceneKind kind = SceneKind::busy;
    quint32 seed = 0;
    QDateTime date;
    QList<PhotoEdit> edits;    // scene: the original and its edits
    QList<int> panoramaLefts;  // panorama: the left edge of each crop
    QList<std::array<double, 3>> framings;  // reframed: centre x, centre y, scale of the subject
    int firstPhoto = 0;        // index of its first photo in the corpus
    // Planned number of photos; the last unit keeps the full number even when the corpus ends
    // before it does.
    int photoCount = 0;
    int firstScene = 0;
};

struct Plan {
    QList<Unit> units;
    QList<CorpusPhoto> photos;
};

// A panorama's scene kind is landscape or busy, which would not tell it from a lone photo in the
// truth table, so the unit's type decides the label first.
QString kindLabel(const Unit& unit) {
    switch (unit.type) {
    case UnitType::panorama: return QStringLiteral("panorama crop");
    case UnitType::reframed: return QStringLiteral("subject reframed");
    default: return QString::fromLatin1(test::sceneKindName(unit.kind));
    }
}

// Weighted draw that takes one number from random. The roll is reduced by each weight it passes:
// with busy 35 and landscape 25, a roll of 50 passes busy, becomes 15 and lands on landscape. The
// weights need not add up to 100, since the roll is bounded by their total.
SceneKind pick(QRandomGenerator& random, std::initializer_list<std::pair<SceneKind, int>> weights) {
    int total = 0;
    for (const auto& weight : weights)
        total += weight.second;
    int roll = int(random.bounded(total));
    for (const auto& [kind, weight] : weights) {
        if (roll < weight)
            return kind;
        roll -= weight;
    }
    return weights.begin()->first;
}

// The same seed and count always give the same plan; the last unit may be cut short.
Plan makePlan(int count, quint32 seed) {
    QRandomGenerator random(seed);
    Plan plan;
    QDateTime date(QDate(2023, 4, 1), QTime(8, 0), Qt::UTC);
    int scene = 0;
    while (plan.photos.size() < count) {
        Unit unit;
        // Drawn here and not while writing, so that the pixels do not depend on the number of
        // threads. Each draw from random moves all later ones, so adding or reordering draws
        // changes the rest of the plan.
        unit.seed = random.generate();
        date = date.addSecs(300 + random.bounded(7200));
        unit.date = date;
        unit.firstPhoto = int(plan.photos.size());
        unit.firstScene = scene;
        // Shares of units, not of photos: 30 % scenes, 25 % lone smooth pictures, 12 % panoramas,
        // 13 % reframed subjects and 20 % lone busy pictures.
        const int roll = int(random.bounded(100));
        QStringList photos;  // the role of each, in the unit's order
        if (roll < 30) {
            unit.type = UnitType::scene;
            unit.kind = pick(random, {{SceneKind::busy, 35}, {SceneKind::landscape, 25}, {SceneKind::sky, 15},
                                      {SceneKind::dunes, 12}, {SceneKind::gradient, 13}});
            unit.edits.append(PhotoEdit::original);
            for (const PhotoEdit edit : {PhotoEdit::requality, PhotoEdit::half, PhotoEdit::crop, PhotoEdit::rotate,
                                         PhotoEdit::shift, PhotoEdit::brighten})
                if (random.bounded(100) < 55)
                    unit.edits.append(edit);
            // A scene needs at least one copy beside its original. The cast relies on the numeric
            // values of PhotoEdit, so reordering that enum changes what is drawn here.
            if (unit.edits.size() == 1)
                unit.edits.append(PhotoEdit(1 + random.bounded(6)));
            // A turned copy is an edit of the original, cut to fill; a blurred and a darker copy
            // come from dice of their own, so the rest of the plan stays as it was.
            std::replace(unit.edits.begin(), unit.edits.end(), PhotoEdit::rotate, PhotoEdit::straighten);
            QRandomGenerator extra(unit.seed ^ 0x5bd1e995u);
            for (const PhotoEdit edit : {PhotoEdit::blur, PhotoEdit::darken})
                if (extra.bounded(100) < 30)
                    unit.edits.append(edit);
            for (const PhotoEdit edit : std::as_const(unit.edits))
                photos.append(QString::fromLatin1(test::photoEditName(edit)));
            ++scene;
        } else if (roll < 55) {
            unit.type = UnitType::loneSmooth;
            unit.kind = pick(random, {{SceneKind::sky, 45}, {SceneKind::gradient, 35}, {SceneKind::dunes, 20}});
            photos.append(QStringLiteral("distractor"));
        } else if (roll < 67) {
            unit.type = UnitType::panorama;
            unit.kind = random.bounded(2) ? SceneKind::landscape : SceneKind::busy;
            int left = 0;
            for (int crop = 3 + int(random.bounded(2)); crop > 0; --crop) {
                unit.panoramaLefts.append(left);
                photos.append(QStringLiteral("distractor"));
                left += 1000 + int(random.bounded(400));  // 25 to 35 % of the width apart
            }
        } else if (roll < 80) {
            unit.type = UnitType::reframed;
            unit.kind = SceneKind::subject;
            // Each framing moves the subject by a fifth of the frame or more, or scales it by 1.4.
            const double cx = 0.35 + 0.3 * random.generateDouble(), cy = 0.45 + 0.2 * random.generateDouble();
            const double scale = 0.25 + 0.15 * random.generateDouble();
            // The second framing moves the subject towards the farther side, so that its centre
            // stays between 0.28 and 0.72 of the width: 0.40 becomes 0.62, and 0.60 becomes 0.38.
            unit.framings = {{cx, cy, scale}, {cx + (cx < 0.5 ? 0.22 : -0.22), cy, scale}, {cx, cy + 0.05, scale * 1.4}};
            // Half of these units lose their second or third framing; the first one stays, so two
            // or three photos remain.
            if (random.bounded(2))
                unit.framings.removeAt(1 + int(random.bounded(2)));
            for (qsizetype framing = 0; framing < unit.framings.size(); ++framing)
                photos.append(QStringLiteral("distractor"));
        } else {
            unit.type = UnitType::loneBusy;
            unit.kind = random.bounded(2) ? SceneKind::landscape : SceneKind::busy;
            photos.append(QStringLiteral("distractor"));
        }
        const bool copies = unit.type == UnitType::scene;
        unit.photoCount = int(photos.size());
        for (qsizetype p = 0; p < photos.size() && plan.photos.size() < count; ++p) {
            CorpusPhoto photo;
            photo.fileName = QStringLiteral("img-%1.jpg").arg(plan.photos.size(), 5, 10, QLatin1Char('0'));
            // A scene unit has already moved the counter on by one, so its photos take the number
            // saved before that. From 7, a scene of three photos is 7, 7, 7, and a panorama of
            // three after it is 8, 9, 10.
            photo.scene = copies ? unit.firstScene : scene++;
            photo.kind = kindLabel(unit);
            photo.role = photos[p];
            plan.photos.append(photo);
        }
        plan.units.append(unit);
    }
    return plan;
}

bool writeUnit(const QString& folder, const Plan& plan, const Unit& unit) {
    // Saves the photo at this offset within the unit. With 100 photos in the corpus and a unit
    // that starts at 98 with four edits, offsets 2 and 3 have no entry in the plan; they count as
    // success, or the last unit would fail the whole folder.
    const auto write = [&](int offset, const test::ScenePhoto& photo, int secondsAfter) {
        if (unit.firstPhoto + offset >= plan.photos.size())
            return true;  // cut short at the end of the corpus
        return writeCorpusPhoto(folder, plan.photos[unit.firstPhoto + offset].fileName, photo.pixels, photo.quality,
                                unit.date.addSecs(secondsAfter));
    };
    switch (unit.type) {
    case UnitType::scene: {
        const QImage canvas = test::renderScene(unit.kind, kCanvas, unit.seed);
        for (qsizetype e = 0; e < unit.edits.size(); ++e) {
            const PhotoEdit edit = unit.edits[e];
            // Each edit gets a seed of its own, the unit's plus its index. A shifted copy is dated
            // one second after the original, the other edits at the same second.
            if (!write(int(e), test::editedPhoto(canvas, kPhoto, edit, unit.seed + quint32(e)), edit == PhotoEdit::shift ? 1 : 0))
                return false;
        }
        return true;
    }
    case UnitType::panorama: {
        // Just wide enough for the last crop: left edges 0, 1200 and 2300 need a canvas 6300
        // pixels wide.
        const QImage canvas = test::renderScene(unit.kind, QSize(unit.panoramaLefts.last() + kPhoto.width(), kPhoto.height()),
                                                unit.seed);
        for (qsizetype c = 0; c < unit.panoramaLefts.size(); ++c)
            if (!write(int(c), {test::window(canvas, kPhoto, unit.panoramaLefts[c], 0), 90}, 5 * int(c)))
                return false;
        return true;
    }
    case UnitType::reframed:
        for (int f = 0; f < unit.photoCount; ++f) {
            // There is no shared canvas here: each framing is a new rendering, and the common seed
            // is what ties them to one subject.
            const auto& [cx, cy, scale] = unit.framings[f];
            if (!write(f, {test::renderSubject(kPhoto, unit.seed, cx, cy, scale), 90}, 10 * f))
                return false;
        }
        return true;
    case UnitType::loneSmooth:
    case UnitType::loneBusy:
        return write(0, {test::renderScene(unit.kind, kPhoto, unit.seed), 90}, 0);
    }
    return false;
}

}  // namespace

bool writeCorpusPhoto(const QString& folder, const QString& fileName, const QImage& pixels, int quality,
                      const QDateTime& date) {
    test::JpegRecipe recipe;
    recipe.pixels = pixels;
    recipe.size = pixels.size();
    recipe.quality = quality;
    // EXIF separates the parts of the date with colons as well. The text has whole seconds and no
    // time zone.
    recipe.dateTimeOriginal = date.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
    return !test::writeJpeg(folder, fileName, recipe).isEmpty();
}

bool writeTruth(const QString& folder, const QList<CorpusPhoto>& photos) {
    QFile file(QDir(folder).filePath(QStringLiteral("truth.csv")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("file,scene,kind,role\n");
    // Fields are written without quotes, so a kind or role that contains a comma would break the
    // columns.
    for (const CorpusPhoto& photo : photos)
        file.write(QStringLiteral("%1,%2,%3,%4\n").arg(photo.fileName).arg(photo.scene).arg(photo.kind, photo.role).toUtf8());
    return file.error() == QFile::NoError;
}

GroupingCorpus groupingCorpus(const QString& cacheRoot, int count, quint32 seed, int threads) {
    GroupingCorpus corpus;
    const Plan plan = makePlan(count, seed);
    corpus.photos = plan.photos;
    // An existing folder is used again while corpus.photos comes from the plan just made, so the
    // two must agree. Change the folder name whenever the plan or the drawing of the photos
    // changes.
    const CachedFolder made = cachedFolder(
        QDir(cacheRoot).filePath(QStringLiteral("grouping-v2-%1-seed-%2").arg(count).arg(seed)), int(plan.units.size()),
        threads, [&plan](const QString& folder, int unit) { return writeUnit(folder, plan, plan.units[unit]); },
        [&plan](const QString& folder) { return writeTruth(folder, plan.photos); });
    corpus.folder = made.path;
    corpus.madeNow = made.madeNow;
    return corpus;
}

}  // namespace lanternfold::bench
