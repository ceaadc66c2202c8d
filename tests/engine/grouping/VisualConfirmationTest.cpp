#include <algorithm>
#include <cmath>
#include <mutex>
#include <memory>
#include <numbers>
#include <thread>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/grouping/SimilarityGrouper.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

namespace lanternfold {
namespace {

using test::PhotoEdit;
using test::SceneKind;

constexpr QSize kPhoto{800, 600};
constexpr QSize kCanvas{960, 720};  // room for the shift and the turn

// Real JPEGs of rendered scenes, written once for the suite.
class SceneFolder {
public:
    static SceneFolder& shared() {
        static SceneFolder folder;
        return folder;
    }

    // The photo of a scene after an edit, written on first use.
    PhotoItem photo(SceneKind kind, quint32 seed, PhotoEdit edit) {
        const QString name = QStringLiteral("%1-%2-%3.jpg")
                                 .arg(QLatin1String(test::sceneKindName(kind)))
                                 .arg(seed)
                                 .arg(QLatin1String(test::photoEditName(edit)));
        const QString path = QDir(dir_.path()).filePath(name);
        if (!QFileInfo::exists(path)) {
            const test::ScenePhoto photo = test::editedPhoto(test::renderScene(kind, kCanvas, seed), kPhoto, edit, seed);
            test::JpegRecipe recipe;
            recipe.pixels = photo.pixels;
            recipe.size = photo.pixels.size();
            recipe.quality = photo.quality;
            EXPECT_FALSE(test::writeJpeg(dir_.path(), name, recipe).isEmpty()) << name.toStdString();
        }
        return PhotoItem(QUrl::fromLocalFile(path));
    }

    // The pixels written once as a JPEG of the given name.
    PhotoItem photo(const QString& name, const QImage& pixels, int quality = 90) {
        const QString path = QDir(dir_.path()).filePath(name + QStringLiteral(".jpg"));
        if (!QFileInfo::exists(path)) {
            test::JpegRecipe recipe;
            recipe.pixels = pixels;
            recipe.size = pixels.size();
            recipe.quality = quality;
            EXPECT_FALSE(test::writeJpeg(dir_.path(), name + QStringLiteral(".jpg"), recipe).isEmpty()) << name.toStdString();
        }
        return PhotoItem(QUrl::fromLocalFile(path));
    }

private:
    QTemporaryDir dir_;
};

QList<QStringList> namesOf(const QList<QList<PhotoItem>>& groups) {
    QList<QStringList> names;
    for (const QList<PhotoItem>& group : groups) {
        QStringList members;
        for (const PhotoItem& item : group)
            members.append(QFileInfo(item.fileURL()->toLocalFile()).completeBaseName());
        names.append(members);
    }
    return names;
}

QStringList namesOf(const QList<PhotoItem>& items) { return namesOf(QList<QList<PhotoItem>>{items}).first(); }

QList<QList<PhotoItem>> verify(const SimilarityGrouper& grouper, const QList<PhotoItem>& items) {
    return grouper.verifyVisualSimilarity({items}, 15, 4, {});
}

// Also: each copy is named once as the groups form, and the photo that is a copy of none never.
TEST(VisualConfirmation, SceneAndItsEditedCopiesStillGroup) {
    SceneFolder& folder = SceneFolder::shared();
    QList<PhotoItem> scene;
    for (const PhotoEdit edit : {PhotoEdit::original, PhotoEdit::requality, PhotoEdit::half, PhotoEdit::crop,
                                 PhotoEdit::rotate, PhotoEdit::shift, PhotoEdit::brighten})
        scene.append(folder.photo(SceneKind::busy, 7, edit));
    QList<PhotoItem> items = scene;
    items.append(folder.photo(SceneKind::landscape, 8, PhotoEdit::original));
    std::mutex mutex;
    QStringList named;
    const auto groups = SimilarityGrouper().verifyVisualSimilarity({items}, 15, 4, {}, {}, [&](const PhotoItem& item) {
        const std::lock_guard lock(mutex);
        named.append(namesOf(QList<PhotoItem>{item}));
    });
    EXPECT_EQ(namesOf(groups), QList<QStringList>{namesOf(scene)});
    for (const PhotoItem& item : groups.value(0))
        EXPECT_EQ(item.differenceHash, SimilarityGrouper::signItem(item).value().hash);
    named.sort();
    QStringList expected = namesOf(scene);
    expected.sort();
    EXPECT_EQ(named, expected);
}

// The details wait for the confirmation in a scratch file of the temporary folder; where none
// can be made there they are held in memory, and the groups are the same.
TEST(VisualConfirmation, CopiesGroupAlikeWhereNoScratchFileCanBeMade) {
    SceneFolder& folder = SceneFolder::shared();
    QList<PhotoItem> scene;
    for (const PhotoEdit edit : {PhotoEdit::original, PhotoEdit::half, PhotoEdit::crop, PhotoEdit::rotate})
        scene.append(folder.photo(SceneKind::busy, 9, edit));
    const QList<PhotoItem> items = scene + QList<PhotoItem>{folder.photo(SceneKind::landscape, 10, PhotoEdit::original)};
    const QByteArray temporary = qgetenv("TMPDIR");
    const QTemporaryDir parent;
    qputenv("TMPDIR", QFile::encodeName(QDir(parent.path()).filePath(QStringLiteral("missing"))));
    const auto withoutScratchFile = verify(SimilarityGrouper(), items);
    if (temporary.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temporary);
    EXPECT_EQ(namesOf(withoutScratchFile), QList<QStringList>{namesOf(scene)});
    EXPECT_EQ(namesOf(verify(SimilarityGrouper(), items)), QList<QStringList>{namesOf(scene)});
}

// A sky, dunes and a plain gradient, none a copy of another, whose difference hashes chain
// (sky to dunes 12 bits, dunes to gradient 9), with a copy each of the sky and the dunes.
TEST(VisualConfirmation, ChainOfUnrelatedPhotosIsSplitIntoItsScenes) {
    SceneFolder& folder = SceneFolder::shared();
    const QList<PhotoItem> sky{folder.photo(SceneKind::sky, 30, PhotoEdit::original),
                               folder.photo(SceneKind::sky, 30, PhotoEdit::half)};
    const QList<PhotoItem> dunes{folder.photo(SceneKind::dunes, 16, PhotoEdit::original),
                                 folder.photo(SceneKind::dunes, 16, PhotoEdit::brighten)};
    const PhotoItem gradient = folder.photo(SceneKind::gradient, 1, PhotoEdit::original);
    const QList<PhotoItem> items = sky + dunes + QList<PhotoItem>{gradient};

    // On the hash alone the chain makes one group of all five.
    const auto chained = verify(SimilarityGrouper(&SimilarityGrouper::hashItem), items);
    ASSERT_EQ(namesOf(chained), QList<QStringList>{namesOf(items)});

    EXPECT_EQ(namesOf(verify(SimilarityGrouper(), items)), (QList<QStringList>{namesOf(sky), namesOf(dunes)}));
}

// A gradient and a sky with soft clouds have no structure for the edges to match, so their
// copies are told by their shading and colour: they group. Two crops a quarter of a smooth
// landscape apart shade alike too (grey 0.99, hash 11 bits) but line up only past a copy's
// shift, and a sky framed 20 % tighter only enlarged past a crop's: they stay apart.
TEST(VisualConfirmation, CopiesOfSmoothPhotosGroupAndNeighbouringCropsOfOneDoNot) {
    SceneFolder& folder = SceneFolder::shared();
    QList<QList<PhotoItem>> scenes;
    for (const auto& [kind, seed] : {std::pair{SceneKind::gradient, 1u}, std::pair{SceneKind::sky, 22u}}) {
        QList<PhotoItem> scene;
        for (const PhotoEdit edit : {PhotoEdit::original, PhotoEdit::requality, PhotoEdit::half, PhotoEdit::crop,
                                     PhotoEdit::rotate, PhotoEdit::shift, PhotoEdit::brighten, PhotoEdit::darken})
            scene.append(folder.photo(kind, seed, edit));
        scenes.append(scene);
    }
    const QImage wide = test::renderScene(SceneKind::landscape, QSize(2 * kPhoto.width(), kPhoto.height()), 341);
    const QList<PhotoItem> neighbours{folder.photo(QStringLiteral("landscape-left"), test::window(wide, kPhoto, 0, 0)),
                                      folder.photo(QStringLiteral("landscape-next"),
                                                   test::window(wide, kPhoto, kPhoto.width() / 4, 0))};
    const QImage sky = test::renderScene(SceneKind::sky, kPhoto, 424);
    const QList<PhotoItem> framings{
        folder.photo(QStringLiteral("sky-wide"), sky),
        folder.photo(QStringLiteral("sky-tighter"),
                     test::window(sky, kPhoto * 0.8, kPhoto.width() / 10, kPhoto.height() / 10)
                         .scaled(kPhoto, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))};
    for (const QList<PhotoItem>& pair : {neighbours, framings})
        ASSERT_LT(SimilarityGrouper::distance(SimilarityGrouper::signItem(pair[0])->hash,
                                              SimilarityGrouper::signItem(pair[1])->hash),
                  15);
    EXPECT_EQ(namesOf(verify(SimilarityGrouper(), scenes[0] + scenes[1] + neighbours + framings)),
              (QList<QStringList>{namesOf(scenes[0]), namesOf(scenes[1])}));
}

// The photo with the hue of every pixel turned by `degrees`, its grey levels kept.
QImage hueTurned(const QImage& photo, double degrees) {
    QImage out = photo.convertToFormat(QImage::Format_RGB32);
    const double turn = degrees * std::numbers::pi / 180, c = std::cos(turn), s = std::sin(turn);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const double r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
            const double cb = 0.564 * (b - luma), cr = 0.713 * (r - luma);
            const double cb2 = c * cb - s * cr, cr2 = s * cb + c * cr;
            const auto level = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            line[x] = qRgb(level(luma + 1.403 * cr2), level(luma - 0.344 * cb2 - 0.714 * cr2),
                           level(luma + 1.773 * cb2));
        }
    }
    return out;
}

// A photo brightened, darkened or more saturated is a copy, though its colours move by up to
// a dozen levels; the same scene in another colour (the hue turned, the grey levels and so
// the edges kept), like two skies whose clouds line up, is not. Cases: a smooth sky, told by
// its shading and colour, and a landscape, whose edges alone would confirm the other colours.
class ToneAndColour : public testing::TestWithParam<std::pair<SceneKind, quint32>> {};

TEST_P(ToneAndColour, ToneAndSaturationEditsGroupButTheSameSceneInAnotherColourDoesNot) {
    const auto [kind, seed] = GetParam();
    SceneFolder& folder = SceneFolder::shared();
    QList<PhotoItem> copies;
    for (const PhotoEdit edit : {PhotoEdit::original, PhotoEdit::brighten, PhotoEdit::darken, PhotoEdit::saturate})
        copies.append(folder.photo(kind, seed, edit));
    const QImage original =
        test::editedPhoto(test::renderScene(kind, kCanvas, seed), kPhoto, PhotoEdit::original, seed).pixels;
    const QString name = namesOf(QList<PhotoItem>{copies[0]}).first();
    for (const int degrees : {60, 180}) {
        const PhotoItem other =
            folder.photo(QStringLiteral("%1-hue-%2").arg(name).arg(degrees), hueTurned(original, degrees));
        ASSERT_LT(SimilarityGrouper::distance(SimilarityGrouper::signItem(copies[0])->hash,
                                              SimilarityGrouper::signItem(other)->hash),
                  15)
            << degrees;
        EXPECT_EQ(namesOf(verify(SimilarityGrouper(), copies + QList<PhotoItem>{other})),
                  QList<QStringList>{namesOf(copies)})
            << degrees;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ToneAndColour,
                         testing::Values(std::pair{SceneKind::sky, 22u}, std::pair{SceneKind::landscape, 8u}),
                         [](const auto& info) { return std::string(test::sceneKindName(info.param.first)); });

// Flat 640 x 480 frames as PNG files and, re-saved, as JPEGs: they hash alike (to 0) whatever
// their colour, so the detail alone tells them apart. Red (200, 40, 40) and green (0, 124, 0)
// have one grey level.
struct FlatCase {
    const char* name;
    QColor first, second;
    bool secondAsJpeg;
    bool copies;
};

TEST(VisualConfirmation, FlatFramesAreCopiesOnlyInOneColour) {
    const FlatCase cases[] = {
        {"the same grey", QColor(120, 120, 120), QColor(120, 120, 120), false, true},
        {"the same red", QColor(200, 40, 40), QColor(200, 40, 40), false, true},
        {"red and a green of its grey", QColor(200, 40, 40), QColor(0, 124, 0), false, false},
        {"red and a blue of its grey", QColor(200, 40, 40), QColor(40, 40, 255), false, false},
        {"red and its JPEG re-save", QColor(200, 40, 40), QColor(200, 40, 40), true, true},
        {"grey and its JPEG re-save", QColor(120, 120, 120), QColor(120, 120, 120), true, true},
        {"red and a red a level off, re-saved", QColor(200, 40, 40), QColor(201, 41, 40), true, true},
        {"red and the green, re-saved", QColor(200, 40, 40), QColor(0, 124, 0), true, false},
    };
    QTemporaryDir dir;
    int written = 0;
    const auto flat = [&](const QColor& colour, bool asJpeg) {
        QImage pixels(640, 480, QImage::Format_RGB32);
        pixels.fill(colour);
        const QString name = QStringLiteral("flat-%1").arg(written++);
        if (asJpeg) {
            test::JpegRecipe recipe;
            recipe.pixels = pixels;
            return PhotoItem(QUrl::fromLocalFile(test::writeJpeg(dir.path(), name + QStringLiteral(".jpg"), recipe)));
        }
        const QString path = QDir(dir.path()).filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(pixels.save(path, "PNG")) << path.toStdString();
        return PhotoItem(QUrl::fromLocalFile(path));
    };
    for (const FlatCase& c : cases) {
        const QList<PhotoItem> frames{flat(c.first, false), flat(c.second, c.secondAsJpeg)};
        ASSERT_EQ(SimilarityGrouper::signItem(frames[0])->hash, SimilarityGrouper::signItem(frames[1])->hash) << c.name;
        EXPECT_EQ(namesOf(verify(SimilarityGrouper(), frames)),
                  c.copies ? QList<QStringList>{namesOf(frames)} : QList<QStringList>{})
            << c.name;
    }
}

// Two lone 12-megapixel skies, each of its own colour, whose clouds line up one way round at the
// farthest shift searched once a change of tone is taken out, and not the other way: no copies,
// whichever is compared with which.
TEST(VisualConfirmation, SkiesThatMatchOneWayRoundOnlyAreNoCopies) {
    QTemporaryDir dir;
    QList<SimilarityGrouper::Signature> skies;
    for (const quint32 seed : {274412948u, 1245480730u}) {
        test::JpegRecipe recipe;
        recipe.pixels = test::renderScene(test::SceneKind::sky, {4000, 3000}, seed);
        recipe.size = recipe.pixels->size();
        const QString path = test::writeJpeg(dir.path(), QStringLiteral("sky-%1.jpg").arg(seed), recipe);
        const std::optional<SimilarityGrouper::Signature> signature = SimilarityGrouper::signItem(PhotoItem(QUrl::fromLocalFile(path)));
        ASSERT_TRUE(signature && signature->detail);
        skies.append(*signature);
    }
    ASSERT_LT(SimilarityGrouper::distance(skies[0].hash, skies[1].hash), 15);  // the hash links them
    EXPECT_FALSE(VisualDetail::confirms(*skies[0].detail, *skies[1].detail));
    EXPECT_FALSE(VisualDetail::confirms(*skies[1].detail, *skies[0].detail));
}

// Two 12-megapixel crops half a smooth landscape apart share a strip of it and the layout of
// its hills: their edges match fairly as they lie, while the strip lines up far better, edges
// and all, past a copy's reach. No copies, whichever is compared with which.
TEST(VisualConfirmation, CropsHalfALandscapeApartAreNoCopies) {
    QTemporaryDir dir;
    const QSize photo(4000, 3000);
    const QImage wide = test::renderScene(SceneKind::landscape, QSize(photo.width() + 2000, photo.height()), 10);
    QList<SimilarityGrouper::Signature> crops;
    for (const int left : {0, 2000}) {
        test::JpegRecipe recipe;
        recipe.pixels = test::window(wide, photo, left, 0);
        recipe.size = photo;
        const QString path = test::writeJpeg(dir.path(), QStringLiteral("landscape-%1.jpg").arg(left), recipe);
        const std::optional<SimilarityGrouper::Signature> signature = SimilarityGrouper::signItem(PhotoItem(QUrl::fromLocalFile(path)));
        ASSERT_TRUE(signature && signature->detail);
        crops.append(*signature);
    }
    EXPECT_FALSE(VisualDetail::confirms(*crops[0].detail, *crops[1].detail));
    EXPECT_FALSE(VisualDetail::confirms(*crops[1].detail, *crops[0].detail));
}

// Copies of a real photograph (a window of 70 % of python-matplotlib-data's portrait): a
// crop of 10 % and a turn of 3 degrees group with it; the same sitter framed closer (by 15 %,
// a little higher) does not.
TEST(VisualConfirmation, CropAndTurnOfARealPhotoGroupAndALookAlikeDoesNot) {
    const QImage portrait = test::graceHopper();
    ASSERT_FALSE(portrait.isNull()) << "python-matplotlib-data is not installed";
    SceneFolder& folder = SceneFolder::shared();
    const QSize size(portrait.width() * 7 / 10, portrait.height() * 7 / 10);
    const PhotoItem original = folder.photo(QStringLiteral("portrait"), test::movedPhoto(portrait, size, 0, 0, 0));
    const PhotoItem cropped =
        folder.photo(QStringLiteral("portrait-crop-10"), test::editedPhoto(portrait, size, PhotoEdit::crop10, 3).pixels);
    const PhotoItem turned = folder.photo(QStringLiteral("portrait-turn-3"), test::movedPhoto(portrait, size, 0, 0, 3.0));
    const PhotoItem closer = folder.photo(
        QStringLiteral("portrait-closer"),
        test::movedPhoto(portrait, size * 0.85, 0, -0.05, 0).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The hash alone links the closer framing (13 bits): the detail must refuse it.
    ASSERT_LT(SimilarityGrouper::distance(SimilarityGrouper::signItem(original)->hash,
                                          SimilarityGrouper::signItem(closer)->hash),
              15);
    const QList<PhotoItem> copies{original, cropped, turned};
    EXPECT_EQ(namesOf(verify(SimilarityGrouper(), copies + QList<PhotoItem>{closer})), QList<QStringList>{namesOf(copies)});
}

// Framings of real photographs of gcompris-qt-data (windows of 70 % of each picture's sides):
// a crop of 10 % and a turn of 2 degrees group with the original; the same scene framed 20 %
// tighter (from the window's centre or a little off it) or 20 % wider, or panned by a quarter
// of its width, is another photo, though the hash links the tighter framing to the original.
struct FramingCase {
    const char* photo;
    double zoomX, zoomY;  // the tighter framing's centre, in photo widths and heights
};

void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.photo; }

class RealFramings : public testing::TestWithParam<FramingCase> {};

TEST_P(RealFramings, CropAndTurnGroupButZoomsAndPansDoNot) {
    const FramingCase c = GetParam();
    const QImage canvas = test::debianPhoto(QString::fromLatin1(c.photo));
    ASSERT_FALSE(canvas.isNull()) << "gcompris-qt-data is not installed";
    SceneFolder& folder = SceneFolder::shared();
    const QSize size(canvas.width() * 7 / 10, canvas.height() * 7 / 10);
    const auto photo = [&](const char* framing, const QImage& pixels) {
        return folder.photo(QStringLiteral("%1-%2").arg(QLatin1String(c.photo), QLatin1String(framing)), pixels);
    };
    const auto framed = [&](QSize window, double dx, double dy) {
        return test::movedPhoto(canvas, window, dx, dy, 0).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QList<PhotoItem> copies{
        photo("original", test::movedPhoto(canvas, size, 0, 0, 0)),
        photo("crop-10", test::editedPhoto(canvas, size, PhotoEdit::crop10, 5).pixels),
        photo("turn-2", test::movedPhoto(canvas, size, 0, 0, 2.0)),
    };
    const PhotoItem tighter = photo("tighter-20", framed(size * 0.8, c.zoomX, c.zoomY));
    const QList<PhotoItem> others{tighter, photo("wider-20", framed(size * 1.25, 0, 0)),
                                  photo("pan-25", test::movedPhoto(canvas, size, 0.25, 0, 0))};
    ASSERT_LT(SimilarityGrouper::distance(SimilarityGrouper::signItem(copies[0])->hash,
                                          SimilarityGrouper::signItem(tighter)->hash),
              15);
    EXPECT_EQ(namesOf(verify(SimilarityGrouper(), copies + others)), QList<QStringList>{namesOf(copies)});
}

INSTANTIATE_TEST_SUITE_P(Photographs, RealFramings,
                         testing::Values(FramingCase{"dolphin", 0, 0}, FramingCase{"northern_harrier", 0, 0},
                                         FramingCase{"duck", 0.06, -0.04}),
                         [](const auto& info) { return std::string(info.param.photo); });

}  // namespace
}  // namespace lanternfold

namespace lanternfold {
namespace {

bool sameMatch(const VisualDetail::Match& a, const VisualDetail::Match& b) {
    return a.grey == b.grey && a.edges == b.edges && a.shiftX == b.shiftX && a.shiftY == b.shiftY &&
           a.scale == b.scale && a.degrees == b.degrees && a.localGrey == b.localGrey && a.colour == b.colour &&
           a.colourFit == b.colourFit;
}

// What is worked out for one b is kept for the pairs that follow, on every thread: the
// measures of a pair, and whether it is confirmed, do not depend on what was matched before,
// on which thread, nor on another photo's detail held earlier at the same address.
TEST(VisualConfirmation, EveryPairIsAnsweredAlikeWhateverWasMatchedBefore) {
    std::vector<VisualDetail> details;
    for (const char* name : {"dolphin", "northern_harrier"}) {
        const QImage canvas = test::debianPhoto(QString::fromLatin1(name));
        ASSERT_FALSE(canvas.isNull()) << "gcompris-qt-data is not installed";
        const QSize size(canvas.width() * 7 / 10, canvas.height() * 7 / 10);
        for (const QImage& pixels :
             {test::movedPhoto(canvas, size, 0, 0, 0), test::editedPhoto(canvas, size, PhotoEdit::crop10, 5).pixels,
              test::movedPhoto(canvas, size, 0, 0, 2.0), test::movedPhoto(canvas, size, 0.03, 0, -3.0),
              test::movedPhoto(canvas, size * 0.8, 0, 0, 0).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)})
            details.push_back(*SimilarityGrouper::signatureOf(pixels)->detail);
    }
    const int n = int(details.size());
    struct Answer {
        VisualDetail::Match match;
        bool confirms = false;
    };
    const auto answer = [](const VisualDetail& a, const VisualDetail& b) {
        return Answer{VisualDetail::match(a, b), VisualDetail::confirms(a, b)};
    };
    // Each pair's details copied into the same two places in turn.
    std::vector<Answer> first(std::size_t(n * n));
    {
        auto a = std::make_unique<VisualDetail>(), b = std::make_unique<VisualDetail>();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                *a = details[i];
                *b = details[j];
                first[std::size_t(i * n + j)] = answer(*a, *b);
            }
    }
    ASSERT_TRUE(std::any_of(first.begin(), first.end(), [](const Answer& f) { return f.match.scale != 1; }));
    ASSERT_TRUE(std::any_of(first.begin(), first.end(), [](const Answer& f) { return f.match.degrees != 0; }));
    const auto check = [&](int i, int j, const Answer& now) {
        const Answer& was = first[std::size_t(i * n + j)];
        EXPECT_TRUE(sameMatch(now.match, was.match)) << i << " against " << j;
        EXPECT_EQ(now.confirms, was.confirms) << i << " against " << j;
    };

    // b held for several pairs in a row, then changing with every pair.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            check(i, j, answer(details[i], details[j]));
    for (int i = 0; i < n; ++i)
        for (int j = n - 1; j >= 0; --j)
            check(i, j, answer(details[i], details[j]));

    // Four threads at once, each from a pair of its own.
    std::vector<Answer> together(std::size_t(4 * n * n));
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int k = 0; k < n * n; ++k) {
                    const int pair = (k + t * 7) % (n * n);
                    together[std::size_t(t * n * n + pair)] = answer(details[pair / n], details[pair % n]);
                }
            });
    }
    for (int t = 0; t < 4; ++t)
        for (int pair = 0; pair < n * n; ++pair)
            check(pair / n, pair % n, together[std::size_t(t * n * n + pair)]);
}

}  // namespace
}  // namespace lanternfold
