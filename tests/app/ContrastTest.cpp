/*
 * Measures the contrast of colours as the screens show them: a named pair yields a foreground and
 * a background, the foreground is blended over the background, and the ratio is held to the limit
 * of its kind. Some pairs read a palette or a style function, others build a widget and read what
 * its style sheet or symbol property left on it. The information panel has a test of its own,
 * which walks all its labels after the metadata has loaded. A last test bounds how far system
 * colours are darkened.
 */
#include <functional>
#include <ostream>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/settings/SettingsFormStyle.h"
#include "app/shell/ShellStyle.h"
#include "platform/look/SystemPalette.h"
#include "review/types/PhotoGroup.h"
#include "review_ui/groups/GroupRow.h"
#include "review_ui/kit/ReviewStyle.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/kit/SheetStyle.h"
#include "tests/viewers/CameraJpegFixture.h"
#include "viewers/ComparisonPane.h"
#include "viewers/LightboxImageCache.h"
#include "viewers/PhotoInfoPanel.h"
#include "viewers/PhotoLightboxView.h"
#include "viewers/PhotoMetadataLoader.h"
#include "viewers/PhotoPaneSync.h"

using namespace lanternfold;

namespace {

// Text needs 4.5:1 against what it stands on; symbols and the marks of a state 3:1.
enum class Kind { text, symbol };

// The colours come from a function so that palettes are read and widgets built while the test
// runs. Widgets need a QApplication, which the parameter list itself must not depend on.
struct Pair {
    const char* name;
    Kind kind;
    std::function<std::pair<QColor, QColor>()> colours;  // foreground, background
};

// Found by GoogleTest through the namespace of Pair; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const Pair& pair, std::ostream* out) { *out << pair.name; }

// A translucent colour as it shows over an opaque background.
QColor over(const QColor& top, const QColor& below) {
    // Each channel is mixed by the alpha of top. Black at alpha 184 over white has a = 184 / 255,
    // about 0.72, so each channel becomes 0.28, a grey of about 71. An opaque top comes back
    // unchanged, and below is taken as opaque whatever its alpha.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// Read anew at each call, so a pair sees the palette the application has while its test runs.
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
    // The symbol's colour is kept in a dynamic property, not in the label's palette. It is read
    // after setSelected(), so that it belongs to the state being tested. If the property were
    // unset, the colour would be invalid and the test's validity check would fail.
    const QColor eye = row.findChild<QLabel*>(QStringLiteral("explanationSymbol"))->property("symbolColour").value<QColor>();
    return {eye, appPalette().color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base)};
}

// A widget's text and fill as its style sheet left them in its palette once polished.
std::pair<QColor, QColor> shown(QWidget* widget) {
    // A style sheet reaches the palette when the widget is polished, which normally waits until it
    // is first shown. These widgets are never shown, so without this call the colours read would
    // be those from before the styling. Asking for the widget's own roles lets one helper serve
    // labels and push buttons, which use different ones.
    widget->ensurePolished();
    return {widget->palette().color(widget->foregroundRole()), widget->palette().color(widget->backgroundRole())};
}

// The first photo is kept and the second is not, so the group has a photo to delete as well as one
// to keep. The favorite flag goes to the first photo, the one comparisonPart() shows.
PhotoGroup twoPhotoGroup(bool favorite = false, GroupOrigin origin = GroupOrigin::timeWindow) {
    PhotoGroup group;
    group.items = {PhotoItem(QUrl::fromLocalFile(QStringLiteral("/a.jpg"))), PhotoItem(QUrl::fromLocalFile(QStringLiteral("/b.jpg")))};
    group.items[0].isFavorite = favorite;
    group.keptIndices = {0};
    group.scores = {0.8, 0.5};
    group.origin = origin;
    return group;
}

// The status badge of a card: kept, marked for deletion, or protected.
std::pair<QColor, QColor> cardBadge(bool kept, bool favorite) {
    // The pairs use three of the four combinations: kept alone, neither, and kept with favorite,
    // which is the protected case.
    PhotoItem item(QUrl::fromLocalFile(QStringLiteral("/a.jpg")));
    item.isFavorite = favorite;
    PhotoCard card(item, 0.5, kept, [] {});
    return shown(card.findChild<QLabel*>(QStringLiteral("statusBadge")));
}

// A part of a side-by-side pane showing the group's first, kept and protected, photo.
std::pair<QColor, QColor> comparisonPart(const char* name) {
    // Declared before the pane, so that they are destroyed after it.
    LightboxImageCache cache;
    PhotoPaneSync sync;
    ComparisonPane pane(false, cache, sync);
    // The group is made with a favorite first photo, so the keeper badge and the protected badge
    // can both be read from the same pane.
    pane.showPhoto(twoPhotoGroup(true), 0);
    auto colours = shown(pane.findChild<QWidget*>(QString::fromLatin1(name)));
    if (QByteArray(name) == "scoreLabel")
        colours.second = Qt::black;  // over the pane's black (or a photo's dark parts)
    return colours;
}

// The name is the label's object name inside GroupRow and has to change together with it, since
// the lookup result is used directly.
std::pair<QColor, QColor> groupRowPart(const char* name, bool selected, GroupOrigin origin = GroupOrigin::timeWindow) {
    PhotoGroup group = twoPhotoGroup(false, origin);
    GroupRow row(group);
    row.setSelected(selected);
    auto [text, fill] = shown(row.findChild<QLabel*>(QString::fromLatin1(name)));
    const QColor list = appPalette().color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base);
    // A badge's fill may be translucent, so it is first blended with the list colour under the
    // row. The test blends the text over the result, which therefore has to be opaque.
    return {text, over(fill, list)};
}

// The two branches are the two ways a filled button gets its tint, one for sheets and one for the
// shell; the button's own text plays no part in the result.
std::pair<QColor, QColor> prominent(const QColor& tint, bool sheet) {
    QPushButton button(QStringLiteral("Delete 3 Photos"));
    if (sheet)
        sheetstyle::setProminentTint(&button, tint);
    else
        ShellStyle::makeProminent(&button, tint);
    return shown(&button);
}

// Every text and symbol of the information panel of a photo with camera tags, each against
// the panel's fill.
std::vector<std::pair<QString, std::pair<QColor, QColor>>> infoPanelColours() {
    // Static, so the folder and the photo in it stay until the program ends instead of going when
    // this function returns.
    static QTemporaryDir folder;
    PhotoMetadataLoader loader;
    PhotoInfoPanel panel(PhotoItem(QUrl::fromLocalFile(
                             test::writeCameraJpeg(folder.path(), QStringLiteral("IMG_0001.jpg"), {600, 400}, test::phoneCameraExif()))),
                         nullptr, &loader);
    // The metadata arrives while the event loop runs, so the wait has to spin it, for up to 20
    // seconds. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.metadataForTests().has_value(); }, 20000));
    // A label released with deleteLater() remains a child until its event is delivered. Delivering
    // those events now keeps replaced labels out of the search below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::pair<QString, std::pair<QColor, QColor>>> colours;
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        // A label with a valid symbolColour is judged by that colour, any other by its text
        // colour. The object name, or else the text, identifies it in a failure message.
        const QColor symbol = label->property("symbolColour").value<QColor>();
        const QString name = label->objectName().isEmpty() ? label->text() : label->objectName();
        colours.push_back({name, {symbol.isValid() ? symbol : shown(label).first, PhotoInfoPanel::backgroundColour()}});
    }
    return colours;
}

class Contrast : public ::testing::TestWithParam<Pair> {};

TEST_P(Contrast, MeetsItsRatio) {
    const auto [foreground, background] = GetParam().colours();
    // An invalid QColor reads as opaque black, which would pass easily on a light background, so a
    // colour that could not be found has to stop the test here.
    ASSERT_TRUE(foreground.isValid() && background.isValid());
    // Blended first, because translucent text looks paler than its own colour: black at half alpha
    // on white is judged as mid grey, not as black.
    const double ratio = systempalette::contrastRatio(over(foreground, background), background);
    EXPECT_GE(ratio, GetParam().kind == Kind::text ? 4.5 : 3.0)
        << foreground.name(QColor::HexArgb).toStdString() << " on " << background.name().toStdString();
}

// Initialised before main(), so it comes from the look's own palette and not from QApplication,
// which does not exist yet.
const QColor window = systempalette::applicationPalette().color(QPalette::Window);

// The name of a pair becomes the last part of its test's name, so it has to be unique and made of
// letters, digits and underscores. The functions capture nothing; what they need is a global or is
// built inside them.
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
                 // The label's Window colour is set to the list's Base before secondaryText() is
                 // asked about it, so the pair describes secondary text on a list and not on a
                 // plain window.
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
        Pair{"focus_ring", Kind::symbol, [] { return std::pair{systempalette::accent(), window}; }},
        Pair{"card_keep_badge", Kind::text, [] { return cardBadge(true, false); }},
        Pair{"card_delete_badge", Kind::text, [] { return cardBadge(false, false); }},
        Pair{"card_protected_badge", Kind::text, [] { return cardBadge(true, true); }},
        Pair{"row_pending_count", Kind::text, [] { return groupRowPart("pendingBadge", false); }},
        Pair{"selected_row_pending_count", Kind::text, [] { return groupRowPart("pendingBadge", true); }},
        Pair{"row_burst_badge", Kind::text, [] { return groupRowPart("originBadge", false, GroupOrigin::burst); }},
        Pair{"row_video_badge", Kind::text, [] { return groupRowPart("originBadge", false, GroupOrigin::video); }},
        Pair{"resume_button", Kind::text, [] { return prominent(systempalette::green(), false); }},
        Pair{"scan_library_button", Kind::text, [] { return prominent(systempalette::blue(), false); }},
        Pair{"sheet_delete_button", Kind::text, [] { return prominent(systempalette::red(), true); }},
        Pair{"comparison_keeper_badge", Kind::text, [] { return comparisonPart("keeperBadge"); }},
        Pair{"comparison_protected_badge", Kind::text, [] { return comparisonPart("protectedBadge"); }},
        Pair{"comparison_keep_button", Kind::text, [] { return comparisonPart("keepButton"); }},
        Pair{"comparison_photo_number", Kind::text, [] { return comparisonPart("photoNumber"); }},
        Pair{"comparison_score", Kind::text, [] { return comparisonPart("scoreLabel"); }}),
    [](const ::testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

// Symbols are held to the 4.5 of text here, stricter than the 3.0 that Kind::symbol asks for.
TEST(ContrastTest, InfoPanelTextsAndSymbolsStandOutFromItsFill) {
    const auto colours = infoPanelColours();
    // Keeps the loop from passing on an empty or half-filled panel.
    EXPECT_GE(colours.size(), 10u);  // date, time, camera, lens, exposure, the file rows and the section labels
    for (const auto& [name, pair] : colours) {
        const auto& [foreground, background] = pair;
        EXPECT_GE(systempalette::contrastRatio(over(foreground, background), background), 4.5)
            << name.toStdString() << ": " << foreground.name(QColor::HexArgb).toStdString();
    }
}

// The two ratio limits form a narrow band against white: below 4.5 the colour is still too light,
// from 4.8 on it was darkened too far.
TEST(ContrastTest, DarkenedSystemColoursKeepTheirHue) {
    for (const QColor& colour : {systempalette::green(), systempalette::red(), systempalette::blue(), systempalette::orange()}) {
        const QColor darker = systempalette::legibleAgainst(colour);
        EXPECT_GE(systempalette::contrastRatio(darker, Qt::white), 4.5) << colour.name().toStdString();
        EXPECT_LT(systempalette::contrastRatio(darker, Qt::white), 4.8) << colour.name().toStdString();  // no darker than needed
        // Hue runs from 0 to 1 around the colour circle, so 0.01 allows a shift of 3.6 degrees.
        EXPECT_NEAR(darker.hslHueF(), colour.hslHueF(), 0.01) << colour.name().toStdString();
    }
    EXPECT_EQ(systempalette::legibleAgainst(systempalette::accent()), systempalette::accent());  // already legible
}

}  // namespace
