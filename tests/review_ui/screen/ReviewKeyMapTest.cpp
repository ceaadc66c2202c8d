/*
 * Sends one key event at a time to the review key map and checks what changed in a real review of
 * scanned photos. Each table row names a starting state, a key and the one effect expected. The
 * test arranges that state, takes a snapshot, handles the key and takes a second snapshot. It then
 * edits a copy of the first snapshot by the row's effect and compares it field by field with the
 * second, so an unwanted side effect fails as surely as a missing one. Two further tests check the
 * legend text and that no key is bound twice.
 */
#include <ostream>
#include <map>
#include <set>

#include <QKeyEvent>
#include <QtTest/QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/screen/ReviewKeyMap.h"
#include "tests/review_ui/KeyModifiers.h"
#include "tests/review_ui/ScannedReview.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The stale value selects a freshly made id that belongs to no group, which is a different case
// from the null id of none.
enum class Selection { first, middle, last, none, stale };
enum class Overlay { closed, open, stale };
enum class Undo { none, open, expired };

// Rows fill this by position, so the order of the fields is part of the table: a new field belongs
// at the end, or the constants below change meaning. Fields left out keep the defaults given here.
struct Arrange {
    Selection selection = Selection::last;
    Overlay overlay = Overlay::closed;
    bool confirmBeforeDelete = false;
    bool nothingMarked = false;  // the selected group keeps every photo
    Undo undo = Undo::none;      // the first group was deleted before the key
};

// Names the one change a key may make to the snapshot. The test's second switch turns each value
// into expected data, so a new effect needs a case there too; without one the row would be checked
// as if nothing should change.
enum class Effect {
    none,
    selectFirst,
    selectMiddle,
    toggle,  // the keep mark of photo `photo` of the selected group
    keepAll,
    markAll,
    setAside,
    openOverlay,
    closeOverlay,
    askConfirmation,
    deleteGroup,
    undo,
};

// The effect and the handled flag are separate because a key can be taken without doing anything.
// Down on the last group changes nothing yet is handled, while 0 changes nothing and is left for
// others.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    Arrange setup;
    Effect effect;
    bool handled;
    // Zero-based index, so the row for key 2 carries 1. It is read for the toggle effect only;
    // rows that need a later field write 0 here just to reach it.
    int photo = 0;
    bool autoRepeat = false;
    const char* text = nullptr;  // typed text of the event, when not the key's own
};
// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }


// What a user could see of the review, before and after a key.
struct Snapshot {
    QList<QUuid> groupIDs;
    QList<QUuid> stagedIDs;
    QUuid selected;
    QUuid faceToFace;
    // Holds groups under review and set-aside groups alike, keyed by id. A group that moves from
    // one list to the other must therefore keep its entry unchanged, which checks that its marks
    // travel with it.
    std::map<QUuid, std::set<qsizetype>> kept;
    int filesOnDisk = 0;
    int closeCalls = 0;
    QList<QUuid> confirmRequests;
};

// GoogleTest builds a new fixture object for every row, so the folder, the model and the recorded
// calls start fresh each time.
class ReviewKeyMapTest : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // The setting lives outside the fixture, so it is cleared before each row as well as after
        // it. A value left behind by another test would turn a plain D into a question.
        appDefaults().remove(QStringLiteral("confirmBeforeDelete"));
    }
    void TearDown() override { appDefaults().remove(QStringLiteral("confirmBeforeDelete")); }

    Snapshot snapshot() const {
        Snapshot s;
        for (const PhotoGroup& group : vm_->groups()) {
            s.groupIDs.append(group.id);
            s.kept[group.id] = group.keptIndices;
        }
        for (const PhotoGroup& group : vm_->stagedGroups()) {
            s.stagedIDs.append(group.id);
            s.kept[group.id] = group.keptIndices;
        }
        s.selected = vm_->selectedGroupID();
        s.faceToFace = vm_->faceToFaceGroupID();
        s.filesOnDisk = existingCount(folder_.allFiles());
        s.closeCalls = closeCalls_;
        s.confirmRequests = confirmRequests_;
        return s;
    }

    // Looks the group up in the model as it is now, so after the key it sees the new state. An id
    // that matches no group under review yields a shared empty group.
    const PhotoGroup& group(const QUuid& id) const {
        for (const PhotoGroup& g : vm_->groups())
            if (g.id == id)
                return g;
        static const PhotoGroup none;
        return none;
    }

    // Members are destroyed in reverse order, so the model goes away before the temporary folder
    // it scanned is removed. Keep this one declared ahead of the model.
    QTemporaryDir root_;
    ReviewFolder folder_;
    // Shared with the model so that a row can move time past the undo window without waiting for
    // it.
    std::shared_ptr<HeldClock> clock_ = std::make_shared<HeldClock>();
    std::unique_ptr<ReviewViewModel> vm_;
    int closeCalls_ = 0;
    QList<QUuid> confirmRequests_;
};

TEST_P(ReviewKeyMapTest, KeyReachesTheExpectedControllerCall) {
    const KeyCase& row = GetParam();
    folder_ = writeReviewFolder(root_.filePath(QStringLiteral("photos")), 3);
    vm_ = std::make_unique<ReviewViewModel>(clock_);
    ASSERT_TRUE(scanForReview(*vm_, folder_.path));
    ASSERT_EQ(vm_->groups().size(), 3) << "the fixture makes one group per set";
    // The later numbers rest on this: three sets of three photos make 9 files, and deleting one
    // group's two marked photos leaves 7.
    for (const PhotoGroup& g : vm_->groups())
        ASSERT_EQ(g.itemsToDelete().size(), 2) << "each set keeps its sharp photo";

    const Arrange& setup = row.setup;
    // The deletion comes before the selection is arranged because it removes a group. The list is
    // read again afterwards, so first and last refer to the two groups that remain.
    if (setup.undo != Undo::none) {
        auto deletion = vm_->deleteGroupNow(vm_->groups()[0].id);
        settle(*vm_);
        ASSERT_EQ(vm_->groups().size(), 2);
        ASSERT_EQ(existingCount(folder_.allFiles()), 7);
        ASSERT_TRUE(vm_->isUndoAvailable());
        if (setup.undo == Undo::expired)
            clock_->advanceSeconds(121);  // past the window; its timer has not run yet
    }
    const QList<PhotoGroup> groups = vm_->groups();
    switch (setup.selection) {
    case Selection::first: vm_->setSelectedGroupID(groups.first().id); break;
    case Selection::middle: vm_->setSelectedGroupID(groups[1].id); break;
    case Selection::last: vm_->setSelectedGroupID(groups.last().id); break;
    case Selection::none: vm_->setSelectedGroupID({}); break;
    case Selection::stale: vm_->setSelectedGroupID(QUuid::createUuid()); break;
    }
    // Must follow the selection above, since it acts on the selected group. With every photo kept,
    // D has nothing left to delete.
    if (setup.nothingMarked)
        vm_->keepAll(vm_->selectedGroupID());
    // The comparison is opened on the last group, which the rows with an open comparison also
    // select. The deletion in the undo rows takes the first group, so this id still names a group
    // under review.
    if (setup.overlay == Overlay::open)
        vm_->setFaceToFaceGroupID(groups.last().id);
    else if (setup.overlay == Overlay::stale)
        vm_->setFaceToFaceGroupID(QUuid::createUuid());
    if (setup.confirmBeforeDelete)
        appDefaults().set(QStringLiteral("confirmBeforeDelete"), true);
    // Lets the arranging steps finish first, so that their changes land in the first snapshot and
    // are not blamed on the key.
    settle(*vm_);

    // The close callback counts its calls and also clears the id, as the screen would. The
    // confirmation callback only records the id, so a row that asks must end with all files still
    // in place.
    ReviewKeyMap keys(*vm_, ReviewKeyTarget{
                                [this] {
                                    ++closeCalls_;
                                    vm_->setFaceToFaceGroupID({});
                                },
                                [this](QUuid id) { confirmRequests_.append(id); },
                            });
    const Snapshot before = snapshot();
    const QString text = row.text ? QString::fromUtf8(row.text) : QString();
    // The event goes straight to the key map and not through a widget, so neither a window nor
    // keyboard focus is needed here.
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, text, row.autoRepeat);
    EXPECT_EQ(keys.handle(event), row.handled);
    settle(*vm_);
    // The result of the wait is dropped on purpose: if the files do not return, the file count
    // compared below fails and prints the model's notice.
    if (row.effect == Effect::undo) {
        // Files move back on a worker; the bound only guards against a hang.
        static_cast<void>(QTest::qWaitFor([&] { return existingCount(folder_.allFiles()) == 9; }, 60000));
    }
    const Snapshot after = snapshot();

    Snapshot expected = before;
    // This is -1 when the selection is null or stale. It is used only for setting aside and
    // deleting, and the rows with those effects select a real group.
    const qsizetype selectedIndex = before.groupIDs.indexOf(before.selected);
    switch (row.effect) {
    case Effect::none: break;
    case Effect::selectFirst: expected.selected = before.groupIDs.first(); break;
    case Effect::selectMiddle: expected.selected = before.groupIDs[1]; break;
    case Effect::toggle: {
        // Erasing returns 0 when the photo was not kept, and then it is inserted. With only photo
        // 0 kept, key 2 gives index 1, nothing is erased, and the expected set becomes 0 and 1.
        std::set<qsizetype>& kept = expected.kept[before.selected];
        if (!kept.erase(row.photo))
            kept.insert(row.photo);
        break;
    }
    case Effect::keepAll:
        for (qsizetype i = 0; i < group(before.selected).items.size(); ++i)
            expected.kept[before.selected].insert(i);
        break;
    // Protected photos cannot be marked for deletion, so the expected kept set is the group's
    // protected indices and not simply an empty set.
    case Effect::markAll: expected.kept[before.selected] = group(before.selected).protectedIndices(); break;
    case Effect::setAside:
        expected.groupIDs.removeAt(selectedIndex);
        expected.stagedIDs.append(before.selected);
        // The next group is preferred, and the previous one is taken at the end of the list. Of
        // three groups, setting aside index 2 selects index 1, and setting aside index 0 also
        // selects the group that was at index 1.
        expected.selected = selectedIndex + 1 < before.groupIDs.size() ? before.groupIDs[selectedIndex + 1]
                                                                       : before.groupIDs[selectedIndex - 1];
        break;
    case Effect::openOverlay: expected.faceToFace = before.selected; break;
    case Effect::closeOverlay:
        expected.faceToFace = QUuid();
        expected.closeCalls = 1;
        break;
    case Effect::askConfirmation: expected.confirmRequests = {before.selected}; break;
    case Effect::deleteGroup:
        expected.groupIDs.removeAt(selectedIndex);
        // The group's marks vanish with it, unlike when it is set aside. Two files go, so 9 on
        // disk become 7.
        expected.kept.erase(before.selected);
        expected.filesOnDisk -= 2;
        expected.selected = after.selected;  // where the selection goes is the controller's
        break;
    // Only the file count changes. The deleted group is not expected back in the list, so the ids
    // and marks must equal those from before the key.
    case Effect::undo: expected.filesOnDisk = folder_.allFiles().size(); break;
    }
    EXPECT_EQ(after.groupIDs, expected.groupIDs);
    EXPECT_EQ(after.stagedIDs, expected.stagedIDs);
    EXPECT_EQ(after.selected, expected.selected);
    EXPECT_EQ(after.faceToFace, expected.faceToFace);
    EXPECT_EQ(after.kept, expected.kept);
    EXPECT_EQ(after.filesOnDisk, expected.filesOnDisk) << vm_->transientNotice().toStdString();
    EXPECT_EQ(after.closeCalls, expected.closeCalls);
    EXPECT_EQ(after.confirmRequests, expected.confirmRequests);
}

const Arrange onLast{};
const Arrange onFirst{Selection::first};
const Arrange noSelection{Selection::none};
const Arrange staleSelection{Selection::stale};
const Arrange overlayOpen{Selection::last, Overlay::open};
// Starts on the first group so that Down has somewhere to go; the move proves that the stale
// comparison id did not swallow the key.
const Arrange staleOverlayOnFirst{Selection::first, Overlay::stale};
const Arrange confirmOn{Selection::last, Overlay::closed, true};
const Arrange nothingMarked{Selection::last, Overlay::closed, false, true};
const Arrange nothingMarkedConfirmOn{Selection::last, Overlay::closed, true, true};
const Arrange undoOpen{Selection::last, Overlay::closed, false, false, Undo::open};
const Arrange undoOpenOverlayOpen{Selection::last, Overlay::open, false, false, Undo::open};
const Arrange undoExpired{Selection::last, Overlay::closed, false, false, Undo::expired};

// A bare none, shift, ctrl, alt or keypad in a row is a key modifier; the enum values of the same
// name are always written with their type. The last argument turns the row name into the test
// name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReviewKeyMapTest,
    ::testing::Values(
        // Moving: one press, one group; no wrap-around.
        KeyCase{"UpFromLastMovesOneGroup", Qt::Key_Up, none, onLast, Effect::selectMiddle, true},
        KeyCase{"KFromLastMovesOneGroup", Qt::Key_K, none, onLast, Effect::selectMiddle, true},
        KeyCase{"DownOnLastStays", Qt::Key_Down, none, onLast, Effect::none, true},
        KeyCase{"JOnLastStays", Qt::Key_J, none, onLast, Effect::none, true},
        KeyCase{"DownFromFirst", Qt::Key_Down, none, onFirst, Effect::selectMiddle, true},
        KeyCase{"JFromFirst", Qt::Key_J, none, onFirst, Effect::selectMiddle, true},
        KeyCase{"UpOnFirstStays", Qt::Key_Up, none, onFirst, Effect::none, true},
        KeyCase{"KWithoutSelection", Qt::Key_K, none, noSelection, Effect::none, true},
        KeyCase{"ShiftDownIsNotAMove", Qt::Key_Down, shift, onFirst, Effect::none, false},
        KeyCase{"CtrlJIsNotAMove", Qt::Key_J, ctrl, onFirst, Effect::none, false},
        // Digits toggle the keep mark of photo n; the last kept photo stays kept.
        KeyCase{"TwoTogglesSecondPhoto", Qt::Key_2, none, onLast, Effect::toggle, true, 1},
        KeyCase{"ThreeTogglesThirdPhoto", Qt::Key_3, none, onLast, Effect::toggle, true, 2},
        KeyCase{"KeypadTwo", Qt::Key_2, keypad, onLast, Effect::toggle, true, 1},
        KeyCase{"OneOnTheOnlyKeptPhotoChangesNothing", Qt::Key_1, none, onLast, Effect::none, true},
        KeyCase{"FourOnAGroupOfThree", Qt::Key_4, none, onLast, Effect::none, false},
        KeyCase{"Zero", Qt::Key_0, none, onLast, Effect::none, false},
        KeyCase{"ShiftTwo", Qt::Key_2, shift, onLast, Effect::none, false},
        KeyCase{"ShiftedTwoAsTyped", Qt::Key_At, shift, onLast, Effect::none, false, 0, false, "@"},
        KeyCase{"CtrlTwo", Qt::Key_2, ctrl, onLast, Effect::none, false},
        KeyCase{"AltTwo", Qt::Key_2, alt, onLast, Effect::none, false},
        KeyCase{"DigitWithoutSelection", Qt::Key_2, none, noSelection, Effect::none, false},
        KeyCase{"DigitWithStaleSelection", Qt::Key_2, none, staleSelection, Effect::none, false},
        // Shift-K and Shift-D.
        KeyCase{"ShiftKKeepsAll", Qt::Key_K, shift, onLast, Effect::keepAll, true},
        KeyCase{"ShiftKWithoutSelection", Qt::Key_K, shift, noSelection, Effect::none, true},
        KeyCase{"ShiftDMarksAll", Qt::Key_D, shift, onLast, Effect::markAll, true},
        KeyCase{"ShiftDWithoutSelection", Qt::Key_D, shift, noSelection, Effect::none, true},
        KeyCase{"CtrlShiftKIsNotKeepAll", Qt::Key_K, ctrl | shift, onLast, Effect::none, false},
        // Return sets the selected group aside; the selection moves to a neighbour.
        KeyCase{"ReturnSetsAside", Qt::Key_Return, none, onLast, Effect::setAside, true},
        KeyCase{"KeypadEnterSetsAside", Qt::Key_Enter, keypad, onFirst, Effect::setAside, true},
        KeyCase{"ReturnWithoutSelection", Qt::Key_Return, none, noSelection, Effect::none, true},
        KeyCase{"ReturnWithStaleSelection", Qt::Key_Return, none, staleSelection, Effect::none, true},
        // F opens the comparison of the selected group.
        KeyCase{"FOpensComparison", Qt::Key_F, none, onLast, Effect::openOverlay, true},
        KeyCase{"FWithoutSelection", Qt::Key_F, none, noSelection, Effect::none, true},
        // D deletes the selected group's marked photos, once, and only as plain D.
        KeyCase{"DDeletesGroupNow", Qt::Key_D, none, onLast, Effect::deleteGroup, true},
        KeyCase{"HeldDRepeatDeletesNothing", Qt::Key_D, none, onLast, Effect::none, true, 0, true},
        KeyCase{"CtrlDIsNoDeletion", Qt::Key_D, ctrl, onLast, Effect::none, false},
        KeyCase{"AltDIsNoDeletion", Qt::Key_D, alt, onLast, Effect::none, false},
        KeyCase{"DWithConfirmationAsks", Qt::Key_D, none, confirmOn, Effect::askConfirmation, true},
        KeyCase{"DWithNothingMarked", Qt::Key_D, none, nothingMarked, Effect::none, true},
        KeyCase{"DWithNothingMarkedDoesNotAsk", Qt::Key_D, none, nothingMarkedConfirmOn, Effect::none, true},
        KeyCase{"DWithoutSelection", Qt::Key_D, none, noSelection, Effect::none, true},
        KeyCase{"TypedTextIsNotLookedAt", Qt::Key_X, none, onLast, Effect::none, false, 0, false, "d"},
        KeyCase{"UnboundKey", Qt::Key_Q, none, onLast, Effect::none, false},
        KeyCase{"EscWithoutComparison", Qt::Key_Escape, none, onLast, Effect::none, false},
        // The open comparison takes every key; Esc closes it.
        KeyCase{"EscClosesComparison", Qt::Key_Escape, none, overlayOpen, Effect::closeOverlay, true},
        KeyCase{"DownWithComparison", Qt::Key_Down, none, overlayOpen, Effect::none, true},
        KeyCase{"UpWithComparison", Qt::Key_Up, none, overlayOpen, Effect::none, true},
        KeyCase{"JWithComparison", Qt::Key_J, none, overlayOpen, Effect::none, true},
        KeyCase{"KWithComparison", Qt::Key_K, none, overlayOpen, Effect::none, true},
        KeyCase{"ReturnWithComparison", Qt::Key_Return, none, overlayOpen, Effect::none, true},
        KeyCase{"FWithComparison", Qt::Key_F, none, overlayOpen, Effect::none, true},
        KeyCase{"DWithComparison", Qt::Key_D, none, overlayOpen, Effect::none, true},
        KeyCase{"DigitWithComparison", Qt::Key_2, none, overlayOpen, Effect::none, true},
        KeyCase{"ShiftDWithComparison", Qt::Key_D, shift, overlayOpen, Effect::none, true},
        KeyCase{"UnboundKeyWithComparison", Qt::Key_Q, none, overlayOpen, Effect::none, true},
        // A comparison id naming no group under review is no comparison.
        KeyCase{"StaleComparisonSwallowsNothing", Qt::Key_Down, none, staleOverlayOnFirst, Effect::selectMiddle, true},
        KeyCase{"EscWithStaleComparison", Qt::Key_Escape, none, staleOverlayOnFirst, Effect::none, false},
        // Ctrl+Z undoes while the undo window is open, also over the comparison.
        KeyCase{"CtrlZUndoes", Qt::Key_Z, ctrl, undoOpen, Effect::undo, true},
        KeyCase{"CtrlZUndoesOverComparison", Qt::Key_Z, ctrl, undoOpenOverlayOpen, Effect::undo, true},
        KeyCase{"CtrlZAfterTheWindow", Qt::Key_Z, ctrl, undoExpired, Effect::none, false},
        KeyCase{"CtrlZWithNothingToUndo", Qt::Key_Z, ctrl, onLast, Effect::none, false},
        KeyCase{"PlainZIsNoUndo", Qt::Key_Z, none, undoOpen, Effect::none, false},
        KeyCase{"CtrlShiftZIsNoUndo", Qt::Key_Z, ctrl | shift, undoOpen, Effect::none, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Compares the wording, the key text and the order, so any edit to the legend must be repeated
// here. The escapes are arrows, en dashes and a real minus sign; a plain hyphen would not match.
TEST(ReviewKeyRegistryTest, LegendRowsAreTheTwelveLinesInOrder) {
    const QList<ShortcutRow> expected = {
        {QStringLiteral("Next / previous group"), QStringLiteral("J / K  or  \u2193 / \u2191")},
        {QStringLiteral("Keep photo 1\u20139"), QStringLiteral("1 \u2013 9")},
        {QStringLiteral("Keep one (the rest are removed)"), QStringLiteral("Ctrl-click")},
        {QStringLiteral("Keep several"), QStringLiteral("Click")},
        {QStringLiteral("Keep all in group"), QStringLiteral("Shift+K")},
        {QStringLiteral("Delete all in group"), QStringLiteral("Shift+D")},
        {QStringLiteral("Archive (set aside) group"), QStringLiteral("Return")},
        {QStringLiteral("Delete selected group now"), QStringLiteral("D")},
        {QStringLiteral("Side-by-side compare"), QStringLiteral("F")},
        {QStringLiteral("Full-size view"), QStringLiteral("Double-click")},
        {QStringLiteral("Zoom in / out, fit, 100 %"), QStringLiteral("+ \u2212 0 1, Ctrl+scroll")},
        {QStringLiteral("Undo last delete"), QStringLiteral("Ctrl+Z")},
        {QStringLiteral("Close overlay"), QStringLiteral("Esc")},
    };
    EXPECT_EQ(ReviewKeyMap::shortcutRows(), expected);
}

TEST(ReviewKeyRegistryTest, NoTwoBindingsShareAKey) {
    std::set<std::pair<int, int>> seen;
    // A binding is the key together with its modifiers, so K and Shift+K count as two. Inserting a
    // pair that is already in the set reports false, and the message names the action that came
    // second.
    for (const ReviewKeyEntry& entry : ReviewKeyMap::entries())
        for (const ReviewKeyBinding& binding : entry.bindings)
            EXPECT_TRUE(seen.insert({binding.key, int(binding.modifiers)}).second)
                << entry.row.action.toStdString() << " rebinds key " << binding.key;
}

}  // namespace
