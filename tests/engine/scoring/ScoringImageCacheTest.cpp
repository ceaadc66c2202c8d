// The hash stage's decodes kept for the scorer: what is kept under the bound, what makes room,
// and what the scorer is given.
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/scoring/ScoringImageCache.h"
#include "platform/imaging/ImageDecoder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using imaging::JpegScale;

// A 640 x 480 JPEG decoded at 1/8 for a 64-pixel request: 80 x 60 RGB kept, 14,400 bytes.
class ScoringImageCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        path_ = new QString(test::writeJpeg(folder_->path(), QStringLiteral("photo.jpg")));
    }
    static void TearDownTestSuite() {
        delete path_;
        delete folder_;
    }

    static imaging::KeptDecode decode() {
        std::optional<imaging::KeptDecode> kept;
        imaging::areaThumbnailOfImageFile(*path_, 64, 64, JpegScale::atOrAbove, &kept);
        EXPECT_TRUE(kept);
        return *kept;
    }
    static PhotoItem item(const QString& id) {
        return PhotoItem(id, QUrl::fromLocalFile(*path_), std::nullopt, 640, 480, PhotoItem::MediaKind::still, false,
                         std::nullopt, std::nullopt, std::nullopt);
    }
    static qint64 bytesOfOne() { return decode().byteSize(); }

    static QTemporaryDir* folder_;
    static QString* path_;
};
QTemporaryDir* ScoringImageCacheTest::folder_ = nullptr;
QString* ScoringImageCacheTest::path_ = nullptr;

// Hashes far apart (32 bits) unless named alike.
constexpr quint64 kA = 0x0000'0000'0000'0000ull, kB = 0xFFFF'FFFF'0000'0000ull, kC = 0x0000'0000'FFFF'FFFFull,
                  kD = 0xFFFF'0000'FFFF'0000ull, kNearA = 0x0000'0000'0000'0007ull;

TEST_F(ScoringImageCacheTest, TheScorerIsGivenItsImageOnce) {
    ScoringImageCache cache(10 * bytesOfOne(), 10);
    cache.offer(QStringLiteral("a"), kA, decode());
    EXPECT_EQ(cache.keptBytes(), bytesOfOne());
    // A request at another scale is not made from it, and the decode is let go.
    EXPECT_FALSE(cache.take(item(QStringLiteral("a")), QSizeF(512, 512), JpegScale::atOrAbove));
    EXPECT_EQ(cache.keptCount(), 0);

    cache.offer(QStringLiteral("a"), kA, decode());
    const std::optional<QImage> image = cache.take(item(QStringLiteral("a")), QSizeF(64, 64), JpegScale::atOrAbove);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, *imaging::thumbnailOfImageFile(*path_, 64));
    EXPECT_FALSE(cache.take(item(QStringLiteral("a")), QSizeF(64, 64), JpegScale::atOrAbove));
    EXPECT_FALSE(cache.take(item(QStringLiteral("never offered")), QSizeF(64, 64), JpegScale::atOrAbove));
    EXPECT_EQ(cache.keptBytes(), 0);
}

// Full, the cache lets go of the oldest photo no hash links to; a photo linked to any hash
// seen, kept or not, stays; with only linked photos left, a newcomer is not kept.
TEST_F(ScoringImageCacheTest, RoomIsMadeFromPhotosWithoutALink) {
    ScoringImageCache cache(3 * bytesOfOne(), 10);
    cache.offer(QStringLiteral("a"), kA, decode());
    cache.offer(QStringLiteral("b"), kB, decode());
    cache.offer(QStringLiteral("c"), kC, decode());
    EXPECT_EQ(cache.keptCount(), 3);
    cache.offer(QStringLiteral("near a"), kNearA, decode());  // a linked: b, the oldest unlinked, goes
    EXPECT_EQ(cache.keptCount(), 3);
    EXPECT_TRUE(cache.take(item(QStringLiteral("a")), QSizeF(64, 64), JpegScale::atOrAbove));
    EXPECT_FALSE(cache.take(item(QStringLiteral("b")), QSizeF(64, 64), JpegScale::atOrAbove));

    ScoringImageCache linked(2 * bytesOfOne(), 10);
    linked.offer(QStringLiteral("a"), kA, decode());
    linked.offer(QStringLiteral("near a"), kNearA, decode());
    linked.offer(QStringLiteral("d"), kD, decode());
    EXPECT_EQ(linked.keptCount(), 2);
    EXPECT_FALSE(linked.take(item(QStringLiteral("d")), QSizeF(64, 64), JpegScale::atOrAbove));
    EXPECT_TRUE(linked.take(item(QStringLiteral("a")), QSizeF(64, 64), JpegScale::atOrAbove));

    // The link may be to a photo let go before.
    ScoringImageCache one(bytesOfOne(), 10);
    one.offer(QStringLiteral("a"), kA, decode());
    one.offer(QStringLiteral("b"), kB, decode());
    one.offer(QStringLiteral("near a"), kNearA, decode());
    one.offer(QStringLiteral("c"), kC, decode());
    EXPECT_EQ(one.keptCount(), 1);
    EXPECT_TRUE(one.take(item(QStringLiteral("near a")), QSizeF(64, 64), JpegScale::atOrAbove));
}

TEST_F(ScoringImageCacheTest, OnlyTheGroupedPhotosStayOnceTheGroupsAreKnown) {
    ScoringImageCache cache(10 * bytesOfOne(), 10);
    for (const auto& [id, hash] : {std::pair{"a", kA}, std::pair{"b", kB}, std::pair{"near a", kNearA}})
        cache.offer(QString::fromLatin1(id), hash, decode());
    cache.keepOnly({QStringLiteral("a"), QStringLiteral("near a")});
    EXPECT_EQ(cache.keptCount(), 2);
    EXPECT_EQ(cache.keptBytes(), 2 * bytesOfOne());
    EXPECT_FALSE(cache.take(item(QStringLiteral("b")), QSizeF(64, 64), JpegScale::atOrAbove));
}

TEST(ScoringImageCacheBound, IsAShareOfMemoryWithACeiling) {
    const qint64 bound = ScoringImageCache::defaultByteBound();
    EXPECT_GT(bound, 0);
    EXPECT_LE(bound, qint64(512) << 20);
}

}  // namespace
}  // namespace lanternfold
