/*
 * Checks the 64-bit difference hash of SimilarityGrouper, first on synthetic images whose hash can
 * be worked out by hand, then on files written to disk. The synthetic images are laid out on a 9 x
 * 8 grid of cells, so that each expected bit follows from one pair of horizontal neighbours. The
 * file tests go through hashItem instead of differenceHash. They share one original photo, written
 * and hashed in SetUp, and judge likeness by the bit distance to its hash.
 */
#include <functional>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include "engine/grouping/SimilarityGrouper.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

constexpr quint64 allBits = ~quint64(0);

// An image of the given size whose pixel (x, y) has the colour colourAt(column, row) of the
// 9 x 8 cell it falls in.
QImage cells(QSize size, const std::function<QRgb(int column, int row)>& colourAt,
             QImage::Format format = QImage::Format_ARGB32) {
    // Integer division maps pixels to cells: at width 900, x = 99 gives column 0 and x = 100 gives
    // column 1. An image smaller than the grid skips cells: at width 3 the columns asked for are
    // 0, 3 and 6. Painting happens in ARGB32, which keeps the alpha a colour may carry, and the
    // conversion comes last.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, colourAt(x * 9 / size.width(), y * 8 / size.height()));
    }
    return image.convertToFormat(format);
}

QRgb grey(int value) { return qRgb(value, value, value); }

// Darker to the right in steps that stay apart in 8-bit linear grey.
QRgb darkening(int column, int) { return grey(250 - 28 * column); }
// The same nine levels in reverse, from 26 in column 0 to 250 in column 8, so no pixel has a
// darker right neighbour.
QRgb brightening(int column, int) { return grey(26 + 28 * column); }

struct HashCase {
    const char* name;
    QImage image;
    quint64 expected;
};

TEST(DifferenceHash, FollowsTheBitLayout) {
    // The dot is the darker right neighbour of one pixel at most. At row r and column c it sets
    // bit 8 * r + c - 1, for example 8 * 3 + 4 - 1 = 27. In column 0 it has no left neighbour, and
    // against column 1 it is the darker left one, so no bit is set.
    auto darkDot = [](int row, int column) {
        return [row, column](int c, int r) { return r == row && c == column ? grey(40) : grey(200); };
    };
    // Equal neighbours expect 0, so the comparison is strict. The 3 x 2 image has greys 250, 170
    // and 90, each spread over three of the nine columns, so the level drops only after columns 2
    // and 5: bits 2 and 5 of each byte, 0x24. In the luminance row each even column is green with
    // a darker blue on its right, which gives bits 0, 2, 4 and 6, 0x55.
    const HashCase cases[] = {
        {"every right neighbour darker", cells({9, 8}, darkening), allBits},
        {"every right neighbour brighter", cells({9, 8}, brightening), 0},
        {"uniform", cells({9, 8}, [](int, int) { return grey(128); }), 0},
        {"vertical gradient only", cells({9, 8}, [](int, int r) { return grey(20 + 30 * r); }), 0},
        {"larger image scaled down", cells({900, 800}, darkening), allBits},
        {"aspect ratio not kept", cells({1800, 160}, darkening), allBits},
        {"smaller image scaled up", cells({3, 2}, [](int c, int) { return grey(250 - 80 * (c / 3)); }),
         0x2424242424242424},
        {"dark pixel in the top row sets bit 0", cells({9, 8}, darkDot(0, 1)), quint64(1) << 0},
        {"dark pixel at the top right sets bit 7", cells({9, 8}, darkDot(0, 8)), quint64(1) << 7},
        {"dark pixel in row 3 sets bit 27", cells({9, 8}, darkDot(3, 4)), quint64(1) << 27},
        {"dark pixel at the bottom right sets bit 63", cells({9, 8}, darkDot(7, 8)), quint64(1) << 63},
        {"dark pixel in the first column sets nothing", cells({9, 8}, darkDot(5, 0)), 0},
        // Blue is darker than green in luminance, though an average of the channels is equal.
        {"luminance weights", cells({9, 8}, [](int c, int) { return c % 2 ? qRgb(0, 0, 255) : qRgb(0, 255, 0); }),
         0x5555555555555555},
        // sRGB 12 and 10 both fall on linear grey level 1.
        {"shadow steps lost in linear grey", cells({9, 8}, [](int c, int) { return grey(c % 2 ? 10 : 12); }), 0},
        {"transparent pixels count as black",
         cells({9, 8}, [](int c, int) { return qRgba(255, 255, 255, 255 - 28 * c); }), allBits},
        {"16-bit image", cells({90, 80}, darkening, QImage::Format_RGBA64), allBits},
        {"grey image", cells({90, 80}, darkening, QImage::Format_Grayscale8), allBits},
    };
    for (const HashCase& c : cases) {
        const std::optional<quint64> hash = SimilarityGrouper::differenceHash(c.image);
        // Has to be the fatal form, since the next line dereferences the optional.
        ASSERT_TRUE(hash.has_value()) << c.name;
        EXPECT_EQ(*hash, c.expected) << c.name << std::hex << " got " << *hash;
    }
}

TEST(DifferenceHash, AveragesInLinearLight) {
    // 18 x 8: each cell is two pixels wide. Even cells alternate black and white pixels, odd
    // cells are a flat sRGB 160 (linear 0.35): darker than the mix, so every even cell's right
    // neighbour is darker and every odd cell's right neighbour brighter.
    QImage image(18, 8, QImage::Format_RGB32);
    // A mixed cell averages to 0.5 in linear light, above the 0.35 of its neighbours, which sets
    // bits 0, 2, 4 and 6 of each row. Averaging the stored sRGB values would give 127.5, below
    // 160, and turn every byte into 0xAA instead.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 18; ++x) {
            const bool mixedCell = (x / 2) % 2 == 0;
            image.setPixel(x, y, mixedCell ? grey(x % 2 ? 255 : 0) : grey(160));
        }
    }
    EXPECT_EQ(SimilarityGrouper::differenceHash(image), std::optional<quint64>(0x5555555555555555));
}

TEST(DifferenceHash, NullImageHasNoHash) {
    EXPECT_FALSE(SimilarityGrouper::differenceHash(QImage()).has_value());
}

TEST(DifferenceHash, DistanceCountsDifferingBits) {
    EXPECT_EQ(SimilarityGrouper::distance(0, 0), 0);
    EXPECT_EQ(SimilarityGrouper::distance(0, allBits), 64);
    // The two values share no set bit, so their XOR is 0xFF.
    EXPECT_EQ(SimilarityGrouper::distance(0xF0, 0x0F), 8);
}

PhotoItem itemAt(const QString& path) { return PhotoItem(QUrl::fromLocalFile(path)); }

// Real photo-like files hashed through the library's 9 x 8 image load.
class PhotoFileHash : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use originalPath and
    // dereference originalHash without checking them again.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        original = test::photoLikeImage({1600, 1200}, 11);
        originalPath = writeJpeg(QStringLiteral("original.jpg"), original, 90);
        ASSERT_FALSE(originalPath.isEmpty());
        originalHash = SimilarityGrouper::hashItem(itemAt(originalPath));
        ASSERT_TRUE(originalHash.has_value());
    }

    // The recipe takes its size from the image, so a scaled image gives a smaller picture in the
    // file. Callers check the returned path for being empty, as a fatal assertion cannot be used
    // in a function that returns a value.
    QString writeJpeg(const QString& name, const QImage& pixels, int quality) {
        test::JpegRecipe recipe;
        recipe.size = pixels.size();
        recipe.pixels = pixels;
        recipe.quality = quality;
        return test::writeJpeg(folder.path(), name, recipe);
    }

    QTemporaryDir folder;
    QImage original;
    QString originalPath;
    std::optional<quint64> originalHash;
};

TEST_F(PhotoFileHash, CopiesStayBelowTheThresholdAndOtherPhotosDoNot) {
    struct Case {
        const char* name;
        QString path;
        bool similar;
    };
    QImage png = original;
    // The files are written while this table is built. A failed PNG save becomes an empty path, so
    // the loop reports it by case name just as it does for the JPEG files.
    const Case cases[] = {
        {"re-saved at quality 50", writeJpeg(QStringLiteral("q50.jpg"), original, 50), true},
        {"half size", writeJpeg(QStringLiteral("half.jpg"), original.scaled(800, 600, Qt::IgnoreAspectRatio,
                                                                            Qt::SmoothTransformation), 90),
         true},
        {"half size at quality 50",
         writeJpeg(QStringLiteral("half-q50.jpg"),
                   original.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 50),
         true},
        {"as PNG", png.save(folder.filePath(QStringLiteral("copy.png"))) ? folder.filePath(QStringLiteral("copy.png"))
                                                                           : QString(),
         true},
        {"another photo", writeJpeg(QStringLiteral("other.jpg"), test::photoLikeImage({1600, 1200}, 12), 90), false},
        {"a third photo", writeJpeg(QStringLiteral("third.jpg"), test::photoLikeImage({1600, 1200}, 13), 90),
         false},
        {"the photo mirrored", writeJpeg(QStringLiteral("mirrored.jpg"), original.mirrored(true, false), 90), false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.isEmpty()) << c.name;
        const std::optional<quint64> hash = SimilarityGrouper::hashItem(itemAt(c.path));
        ASSERT_TRUE(hash.has_value()) << c.name;
        const int distance = SimilarityGrouper::distance(*hash, *originalHash);
        // The limit is exclusive: 14 differing bits still count as a copy, 15 as another photo.
        if (c.similar)
            EXPECT_LT(distance, 15) << c.name;
        else
            EXPECT_GE(distance, 15) << c.name;
    }
}

TEST_F(PhotoFileHash, BrokenFilesHaveNoHash) {
    QFile file(originalPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QByteArray scrambled = bytes;
    // The first 600 bytes stay intact and every seventh byte from there on is changed. XOR with a
    // non-zero value makes each touched byte differ from the original.
    for (qsizetype i = 600; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    const QString paths[] = {
        test::writeFile(folder.path(), QStringLiteral("empty.jpg"), {}),
        test::writeTruncatedCopy(originalPath, folder.path(), QStringLiteral("half.jpg"), bytes.size() / 2),
        test::writeTruncatedCopy(originalPath, folder.path(), QStringLiteral("header-only.jpg"), 400),
        test::writeTruncatedCopy(originalPath, folder.path(), QStringLiteral("cut-early.jpg"), 150),
        test::writeFile(folder.path(), QStringLiteral("scrambled.jpg"), scrambled),
        test::writeFile(folder.path(), QStringLiteral("text.jpg"), "not an image at all"),
        test::writeFile(folder.path(), QStringLiteral("empty.png"), {}),
        folder.filePath(QStringLiteral("missing.jpg")),
    };
    for (const QString& path : paths) {
        // An empty path means that the fixture could not be written. Without this check hashItem
        // could fail for that reason alone and the case would pass without testing its broken
        // file.
        ASSERT_FALSE(path.isEmpty());
        EXPECT_FALSE(SimilarityGrouper::hashItem(itemAt(path)).has_value()) << path.toStdString();
    }
}

}  // namespace
}  // namespace lanternfold
