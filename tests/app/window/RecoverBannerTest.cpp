// The review's banner after library photos went to Recently Deleted: it says what its button
// does, shows whole, and a notice confirms the recovery.
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/window/ContentView.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/screen/ReviewView.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Adds nothing to the shared fixture; it gives the test a suite name of its own.
class RecoverBannerTest : public ShellTest {};

TEST_F(RecoverBannerTest, SaysItPutsThePhotosBackShowsWholeAndConfirms) {
    installLibrary(AuthorizationStatus::authorized);
    importNearDuplicates(41);
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    vm.scanLibrary();
    // An error ends the wait too, so a failed scan is reported at once by the check on the groups
    // and not after the timeout.
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    ASSERT_FALSE(vm.groups().isEmpty());
    // A copy, taken before the deletion: its counts stay as they were whatever the view model does
    // to its list.
    const PhotoGroup group = vm.groups().first();
    // The photos the deletion takes away are those not kept: a group of 5 items with 1 kept index
    // gives 4.
    const qsizetype removed = group.items.size() - group.keptIndices.size();
    // At least two, because the texts checked below speak of "photos" in the plural.
    ASSERT_GE(removed, 2);
    vm.deleteGroupNow(group.id);
    ASSERT_TRUE(waitFor([&] { return vm.isUndoAvailable(); }));
    ASSERT_EQ(library_->recentlyDeleted().size(), removed);

    auto* review = qobject_cast<ReviewView*>(shell.content->currentScreenForTests());
    ASSERT_TRUE(review);
    QLabel* subtitle = nullptr;
    // The lambda stores what it finds and returns it, so the wait ends with subtitle set to the
    // visible label.
    ASSERT_TRUE(waitFor([&] { return (subtitle = visibleChild<QLabel>(review, QStringLiteral("undoSubtitle"))); }));
    EXPECT_EQ(subtitle->text(), QStringLiteral("Puts the %1 photos back into your library.").arg(removed));
    // Whole: the label has the height its text needs at its width, and room for all of it.
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
    // A short text must fit on one line; a longer one may wrap, but then needs a width of at least
    // 20 average characters. Without this, a very narrow, tall label would pass the height check.
    EXPECT_GE(subtitle->width(), qMin(subtitle->fontMetrics().horizontalAdvance(subtitle->text()),
                                      subtitle->fontMetrics().averageCharWidth() * 20));
    auto* undo = visibleChild<QPushButton>(review, QStringLiteral("undoButton"));
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text(), QStringLiteral("Recover from Recently Deleted"));
    // Room between the text and the border on both sides.
    EXPECT_GE(undo->width() - undo->fontMetrics().horizontalAdvance(undo->text()), 24);
    saveScreenshot(shell.window.get(), QStringLiteral("review-recover-banner"));

    QTest::mouseClick(undo, Qt::LeftButton);
    // Both conditions are awaited together, because the emptied album and the notice need not
    // arrive in the same turn of the event loop.
    ASSERT_TRUE(waitFor([&] { return library_->recentlyDeleted().isEmpty() && !vm.transientNotice().isEmpty(); }));
    EXPECT_EQ(vm.transientNotice(), QStringLiteral("Put %1 photos back into your library.").arg(removed));
    QLabel* notice = nullptr;
    // The view model having the notice is not enough; the review must also show it in a visible
    // label.
    ASSERT_TRUE(waitFor([&] { return (notice = visibleChild<QLabel>(review, QStringLiteral("noticeText"))); }));
    EXPECT_EQ(notice->text(), vm.transientNotice());
    auto* symbol = visibleChild<QLabel>(review, QStringLiteral("noticeSymbol"));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->property("symbol").toString(), QStringLiteral("checkmark.circle.fill"));
    saveScreenshot(shell.window.get(), QStringLiteral("review-recovered-notice"));
}

}  // namespace
