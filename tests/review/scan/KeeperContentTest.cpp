#include <map>
#include <ostream>
#include <tuple>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/scoring/PhotoScorer.h"
#include "review/scan/KeeperChoice.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// 3000 x 2000 landscapes with the copies a user ends up with: crops, copies turned and cut to
// fill, a blurred copy, a moved frame; a sky and its 10 % brighter copy that blows the sky
// out; a clear sky with a crop, a copy turned and cut to fill and a moved frame; real
// photographs with a brighter and a blurred copy, and one's JPEG converted to PNG and
// HEIC; and a camera's 4000 x 3000 JPEG converted to PNG and HEIC and reduced to a half-size
// TIFF. Written once for the suite and
// scored once.
class KeeperContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        const QString dir = folder_->path();
        struct Photo {
            const char* name;
            SceneKind kind;
            quint32 seed;
            PhotoEdit edit;
            QSize size{3000, 2000};
        };
        std::map<quint32, QImage> canvases;
        for (const Photo& photo : {Photo{"original.jpg", SceneKind::landscape, 11, PhotoEdit::original},
                                   Photo{"crop.jpg", SceneKind::landscape, 11, PhotoEdit::crop},
                                   Photo{"crop-10.jpg", SceneKind::landscape, 11, PhotoEdit::crop10},
                                   Photo{"turned.jpg", SceneKind::landscape, 11, PhotoEdit::straighten},
                                   Photo{"blurred.jpg", SceneKind::landscape, 11, PhotoEdit::blur},
                                   Photo{"shift.jpg", SceneKind::landscape, 11, PhotoEdit::shift},
                                   Photo{"hills.jpg", SceneKind::landscape, 6, PhotoEdit::original},
                                   Photo{"hills-crop.jpg", SceneKind::landscape, 6, PhotoEdit::crop},
                                   Photo{"hills-turned.jpg", SceneKind::landscape, 6, PhotoEdit::straighten},
                                   Photo{"smooth-sky.jpg", SceneKind::sky, 7, PhotoEdit::original},
                                   Photo{"smooth-sky-crop.jpg", SceneKind::sky, 7, PhotoEdit::crop},
                                   Photo{"smooth-sky-turned.jpg", SceneKind::sky, 7, PhotoEdit::straighten},
                                   Photo{"smooth-sky-shift.jpg", SceneKind::sky, 7, PhotoEdit::shift},
                                   Photo{"sky.jpg", SceneKind::sky, 2699031312u, PhotoEdit::original},
                                   Photo{"sky-brighter.jpg", SceneKind::sky, 2699031312u, PhotoEdit::brighten},
                                   Photo{"camera.jpg", SceneKind::landscape, 12, PhotoEdit::original, {4000, 3000}}}) {
            const auto make = [&](const QString& path) {
                QImage& canvas = canvases[photo.seed];
                if (canvas.isNull())
                    canvas = renderScene(photo.kind, photo.size * 6 / 5, photo.seed);
                const ScenePhoto made = editedPhoto(canvas, photo.size, photo.edit, photo.seed);
                return made.pixels.save(path, "JPEG", made.quality);
            };
            const QByteArray key = "keeper-content-" + QByteArray::number(photo.size.width()) + "-" +
                                   QByteArray::number(photo.seed) + "-" + photo.name;
            ASSERT_FALSE(cachedFixture(key, dir, QString::fromLatin1(photo.name), make).isEmpty()) << photo.name;
        }
        // Real photographs (gcompris-qt-data) at 70 % of their sides, as the grouping benchmark
        // makes them: a pyramid whose 10 % brighter copy blows out its sky and measures sharper
        // by its light alone, a stupa whose blurred copy crushes fewer shadows, and white swans on
        // near-black water whose brighter copy blows out the swans and lifts the dark water.
        for (const auto& [photograph, name, edit] :
             {std::tuple("meidumPyramid", "pyramid.jpg", PhotoEdit::original),
              std::tuple("meidumPyramid", "pyramid-brighter.jpg", PhotoEdit::brighten),
              std::tuple("greatStupa", "stupa.jpg", PhotoEdit::original),
              std::tuple("greatStupa", "stupa-blurred.jpg", PhotoEdit::blur),
              std::tuple("swans", "swans.jpg", PhotoEdit::original),
              std::tuple("swans", "swans-brighter.jpg", PhotoEdit::brighten)}) {
            const QImage canvas = debianPhoto(QString::fromLatin1(photograph));
            ASSERT_FALSE(canvas.isNull()) << "gcompris-qt-data is not installed";
            const ScenePhoto made = editedPhoto(canvas, canvas.size() * 7 / 10, edit, 5);
            ASSERT_TRUE(made.pixels.save(QDir(dir).filePath(QString::fromLatin1(name)), "JPEG", made.quality)) << name;
        }
        // A real photograph's JPEG as a camera writes it (1024 x 768, decoded at half size for
        // its score), converted to PNG and HEIC.
        {
            const QImage monument = debianPhoto(QStringLiteral("meidumPyramid"));
            ASSERT_FALSE(monument.isNull()) << "gcompris-qt-data is not installed";
            const QString path = QDir(dir).filePath(QStringLiteral("monument.jpg"));
            ASSERT_TRUE(monument.save(path, "JPEG", 90));
            ASSERT_FALSE(convertImageFile(path, dir, QStringLiteral("monument.png")).isEmpty());
            convertImageFile(path, dir, QStringLiteral("monument.heic"), 90);  // none without HEIC support
        }
        // The camera's 12-megapixel JPEG converted.
        const QString camera = QDir(dir).filePath(QStringLiteral("camera.jpg"));
        ASSERT_FALSE(convertImageFile(camera, dir, QStringLiteral("camera.png")).isEmpty());
        ASSERT_FALSE(convertImageFile(camera, dir, QStringLiteral("camera-half.tif"), 90, 0.5).isEmpty());
        hasHeic_ = !convertImageFile(camera, dir, QStringLiteral("camera.heic"), 60).isEmpty();
        // Every copy written after the photos it was made from.
        const QDateTime now = QDateTime::currentDateTime();
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            QFile file(QDir(dir).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const bool source = name == QLatin1String("original.jpg") || name == QLatin1String("hills.jpg") ||
                                name == QLatin1String("sky.jpg") || name == QLatin1String("smooth-sky.jpg") ||
                                name == QLatin1String("monument.jpg") ||
                                name == QLatin1String("camera.jpg") || name == QLatin1String("pyramid.jpg") ||
                                name == QLatin1String("stupa.jpg") || name == QLatin1String("swans.jpg");
            ASSERT_TRUE(file.setFileTime(now.addSecs(source ? -3600 : -60), QFileDevice::FileModificationTime));
        }
        const PhotoScorer scorer;
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            const PhotoItem item(QUrl::fromLocalFile(QDir(dir).filePath(name)));
            (*qualities_)[name] = scorer.score(item);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
        qualities_->clear();
    }

    struct Group {
        QList<PhotoItem> items;
        QList<PhotoQuality> qualities;
        QList<double> scores;
    };
    // The group of these files, each scored as measured; `lift` raises the first file's total
    // to that many per cent above the last's, as a copy scores that differs from the original
    // by a fraction of its measures.
    static Group group(std::initializer_list<const char*> names, std::optional<double> lift = std::nullopt) {
        Group g;
        for (const char* name : names) {
            g.items.append(PhotoItem(QUrl::fromLocalFile(QDir(folder_->path()).filePath(QString::fromLatin1(name)))));
            g.qualities.append(qualities_->at(QString::fromLatin1(name)));
            g.scores.append(g.qualities.last().total);
        }
        if (lift)
            g.scores.first() = g.scores.last() * (1 + *lift / 100);
        return g;
    }
    static QTemporaryDir* folder_;
    static std::map<QString, PhotoQuality>* qualities_;
    static bool hasHeic_;
};
QTemporaryDir* KeeperContentTest::folder_ = nullptr;
std::map<QString, PhotoQuality>* KeeperContentTest::qualities_ = new std::map<QString, PhotoQuality>;
bool KeeperContentTest::hasHeic_ = false;

// A copy scoring above the original within the close-call margin, the original last: the
// copy is not kept when it lost part of the picture or its detail.
struct LostRow {
    const char* name;
    const char* copy;
    const char* original;
    std::optional<double> lift;  // none: as measured
    const char* explanation;
};
void PrintTo(const LostRow& row, std::ostream* out) { *out << row.name; }

class KeeperContentLostTest : public KeeperContentTest, public ::testing::WithParamInterface<LostRow> {};

TEST_P(KeeperContentLostTest, KeepsTheCopyThatHoldsThePicture) {
    const LostRow row = GetParam();
    const Group g = group({row.copy, row.original}, row.lift);
    ASSERT_FALSE(g.qualities[0].isUndecodable || g.qualities[1].isUndecodable);
    // The fault: the copy has the better total, within the margin.
    ASSERT_GT(g.scores[0], g.scores[1]);
    ASSERT_LT((g.scores[0] - g.scores[1]) / g.scores[0], 0.15);

    const KeeperChoice choice = KeeperChoice::choose(g.items, g.qualities, g.scores, 15);
    EXPECT_EQ(choice.proposedKeeperIndex, 1) << g.scores[0] << " " << g.scores[1];
    EXPECT_EQ(choice.keptIndices, std::set<qsizetype>{1});
    EXPECT_EQ(choice.localExplanation, QString::fromLatin1(row.explanation));
    EXPECT_TRUE(choice.isCloseCall);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, KeeperContentLostTest,
    ::testing::Values(LostRow{"crop", "crop.jpg", "original.jpg", 1.0, "Kept the uncropped copy"},
                      LostRow{"crop10", "crop-10.jpg", "original.jpg", 1.0, "Kept the uncropped copy"},
                      LostRow{"turnedAndCut", "turned.jpg", "original.jpg", 1.0, "Kept the uncropped copy"},
                      // Prints that line up at 0.999, where a pixel's move lowers the fit by less
                      // than a busier picture's.
                      LostRow{"closeFitCrop", "hills-crop.jpg", "hills.jpg", 1.0, "Kept the uncropped copy"},
                      LostRow{"closeFitTurnedAndCut", "hills-turned.jpg", "hills.jpg", 1.0, "Kept the uncropped copy"},
                      // A clear sky lines up about as well a little off the best fit: the pixel
                      // sizes of a crop, which keeps its original's, tell.
                      LostRow{"smoothSkyCrop", "smooth-sky-crop.jpg", "smooth-sky.jpg", 1.0, "Kept the uncropped copy"},
                      LostRow{"smoothSkyTurnedAndCut", "smooth-sky-turned.jpg", "smooth-sky.jpg", 1.0,
                              "Kept the uncropped copy"},
                      LostRow{"blurred", "blurred.jpg", "original.jpg", 0.3, "Kept the sharper copy"},
                      LostRow{"brighterThatClips", "sky-brighter.jpg", "sky.jpg", 1.0,
                              "Kept the copy with fewer blown-out highlights"},
                      // The brighter copy's edges measure sharper by its light; the original is
                      // no softer copy of it for that.
                      LostRow{"brighterPhotograph", "pyramid-brighter.jpg", "pyramid.jpg", std::nullopt,
                              "Kept the copy with fewer blown-out highlights"},
                      // The original's dark water at levels 3-5 holds its detail: it is not
                      // crushed. The copy's blown-out swans also leave it softer at one tone.
                      LostRow{"brighterOverDarkWater", "swans-brighter.jpg", "swans.jpg", std::nullopt,
                              "Kept the sharper copy"}),
    [](const auto& info) { return std::string(info.param.name); });

// The original scoring above a copy that lost content by one rule keeps its place, whatever
// another rule says of the copy: a blurred copy crushes fewer shadows (blurring lifts the
// darkest pixels), a brighter one measures sharper by its light. The brighter copy blows out
// its sky, so it sets no bar for the sharpness rule either: nothing moves the keeper.
TEST_F(KeeperContentTest, ACopyThatLostContentTakesNoPlaceByAnotherRule) {
    for (const auto& [original, copy, explanation] :
         {std::tuple("stupa.jpg", "stupa-blurred.jpg", std::optional<QString>()),
          std::tuple("pyramid.jpg", "pyramid-brighter.jpg", std::optional<QString>()),
          std::tuple("swans.jpg", "swans-brighter.jpg", std::optional<QString>())}) {
        const Group g = group({original, copy}, 1.0);
        const KeeperChoice choice = KeeperChoice::choose(g.items, g.qualities, g.scores, 15);
        EXPECT_EQ(choice.proposedKeeperIndex, 0) << copy;
        EXPECT_EQ(choice.localExplanation, explanation) << copy;
    }
}

// A frame moved like the next shot of a burst shows parts the original lacks: the totals decide,
// on a busy landscape and on a clear sky whose fit tells nothing (both photos of one size).
TEST_F(KeeperContentTest, AShiftedFrameIsDecidedByTheTotal) {
    for (const auto& [original, shift] :
         {std::pair("original.jpg", "shift.jpg"), std::pair("smooth-sky.jpg", "smooth-sky-shift.jpg")}) {
        for (const auto& [first, second] : {std::pair(shift, original), std::pair(original, shift)}) {
            const Group g = group({first, second}, 1.0);
            const KeeperChoice choice = KeeperChoice::choose(g.items, g.qualities, g.scores, 15);
            EXPECT_EQ(choice.proposedKeeperIndex, 0) << first;
            EXPECT_EQ(choice.localExplanation, std::nullopt) << first;
        }
    }
}

// The same pixels score alike in any format, and a conversion is kept no more than a re-save:
// the JPEG the others were made from is kept. A PNG is measured on its pixels averaged and
// rounded as a JPEG's scaled decode gives them (at 1/8 for the camera's, 1/2 for the
// photograph's).
TEST_F(KeeperContentTest, KeepsTheJpegItsConversionsWereMadeFrom) {
    for (const char* name : {"camera", "monument"}) {
        const PhotoQuality& jpeg = qualities_->at(QString::fromLatin1(name) + QStringLiteral(".jpg"));
        const PhotoQuality& png = qualities_->at(QString::fromLatin1(name) + QStringLiteral(".png"));
        EXPECT_NEAR(png.total, jpeg.total, 0.001 * jpeg.total) << name;
        EXPECT_NEAR(png.sharpness, jpeg.sharpness, 0.001 * jpeg.sharpness) << name;
    }

    const Group g = hasHeic_ ? group({"camera-half.tif", "camera.heic", "camera.png", "camera.jpg"})
                             : group({"camera-half.tif", "camera.png", "camera.jpg"});
    const KeeperChoice choice = KeeperChoice::choose(g.items, g.qualities, g.scores, 15);
    EXPECT_EQ(choice.proposedKeeperIndex, g.items.size() - 1) << g.scores[0] << " " << g.scores[1] << " " << g.scores[2];
    EXPECT_EQ(choice.keptIndices, std::set<qsizetype>{g.items.size() - 1});
    EXPECT_EQ(choice.localExplanation, QStringLiteral("Kept the full-size copy"));
    // The photograph's conversions, each scored within the margin of the JPEG, either way round.
    for (const bool jpegFirst : {false, true}) {
        const Group m = hasHeic_ ? (jpegFirst ? group({"monument.jpg", "monument.heic", "monument.png"})
                                              : group({"monument.heic", "monument.png", "monument.jpg"}))
                                 : (jpegFirst ? group({"monument.jpg", "monument.png"}) : group({"monument.png", "monument.jpg"}));
        const qsizetype jpegAt = jpegFirst ? 0 : m.items.size() - 1;
        EXPECT_EQ(KeeperChoice::choose(m.items, m.qualities, m.scores, 15).keptIndices, std::set<qsizetype>{jpegAt})
            << m.scores[0] << " " << m.scores[1];
    }

    // Written in the same second, neither file tells which came first: the totals decide.
    const Group pair = group({"camera.png", "camera.jpg"}, 0.05);
    QList<PhotoItem> sameTime = pair.items;
    for (PhotoItem& item : sameTime)
        item.fileStamp.reset();
    EXPECT_EQ(KeeperChoice::choose(sameTime, pair.qualities, pair.scores, 15).proposedKeeperIndex, 0);
    EXPECT_EQ(KeeperChoice::choose(pair.items, pair.qualities, pair.scores, 15).proposedKeeperIndex, 1);
}

}  // namespace
