// The hash stage's decodes kept for the scorer: what is kept under the bound, what makes room,
// and what the scorer is given.
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/grouping/VisualDetail.h"
#include "engine/scoring/ScoringImageCache.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/KeptPixelMemory.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using imaging::JpegScale;

// A 2000 x 1500 JPEG decoded at 1/2 for a 1000-pixel request: 1000 x 750 RGB kept, 2.25 MB,
// more than half a block of kept pixel memory, so each decode holds a mapping of its own. The
// same photo decoded at 1/8 for a 250-pixel request (250 x 188, 141 KB) shares its block with
// the next 28 such decodes.
constexpr int kKeepSize = 1000;
constexpr int kSmallKeepSize = 250;

class ScoringImageCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        test::JpegRecipe recipe;
        recipe.size = QSize(2000, 1500);
        path_ = new QString(test::writeJpeg(folder_->path(), QStringLiteral("photo.jpg"), recipe));
    }
    static void TearDownTestSuite() {
        delete path_;
        delete folder_;
    }

    static imaging::KeptDecode decode(int keepSize = kKeepSize) {
        std::optional<imaging::KeptDecode> kept;
        imaging::areaThumbnailOfImageFile(*path_, keepSize, keepSize, JpegScale::atOrAbove, &kept);
        EXPECT_TRUE(kept);
        return *kept;
    }
    static PhotoItem item(const QString& id) {
        return PhotoItem(id, QUrl::fromLocalFile(*path_), std::nullopt, 640, 480, PhotoItem::MediaKind::still, false,
                         std::nullopt, std::nullopt, std::nullopt);
    }
    static qint64 bytesOfOne() { return decode().heldMemory().bytes; }
    static std::optional<QImage> take(ScoringImageCache& cache, const char* id, int size = kKeepSize) {
        return cache.take(item(QString::fromLatin1(id)), QSizeF(size, size), JpegScale::atOrAbove);
    }
    static std::optional<QImage> take(ScoringImageCache& cache, const QString& id, int size = kKeepSize) {
        return cache.take(item(id), QSizeF(size, size), JpegScale::atOrAbove);
    }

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
    cache.offer(item(QStringLiteral("a")), kA, decode());
    EXPECT_EQ(cache.keptBytesForTests(), bytesOfOne());
    // A request at another scale is not made from it, and the decode is let go.
    EXPECT_FALSE(cache.take(item(QStringLiteral("a")), QSizeF(64, 64), JpegScale::atOrAbove));
    EXPECT_EQ(cache.keptCount(), 0);

    cache.offer(item(QStringLiteral("a")), kA, decode());
    const std::optional<QImage> image = cache.take(item(QStringLiteral("a")), QSizeF(kKeepSize, kKeepSize), JpegScale::atOrAbove);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, *imaging::thumbnailOfImageFile(*path_, kKeepSize));
    EXPECT_FALSE(cache.take(item(QStringLiteral("a")), QSizeF(kKeepSize, kKeepSize), JpegScale::atOrAbove));
    EXPECT_FALSE(cache.take(item(QStringLiteral("never offered")), QSizeF(kKeepSize, kKeepSize), JpegScale::atOrAbove));
    EXPECT_EQ(cache.keptBytesForTests(), 0);
}

// Full, the cache lets go of the oldest photos, in the order they were kept; with a listener,
// it first has the oldest copy not yet scored scored, on the offering thread, and names each
// copy as it is found.
TEST_F(ScoringImageCacheTest, RoomIsMadeByScoringCopiesThenFromTheOldestPhotos) {
    // Details told apart by their address: "x" and "x copy" are copies.
    const auto detail = std::make_shared<const VisualDetail>();
    const auto other = std::make_shared<const VisualDetail>();
    const ScoringImageCache::CopyTest copies = [&](const VisualDetail& a, const VisualDetail& b) {
        return &a == detail.get() && &b == detail.get();
    };
    struct Case {
        const char* name;
        bool listener;
        std::vector<const char*> offers;  // "<id>:<d|o|->" with detail, the other detail or none
        std::vector<const char*> kept;
        std::vector<const char*> found;
        std::vector<const char*> scored;
    };
    const std::vector<Case> cases = {
        {"oldest first", false, {"a:-", "b:-", "c:-", "d:-"}, {"b", "c", "d"}, {}, {}},
        {"a copy stays without a scorer", false, {"a:d", "a copy:d", "b:-", "c:-"}, {"a", "a copy", "c"},
         {"a", "a copy"}, {}},
        {"copies are scored first", true, {"a:d", "a copy:d", "b:-", "c:-"}, {"a copy", "b", "c"},
         {"a", "a copy"}, {"a"}},
        {"detail unlike is no copy", true, {"a:d", "b:o", "c:-", "d:-"}, {"b", "c", "d"}, {}, {}},
        // Linked hashes only: "far" differs in 32 bits and is compared with nothing.
        {"hashes far apart are not compared", true, {"a:d", "far:d", "c:-", "d:-"}, {"far", "c", "d"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoringImageCache cache(3 * bytesOfOne(), 10, copies);
        std::vector<std::string> found, scored;
        if (c.listener)
            cache.setListener({[&](const PhotoItem& each) { found.push_back(each.id.toStdString()); },
                               [&](const PhotoItem& each) {
                                   scored.push_back(each.id.toStdString());
                                   EXPECT_TRUE(cache.take(each, QSizeF(kKeepSize, kKeepSize), JpegScale::atOrAbove));
                               }});
        else
            cache.setListener({[&](const PhotoItem& each) { found.push_back(each.id.toStdString()); }, {}});
        for (const char* offer : c.offers) {
            const QStringList parts = QString::fromLatin1(offer).split(QLatin1Char(':'));
            const std::shared_ptr<const VisualDetail> given =
                parts[1] == QLatin1String("d") ? detail : parts[1] == QLatin1String("o") ? other : nullptr;
            cache.offer(item(parts[0]), parts[0] == QLatin1String("far") ? kB : kA, decode(), given);
            ASSERT_LE(cache.keptBytesForTests(), 3 * bytesOfOne());
        }
        EXPECT_EQ(cache.keptCount(), qsizetype(c.kept.size()));
        for (const char* id : c.kept)
            EXPECT_TRUE(take(cache, id)) << id;
        EXPECT_EQ(found, std::vector<std::string>(c.found.begin(), c.found.end()));
        EXPECT_EQ(scored, std::vector<std::string>(c.scored.begin(), c.scored.end()));
    }
}

TEST_F(ScoringImageCacheTest, ACancelledScanLetsGoOfEverythingAndKeepsNothingMore) {
    ScoringImageCache cache(10 * bytesOfOne(), 10);
    cache.offer(item(QStringLiteral("a")), kA, decode());
    cache.offer(item(QStringLiteral("b")), kB, decode());
    cache.close();
    EXPECT_EQ(cache.keptCount(), 0);
    EXPECT_EQ(cache.keptBytesForTests(), 0);
    cache.offer(item(QStringLiteral("c")), kC, decode());
    EXPECT_EQ(cache.keptCount(), 0);
}

TEST_F(ScoringImageCacheTest, OnlyTheGroupedPhotosStayOnceTheGroupsAreKnown) {
    ScoringImageCache cache(10 * bytesOfOne(), 10);
    for (const auto& [id, hash] : {std::pair{"a", kA}, std::pair{"b", kB}, std::pair{"near a", kNearA}})
        cache.offer(item(QString::fromLatin1(id)), hash, decode());
    cache.keepOnly({QStringLiteral("a"), QStringLiteral("near a")});
    EXPECT_EQ(cache.keptCount(), 2);
    EXPECT_EQ(cache.keptBytesForTests(), 2 * bytesOfOne());
    EXPECT_FALSE(cache.take(item(QStringLiteral("b")), QSizeF(kKeepSize, kKeepSize), JpegScale::atOrAbove));
}

// Small decodes share blocks of kept memory: one kept alive holds its whole block, and the
// bound counts that, so the memory really held never exceeds it, whatever is let go around
// the photos kept.
TEST_F(ScoringImageCacheTest, TheBoundCountsTheMemoryReallyHeld) {
    const qint64 piece = decode(kSmallKeepSize).byteSize();
    ASSERT_LT(piece * 8, qint64(4) << 20);
    const std::size_t mappedBefore = imaging::detail::keptPixelBytesMapped();
    {
        const qint64 bound = qint64(10) << 20;
        ScoringImageCache cache(bound, 10);
        // Hashes far apart (splitmix64), but every eighth photo is the twin of the one before.
        const auto hashOf = [](quint64 i) {
            quint64 z = i * 0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        };
        for (int i = 0; i < 400; ++i) {
            cache.offer(item(QString::number(i)), hashOf(i % 8 == 1 ? i - 1 : i), decode(kSmallKeepSize));
            const qint64 held = qint64(imaging::detail::keptPixelBytesMapped() - mappedBefore);
            ASSERT_LE(held, bound) << "after photo " << i;
            ASSERT_EQ(held, cache.keptBytesForTests()) << "after photo " << i;
        }
        const qint64 counted = cache.keptBytesForTests();
        cache.keepOnly({QStringLiteral("398"), QStringLiteral("399")});
        EXPECT_EQ(cache.keptCount(), 2);
        EXPECT_LT(cache.keptBytesForTests(), counted);
        EXPECT_EQ(qint64(imaging::detail::keptPixelBytesMapped() - mappedBefore), cache.keptBytesForTests());
    }
    EXPECT_EQ(imaging::detail::keptPixelBytesMapped(), mappedBefore);
}

TEST(ScoringImageCacheBound, IsAShareOfMemoryWithACeiling) {
    const qint64 bound = ScoringImageCache::defaultByteBound();
    EXPECT_GT(bound, 0);
    EXPECT_LE(bound, qint64(64) << 20);
}

}  // namespace
}  // namespace lanternfold
