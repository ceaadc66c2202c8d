/*
 * Checks how three numbers, the time window, the hash threshold and the close call threshold, are
 * turned into a sensitivity preset. One table calls the matching function directly, and a second
 * stores the values first, opens the settings sheet and reads back the preset, the summary, the
 * slider texts and the checked segment. The second table also covers values of an unexpected type
 * or outside the slider ranges. Both expect custom whenever the three usable numbers are not
 * exactly one preset.
 */
#include <ostream>

#include <QAbstractButton>

#include <gtest/gtest.h>

#include "app/settings/GroupingSection.h"
#include "app/settings/Sensitivity.h"
#include "app/settings/SettingsView.h"
#include "app/settings/ThresholdSlider.h"
#include "tests/app/SettingsTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// One combination of the three numbers with the preset it must give.
struct InferenceRow {
    double timeWindow;
    qint64 hash;
    double closeCall;
    Sensitivity::Case expected;
};
void PrintTo(const InferenceRow& row, std::ostream* out) {
    *out << row.timeWindow << " s, hash " << row.hash << ", close call " << row.closeCall;
}

class SensitivityInference : public ::testing::TestWithParam<InferenceRow> {};

// A preset is recognised only when all three numbers are equal to its own, with no tolerance for
// the real ones. For example 30, 15, 15 is balanced, but 30.0001, 15, 15 is custom.
TEST_P(SensitivityInference, RecognisesOnlyExactPresets) {
    const InferenceRow& row = GetParam();
    EXPECT_EQ(Sensitivity::matching(row.timeWindow, row.hash, row.closeCall).value(), row.expected);
}

// Besides near misses, the rows mix numbers of different presets: 15, 8, 15 takes two from
// conservative and one from balanced, and has to be custom.
INSTANTIATE_TEST_SUITE_P(
    Table, SensitivityInference,
    ::testing::Values(InferenceRow{30, 15, 15, Sensitivity::balanced}, InferenceRow{30, 15, 16, Sensitivity::custom},
                      InferenceRow{15, 8, 8, Sensitivity::conservative},
                      InferenceRow{60, 20, 25, Sensitivity::aggressive},
                      InferenceRow{60, 20, 24, Sensitivity::custom}, InferenceRow{30.0001, 15, 15, Sensitivity::custom},
                      InferenceRow{30, 15, 14.9999, Sensitivity::custom}, InferenceRow{15, 8, 15, Sensitivity::custom},
                      InferenceRow{60, 15, 25, Sensitivity::custom}));

TEST(SensitivityRawValue, EachCaseHasItsOwnRawValue) {
    const QList<Sensitivity> cases = Sensitivity::allCases();
    const QStringList expected{QStringLiteral("conservative"), QStringLiteral("balanced"),
                               QStringLiteral("aggressive"), QStringLiteral("custom")};
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(cases.size(), expected.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].rawValue(), expected[i]);
        EXPECT_EQ(cases[i].id(), expected[i]);
    }
}

// What the sheet opens on for values stored in the settings file, with their own types.
struct StoredRow {
    const char* name;
    // SettingValue keeps the type it was given, so a row can store a real where an integer is
    // expected, or a text where a number is.
    SettingValue timeWindow;
    SettingValue hash;
    SettingValue closeCall;
    Sensitivity::Case expected;
    // The slider texts are listed separately from the preset because they can look alike when the
    // values differ: 15.7 is shown as 15%.
    const char* timeText;
    const char* hashText;
    const char* closeCallText;
};
void PrintTo(const StoredRow& row, std::ostream* out) { *out << row.name; }

// Combines the fixture for the settings with the row parameter, so the stored values go through
// appDefaults().
class SheetOpensOnStoredPreset : public SettingsTest, public ::testing::WithParamInterface<StoredRow> {};

// The values are stored before the sheet is constructed, because the test is about what a newly
// opened sheet shows.
TEST_P(SheetOpensOnStoredPreset, InfersFromTheStoredNumbers) {
    const StoredRow& row = GetParam();
    appDefaults().setValues({{QStringLiteral("timeWindow"), row.timeWindow},
                             {QStringLiteral("pHashThreshold"), row.hash},
                             {QStringLiteral("closeCallThreshold"), row.closeCall}});
    SettingsView sheet;
    GroupingSection* grouping = sheet.groupingSection();
    // Compared with the preset and not only with the texts. In the offStepCloseCall row all three
    // texts read as balanced, and only this check shows that 15.7 was kept.
    EXPECT_EQ(sheet.sensitivityForTests().value(), row.expected);
    EXPECT_EQ(grouping->summaryTextForTests(), Sensitivity(row.expected).summary());
    EXPECT_EQ(grouping->timeWindowSlider()->valueText(), QString::fromUtf8(row.timeText));
    EXPECT_EQ(grouping->hashThresholdSlider()->valueText(), QString::fromUtf8(row.hashText));
    EXPECT_EQ(grouping->closeCallSlider()->valueText(), QString::fromUtf8(row.closeCallText));
    // The segment is found by an object name built from the raw value, such as
    // sensitivity.balanced. Custom has such a segment as well.
    auto* segment = sheet.findChild<QAbstractButton*>(QStringLiteral("sensitivity.") + Sensitivity(row.expected).rawValue());
    ASSERT_TRUE(segment);
    EXPECT_TRUE(segment->isChecked());
}

// A value that cannot be read falls back alone: a hash of 20.5 becomes 15, which together with the
// stored 30 and 15 gives balanced. A readable value is never rounded or clamped to fit, so a
// window of 30.5 gives custom, and 300 still shows as 300 seconds.
INSTANTIATE_TEST_SUITE_P(
    Table, SheetOpensOnStoredPreset,
    ::testing::Values(
        StoredRow{"balanced", 30.0, qint64(15), 15.0, Sensitivity::balanced, "30 seconds", "15 bits", "15%"},
        StoredRow{"closeCallOff", 30.0, qint64(15), 16.0, Sensitivity::custom, "30 seconds", "15 bits", "16%"},
        StoredRow{"conservative", 15.0, qint64(8), 8.0, Sensitivity::conservative, "15 seconds", "8 bits", "8%"},
        StoredRow{"aggressive", 60.0, qint64(20), 25.0, Sensitivity::aggressive, "60 seconds", "20 bits", "25%"},
        StoredRow{"aggressiveOff", 60.0, qint64(20), 24.0, Sensitivity::custom, "60 seconds", "20 bits", "24%"},
        // Integers read as reals and whole reals as integers.
        StoredRow{"integerWindow", qint64(30), 15.0, qint64(15), Sensitivity::balanced, "30 seconds", "15 bits", "15%"},
        // Off-step values are kept and shown truncated.
        StoredRow{"offStepWindow", 30.5, qint64(15), 15.0, Sensitivity::custom, "30 seconds", "15 bits", "15%"},
        StoredRow{"offStepCloseCall", 30.0, qint64(15), 15.7, Sensitivity::custom, "30 seconds", "15 bits", "15%"},
        // Unreadable values fall back to the registered ones.
        StoredRow{"fractionalHash", 30.0, 20.5, 15.0, Sensitivity::balanced, "30 seconds", "15 bits", "15%"},
        StoredRow{"textWindow", QStringLiteral("thirty"), qint64(15), 15.0, Sensitivity::balanced, "30 seconds",
                  "15 bits", "15%"},
        // Outside the sliders' ranges: shown and kept as they are.
        StoredRow{"beyondRange", 300.0, qint64(64), 2.0, Sensitivity::custom, "300 seconds", "64 bits", "2%"}),
    [](const ::testing::TestParamInfo<StoredRow>& info) { return std::string(info.param.name); });

}  // namespace
