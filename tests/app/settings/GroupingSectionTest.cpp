/*
 * Checks how the sensitivity presets and the three threshold sliders in the settings stay in step.
 * Choosing a segment sets all three numbers, and moving a slider makes the section look for the
 * preset the numbers now form, falling back to custom. The tests click segments and press keys on
 * the sliders, then read the section's values, captions and change signals. One test goes through
 * SettingsView to cover saving and reopening, and a table test walks each slider along its whole
 * range.
 */
#include <ostream>

#include <QAbstractButton>
#include <QSlider>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/settings/GroupingSection.h"
#include "app/settings/Sensitivity.h"
#include "app/settings/SettingsView.h"
#include "app/settings/ThresholdSlider.h"
#include "tests/app/SettingsTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Segments are named "sensitivity." plus the preset's raw value. findChild searches all levels, so
// the parent may be the section or the whole settings sheet.
QAbstractButton* segment(QWidget* parent, Sensitivity s) {
    return parent->findChild<QAbstractButton*>(QStringLiteral("sensitivity.") + s.rawValue());
}

// Collects the section's three numbers in the order time window, hash threshold, close-call
// threshold, so they can be compared with a preset in one step.
ScanThresholds valuesOf(const GroupingSection& g) {
    return {g.timeWindow(), qint64(g.hashThreshold()), g.closeCallThreshold()};
}

class GroupingSectionTest : public SettingsTest {};

TEST_F(GroupingSectionTest, EverySegmentAppliesItsPresetAndCaptionAtOnce) {
    GroupingSection section(30, 15, 15);
    for (const Sensitivity& s : Sensitivity::allCases()) {
        // Custom stands for no fixed numbers, so there is no preset to compare with; the
        // thresholds of the others are dereferenced below.
        if (s == Sensitivity::custom)
            continue;
        QTest::mouseClick(segment(&section, s), Qt::LeftButton);
        EXPECT_EQ(section.sensitivity(), s) << s.rawValue().toStdString();
        EXPECT_EQ(section.summaryTextForTests(), s.summary());
        EXPECT_EQ(valuesOf(section), *s.thresholds());
        EXPECT_EQ(section.timeWindowSlider()->valueText(),
                  QString::number(qint64(s.thresholds()->timeWindow)) + QStringLiteral(" seconds"));
        // The slider counts steps of five seconds and not seconds: a window of 30 seconds is
        // position 6.
        EXPECT_EQ(section.timeWindowSlider()->slider()->value() * 5, int(s.thresholds()->timeWindow));
    }
}

TEST_F(GroupingSectionTest, CustomKeepsTheNumbersAndSaveReopensOnThePreset) {
    {
        SettingsView sheet;
        GroupingSection* g = sheet.groupingSection();
        QTest::mouseClick(segment(&sheet, Sensitivity::aggressive), Qt::LeftButton);
        // The aggressive preset is 60 seconds, 20 bits and 25 percent, which the slider captions
        // below repeat with their units.
        EXPECT_EQ(valuesOf(*g), (ScanThresholds{60, 20, 25}));
        EXPECT_EQ(g->hashThresholdSlider()->valueText(), QStringLiteral("20 bits"));
        EXPECT_EQ(g->closeCallSlider()->valueText(), QStringLiteral("25%"));

        QTest::mouseClick(segment(&sheet, Sensitivity::custom), Qt::LeftButton);
        EXPECT_EQ(g->sensitivity(), Sensitivity::custom);
        EXPECT_TRUE(segment(&sheet, Sensitivity::custom)->isChecked());
        EXPECT_EQ(g->summaryTextForTests(), QStringLiteral("Your own thresholds, set with the sliders below."));
        // Choosing custom changes the segment and caption only; the numbers are still those of the
        // aggressive preset.
        EXPECT_EQ(valuesOf(*g), (ScanThresholds{60, 20, 25}));
        sheet.save();
    }
    SettingsView reopened;
    // The reopened sheet names the preset from the numbers, and 60, 20, 25 form aggressive, so the
    // custom choice does not last.
    EXPECT_EQ(reopened.sensitivityForTests(), Sensitivity::aggressive);
}

TEST_F(GroupingSectionTest, MovingASliderShowsThePresetTheNumbersForm) {
    GroupingSection section(30, 15, 15);
    ASSERT_EQ(section.sensitivity(), Sensitivity::balanced);
    QSignalSpy changes(&section, &GroupingSection::sensitivityChanged);
    QSlider* time = section.timeWindowSlider()->slider();

    // One key press is one slider step, which takes the window from 30 to 35 seconds. No preset
    // has 35 with 15 and 15, so the section turns to custom.
    QTest::keyClick(time, Qt::Key_Right);
    EXPECT_EQ(section.timeWindow(), 35);
    EXPECT_EQ(section.timeWindowSlider()->valueText(), QStringLiteral("35 seconds"));
    EXPECT_EQ(section.sensitivity(), Sensitivity::custom);
    EXPECT_EQ(section.summaryTextForTests(), QStringLiteral("Your own thresholds, set with the sliders below."));

    QTest::keyClick(time, Qt::Key_Left);
    EXPECT_EQ(section.timeWindow(), 30);
    EXPECT_EQ(section.sensitivity(), Sensitivity::balanced);
    // One signal for balanced to custom and one for the way back.
    EXPECT_EQ(changes.count(), 2);

    // Each slider alone can complete a preset.
    QTest::mouseClick(segment(&section, Sensitivity::conservative), Qt::LeftButton);
    QSlider* hash = section.hashThresholdSlider()->slider();
    QTest::keyClick(hash, Qt::Key_Right);
    // The hash threshold moves in steps of 1, from the conservative 8 to 9 and then back, which
    // completes the preset again.
    EXPECT_EQ(section.hashThreshold(), 9);
    EXPECT_EQ(section.sensitivity(), Sensitivity::custom);
    QTest::keyClick(hash, Qt::Key_Left);
    EXPECT_EQ(section.sensitivity(), Sensitivity::conservative);
}

TEST_F(GroupingSectionTest, ChoosingAPresetReportsOnlyThePreset) {
    // All three numbers differ from aggressive, so every slider has to move. Applied one by one
    // they would pass through mixes such as 60, 8, 8, which are no preset.
    GroupingSection section(15, 8, 8);
    QSignalSpy changes(&section, &GroupingSection::sensitivityChanged);
    QTest::mouseClick(segment(&section, Sensitivity::aggressive), Qt::LeftButton);
    ASSERT_EQ(changes.count(), 1) << "no passing Custom while the three sliders move";
    // The signal's first argument carries the new sensitivity.
    EXPECT_EQ(changes.at(0).at(0).value<Sensitivity>(), Sensitivity::aggressive);
}

// The object name of a slider with its range and step, in the units of the threshold and not in
// slider positions.
struct StepRow {
    const char* slider;
    int minimum;
    int maximum;
    int step;
};
void PrintTo(const StepRow& row, std::ostream* out) { *out << row.slider; }

class SliderSteps : public SettingsTest, public ::testing::WithParamInterface<StepRow> {};

// The sliders stop only on their steps and stay inside their ranges.
TEST_P(SliderSteps, StopsOnStepsInsideTheRange) {
    const StepRow& row = GetParam();
    GroupingSection section(30, 15, 15);
    auto* threshold = section.findChild<ThresholdSlider*>(QString::fromLatin1(row.slider));
    ASSERT_TRUE(threshold);
    QSlider* slider = threshold->slider();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(threshold->value(), row.minimum);
    QList<double> seen{threshold->value()};
    // Forty presses are more than any range needs: the longest, 5 to 40 in steps of 1, takes 35.
    // The presses left over check that the value stops at the maximum.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(slider, Qt::Key_Right);
        seen.append(threshold->value());
    }
    EXPECT_EQ(threshold->value(), row.maximum);
    for (double v : seen) {
        // The remainder is zero at every stop because each minimum is itself a multiple of its
        // step.
        EXPECT_EQ(std::fmod(v, row.step), 0) << v;
        EXPECT_GE(v, row.minimum);
        EXPECT_LE(v, row.maximum);
    }
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(threshold->value(), row.maximum);
}

// The slider names also serve as test names, so each may appear only once in the table.
INSTANTIATE_TEST_SUITE_P(Table, SliderSteps,
                         ::testing::Values(StepRow{"timeWindowSlider", 5, 120, 5}, StepRow{"hashThresholdSlider", 5, 30, 1},
                                           StepRow{"closeCallSlider", 5, 40, 1}),
                         [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.slider); });

TEST_F(GroupingSectionTest, AnOffStepValueLastsUntilItsSliderMoves) {
    // 30.5 and 15.5 lie between steps. The slider can only stand at position 6, which is 30
    // seconds, while the section keeps the exact number.
    GroupingSection section(30.5, 15, 15.5);
    EXPECT_EQ(section.timeWindowSlider()->slider()->value() * 5, 30);
    // Moving another slider leaves it alone.
    QTest::keyClick(section.hashThresholdSlider()->slider(), Qt::Key_Right);
    // Reading the value back from the slider here would give 30 and lose the half second.
    EXPECT_EQ(section.timeWindow(), 30.5);
    EXPECT_EQ(section.closeCallThreshold(), 15.5);
    // A preset replaces it.
    QTest::mouseClick(segment(&section, Sensitivity::balanced), Qt::LeftButton);
    // The preset writes all three numbers, including the hash threshold that the key press had
    // moved to 16.
    EXPECT_EQ(valuesOf(section), (ScanThresholds{30, 15, 15}));
}

}  // namespace
