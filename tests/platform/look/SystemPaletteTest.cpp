/*
 * Checks that the palette's text colours can be read on the surfaces behind them. A table pairs a
 * text colour with a background; the parameterised test derives the secondary and tertiary tones
 * from the pair and measures them against that same background. The plain test pins the contrast
 * formula to known values and then checks pairs taken from the palette itself. Both draw on one
 * palette built at namespace scope.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/look/SystemPalette.h"

namespace lanternfold {
namespace {

struct Surface {
    const char* name;
    QColor text;
    QColor background;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// struct's bytes.
void PrintTo(const Surface& surface, std::ostream* out) { *out << surface.name; }

class LesserText : public ::testing::TestWithParam<Surface> {};

// Secondary texts and hints stay readable (at least 4.5:1) on every surface they are drawn on.
TEST_P(LesserText, KeepsAtLeastFourAndAHalfToOneContrast) {
    const Surface surface = GetParam();
    EXPECT_GE(systempalette::contrastRatio(systempalette::secondaryText(surface.text, surface.background),
                                           surface.background),
              4.5);
    EXPECT_GE(systempalette::contrastRatio(systempalette::tertiaryText(surface.text, surface.background),
                                           surface.background),
              4.5);
}

const QPalette palette = systempalette::applicationPalette();

INSTANTIATE_TEST_SUITE_P(
    Surfaces, LesserText,
    ::testing::Values(
        Surface{"window", palette.color(QPalette::WindowText), palette.color(QPalette::Window)},
        Surface{"list", palette.color(QPalette::Text), palette.color(QPalette::Base)},
        Surface{"dark_viewer", Qt::white, Qt::black}, Surface{"dark_panel", Qt::white, QColor(0x32, 0x32, 0x32)}),
    [](const ::testing::TestParamInfo<Surface>& info) { return std::string(info.param.name); });

TEST(SystemPalette, ContrastRatioAndThePalettesOwnPairs) {
    // White has relative luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21; a
    // colour on itself gives 1, the smallest ratio possible.
    EXPECT_NEAR(systempalette::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(systempalette::contrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    // The faint hint of before (#A1A1A1 on #EFEFEF) is what the lesser tones replace.
    EXPECT_LT(systempalette::contrastRatio(QColor(0xa1, 0xa1, 0xa1), QColor(0xef, 0xef, 0xef)), 4.5);
    EXPECT_GE(systempalette::contrastRatio(systempalette::tertiaryText(), palette.color(QPalette::Window)), 4.5);
    EXPECT_GE(systempalette::contrastRatio(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)),
              4.5);
    EXPECT_GE(systempalette::contrastRatio(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base)), 4.5);
}

}  // namespace
}  // namespace lanternfold
