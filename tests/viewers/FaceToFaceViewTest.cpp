/*
 * Exercises the side-by-side comparison widget directly, without the overlay around it. Opening a
 * group seeds the view model, replaces the previous view and attaches new signal spies, so counts
 * start from zero. Input then goes in as keys, clicks, wheel turns and gestures, and results are
 * read from the side indexes, from the zoom and pan that both panes share, and from child widgets
 * looked up by object name. A choice or a close request is only recorded here, so the view stays
 * up afterwards. Tables of cases cover the opening pair, browsing, the keys and pinching.
 */
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "tests/viewers/ComparisonFixture.h"
#include "viewers/ComparisonPane.h"
#include "viewers/FaceToFaceView.h"
#include "viewers/PhotoPaneSync.h"
#include "viewers/SyncedPhotoView.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

using Pair = std::pair<qsizetype, qsizetype>;

// The window behind the comparison: records the key presses that travel on to it.
class KeyRecorder : public QWidget {
public:
    // Nothing clears this list, so a test that opens several views or sends several keys must
    // compare against an earlier size.
    std::vector<int> keys;

protected:
    // Qt offers an ignored key press to the parent next, so an entry here means the view let that
    // key through.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class FaceToFaceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMotionEnabledForTests(false);
        ASSERT_EQ(scannedGroup().items.size(), 4) << "the fixture scan must form one group of four";
        // The width divides evenly into two panes of 500 with a gap of 2, which the layout test
        // relies on.
        host_.resize(1002, 700);
        host_.show();
    }
    void TearDown() override { setMotionEnabledForTests(true); }

    // May be called repeatedly in one test. The spies are replaced along with the view, so a
    // signal from an earlier view is not counted again, and references to that view or its panes
    // are dead after the call.
    FaceToFaceView& open(const PhotoGroup& group) {
        vm_.seed({group});
        // The host is the Qt parent, but the unique_ptr is what deletes the view. The new view is
        // built before the assignment destroys the old one, so both exist for a moment.
        view_ = std::make_unique<FaceToFaceView>(vm_, group.id, &host_);
        view_->setGeometry(host_.rect());
        view_->show();
        view_->setFocus();
        accepted_ = std::make_unique<QSignalSpy>(view_.get(), &FaceToFaceView::accepted);
        closes_ = std::make_unique<QSignalSpy>(view_.get(), &FaceToFaceView::closeRequested);
        return *view_;
    }
    // Opens with photo 0 left and 1 right, and only photo 0 marked as kept.
    FaceToFaceView& openFour() { return open(comparisonGroup({0.9, 0.8, 0.2, 0.1}, {0})); }

    template <typename T>
    T* find(const QString& name, QWidget* in = nullptr) const {
        // The search is recursive. Both panes use the same names for their buttons and labels, so
        // pass the pane when the side matters. The result is null when nothing matches.
        return (in ? in : view_.get())->findChild<T*>(name);
    }
    // The signal carries the kept index first and the other one second. No signal gives nullopt,
    // which the key table can compare directly with its own expectation.
    std::optional<Pair> lastAccepted() const {
        if (accepted_->isEmpty())
            return std::nullopt;
        const QList<QVariant> args = accepted_->last();
        return Pair{args[0].value<qsizetype>(), args[1].value<qsizetype>()};
    }
    Pair sides() const { return {view_->leftIndex(), view_->rightIndex()}; }
    QString zoomFigure() const { return find<QLabel>(QStringLiteral("zoomFigure"))->text(); }
    void sendGesture(QWidget* target, Qt::NativeGestureType type, double value) {
        // For a zoom gesture the value is the relative change since the last event, so 0.5 means
        // half as large again. The begin and end events carry 0.
        QNativeGestureEvent event(type, touchpadDevice(), 2, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50), value,
                                  QPointF());
        QApplication::sendEvent(target, &event);
    }

    SeededReviewViewModel vm_;
    KeyRecorder host_;
    // Must stay declared after host_. Members are destroyed in reverse, so the view goes first and
    // leaves its parent; the other way round, the host would delete the view and the unique_ptr
    // would delete it a second time.
    std::unique_ptr<FaceToFaceView> view_;
    std::unique_ptr<QSignalSpy> accepted_;
    std::unique_ptr<QSignalSpy> closes_;
};

// The expected pair is (left, right) counted from zero, while the subtitle counts from one. There
// may be fewer scores than items.
struct PairCase {
    const char* name;
    QList<double> scores;
    std::set<qsizetype> kept;
    qsizetype items;
    Pair expected;
    const char* subtitle;
};
// GoogleTest finds this overload by argument type and prints the row's name when a case fails, in
// place of its raw bytes.
void PrintTo(const PairCase& row, std::ostream* out) { *out << row.name; }

class InitialPairTest : public FaceToFaceViewTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(InitialPairTest, OpensOnTheTwoBestScores) {
    const PairCase& row = GetParam();
    open(comparisonGroup(row.scores, row.kept, row.items));
    // For scores 0.61, 0.92 and 0.75 the best is index 1, which goes left, and the runner-up is
    // index 2, which goes right. The subtitle then reads "Photo 2 vs 3 of 3".
    EXPECT_EQ(sides(), row.expected);
    EXPECT_EQ(find<QLabel>(QStringLiteral("headerSubtitle"))->text(), QString::fromUtf8(row.subtitle));
    EXPECT_EQ(view_->leftPane()->index(), row.expected.first);
    EXPECT_EQ(view_->rightPane()->index(), row.expected.second);
}

// When scores are absent, or there is one for three photos, the sides are 0 and 1. A lone photo
// stands against itself. The lambda turns the row name into part of the test name, so names must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Groups, InitialPairTest,
    ::testing::Values(PairCase{"bestLeftRunnerUpRight", {0.61, 0.92, 0.75}, {0}, 3, {1, 2}, "Photo 2 vs 3 of 3"},
                      // Equal best scores: the lower index goes left; the keeper mark plays no part.
                      PairCase{"tieAndKeeperIgnored", {0.8, 0.8, 0.5, 0.3}, {3}, 4, {0, 1}, "Photo 1 vs 2 of 4"},
                      PairCase{"secondIsBest", {0.4, 0.9}, {0}, 2, {1, 0}, "Photo 2 vs 1 of 2"},
                      PairCase{"singlePhoto", {0.7}, {0}, 1, {0, 0}, "Photo 1 vs 1 of 1"},
                      PairCase{"noScores", {}, {0}, 2, {0, 1}, "Photo 1 vs 2 of 2"},
                      PairCase{"oneScoreForThree", {0.3}, {0}, 3, {0, 1}, "Photo 1 vs 2 of 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps run one after another on the same view, so each expected pair builds on the one before
// it.
struct CycleCase {
    const char* name;
    qsizetype items;
    std::vector<std::pair<int, Pair>> steps;  // key, then the sides after it
    bool panResets;
};
void PrintTo(const CycleCase& row, std::ostream* out) { *out << row.name; }

class CycleTest : public FaceToFaceViewTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CycleTest, ArrowsBrowseEachSideSkippingTheOther) {
    const CycleCase& row = GetParam();
    // Cuts the four scores to the number of items, so two photos get 0.9 and 0.8.
    open(comparisonGroup(QList<double>{0.9, 0.8, 0.2, 0.1}.mid(0, row.items), {0}, row.items));
    view_->sync().endMagnification(3.0);
    for (const auto& [key, expected] : row.steps) {
        // Pans again before every key, because an earlier key may have reset the pan and a second
        // reset would then go unseen.
        view_->scrollPan(QPointF(5, 5));
        ASSERT_FALSE(view_->sync().pan().isNull());
        const std::size_t passed = host_.keys.size();
        QTest::keyClick(view_.get(), Qt::Key(key));
        EXPECT_EQ(sides(), expected) << "after key " << key;
        // With two photos the pair cannot change, yet the pan is still reset. With one photo the
        // pan is left alone.
        EXPECT_EQ(view_->sync().pan().isNull(), row.panResets);
        EXPECT_DOUBLE_EQ(view_->sync().zoom(), 3.0);
        EXPECT_EQ(host_.keys.size(), passed) << "an arrow is handled even when nothing changes";
    }
}

// Left and Right step the right side back and forward; Up and Down do the same for the left. From
// {0, 1}, Right goes to 2, then 3, then wraps past 0, which the left side holds, to 1. The last Up
// moves the left side back from 0, skips 3, which the right side holds, and lands on 2.
INSTANTIATE_TEST_SUITE_P(
    Groups, CycleTest,
    ::testing::Values(CycleCase{"fourPhotos",
                                4,
                                {{Qt::Key_Right, {0, 2}},
                                 {Qt::Key_Right, {0, 3}},
                                 {Qt::Key_Right, {0, 1}},
                                 {Qt::Key_Left, {0, 3}},
                                 {Qt::Key_Down, {1, 3}},
                                 {Qt::Key_Up, {0, 3}},
                                 {Qt::Key_Up, {2, 3}}},
                                true},
                      CycleCase{"twoPhotos",
                                2,
                                {{Qt::Key_Right, {0, 1}},
                                 {Qt::Key_Left, {0, 1}},
                                 {Qt::Key_Up, {0, 1}},
                                 {Qt::Key_Down, {0, 1}}},
                                true},
                      CycleCase{"onePhoto",
                                1,
                                {{Qt::Key_Right, {0, 0}}, {Qt::Key_Up, {0, 0}}},
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceToFaceViewTest, BrowseButtonsActLikeTheArrows) {
    openFour();
    QTest::mouseClick(find<QToolButton>(QStringLiteral("nextButton"), view_->rightPane()), Qt::LeftButton);
    EXPECT_EQ(sides(), Pair(0, 2));
    // Going back from 0 wraps to 3, which is free because the right side is on 2.
    QTest::mouseClick(find<QToolButton>(QStringLiteral("previousButton"), view_->leftPane()), Qt::LeftButton);
    EXPECT_EQ(sides(), Pair(3, 2));
    EXPECT_EQ(find<QToolButton>(QStringLiteral("nextButton"), view_->leftPane())->toolTip(),
              QStringLiteral("Previous / next photo on this side"));
    // Without focus of its own, the button leaves the keyboard with the view when clicked, and Tab
    // passes it by.
    EXPECT_EQ(find<QToolButton>(QStringLiteral("nextButton"), view_->leftPane())->focusPolicy(), Qt::NoFocus);
}

TEST_F(FaceToFaceViewTest, BrowseButtonsNeedTwoPhotos) {
    for (const qsizetype items : {1, 2}) {
        open(comparisonGroup({0.5, 0.4}, {0}, items));
        // Two photos are enough to enable the buttons, although browsing then comes back to the
        // same pair.
        for (ComparisonPane* pane : {view_->leftPane(), view_->rightPane()})
            for (const QString& name : {QStringLiteral("previousButton"), QStringLiteral("nextButton")})
                EXPECT_EQ(find<QToolButton>(name, pane)->isEnabled(), items >= 2) << items;
    }
}

// startZoom is set before the key is sent and zoomAfter is expected after it. passesOn tells
// whether the window behind should record a key press.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double startZoom;
    std::optional<Pair> accepted;  // the choice reported, as (kept, other)
    bool closes;
    double zoomAfter;
    bool passesOn;
};
void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }

class KeyTest : public FaceToFaceViewTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeysChooseZoomOrPassOn) {
    const KeyCase& row = GetParam();
    open(comparisonGroup({0.2, 0.9, 0.7}, {0}));  // left 1, right 2
    // The view opens at zoom 1, so ending a magnification by startZoom leaves exactly that zoom.
    view_->sync().endMagnification(row.startZoom);
    QTest::keyClick(view_.get(), row.key, row.modifiers);
    EXPECT_EQ(lastAccepted(), row.accepted);
    // Checks the count as well as the pair, so a choice reported twice fails.
    EXPECT_EQ(accepted_->size(), row.accepted ? 1 : 0);
    EXPECT_EQ(closes_->size(), row.closes ? 1 : 0);
    EXPECT_DOUBLE_EQ(view_->sync().zoom(), row.zoomAfter);
    if (row.zoomAfter == 1.0) {
        EXPECT_TRUE(view_->sync().pan().isNull());
    }
    EXPECT_EQ(!host_.keys.empty(), row.passesOn);
}

// A zoom step is 0.5, so plus takes 1 to 1.5 and minus takes 2 to 1.5, while minus at 1 stays
// there. The digit and zoom keys act only without modifiers; the keypad flag counts as one.
// Choosing a side also asks to close, and Escape asks to close without choosing, leaving the zoom
// at 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(KeyCase{"oneKeepsLeft", Qt::Key_1, Qt::NoModifier, 1, Pair{1, 2}, true, 1, false},
                      KeyCase{"twoKeepsRight", Qt::Key_2, Qt::NoModifier, 1, Pair{2, 1}, true, 1, false},
                      KeyCase{"ctrlOnePasses", Qt::Key_1, Qt::ControlModifier, 1, std::nullopt, false, 1, true},
                      KeyCase{"keypadOnePasses", Qt::Key_1, Qt::KeypadModifier, 1, std::nullopt, false, 1, true},
                      KeyCase{"shiftEqualPasses", Qt::Key_Equal, Qt::ShiftModifier, 1, std::nullopt, false, 1, true},
                      KeyCase{"shiftPlusPasses", Qt::Key_Plus, Qt::ShiftModifier, 1, std::nullopt, false, 1, true},
                      KeyCase{"plusZoomsIn", Qt::Key_Plus, Qt::NoModifier, 1, std::nullopt, false, 1.5, false},
                      KeyCase{"equalZoomsIn", Qt::Key_Equal, Qt::NoModifier, 1, std::nullopt, false, 1.5, false},
                      KeyCase{"minusAtOneStays", Qt::Key_Minus, Qt::NoModifier, 1, std::nullopt, false, 1, false},
                      KeyCase{"minusZoomsOut", Qt::Key_Minus, Qt::NoModifier, 2, std::nullopt, false, 1.5, false},
                      KeyCase{"underscoreZoomsOut", Qt::Key_Underscore, Qt::NoModifier, 2, std::nullopt, false, 1.5,
                              false},
                      KeyCase{"zeroResets", Qt::Key_0, Qt::NoModifier, 2.5, std::nullopt, false, 1, false},
                      KeyCase{"escapeCloses", Qt::Key_Escape, Qt::NoModifier, 2, std::nullopt, true, 2, false},
                      KeyCase{"otherLetterPasses", Qt::Key_X, Qt::NoModifier, 1, std::nullopt, false, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceToFaceViewTest, ReviewShortcutsDoNotActBehindTheComparison) {
    int fired = 0;
    // A QShortcut covers its parent's whole window by default, so it could fire while the view, a
    // child of that window, has focus. Qt first asks the focused widget whether it wants the key
    // for itself, and that is how the view can hold a shortcut back.
    auto* keepShortcut = new QShortcut(QKeySequence(Qt::Key_1), &host_);
    QObject::connect(keepShortcut, &QShortcut::activated, [&] { ++fired; });
    auto* deleteShortcut = new QShortcut(QKeySequence(Qt::Key_D), &host_);
    QObject::connect(deleteShortcut, &QShortcut::activated, [&] { ++fired; });
    auto* undoShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &host_);
    int undone = 0;
    QObject::connect(undoShortcut, &QShortcut::activated, [&] { ++undone; });
    open(comparisonGroup({0.2, 0.9, 0.7}, {0}));
    // Shortcuts work only in the active window, so without focus a count of zero would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_->hasFocus(); }, 5000));

    QTest::keyClick(view_.get(), Qt::Key_1);
    QTest::keyClick(view_.get(), Qt::Key_D);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(accepted_->size(), 1);
    // A plain letter the comparison ignores reaches the review as a key press, not a shortcut.
    EXPECT_EQ(host_.keys, std::vector<int>{Qt::Key_D});
    // Command shortcuts stay the review's.
    QTest::keyClick(view_.get(), Qt::Key_Z, Qt::ControlModifier);
    // Shows that the view claims plain keys only: with the modifier held, the shortcut still
    // fires.
    EXPECT_EQ(undone, 1);
}

TEST_F(FaceToFaceViewTest, KeepButtonsChooseTheirSide) {
    for (const bool right : {false, true}) {
        // Opens afresh for each side, so the close count is 1 both times. The scores put photo 1
        // left and 2 right.
        open(comparisonGroup({0.2, 0.9, 0.7}, {0}));
        ComparisonPane* pane = right ? view_->rightPane() : view_->leftPane();
        auto* keep = find<QPushButton>(QStringLiteral("keepButton"), pane);
        EXPECT_TRUE(keep->text().endsWith(right ? QStringLiteral("Keep Right") : QStringLiteral("Keep Left")));
        QTest::mouseClick(keep, Qt::LeftButton);
        // The kept photo comes first, so choosing the right side turns the pair round to (2, 1).
        EXPECT_EQ(lastAccepted(), right ? Pair(2, 1) : Pair(1, 2));
        EXPECT_EQ(closes_->size(), 1);
    }
}

TEST_F(FaceToFaceViewTest, SinglePhotoKeepsItAgainstItself) {
    open(comparisonGroup({0.7}, {0}, 1));
    QTest::keyClick(view_.get(), Qt::Key_1);
    // The sole photo is both the kept one and the other one, so whoever receives this pair must
    // cope with equal indexes.
    EXPECT_EQ(lastAccepted(), Pair(0, 0));
}

TEST_F(FaceToFaceViewTest, ToolbarFollowsZoomAndPan) {
    open(comparisonGroup({0.2, 0.9, 0.7}, {0}));
    auto* zoomOut = find<QToolButton>(QStringLiteral("zoomOutButton"));
    auto* zoomIn = find<QToolButton>(QStringLiteral("zoomInButton"));
    auto* reset = find<QToolButton>(QStringLiteral("resetZoomButton"));
    EXPECT_EQ(zoomFigure(), QStringLiteral("100%"));
    // At 100% there is nothing to zoom out of or reset, so both buttons are disabled.
    EXPECT_FALSE(zoomOut->isEnabled());
    EXPECT_TRUE(zoomIn->isEnabled());
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(reset->toolTip(), QStringLiteral("Reset zoom & pan (0)"));

    for (int press = 0; press < 3; ++press)
        QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_EQ(zoomFigure(), QStringLiteral("250%"));
    EXPECT_TRUE(zoomOut->isEnabled());
    EXPECT_TRUE(reset->isEnabled());
    // From 250%, seven steps of 50% reach the limit of 600%. The remaining clicks must leave it
    // there.
    for (int press = 0; press < 10; ++press)
        QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_EQ(zoomFigure(), QStringLiteral("600%"));
    EXPECT_FALSE(zoomIn->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(zoomFigure(), QStringLiteral("100%"));
    EXPECT_FALSE(reset->isEnabled());
}

// Tab and Shift+Tab go round close, Keep Left and Keep Right; Return presses the one reached.
TEST_F(FaceToFaceViewTest, TabReachesCloseAndTheKeepButtons) {
    open(comparisonGroup({0.2, 0.9, 0.7}, {0}));
    // Focus moves by Tab only in an active window, so the window is activated and the view focused
    // before the first key.
    host_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    view_->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view_.get());
    QWidget* close = find<QWidget>(QStringLiteral("closeButton"));
    QWidget* keepLeft = view_->leftPane()->keepButton();
    QWidget* keepRight = view_->rightPane()->keepButton();
    // Sends the key to whichever widget has focus now and returns the one focused afterwards, so
    // successive calls walk the Tab order.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(press(Qt::Key_Tab), close);
    EXPECT_EQ(press(Qt::Key_Tab), keepLeft);
    EXPECT_EQ(press(Qt::Key_Tab), keepRight);
    EXPECT_EQ(press(Qt::Key_Tab), close) << "Tab stays inside the comparison";
    // Qt reports Shift+Tab as Backtab with Shift held, so going backwards needs this key and not
    // Tab.
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), keepRight);
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), keepLeft);
    // Moving the focus over the Keep buttons must not press them.
    EXPECT_TRUE(accepted_->isEmpty());
    // The view's own keys still act with a control focused.
    press(Qt::Key_Plus);
    EXPECT_EQ(zoomFigure(), QStringLiteral("150%"));
    // Saved before the choice, so the last check follows whatever pair is on show.
    const Pair shown = sides();
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), keepRight);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // Calls the handler directly, with focus on Keep Right, and expects it to report the key as
    // handled.
    EXPECT_TRUE(view_->handleKeyPress(enter));
    // The choice need not have been reported by the time the handler returns, so the test waits
    // for the signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !accepted_->isEmpty(); }, 5000));
    EXPECT_EQ(lastAccepted(), (Pair{shown.second, shown.first}));
}

TEST_F(FaceToFaceViewTest, ControlWheelZoomsBothPhotosAndThePlainWheelDoesNot) {
    open(comparisonGroup({0.2, 0.9, 0.7}, {0}));
    QWidget* pane = view_->leftPane();
    ASSERT_TRUE(pane);
    const auto turn = [&](int angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(pane->width() / 2.0, pane->height() / 2.0);
        // An angle of 120 is one notch of an ordinary wheel. With no pixel delta and no scroll
        // phase, the event looks like a mouse and not a trackpad.
        QWheelEvent event(at, pane->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // As the window system delivers it: handed on to the parents that ignore it.
        QSpontaneKeyEvent::setSpontaneous(&event);
        // QApplication::sendEvent would clear the spontaneous mark just set, so the event goes
        // straight to notify.
        qApp->notify(pane, &event);
    };
    turn(120, Qt::NoModifier);
    EXPECT_EQ(zoomFigure(), QStringLiteral("100%"));
    turn(120, Qt::ControlModifier);
    EXPECT_EQ(zoomFigure(), QStringLiteral("150%"));
    EXPECT_DOUBLE_EQ(view_->sync().zoom(), 1.5);
    turn(-120, Qt::ControlModifier);
    EXPECT_EQ(zoomFigure(), QStringLiteral("100%"));
}

TEST_F(FaceToFaceViewTest, FillTheWindowToggleShowsItsState) {
    open(comparisonGroup({0.2, 0.9, 0.7}, {0}));
    QSignalSpy toggled(view_.get(), &FaceToFaceView::maximizedChanged);
    auto* button = find<QToolButton>(QStringLiteral("maximizeButton"));
    struct Expect {
        bool maximized;
        const char* symbol;
        const char* help;
    };
    // The symbol and the tooltip name what the next click will do, so they show "Restore" while
    // the window is filled.
    for (const Expect& expect : {Expect{false, "arrow.up.left.and.arrow.down.right", "Fill the window"},
                                 Expect{true, "arrow.down.right.and.arrow.up.left", "Restore"},
                                 Expect{false, "arrow.up.left.and.arrow.down.right", "Fill the window"}}) {
        EXPECT_EQ(view_->isMaximized(), expect.maximized);
        EXPECT_EQ(button->property("symbol").toString(), QLatin1String(expect.symbol));
        EXPECT_EQ(button->toolTip(), QLatin1String(expect.help));
        // Flips the state for the next row. The third click has no row after it, but still counts
        // among the three signals below.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_EQ(toggled.size(), 3);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_FALSE(toggled[1][0].toBool());
}

TEST_F(FaceToFaceViewTest, BadgesShowMarksProtectionAndScores) {
    // Two scores for three photos leave the last one without a score, which the score label has to
    // handle by hiding.
    PhotoGroup group = comparisonGroup({0.873, 0.5}, {0, 1}, 3);
    group.items[1].isFavorite = true;
    open(group);  // left 0, right 1
    struct Expect {
        ComparisonPane* pane;
        const char* number;
        bool keeper;
        bool protectedPhoto;
        const char* score;  // null: no score line
    };
    // isVisible() is true only when the parents are shown too, which open() has seen to.
    auto check = [&](const Expect& expect) {
        EXPECT_EQ(find<QLabel>(QStringLiteral("photoNumber"), expect.pane)->text(), QLatin1String(expect.number));
        EXPECT_EQ(find<QLabel>(QStringLiteral("keeperBadge"), expect.pane)->isVisible(), expect.keeper);
        EXPECT_EQ(find<QLabel>(QStringLiteral("protectedBadge"), expect.pane)->isVisible(), expect.protectedPhoto);
        auto* score = find<QLabel>(QStringLiteral("scoreLabel"), expect.pane);
        EXPECT_EQ(score->isVisible(), expect.score != nullptr);
        if (expect.score) {
            EXPECT_EQ(score->text(), QLatin1String(expect.score));
        }
    };
    check({view_->leftPane(), "1", true, false, "Score 87.3%"});
    check({view_->rightPane(), "2", true, true, "Score 50.0%"});
    // Browses the right side from photo 1 to 2, which has no mark, no protection and no score.
    QTest::keyClick(view_.get(), Qt::Key_Right);
    check({view_->rightPane(), "3", false, false, nullptr});

    // A change of marks in the controller shows at once; sides and zoom stay.
    view_->sync().endMagnification(2.0);
    // Goes through the model, not the view: the mark leaves photo 0 on the left and appears on
    // photo 2 on the right.
    vm_.keepOnly(group.id, 2);
    check({view_->leftPane(), "1", false, false, "Score 87.3%"});
    check({view_->rightPane(), "3", true, false, nullptr});
    EXPECT_EQ(sides(), Pair(0, 2));
    EXPECT_DOUBLE_EQ(view_->sync().zoom(), 2.0);
}

// liveFigure is the label while the fingers are still down, and finalZoom is what remains after
// the gesture ends.
struct PinchCase {
    const char* name;
    double startZoom;
    std::vector<double> steps;  // relative changes, as the platform reports them
    const char* liveFigure;
    double finalZoom;
};
void PrintTo(const PinchCase& row, std::ostream* out) { *out << row.name; }

class PinchTest : public FaceToFaceViewTest, public ::testing::WithParamInterface<PinchCase> {};

TEST_P(PinchTest, PinchZoomsBothPanes) {
    const PinchCase& row = GetParam();
    openFour();
    view_->sync().endMagnification(row.startZoom);
    ComparisonPane* pane = view_->rightPane();
    sendGesture(pane, Qt::BeginNativeGesture, 0);
    // The changes multiply: steps of 0.2 and 0.25 give 1.2 x 1.25 = 1.5, which takes a zoom of 2
    // to 3, the same as one step of 0.5.
    for (const double step : row.steps)
        sendGesture(pane, Qt::ZoomNativeGesture, step);
    EXPECT_EQ(zoomFigure(), QLatin1String(row.liveFigure));
    // While the pinch runs only the displayed figure moves; the stored zoom changes when the
    // gesture ends.
    EXPECT_DOUBLE_EQ(view_->sync().zoom(), row.startZoom);
    sendGesture(pane, Qt::EndNativeGesture, 0);
    // Compared with a tolerance because the product of several steps may be off in the last
    // digits.
    EXPECT_NEAR(view_->sync().zoom(), row.finalZoom, 1e-9);
    // The running factor must return to 1, or the finished pinch would be applied on top of the
    // new zoom.
    EXPECT_DOUBLE_EQ(view_->sync().magnifyBy(), 1.0);
}

// The result is held between 1 and 6: 2 x 0.1 gives 1, and 4 x 2 gives 6. A change of 0.004 does
// not start a pinch, so the zoom stays at 2 and not 2.008.
INSTANTIATE_TEST_SUITE_P(Pinches, PinchTest,
                         ::testing::Values(PinchCase{"fromTwoByHalf", 2.0, {0.5}, "300%", 3.0},
                                           PinchCase{"inSteps", 2.0, {0.2, 0.25}, "300%", 3.0},
                                           PinchCase{"belowOne", 2.0, {-0.9}, "100%", 1.0},
                                           PinchCase{"aboveSix", 4.0, {1.0}, "600%", 6.0},
                                           PinchCase{"tooSmallToStart", 2.0, {0.004}, "200%", 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaceToFaceViewTest, DragPansFromFourPoints) {
    openFour();
    view_->sync().endMagnification(6.0);
    ComparisonPane* pane = view_->leftPane();
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(100, 100));
    // A move of (2, 1) is too short to count as a drag, so an unsteady click does not shift the
    // photos.
    QTest::mouseMove(pane, QPoint(102, 101));
    EXPECT_TRUE(view_->sync().dragOffset().isNull());
    QTest::mouseMove(pane, QPoint(130, 120));
    // Measured from the press point (100, 100), so the short first move is included once the drag
    // begins.
    EXPECT_EQ(view_->sync().dragOffset(), QSizeF(30, 20));
    EXPECT_EQ(view_->sync().displayedPan(), QSizeF(30, 20));
    // The drag is kept apart from the stored pan until release; the displayed pan joins the two.
    EXPECT_TRUE(view_->sync().pan().isNull());
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(130, 120));
    EXPECT_EQ(view_->sync().pan(), QSizeF(30, 20));
    EXPECT_TRUE(view_->sync().dragOffset().isNull());
    // Both panes draw the one pan.
    EXPECT_EQ(view_->leftPane()->photoViewForTests()->drawnImageRect().size(),
              view_->rightPane()->photoViewForTests()->drawnImageRect().size());
}

TEST_F(FaceToFaceViewTest, TrackpadScrollingPansAndMouseWheelsPass) {
    openFour();
    view_->sync().endMagnification(4.0);
    WheelSink elsewhere;  // another window: the capture is application-wide
    elsewhere.show();
    QWheelEvent trackpad = wheelEvent({3, -5}, {}, Qt::ScrollUpdate, touchpadDevice());
    // Sent to a different window on purpose: the scroll must pan the comparison and never reach
    // the widget it was aimed at.
    QApplication::sendEvent(&elsewhere, &trackpad);
    EXPECT_EQ(view_->sync().pan(), QSizeF(3, -5));
    EXPECT_EQ(elsewhere.received, 0);
    QWheelEvent mouse = wheelEvent({}, {0, 120}, Qt::NoScrollPhase, mouseDevice());
    QApplication::sendEvent(view_->leftPane(), &mouse);
    // The momentum phase is the scrolling that runs on after the fingers lift. It must not pan the
    // photos, and is passed through.
    QWheelEvent momentum = wheelEvent({6, 6}, {}, Qt::ScrollMomentum, touchpadDevice());
    QApplication::sendEvent(&elsewhere, &momentum);
    EXPECT_EQ(view_->sync().pan(), QSizeF(3, -5));
    // The one event counted is the momentum scroll: the first scroll was captured, and the mouse
    // wheel went to the pane.
    EXPECT_EQ(elsewhere.received, 1);

    // Once the comparison is gone, trackpad scrolling reaches the application again.
    view_.reset();
    // The same delta, phase and device as the scroll captured at the start, so the only difference
    // is that the view no longer exists.
    QWheelEvent after = wheelEvent({3, -5}, {}, Qt::ScrollUpdate, touchpadDevice());
    QApplication::sendEvent(&elsewhere, &after);
    EXPECT_EQ(elsewhere.received, 2);
}

TEST_F(FaceToFaceViewTest, PanesSplitTheAreaAndShowTheRealPhotos) {
    openFour();
    auto* area = find<QWidget>(QStringLiteral("comparisonArea"));
    ASSERT_EQ(area->width(), 1002);
    // Of the 1002 available, each pane gets 500, and the gap of 2 puts the right pane at 502.
    EXPECT_EQ(view_->leftPane()->geometry(), QRect(0, 0, 500, area->height()));
    EXPECT_EQ(view_->rightPane()->geometry(), QRect(502, 0, 500, area->height()));
    for (ComparisonPane* pane : {view_->leftPane(), view_->rightPane()}) {
        SyncedPhotoView* photo = pane->photoViewForTests();
        // Loading finishes some time after opening, so the image is waited for before its size is
        // read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return photo->imageForTests().has_value(); }, 30000));
        // The size is that of the photo file, larger than the pane, so the image was not reduced
        // to fit.
        EXPECT_EQ(photo->imageForTests()->size(), QSize(1200, 900));
        // Compares ids, because the four photos have the same dimensions and a swapped pair would
        // pass the size check.
        EXPECT_EQ(photo->itemForTests()->id, view_->groupForTests().items[pane->index()].id);
    }
}

}  // namespace
