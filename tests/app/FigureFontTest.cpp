/*
 * Checks that labels with changing figures use a font whose digits share one width, so that a
 * figure does not shift as it counts. The same table of surfaces is tested twice: in this process
 * with the machine's own fonts, then in a child process whose default sans has digits of different
 * widths. The parent writes the font configuration and starts the child with it; the child first
 * proves that the configuration took effect, since otherwise its result would mean nothing.
 */
#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/scan/ScanProgressView.h"
#include "app/settings/SettingsFormStyle.h"
#include "platform/look/FigureFont.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/screen/ReviewKeyMap.h"
#include "review_ui/sheets/ShortcutLegend.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/ChildTest.h"
#include "viewers/ComparisonStyle.h"
#include "viewers/PhotoLightboxView.h"

using namespace lanternfold;
using lanternfold::test::ChildTest;

namespace {

// A font configuration of the test's own: the system's fonts, with Cantarell, whose digits are
// proportional ('1' narrower than '0'), as the default sans.
const char* const proportionalSans = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test qual="any" name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Cantarell</string></edit>
  </match>
  <match target="pattern">
    <test qual="any" name="family"><string>Sans Serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Cantarell</string></edit>
  </match>
</fontconfig>
)";

// The function builds its widget under the given window and returns the font by value, so the font
// stays usable whatever happens to the widget.
struct FigureSurface {
    const char* name;
    std::function<QFont(QWidget& window)> font;
};

// Every label that shows a changing figure, built as its screen builds it.
const FigureSurface figureSurfaces[] = {
    {"progress_percentage",
     [](QWidget& window) {
         // Static, so it outlives the view, which is destroyed with its window in
         // expectTabularFigures().
         static ReviewViewModel viewModel;
         auto* view = new ScanProgressView(viewModel, &window);
         return view->findChild<QLabel*>(QStringLiteral("percentLabel"))->font();
     }},
    {"settings_value", [](QWidget& window) { return SettingsFormStyle::valueLabel(QStringLiteral("15 bits"), &window)->font(); }},
    {"legend_keys",
     [](QWidget& window) {
         // Rows are numbered from 0, so keys1 is the key label of the second row; the legend needs
         // at least two rows for it to exist.
         auto* legend = new ShortcutLegend(ReviewKeyMap::shortcutRows(), &window);
         return legend->findChild<QLabel*>(QStringLiteral("keys1"))->font();
     }},
    {"lightbox_counter",
     [](QWidget& window) {
         auto* viewer = new PhotoLightboxView(QList<PhotoItem>{PhotoItem(QUrl::fromLocalFile(QStringLiteral("/none.jpg")))},
                                              0, &window);
         return viewer->findChild<QLabel*>(QStringLiteral("lightboxCounter"))->font();
     }},
    {"comparison_zoom", [](QWidget&) { return comparison::figureFont(comparison::TextStyle::caption); }},
    {"comparison_number", [](QWidget&) { return comparison::figureFont(comparison::TextStyle::title3, true); }},
};

void expectTabularFigures() {
    for (const FigureSurface& surface : figureSurfaces) {
        // A fresh window for each surface; as the parent, it deletes the widgets built for that
        // surface at the end of the round.
        QWidget window;
        const QFont font = surface.font(window);
        EXPECT_TRUE(hasTabularDigits(font)) << surface.name << " in " << QFontInfo(font).family().toStdString();
    }
}

// Run in a child under the proportional configuration (fontconfig is read once, at start).
TEST(FigureFontChild, FiguresKeepOneDigitWidthUnderAProportionalSans) {
    // In an ordinary run the default font is whatever the machine has, and the checks below would
    // fail for that reason alone.
    if (!ChildTest::isChild())
        GTEST_SKIP() << "run by FigureFont.FiguresKeepOneDigitWidthWhateverTheDefaultSans";
    // The configuration took: the default font's digits differ in width.
    ASSERT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Cantarell"));
    // With tabular digits in the default font, the surfaces would pass even if none of them asked
    // for such digits.
    ASSERT_FALSE(hasTabularDigits(QApplication::font()));
    expectTabularFigures();
    // A font with tabular digits of its own is left as it is.
    QFont dejaVu(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(withTabularDigits(dejaVu).families(), dejaVu.families());
}

TEST(FigureFont, FiguresKeepOneDigitWidthWhateverTheDefaultSans) {
    expectTabularFigures();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile config(folder.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(proportionalSans);
    // Closing writes out the buffered text, so the child finds the complete configuration when it
    // starts.
    config.close();
    lanternfold::test::expectChildTestsPass(QStringLiteral("FigureFontChild.*"),
                                            {{QStringLiteral("FONTCONFIG_FILE"), config.fileName()}});
}

}  // namespace
