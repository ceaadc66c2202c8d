// Keys pressed while the side-by-side comparison is open over the real review screen: which
// the comparison takes (choice, zoom, browsing both sides with the arrows), which still reach
// the review's key map (Esc closes, Ctrl+Z undoes), and that every other key is swallowed
// without acting on the review behind it or leaving the screen.
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/look/Motion.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/screen/ReviewView.h"
#include "viewers/FaceToFaceOverlay.h"
#include "viewers/FaceToFaceView.h"
#include "viewers/PhotoPaneSync.h"
#include "tests/review_ui/KeyModifiers.h"
#include "tests/review_ui/ReviewKeyboardSupport.h"
#include "tests/review_ui/ScannedReview.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

enum class ComparisonEffect {
    swallowed,               // nothing changes, the comparison keeps the keyboard
    comparisonKeepsLeft,     // applyFaceToFaceChoice(left, right), then the comparison closes
    comparisonKeepsRight,    // applyFaceToFaceChoice(right, left), then it closes
    comparisonZooms,         // the shared zoom becomes the row's zoom
    comparisonBrowsesLeft,   // the left pane moves to the photo neither pane showed
    comparisonBrowsesRight,  // the right pane does
    reviewCloses,            // closeFaceToFace: id cleared, not maximized, keyboard to the review
    reviewUndoes,            // undoLastDelete: the deleted files are back, the comparison stays
};

// The first group is deleted before the comparison opens: the undo window is then open, or
// already past on the controller's clock.
enum class UndoWindow { none, open, expired };

struct ComparisonKeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    ComparisonEffect effect;
    double zoom = 2.0;  // the zoom afterwards; the comparison is at 2 before every key
    UndoWindow undo = UndoWindow::none;
};
void PrintTo(const ComparisonKeyCase& row, std::ostream* out) { *out << row.name; }

// The window around the review screen; records the key presses that reach it.
class WindowBehind : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class ReviewViewComparisonKeysTest : public ::testing::TestWithParam<ComparisonKeyCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        setMotionEnabledForTests(false);
        appDefaults().remove(QStringLiteral("confirmBeforeDelete"));
    }
    void TearDown() override { setMotionEnabledForTests(true); }

    std::map<QUuid, std::set<qsizetype>> marks() const {
        std::map<QUuid, std::set<qsizetype>> kept;
        for (const PhotoGroup& group : vm_->groups())
            kept[group.id] = group.keptIndices;
        for (const PhotoGroup& group : vm_->stagedGroups())
            kept[group.id] = group.keptIndices;
        return kept;
    }
    QList<QUuid> ids(const QList<PhotoGroup>& groups) const {
        QList<QUuid> result;
        for (const PhotoGroup& group : groups)
            result.append(group.id);
        return result;
    }

    QTemporaryDir root_;
    std::shared_ptr<HeldClock> clock_ = std::make_shared<HeldClock>();
    std::unique_ptr<ReviewViewModel> vm_;
};

TEST_P(ReviewViewComparisonKeysTest, KeyGoesToTheComparisonOrTheReviewMap) {
    const ComparisonKeyCase& row = GetParam();
    const ReviewFolder photos = writeReviewFolder(root_.filePath(QStringLiteral("photos")), 3);
    vm_ = std::make_unique<ReviewViewModel>(clock_);
    ASSERT_TRUE(scanForReview(*vm_, photos.path));
    ASSERT_EQ(vm_->groups().size(), 3);

    // The review screen in its window, as the window's content holds it.
    WindowBehind window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* review = new ReviewView(*vm_, &window);
    layout->addWidget(review);
    window.resize(1000, 680);
    window.show();
    ASSERT_TRUE(activateWindow(&window));

    if (row.undo != UndoWindow::none) {
        auto deletion = vm_->deleteGroupNow(vm_->groups()[0].id);
        settle(*vm_);
        ASSERT_EQ(existingCount(photos.allFiles()), 7);
        ASSERT_TRUE(vm_->isUndoAvailable());
        if (row.undo == UndoWindow::expired)
            clock_->advanceSeconds(121);  // past the window; its timer has not run yet
    }
    // The compared group has a neighbour on each side when nothing was deleted.
    const int comparedRow = row.undo == UndoWindow::none ? 1 : 0;
    const QUuid compared = vm_->groups()[comparedRow].id;
    clickGroupRow(*review, comparedRow);
    ASSERT_EQ(vm_->selectedGroupID(), compared);
    ASSERT_TRUE(pressOnFocus(Qt::Key_F));
    auto* overlay = review->findChild<FaceToFaceOverlay*>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->isOpen());
    QPointer<FaceToFaceView> view = overlay->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view; }, 5000))
        << "the comparison takes the keyboard";

    // Both shown photos kept, the third marked; zoomed to 2 and filling the window.
    const qsizetype left = view->leftIndex();
    const qsizetype right = view->rightIndex();
    const qsizetype third = 3 - left - right;
    ASSERT_NE(left, right);
    vm_->keepOnly(compared, left);
    vm_->toggleKeep(compared, right);
    view->sync().endMagnification(2.0);
    overlay->setMaximized(true);
    settle(*vm_);

    const auto marksBefore = marks();
    const QList<QUuid> groupsBefore = ids(vm_->groups());
    const int filesBefore = existingCount(photos.allFiles());
    ASSERT_EQ(QApplication::focusWidget(), view);
    ASSERT_TRUE(pressOnFocus(row.key, row.modifiers));
    settle(*vm_);
    if (row.effect == ComparisonEffect::reviewUndoes) {
        // Files move back on a worker; the bound only guards against a hang.
        static_cast<void>(QTest::qWaitFor([&] { return existingCount(photos.allFiles()) == 9; }, 60000));
    }

    EXPECT_TRUE(window.keys.empty()) << "no key goes on to the window behind the comparison";
    EXPECT_EQ(vm_->selectedGroupID(), compared) << "the selection stays, arrows included";
    EXPECT_EQ(ids(vm_->groups()), groupsBefore);
    EXPECT_TRUE(vm_->stagedGroups().isEmpty());

    auto expectedMarks = marksBefore;
    int expectedFiles = filesBefore;
    const bool closes = row.effect == ComparisonEffect::comparisonKeepsLeft || row.effect == ComparisonEffect::comparisonKeepsRight ||
                        row.effect == ComparisonEffect::reviewCloses;
    if (row.effect == ComparisonEffect::comparisonKeepsLeft)
        expectedMarks[compared] = {left};
    if (row.effect == ComparisonEffect::comparisonKeepsRight)
        expectedMarks[compared] = {right};
    if (row.effect == ComparisonEffect::reviewUndoes) {
        expectedFiles = 9;
        EXPECT_FALSE(vm_->lastReceipt().has_value());
    }
    EXPECT_EQ(marks(), expectedMarks);
    EXPECT_EQ(existingCount(photos.allFiles()), expectedFiles);

    if (closes) {
        EXPECT_TRUE(vm_->faceToFaceGroupID().isNull());
        EXPECT_FALSE(overlay->isOpen());
        EXPECT_FALSE(overlay->isMaximized()) << "a close un-maximizes the next opening";
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == review || review->isAncestorOf(focus)) && !overlay->isAncestorOf(focus))
            << "the keyboard goes back to the review";
        return;
    }
    EXPECT_EQ(vm_->faceToFaceGroupID(), compared);
    ASSERT_TRUE(overlay->isOpen());
    ASSERT_EQ(overlay->view(), view) << "the same comparison stays open";
    EXPECT_TRUE(overlay->isMaximized());
    QWidget* kept = QApplication::focusWidget();
    EXPECT_TRUE(kept && (kept == view || overlay->isAncestorOf(kept))) << "the comparison keeps the keyboard";
    const qsizetype expectedLeft = row.effect == ComparisonEffect::comparisonBrowsesLeft ? third : left;
    const qsizetype expectedRight = row.effect == ComparisonEffect::comparisonBrowsesRight ? third : right;
    EXPECT_EQ(view->leftIndex(), expectedLeft);
    EXPECT_EQ(view->rightIndex(), expectedRight);
    EXPECT_DOUBLE_EQ(view->sync().zoom(), row.effect == ComparisonEffect::comparisonZooms ? row.zoom : 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReviewViewComparisonKeysTest,
    ::testing::Values(
        // The comparison's own keys.
        ComparisonKeyCase{"OneKeepsTheLeftPhoto", Qt::Key_1, none, ComparisonEffect::comparisonKeepsLeft},
        ComparisonKeyCase{"TwoKeepsTheRightPhoto", Qt::Key_2, none, ComparisonEffect::comparisonKeepsRight},
        ComparisonKeyCase{"EqualsZoomsIn", Qt::Key_Equal, none, ComparisonEffect::comparisonZooms, 2.5},
        ComparisonKeyCase{"PlusZoomsIn", Qt::Key_Plus, none, ComparisonEffect::comparisonZooms, 2.5},
        ComparisonKeyCase{"MinusZoomsOut", Qt::Key_Minus, none, ComparisonEffect::comparisonZooms, 1.5},
        ComparisonKeyCase{"ZeroResetsTheZoom", Qt::Key_0, none, ComparisonEffect::comparisonZooms, 1.0},
        ComparisonKeyCase{"LeftBrowsesTheRightSide", Qt::Key_Left, none, ComparisonEffect::comparisonBrowsesRight},
        ComparisonKeyCase{"RightBrowsesTheRightSide", Qt::Key_Right, none, ComparisonEffect::comparisonBrowsesRight},
        // Up and Down are the comparison's while it is open: they never move the selection.
        ComparisonKeyCase{"UpBrowsesTheLeftSide", Qt::Key_Up, none, ComparisonEffect::comparisonBrowsesLeft},
        ComparisonKeyCase{"DownBrowsesTheLeftSide", Qt::Key_Down, none, ComparisonEffect::comparisonBrowsesLeft},
        // Esc closes; Ctrl+Z undoes from the review's map.
        ComparisonKeyCase{"EscCloses", Qt::Key_Escape, none, ComparisonEffect::reviewCloses},
        ComparisonKeyCase{"CtrlZUndoes", Qt::Key_Z, ctrl, ComparisonEffect::reviewUndoes, 2.0, UndoWindow::open},
        ComparisonKeyCase{"CtrlZAfterTheWindow", Qt::Key_Z, ctrl, ComparisonEffect::swallowed, 2.0, UndoWindow::expired},
        ComparisonKeyCase{"CtrlZWithNothingToUndo", Qt::Key_Z, ctrl, ComparisonEffect::swallowed},
        // Everything else is swallowed: no review action behind the comparison.
        ComparisonKeyCase{"ShiftedPlusIsNoZoom", Qt::Key_Plus, shift, ComparisonEffect::swallowed},
        ComparisonKeyCase{"KeypadPlusIsNoZoom", Qt::Key_Plus, keypad, ComparisonEffect::swallowed},
        ComparisonKeyCase{"CtrlOneIsNoChoice", Qt::Key_1, ctrl, ComparisonEffect::swallowed},
        ComparisonKeyCase{"CtrlLeftBrowsesNothing", Qt::Key_Left, ctrl, ComparisonEffect::swallowed},
        ComparisonKeyCase{"ShiftDownBrowsesNothing", Qt::Key_Down, shift, ComparisonEffect::swallowed},
        ComparisonKeyCase{"ThreeTogglesNothing", Qt::Key_3, none, ComparisonEffect::swallowed},
        ComparisonKeyCase{"JMovesNothing", Qt::Key_J, none, ComparisonEffect::swallowed},
        ComparisonKeyCase{"KMovesNothing", Qt::Key_K, none, ComparisonEffect::swallowed},
        ComparisonKeyCase{"ReturnSetsNothingAside", Qt::Key_Return, none, ComparisonEffect::swallowed},
        ComparisonKeyCase{"KeypadEnterSetsNothingAside", Qt::Key_Enter, keypad, ComparisonEffect::swallowed},
        ComparisonKeyCase{"FOpensNothing", Qt::Key_F, none, ComparisonEffect::swallowed},
        ComparisonKeyCase{"DDeletesNothing", Qt::Key_D, none, ComparisonEffect::swallowed},
        ComparisonKeyCase{"ShiftDMarksNothing", Qt::Key_D, shift, ComparisonEffect::swallowed},
        ComparisonKeyCase{"ShiftKKeepsNothing", Qt::Key_K, shift, ComparisonEffect::swallowed},
        ComparisonKeyCase{"TabStaysInTheComparison", Qt::Key_Tab, none, ComparisonEffect::swallowed},
        ComparisonKeyCase{"UnboundKey", Qt::Key_Q, none, ComparisonEffect::swallowed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
