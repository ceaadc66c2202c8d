#include <algorithm>
#include <ostream>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/scoring/PhotoScorer.h"
#include "review/scan/KeeperChoice.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// A 280 x 360 photo and smooth ones, and the reduced and edited copies of them a user ends up
// with, written once for the suite.
struct CopiesRow {
    const char* name;
    std::vector<const char*> copies;
    const char* original = "original.jpg";
};
void PrintTo(const CopiesRow& row, std::ostream* out) { *out << row.name; }

class KeeperChoiceFilesTest : public ::testing::TestWithParam<CopiesRow> {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        const QDir dir(folder_->path());
        // Reduced from a larger rendering, as a camera's photo is, so it has detail at every scale.
        const QImage pixels = photoLikeImage({1120, 1440}, 2).scaled(280, 360, Qt::IgnoreAspectRatio,
                                                                      Qt::SmoothTransformation);
        JpegRecipe recipe;
        recipe.size = pixels.size();
        recipe.pixels = pixels;
        ASSERT_FALSE(writeJpeg(dir.path(), QStringLiteral("original.jpg"), recipe).isEmpty());
        const auto reduced = [&](QSize size) {
            return pixels.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        ASSERT_TRUE(reduced({100, 100}).save(dir.filePath(QStringLiteral("copy-100.png"))));
        ASSERT_TRUE(reduced({14, 18}).save(dir.filePath(QStringLiteral("thumbnail-14x18.jpg")), "JPEG", 90));
        ASSERT_TRUE(reduced({220, 283}).save(dir.filePath(QStringLiteral("copy-220x283.jpg")), "JPEG", 90));

        // 12-megapixel smooth pictures, scored from their 1/8 decode, where the blocks of a
        // quality-70 re-save show as steps that measure sharper than the original's shading: a
        // gradient, and a sky whose 10 % brighter copy clips (its exposure 0.11 against 0.999)
        // but measures sharper still, setting a bar that the re-save clears and the original
        // does not.
        struct Scene {
            SceneKind kind;
            quint32 seed;
            std::vector<PhotoEdit> edits;
        };
        for (const Scene& scene : {Scene{SceneKind::gradient, 2, {PhotoEdit::original, PhotoEdit::requality, PhotoEdit::half}},
                                   Scene{SceneKind::sky, 2699031312u,
                                         {PhotoEdit::original, PhotoEdit::requality, PhotoEdit::brighten}}}) {
            QImage canvas;
            for (const PhotoEdit edit : scene.edits) {
                const QByteArray name = QByteArray(sceneKindName(scene.kind)) + "-" + photoEditName(edit) + ".jpg";
                const auto make = [&](const QString& path) {
                    if (canvas.isNull())
                        canvas = renderScene(scene.kind, {4800, 3600}, scene.seed);
                    const ScenePhoto photo = editedPhoto(canvas, {4000, 3000}, edit, scene.seed);
                    return photo.pixels.save(path, "JPEG", photo.quality);
                };
                const QByteArray key = "keeper-4000x3000-seed-" + QByteArray::number(scene.seed) + "-" + name;
                ASSERT_FALSE(cachedFixture(key, dir.path(), QString::fromLatin1(name), make).isEmpty()) << name.data();
            }
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static PhotoItem item(const char* name) {
        return PhotoItem(QUrl::fromLocalFile(QDir(folder_->path()).filePath(QString::fromLatin1(name))));
    }
    static QTemporaryDir* folder_;
};
QTemporaryDir* KeeperChoiceFilesTest::folder_ = nullptr;

// Each row: copies first, so that they rank first on equal scores; the original last.
TEST_P(KeeperChoiceFilesTest, KeepsTheOriginalOverItsReducedCopies) {
    QList<PhotoItem> items;
    for (const char* name : GetParam().copies)
        items.append(item(name));
    items.append(item(GetParam().original));
    const qsizetype original = items.size() - 1;

    const PhotoScorer scorer;
    const QList<PhotoQuality> qualities = scorer.scoreAll(items);
    ASSERT_EQ(qualities.size(), items.size());
    QList<double> scores;
    for (const PhotoQuality& quality : qualities) {
        ASSERT_FALSE(quality.isUndecodable);
        scores.append(quality.total);
    }
    // The fault this guards against: measured at its own size, or on the block edges of its
    // re-save, a copy scores higher.
    EXPECT_GT(*std::max_element(scores.begin(), scores.end() - 1), scores[original]);

    const KeeperChoice choice = KeeperChoice::choose(items, qualities, scores, 15);
    EXPECT_EQ(choice.proposedKeeperIndex, original);
    EXPECT_EQ(choice.keptIndices, std::set<qsizetype>{original});
    EXPECT_EQ(choice.localExplanation, QStringLiteral("Kept the full-size copy"));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, KeeperChoiceFilesTest,
    ::testing::Values(CopiesRow{"png100x100", {"copy-100.png"}}, CopiesRow{"thumbnail14x18", {"thumbnail-14x18.jpg"}},
                      // With a copy of more than half the pixels, which scores like the original.
                      CopiesRow{"withALargerCopy", {"copy-100.png", "thumbnail-14x18.jpg", "copy-220x283.jpg"}},
                      CopiesRow{"smoothWithHalfSizeAndQuality70",
                                {"gradient-quality-70.jpg", "gradient-half-size.jpg"},
                                "gradient-original.jpg"},
                      CopiesRow{"skyWithQuality70AndClippedBrighter",
                                {"sky-quality-70.jpg", "sky-brighten.jpg"},
                                "sky-original.jpg"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
