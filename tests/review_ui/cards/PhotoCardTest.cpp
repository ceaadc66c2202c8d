/*
 * Builds single photo cards, without the review around them, and checks what they show and which
 * action a click runs. Tables of rows cover the border and badge of each keep state, the choice
 * between score and reason, and the room for the chip beside the full-size button. Further tests
 * cover percentages, aspect ratios, video and burst badges, clicks and the wrapping of a long
 * reason. The cards start from one scanned photo, which a test copies and edits before building
 * the card. Cards are sized and shown before visibility or geometry is read, because both depend
 * on the layout.
 */
#include <ostream>

#include <QLabel>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/kit/ReviewStyle.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Returns a copy, so a test can change the photo without touching the shared scan. The fixture's
// SetUp has to pass first, since at(0) needs a group with items.
PhotoItem scannedItem() { return scannedGroupOfSize(3).items.at(0); }

// A failed ASSERT in SetUp keeps GoogleTest from running the test body, so an empty scan shows as
// one clear failure in each test.
class PhotoCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMotionEnabledForTests(false);
        ASSERT_FALSE(scannedGroups().isEmpty());
    }
};

// A photo's two flags and everything the card must derive from them.
struct StateCase {
    const char* name;
    bool favorite;
    bool keeper;
    QColor border;
    qreal borderWidth;
    QString status;
    QString symbol;
    QString accessibleName;
};
void PrintTo(const StateCase& row, std::ostream* out) { *out << row.name; }

// Adds the rows to the common fixture, so its SetUp also runs before each row.
class CardStateTest : public PhotoCardTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CardStateTest, BorderBadgeAndLabelFollowTheState) {
    PhotoItem item = scannedItem();
    item.isFavorite = GetParam().favorite;
    PhotoCard card(item, 0.5, GetParam().keeper, [] {});
    card.resize(300, 300);
    card.show();
    EXPECT_EQ(card.borderColor(), GetParam().border);
    EXPECT_EQ(card.borderWidth(), GetParam().borderWidth);
    auto* badge = card.findChild<QLabel*>(QStringLiteral("statusBadge"));
    EXPECT_EQ(badge->property("statusText").toString(), GetParam().status);
    EXPECT_EQ(badge->property("symbol").toString(), GetParam().symbol);
    EXPECT_EQ(card.accessibleName(), GetParam().accessibleName);
    // Photos to delete shrink to 0.97.
    const QRectF rect = card.cardRect();
    // The photo is fitted into the 300 × 300 card. At 960 × 720 the ratio is 1.33, and 300 × 1.33
    // = 400 is more than the card has, so the full width is 300. Without a keep mark it is 300 ×
    // 0.97 = 291.
    const double fullWidth = std::min(300.0, 300.0 * card.aspectRatio());
    EXPECT_NEAR(rect.width(), GetParam().keeper ? fullWidth : fullWidth * 0.97, 0.5);
}

// The border of a photo to delete. QColor's comparison includes the alpha, so the plain red would
// not match.
QColor unkeptRed() {
    QColor colour = reviewstyle::red();
    colour.setAlphaF(0.55f);
    return colour;
}

// A favorite shows as protected whether it is kept or not: the flag decides colour, badge and
// name. The keep mark still decides the border width, 4 or 1.5, and the shrinking, so the unkept
// protected photo is drawn smaller too.
INSTANTIATE_TEST_SUITE_P(
    States, CardStateTest,
    ::testing::Values(StateCase{"ProtectedKeeper", true, true, reviewstyle::blue(), 4.0, "Protected", "lock.fill",
                                "Protected photo"},
                      StateCase{"ProtectedNotFlagged", true, false, reviewstyle::blue(), 1.5, "Protected", "lock.fill",
                                "Protected photo"},
                      StateCase{"Kept", false, true, reviewstyle::green(), 4.0, "KEEP", "checkmark.circle.fill",
                                "Photo to keep"},
                      StateCase{"ToDelete", false, false, unkeptRed(), 1.5, "DELETE", "trash.fill", "Photo to delete"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChipCase {
    const char* name;
    bool keeper;
    // No value means that no reason was given. An empty string is a reason without words, and the
    // card must treat both alike.
    std::optional<QString> explanation;
    bool explanationChip;
    QString value;
};
void PrintTo(const ChipCase& row, std::ostream* out) { *out << row.name; }

class CardChipTest : public PhotoCardTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(CardChipTest, ScoreOrReasonAndTheAccessibilityValue) {
    // The same score is written in two ways: 0.8765 reads 87.7% on the chip, with one decimal, and
    // 88 percent in the accessibility value.
    PhotoCard card(scannedItem(), 0.8765, GetParam().keeper, [] {}, {}, {}, GetParam().explanation);
    card.resize(400, 300);
    card.show();
    // The two chips take turns: exactly one of them is visible. The score's text is still set
    // while its chip is hidden, as the check on 87.7% shows for every row.
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("explanationChip"))->isVisible(), GetParam().explanationChip);
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("scoreChip"))->isVisible(), !GetParam().explanationChip);
    EXPECT_TRUE(card.findChild<QLabel*>(QStringLiteral("scoreChip"))->text().contains(QStringLiteral("87.7%")));
    EXPECT_EQ(card.accessibilityValue(), GetParam().value);
    // Only the end is compared, because the description starts with facts about the scanned file.
    // The ". " shows that the hint is joined on as its own sentence.
    EXPECT_TRUE(card.accessibleDescription().endsWith(QStringLiteral(". Click to keep or unkeep this photo")))
        << card.accessibleDescription().toStdString();
}

// The reason appears only for a keeper and only when it has words. In the other rows it is also
// absent from the accessibility value, so nothing is read out that is not on the card.
INSTANTIATE_TEST_SUITE_P(
    Chips, CardChipTest,
    ::testing::Values(ChipCase{"KeeperWithReason", true, QStringLiteral("Sharper than the others"), true,
                               "Quality score 88 percent. Why this one? Sharper than the others"},
                      ChipCase{"KeeperWithEmptyReason", true, QString(), false, "Quality score 88 percent"},
                      ChipCase{"NotKeptNeverShowsTheReason", false, QStringLiteral("Sharper"), false,
                               "Quality score 88 percent"},
                      ChipCase{"KeeperWithoutReason", true, std::nullopt, false, "Quality score 88 percent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoCardTest, PercentagesAndAspectRatios) {
    EXPECT_EQ(PhotoCard::percentText(0.873), QStringLiteral("87.3%"));
    EXPECT_EQ(PhotoCard::percentText(0.8765), QStringLiteral("87.7%"));
    EXPECT_EQ(PhotoCard::percentText(1.0), QStringLiteral("100.0%"));
    PhotoItem video = scannedItem();
    // Without a pixel size there is no ratio to compute, so the card falls back to a square: ratio
    // 1.0, and 200 high at 200 wide.
    video.pixelWidth = 0;
    video.pixelHeight = 0;
    video.mediaKind = PhotoItem::MediaKind::video;
    PhotoCard square(video, 0.5, true, [] {});
    EXPECT_EQ(square.aspectRatio(), 1.0);
    EXPECT_EQ(square.heightForWidth(200), 200);
    PhotoCard wide(scannedItem(), 0.5, true, [] {});
    // 400 × 720 / 960 = 300.
    EXPECT_EQ(wide.heightForWidth(400), 300);  // the fixture photos are 960 x 720
}

TEST_F(PhotoCardTest, BadgesForVideosAndBurstsVideoFirst) {
    PhotoItem item = scannedItem();
    item.mediaKind = PhotoItem::MediaKind::video;
    // An empty identifier still counts as a burst, since the badge is expected to be visible
    // below.
    item.burstIdentifier = QString();
    PhotoCard card(item, 0.5, true, [] {});
    card.resize(300, 300);
    card.show();
    auto* video = card.findChild<QLabel*>(QStringLiteral("videoBadge"));
    auto* burst = card.findChild<QLabel*>(QStringLiteral("burstBadge"));
    ASSERT_TRUE(video->isVisible());
    ASSERT_TRUE(burst->isVisible());
    // Both badges can show at once, and the video badge has to stand to the left. Their positions
    // mean something only after the card has been laid out.
    EXPECT_LT(video->x(), burst->x());
    EXPECT_EQ(video->property("symbol").toString(), QStringLiteral("play.fill"));
    EXPECT_EQ(burst->property("symbol").toString(), QStringLiteral("square.stack.3d.up.fill"));
    EXPECT_EQ(burst->toolTip(), QStringLiteral("Burst photo"));
    // The card shows the picture at display quality, fitted.
    EXPECT_TRUE(card.thumbnailForTests()->displayQuality());
    EXPECT_EQ(card.thumbnailForTests()->contentMode(), ThumbnailContentMode::fit);
}

// Plain click, Ctrl-click, and the full-size button, with and without the optional actions.
struct ChipRoomCase {
    const char* name;
    int width;
    bool favorite;
    std::optional<QString> explanation;
    double aspect = 0;  // width over height of the photo; 0 for the scanned photo's own
};
void PrintTo(const ChipRoomCase& row, std::ostream* out) { *out << row.name; }

class CardChipRoomTest : public PhotoCardTest, public ::testing::WithParamInterface<ChipRoomCase> {};

// The bottom chip and the full-size button share the card's foot without one covering the other,
// and the button's focus ring sits on its circle.
TEST_P(CardChipRoomTest, TheChipAndTheFullSizeButtonNeverCoverEachOther) {
    const ChipRoomCase& c = GetParam();
    PhotoItem item = scannedItem();
    item.isFavorite = c.favorite;
    // Changes the height and keeps the width: a ratio of 2.0 turns 960 × 720 into 960 × 480, so a
    // card 160 wide is only 80 high instead of 120.
    if (c.aspect > 0)
        item.pixelHeight = int(item.pixelWidth / c.aspect);
    PhotoCard card(item, 0.697, true, [] {}, {}, [] {}, c.explanation);
    // The height follows from the width, so the photo fills its card and no spare room around it
    // hides an overlap.
    card.resize(c.width, card.heightForWidth(c.width));
    card.show();
    // Lets pending layout work run, so the geometry read below is final.
    QCoreApplication::processEvents();
    // Each row with a reason is a keeper, so the presence of a reason alone tells which chip is on
    // show.
    const QWidget* chip = card.findChild<QWidget*>(c.explanation ? QStringLiteral("explanationChip") : QStringLiteral("scoreChip"));
    const QWidget* button = card.findChild<QWidget*>(QStringLiteral("viewFullSizeButton"));
    ASSERT_TRUE(chip && chip->isVisible());
    ASSERT_TRUE(button && button->isVisible());
    // The ring's rectangle is in the button's own coordinates. Moving it by the button's position
    // makes it comparable with geometry(), which is relative to the parent.
    const QRect circle = button->property("focusRingRect").toRect().translated(button->pos());
    EXPECT_FALSE(chip->geometry().intersects(button->geometry()))
        << "chip " << ::testing::PrintToString(chip->geometry()) << " under the button "
        << ::testing::PrintToString(button->geometry());
    EXPECT_TRUE(card.cardRect().toAlignedRect().contains(circle));
    EXPECT_TRUE(card.cardRect().toAlignedRect().contains(chip->geometry()));
    // Only the circle is held against the badge. The button's clickable frame is larger than its
    // circle, and on a low card it may reach the badge.
    const QRect badge = card.findChild<QWidget*>(QStringLiteral("statusBadge"))->geometry();
    EXPECT_FALSE(circle.intersects(badge)) << "the button's circle on the status badge";
}

// The widths run from a cramped 130 to a roomy 420, with long and short chips, and the protected
// rows bring the longer badge text as well.
INSTANTIATE_TEST_SUITE_P(
    Widths, CardChipRoomTest,
    ::testing::Values(ChipRoomCase{"ProtectedKeeperNarrow", 160, true, QStringLiteral("Kept your protected photo")},
                      ChipRoomCase{"ProtectedKeeperMedium", 230, true, QStringLiteral("Kept your protected photo")},
                      ChipRoomCase{"KeeperWide", 420, false, QStringLiteral("Sharpest, best exposed, eyes open")},
                      ChipRoomCase{"ScoreChipNarrow", 130, false, std::nullopt},
                      // A wide photo's low card has no room above the chip: the chip narrows.
                      ChipRoomCase{"LowCard", 160, true, QStringLiteral("Kept your protected photo"), 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoCardTest, ClicksRunTheRightAction) {
    struct Row {
        // The modifier and double-tap actions are optional, and each row says which of them the
        // card is given.
        bool modifierAction;
        bool doubleTapAction;
        Qt::KeyboardModifiers modifiers;
        bool onFullSizeButton;
        QString expected;  // which action ran, "" none
    };
    // Without a modifier action, a Ctrl-click falls back to the plain tap. Without a double-tap
    // action there is no full-size button, so a click on its corner is a tap on the card.
    const Row rows[] = {
        {true, true, Qt::NoModifier, false, "tap"},     {true, true, Qt::ControlModifier, false, "modifier"},
        {false, true, Qt::ControlModifier, false, "tap"}, {true, true, Qt::NoModifier, true, "double"},
        {true, false, Qt::NoModifier, true, "tap"},
    };
    for (const Row& row : rows) {
        // The actions append their names, so a click that ran two of them would give something
        // like "doubletap" and fail, where a plain assignment would hide the first.
        QString ran;
        PhotoCard card(
            scannedItem(), 0.5, true, [&] { ran += QStringLiteral("tap"); },
            row.modifierAction ? PhotoCard::Action([&] { ran += QStringLiteral("modifier"); }) : PhotoCard::Action(),
            row.doubleTapAction ? PhotoCard::Action([&] { ran += QStringLiteral("double"); }) : PhotoCard::Action());
        card.resize(400, 300);
        card.show();
        QWidget* button = card.findChild<QWidget*>(QStringLiteral("viewFullSizeButton"));
        EXPECT_EQ(button != nullptr, row.doubleTapAction);
        const QRect r = card.cardRect().toAlignedRect();
        const QPoint corner = r.bottomRight() - QPoint(20, 20);  // inside the button's 44-point frame
        // QTest sends the event straight to the widget it is given, without looking for the one
        // under the point. The button must therefore be addressed itself, with the point mapped
        // into its coordinates.
        if (row.onFullSizeButton && button)
            QTest::mouseClick(button, Qt::LeftButton, row.modifiers, button->mapFrom(&card, corner));
        else
            QTest::mouseClick(&card, Qt::LeftButton, row.modifiers, row.onFullSizeButton ? corner : r.center());
        EXPECT_EQ(ran, row.expected) << row.modifierAction << row.doubleTapAction << int(row.modifiers);
    }
}

// The reason on the keeper's chip, in the two lines a card of any width has room for: its words
// as they are, the second line ending in an ellipsis where the rest is cut.
TEST_F(PhotoCardTest, TheChipsReasonKeepsItsWordsWhenCut) {
    // One reason has a hyphen at which a line may break, and the other is too long for two lines
    // on a narrow card.
    const QString reasons[] = {QStringLiteral("Kept the full-size copy"),
                               QStringLiteral("Sharpest, best exposed, eyes open, and the largest file of the group")};
    // Steps through widths 90, 96 and so on up to 420, which makes 56 cards for each reason, so
    // that line breaks fall at many different places.
    for (const QString& reason : reasons)
        for (int width = 90; width <= 420; width += 6) {
            PhotoCard card(scannedItem(), 0.697, true, [] {}, {}, [] {}, reason);
            card.resize(width, card.heightForWidth(width));
            card.show();
            QCoreApplication::processEvents();
            // The label holds rich text. Reading it through a document gives the plain words with
            // their line breaks.
            QTextDocument shown;
            shown.setHtml(card.findChild<QLabel*>(QStringLiteral("explanationText"))->text());
            // The symbol's image turns into an object replacement character, which is no part of
            // the reason and is removed before the lines are split.
            QStringList lines = shown.toPlainText()
                                    .remove(QChar::ObjectReplacementCharacter)
                                    .replace(QChar::LineSeparator, QLatin1Char('\n'))
                                    .split(QLatin1Char('\n'));
            ASSERT_LE(lines.size(), 2);
            QString joined;
            for (QString& line : lines) {
                line = line.trimmed();
                // Undoes the wrapping. A line ending in a hyphen was broken inside a word, so
                // "Kept the full-" and "size copy" join without a space; other lines get one space
                // between them.
                const bool broken = joined.endsWith(QLatin1Char('-'));
                joined += (joined.isEmpty() || broken ? QString() : QStringLiteral(" ")) + line;
            }
            // The ellipsis (U+2026) marks a cut text and is taken off before the comparison.
            const bool cut = joined.endsWith(QChar(0x2026));
            if (cut)
                joined.chop(1);
            // A cut text must be the beginning of the reason, letter for letter. An uncut one must
            // be the whole reason, so words lost without an ellipsis fail here.
            EXPECT_TRUE(cut ? reason.startsWith(joined) : joined == reason)
                << width << ": " << lines.join(QStringLiteral(" | ")).toStdString();
        }
}

}  // namespace
