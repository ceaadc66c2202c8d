/*
 * Checks what a GroupRow shows for a group of three photos: title, badges, date, explanation
 * symbol and thumbnail. Each case starts from the same scanned group with all photos kept and no
 * explanation, changes it through its shape function, and lists what the row should then show. The
 * row is built only after that change, and its labels are looked up by object name.
 */
#include <ostream>

#include <QLabel>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/groups/GroupRow.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

struct RowCase {
    const char* name;
    // Runs before the row exists, so it may change any part of the group.
    std::function<void(PhotoGroup&)> shape;  // applied to the scanned group of 3
    QString title;
    qsizetype pending;  // 0: no trash label
    bool lock;
    QString origin;  // empty: no badge
    bool date;
    // An empty string differs from none: the symbol is then shown, with an empty tooltip.
    std::optional<QString> tooltip;  // none: no eye symbol
    // Position in group.items of the photo the row's thumbnail should stand for.
    qsizetype shownIndex;
};
void PrintTo(const RowCase& row, std::ostream* out) { *out << row.name; }

class GroupRowTest : public ::testing::TestWithParam<RowCase> {
protected:
    void SetUp() override { setMotionEnabledForTests(false); }
};

TEST_P(GroupRowTest, ShowsTheGroupAtAGlance) {
    PhotoGroup group = scannedGroupOfSize(3);
    ASSERT_EQ(group.items.size(), 3);
    // Clears whatever the scan itself decided, so each case differs only by its own changes.
    group.localExplanation.reset();
    group.keptIndices = {0, 1, 2};
    GetParam().shape(group);
    GroupRow row(group);
    row.resize(270, GroupRow::rowHeight);
    // Needed for the checks below: isVisible() is false for a child whose parent hasn't been
    // shown.
    row.show();
    auto label = [&](const char* name) { return row.findChild<QLabel*>(QString::fromLatin1(name)); };
    EXPECT_EQ(label("groupRowTitle")->text(), GetParam().title);
    EXPECT_EQ(label("pendingBadge")->isVisible(), GetParam().pending > 0);
    if (GetParam().pending > 0) {
        // Only the end is compared, so the test doesn't depend on what comes before the count.
        EXPECT_TRUE(label("pendingBadge")->text().endsWith(QString::number(GetParam().pending)));
    }
    EXPECT_EQ(label("lockBadge")->isVisible(), GetParam().lock);
    EXPECT_EQ(label("originBadge")->isVisible(), !GetParam().origin.isEmpty());
    if (!GetParam().origin.isEmpty()) {
        EXPECT_EQ(label("originBadge")->text(), GetParam().origin);
    }
    EXPECT_EQ(label("groupRowDate")->isVisible(), GetParam().date);
    EXPECT_EQ(label("explanationSymbol")->isVisible(), GetParam().tooltip.has_value());
    if (GetParam().tooltip) {
        EXPECT_EQ(label("explanationSymbol")->toolTip(), *GetParam().tooltip);
    }
    // Compares the item given to the thumbnail, so no picture has to load. The lowest kept index
    // is expected, or the proposed keeper when nothing is kept.
    EXPECT_EQ(row.findChild<PhotoThumbnail*>()->itemForTests().id, group.items[GetParam().shownIndex].id);
}

// Works on its own copy, so the item passed in keeps its date.
PhotoItem withoutDate(PhotoItem item) {
    item.creationDate.reset();
    return item;
}
PhotoItem asFavorite(PhotoItem item) {
    item.isFavorite = true;
    return item;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GroupRowTest,
    ::testing::Values(
        RowCase{"AllKept",
                [](PhotoGroup& g) { g.keptIndices = {0, 1, 2}; },
                "Keep 3 of 3", 0, false, "", true, std::nullopt, 0},
        RowCase{"OneKept",
                [](PhotoGroup& g) { g.keptIndices = {2}; },
                "Keep 1 of 3", 2, false, "", true, std::nullopt, 2},
        RowCase{"NothingKeptShowsTheProposedKeeper",
                [](PhotoGroup& g) {
                    // With nothing kept all three are pending, and the thumbnail falls back to
                    // index 1, not to the first photo.
                    g.keptIndices.clear();
                    g.proposedKeeperIndex = 1;
                },
                "Keep 0 of 3", 3, false, "", true, std::nullopt, 1},
        RowCase{"ProtectedPhotoNotShownStillLocks",
                [](PhotoGroup& g) {
                    g.keptIndices = {0, 2};
                    // The favourite is at index 2 while the thumbnail shows index 0, so the lock
                    // must come from the whole group. One of three is unkept, hence 1 pending.
                    g.items[2] = asFavorite(g.items[2]);
                },
                "Keep 2 of 3", 1, true, "", true, std::nullopt, 0},
        RowCase{"BurstWithEmptyExplanation",
                [](PhotoGroup& g) {
                    g.origin = GroupOrigin::burst;
                    // Present but empty, unlike the reset explanation of the other cases.
                    g.localExplanation = QString();
                },
                "Keep 3 of 3", 0, false, "BURST", true, QString(), 0},
        RowCase{"VideoWithExplanation",
                [](PhotoGroup& g) {
                    g.origin = GroupOrigin::video;
                    g.localExplanation = QStringLiteral("Sharpest of the set");
                },
                "Keep 3 of 3", 0, false, "VIDEO", true, QStringLiteral("Sharpest of the set"), 0},
        RowCase{"FirstItemWithoutDate",
                [](PhotoGroup& g) { g.items[0] = withoutDate(g.items[0]); },
                "Keep 3 of 3", 0, false, "", false, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
