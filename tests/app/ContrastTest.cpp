#include <functional>
#include <ostream>

#include <QApplication>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/SettingsFormStyle.h"
#include "app/ShellStyle.h"
#include "platform/SystemPalette.h"
#include "review/PhotoGroup.h"
#include "review_ui/GroupRow.h"
#include "review_ui/ReviewStyle.h"
#include "viewers/PhotoLightboxView.h"

using namespace lanternfold;

namespace {

// Text needs 4.5:1 against what it stands on; symbols and the marks of a state 3:1.
enum class Kind { text, symbol };

struct Pair {
    const char* name;
    Kind kind;
    std::function<std::pair<QColor, QColor>()> colours;  // foreground, background
};

void PrintTo(const Pair& pair, std::ostream* out) { *out << pair.name; }

// A translucent colour as it shows over an opaque background.
QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

QPalette appPalette() { return QApplication::palette(); }

// The sidebar row of a group with an explanation, selected or not, as the list draws it: on the
// highlight when selected, on the list's base otherwise.
std::pair<QColor, QColor> rowEye(bool selected) {
    PhotoGroup group;
    group.items = {PhotoItem(QUrl::fromLocalFile(QStringLiteral("/a.jpg"))), PhotoItem(QUrl::fromLocalFile(QStringLiteral("/b.jpg")))};
    group.keptIndices = {0};
    group.localExplanation = QStringLiteral("Sharper");
    GroupRow row(group);
    row.setSelected(selected);
    const QColor eye = row.findChild<QLabel*>(QStringLiteral("explanationSymbol"))->property("symbolColour").value<QColor>();
    return {eye, appPalette().color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base)};
}

class Contrast : public ::testing::TestWithParam<Pair> {};

TEST_P(Contrast, MeetsItsRatio) {
    const auto [foreground, background] = GetParam().colours();
    ASSERT_TRUE(foreground.isValid() && background.isValid());
    const double ratio = systempalette::contrastRatio(over(foreground, background), background);
    EXPECT_GE(ratio, GetParam().kind == Kind::text ? 4.5 : 3.0)
        << foreground.name(QColor::HexArgb).toStdString() << " on " << background.name().toStdString();
}

const QColor window = systempalette::applicationPalette().color(QPalette::Window);

INSTANTIATE_TEST_SUITE_P(
    Screens, Contrast,
    ::testing::Values(
        Pair{"window_text", Kind::text, [] { return std::pair{appPalette().color(QPalette::WindowText), appPalette().color(QPalette::Window)}; }},
        Pair{"list_text", Kind::text, [] { return std::pair{appPalette().color(QPalette::Text), appPalette().color(QPalette::Base)}; }},
        Pair{"selection_text", Kind::text,
             [] { return std::pair{appPalette().color(QPalette::HighlightedText), appPalette().color(QPalette::Highlight)}; }},
        Pair{"placeholder", Kind::text,
             [] { return std::pair{appPalette().color(QPalette::PlaceholderText), appPalette().color(QPalette::Base)}; }},
        Pair{"tool_tip", Kind::text,
             [] { return std::pair{appPalette().color(QPalette::ToolTipText), appPalette().color(QPalette::ToolTipBase)}; }},
        Pair{"shell_secondary", Kind::text, [] { return std::pair{ShellStyle::secondaryText(), window}; }},
        Pair{"shell_tertiary", Kind::text, [] { return std::pair{ShellStyle::tertiaryText(), window}; }},
        Pair{"review_secondary_on_list", Kind::text,
             [] {
                 QLabel onList;
                 QPalette palette = onList.palette();
                 palette.setColor(QPalette::Window, palette.color(QPalette::Base));
                 onList.setPalette(palette);
                 return std::pair{reviewstyle::secondaryText(&onList), palette.color(QPalette::Base)};
             }},
        Pair{"settings_caption", Kind::text, [] { return std::pair{SettingsFormStyle::secondaryColour(), window}; }},
        Pair{"chosen_preset_text", Kind::text,
             [] { return std::pair{SettingsFormStyle::chosenSegmentText(), SettingsFormStyle::chosenSegmentFill()}; }},
        Pair{"preset_text", Kind::text,
             [] { return std::pair{appPalette().color(QPalette::ButtonText), SettingsFormStyle::segmentFill()}; }},
        Pair{"chosen_preset_against_the_others", Kind::symbol,
             [] { return std::pair{SettingsFormStyle::chosenSegmentFill(), SettingsFormStyle::segmentFill()}; }},
        Pair{"preset_frame", Kind::symbol, [] { return std::pair{SettingsFormStyle::segmentFrame(), SettingsFormStyle::segmentFill()}; }},
        Pair{"selected_row_eye", Kind::symbol, [] { return rowEye(true); }},
        Pair{"row_eye", Kind::symbol, [] { return rowEye(false); }},
        Pair{"card_chip_over_a_white_photo", Kind::text, [] { return std::pair{QColor(Qt::white), over(QColor(0, 0, 0, 184), Qt::white)}; }},
        Pair{"lightbox_kept", Kind::text,
             [] { return std::pair{PhotoLightboxView::decisionColour(true), PhotoLightboxView::backgroundColour()}; }},
        Pair{"lightbox_marked_for_removal", Kind::text,
             [] { return std::pair{PhotoLightboxView::decisionColour(false), PhotoLightboxView::backgroundColour()}; }},
        Pair{"lightbox_counter", Kind::text,
             [] { return std::pair{PhotoLightboxView::counterColour(), PhotoLightboxView::backgroundColour()}; }},
        Pair{"focus_ring", Kind::symbol, [] { return std::pair{systempalette::accent(), window}; }}),
    [](const ::testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

}  // namespace
