#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "engine/scoring/Framing.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SceneFixtures.h"

using namespace lanternfold;

namespace {

// The grey levels a print of the image holds, made here as the print is documented to.
std::vector<quint8> printLevelsOf(const QImage& image) {
    const QSize size = image.size().scaled(FramingPrint::kSide, FramingPrint::kSide, Qt::KeepAspectRatio);
    const QImage grey = image.convertToFormat(QImage::Format_RGB32)
                            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    std::vector<quint8> levels;
    for (int y = 0; y < grey.height(); ++y)
        levels.insert(levels.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    return levels;
}

bool sameFit(const FramingMatch& a, const FramingMatch& b) {
    return a.aligned == b.aligned && a.correlation == b.correlation && a.nearby == b.nearby && a.scale == b.scale &&
           a.degrees == b.degrees && a.shiftX == b.shiftX && a.shiftY == b.shiftY && a.bInsideA == b.bInsideA &&
           a.aCoveredByB == b.aCoveredByB;
}

// A print's levels wait in the scratch file and come back as they were made, again and again;
// where the file takes no more, the print holds its levels itself: the same levels, the same fit.
TEST(FramingPrint, LevelsComeBackAsMadeParkedOrHeld) {
    const QImage canvas = test::debianPhoto(QStringLiteral("dolphin"));
    ASSERT_FALSE(canvas.isNull()) << "gcompris-qt-data is not installed";
    const QSize size(canvas.width() * 7 / 10, canvas.height() * 7 / 10);
    const QImage original = test::movedPhoto(canvas, size, 0, 0, 0);
    const QImage crop = test::editedPhoto(canvas, size, test::PhotoEdit::crop10, 5).pixels;

    const auto parked = FramingPrint::of(original), parkedCrop = FramingPrint::of(crop);
    ASSERT_TRUE(parked && parkedCrop);
    EXPECT_TRUE(parked->isParked());
    EXPECT_EQ(parked->levels(), printLevelsOf(original));
    EXPECT_EQ(parked->levels(), printLevelsOf(original));
    EXPECT_EQ(parkedCrop->levels(), printLevelsOf(crop));

    std::shared_ptr<const FramingPrint> held, heldCrop;
    {
        const test::FileSizeLimit limit(1);
        ASSERT_TRUE(limit.set());
        held = FramingPrint::of(original);
        heldCrop = FramingPrint::of(crop);
    }
    ASSERT_TRUE(held && heldCrop);
    EXPECT_FALSE(held->isParked());
    EXPECT_EQ(held->levels(), printLevelsOf(original));
    EXPECT_EQ(held->width(), parked->width());
    EXPECT_EQ(held->height(), parked->height());
    const FramingMatch parkedFit = matchFraming(*parked, *parkedCrop), heldFit = matchFraming(*held, *heldCrop);
    EXPECT_TRUE(parkedFit.bIsPartOfA());
    EXPECT_TRUE(sameFit(parkedFit, heldFit));
}

}  // namespace
