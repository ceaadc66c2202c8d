#include <algorithm>
#include <ostream>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/PhotoScorer.h"
#include "review/KeeperChoice.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// A 280 x 360 photo and the reduced copies of it a user ends up with, written once for the suite.
struct CopiesRow {
    const char* name;
    std::vector<const char*> copies;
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
    items.append(item("original.jpg"));
    const qsizetype original = items.size() - 1;

    const PhotoScorer scorer;
    const QList<PhotoQuality> qualities = scorer.scoreAll(items);
    ASSERT_EQ(qualities.size(), items.size());
    QList<double> scores;
    for (const PhotoQuality& quality : qualities) {
        ASSERT_FALSE(quality.isUndecodable);
        scores.append(quality.total);
    }
    // The fault this guards against: measured at its own size, a small copy scores higher.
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
                      CopiesRow{"withALargerCopy", {"copy-100.png", "thumbnail-14x18.jpg", "copy-220x283.jpg"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
