/*
 * Checks the summary screen shown once a scan is done: its wording, figures and symbols, and what
 * it says after a removal whose audit entries failed to be written. The parameterized test sets
 * the review setting and the kind of source, puts the view model straight into the done state,
 * then reads the labels of the screen the shell is showing. The audit test instead goes through a
 * real scan and removal, so the model reaches that state by itself. Settings are written before
 * the shell is built, and a folder scan must have ended before the done state is set.
 */
#include <ostream>

#include <QFile>
#include <QTextDocument>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/scan/DoneView.h"
#include "app/window/ContentView.h"
#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "review/model/SummaryWording.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// One case of the table: holdForReview and folder are the inputs, and the strings are what the
// screen must then show. The strings are plain char pointers, so the table can be built without
// any Qt object.
struct ModeRow {
    const char* name;
    bool holdForReview;
    bool folder;
    const char* title;
    const char* subtitle;
    const char* symbol;
    const char* firstLabel;
    const char* firstColour;
    const char* spaceLabel;
    const char* note;  // as shown, markup resolved
    const char* bold;  // the bold passage of the note, or empty
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of a dump of its bytes.
void PrintTo(const ModeRow& row, std::ostream* out) { *out << row.name; }

// The two switches give four combinations, each listed once. The title, symbol and first label
// differ with both switches, but only staging from the library speaks of an estimate for the
// space.
const ModeRow modeRows[] = {
    {"deleteLibrary", false, false, "All done!", "Your library is cleaner now.", "trash.fill", "Photos deleted", "#ff3b30",
     "Space freed", "Deleted photos are in Recently Deleted and can be recovered for 30 days.", "Recently Deleted"},
    {"deleteFolder", false, true, "All done!", "Your library is cleaner now.", "trash.fill", "Photos deleted", "#ff3b30",
     "Space freed", "Deleted photos are in the Trash.", "Trash"},
    {"stageLibrary", true, false, "Staged for review!",
     "Photos are in your library under \"Lanternfold Review\".", "tray.full", "Photos staged", "#ff3b30",
     "Estimated space to free", "Open your library to audit the staged album; remove from there when you're ready.", ""},
    {"leaveFolder", true, true, "Left in place", "Folder images were left where they are. Nothing was deleted.",
     "folder", "Files left in place", "#007aff", "Space freed",
     "Nothing was moved to Trash or staged in your library. Delete folder files manually when you're ready.", ""},
};

// ShellTest is already a fixture, so only WithParamInterface is added. TestWithParam would bring
// in a second ::testing::Test base.
class DoneViewModeTest : public ShellTest, public ::testing::WithParamInterface<ModeRow> {};

// Rendered by the root view in the done case, with the mode read at render time.
TEST_P(DoneViewModeTest, WordingFollowsTheSettingAndTheSource) {
    // The reference stays valid for the whole test because GoogleTest owns the parameter.
    const ModeRow& row = GetParam();
    installLibrary(AuthorizationStatus::authorized);
    appDefaults().set(QStringLiteral("holdForReview"), row.holdForReview);
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    if (row.folder) {
        // A folder under review: the scanned source stays known after its (empty) scan ends.
        QDir().mkpath(folder(QStringLiteral("empty")));
        // Scanning the empty folder ends in the error state, and the wait below lets it get there.
        // Without the wait, a scan ending late could replace the done state set further down.
        vm.scanFolder(QUrl::fromLocalFile(folder(QStringLiteral("empty"))));
        ASSERT_TRUE(waitFor([&] { return vm.scanState().isError(); }));
    }
    // Guards the setup: if the model disagreed about the source, the wording checks below would
    // test the wrong row.
    ASSERT_EQ(vm.isFolderScan(), row.folder);
    // The arguments are photos kept, photos removed and bytes: 4 must show up in the kept row, 7
    // in the removed row and 0 as "0 bytes".
    vm.setScanState(ScanState::done(4, 7, 0));
    auto* view = qobject_cast<DoneView*>(shell.content->currentScreenForTests());
    ASSERT_TRUE(view);
    const auto text = [&](const char* name) { return label(view, name); };
    EXPECT_EQ(text("doneTitle"), QString::fromUtf8(row.title));
    EXPECT_EQ(text("doneSubtitle"), QString::fromUtf8(row.subtitle));
    EXPECT_EQ(text("removedRowLabel"), QString::fromUtf8(row.firstLabel));
    EXPECT_EQ(text("removedRowValue"), QStringLiteral("7"));
    QLabel* symbol = visibleChild<QLabel>(view, QStringLiteral("removedRowSymbol"));
    EXPECT_EQ(symbol->property("symbol").toString(), QString::fromUtf8(row.symbol));
    EXPECT_EQ(symbol->property("colour").toString(), QString::fromLatin1(row.firstColour));
    EXPECT_EQ(text("keptRowLabel"), QStringLiteral("Photos kept"));
    EXPECT_EQ(text("keptRowValue"), QStringLiteral("4"));
    EXPECT_EQ(text("bytesRowLabel"), QString::fromUtf8(row.spaceLabel));
    EXPECT_EQ(text("bytesRowValue"), QStringLiteral("0 bytes"));
    QLabel* note = visibleChild<QLabel>(view, QStringLiteral("recoveryNote"));
    QTextDocument document;
    // The label holds HTML, so it goes through a QTextDocument to compare the text a reader sees,
    // with tags dropped and entities resolved.
    document.setHtml(note->text());
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8(row.note));
    // An empty string has the terminator as its first character, so rows without a bold passage
    // skip this check.
    if (*row.bold) {
        EXPECT_TRUE(note->text().contains(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(row.bold))));
    }
    // Markdown bold markers must have been turned into tags and not reach the label.
    EXPECT_FALSE(note->text().contains(QStringLiteral("**")));
    EXPECT_FALSE(visibleChild(view, QStringLiteral("failureBox")));
    EXPECT_FALSE(visibleChild<QPushButton>(view, QStringLiteral("undoButton")));  // no receipt
    saveScreenshot(shell.window.get(), QStringLiteral("summary-") + QString::fromLatin1(row.name));
}

// The generator puts the row name into the test name, so names in the table must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DoneViewModeTest, ::testing::ValuesIn(modeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DoneViewText, FailureLineCountsFiles) {
    // Only a count of 1 takes the singular; 2 and 13 both take the plural.
    EXPECT_EQ(SummaryWording::failureText(1), QStringLiteral("1 file couldn't be deleted"));
    EXPECT_EQ(SummaryWording::failureText(2), QStringLiteral("2 files couldn't be deleted"));
    EXPECT_EQ(SummaryWording::failureText(13), QStringLiteral("13 files couldn't be deleted"));
}

// A removal whose audit entries could not be written says so on the summary, beside its figures.
TEST_F(ShellTest, TheSummaryTellsWhenTheAuditLogCouldNotBeWritten) {
    installLibrary(AuthorizationStatus::authorized);
    // With the setting off, the marked photos are deleted and not staged, which is why "All done!"
    // is expected as the title.
    appDefaults().set(QStringLiteral("holdForReview"), false);
    writeNearDuplicates(folder(QStringLiteral("photos")), 12);
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    vm.scanFolder(QUrl::fromLocalFile(folder(QStringLiteral("photos"))));
    // The wait also ends on an error, so a failed scan shows up at the group check at once instead
    // of running into the timeout.
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    // The near-duplicates written above must form a single group, which gives the removal below
    // something to act on.
    ASSERT_EQ(vm.groups().size(), 1);
    deleteMarkedWithTheAuditLogLocked(vm);
    auto* view = qobject_cast<DoneView*>(shell.content->currentScreenForTests());
    ASSERT_TRUE(view);
    EXPECT_EQ(label(view, "doneTitle"), QStringLiteral("All done!"));
    // Only the fixed opening is compared, since the reason after the colon comes from the failure
    // itself. The full text is printed if the check fails.
    EXPECT_TRUE(label(view, "auditLogFailureText").startsWith(QStringLiteral("The audit log could not be written: ")))
        << label(view, "auditLogFailureText").toStdString();
    // A log that could not be written is not a file that could not be deleted, so the box for
    // failed deletions must stay away.
    EXPECT_FALSE(visibleChild(view, QStringLiteral("failureBox")));
    saveScreenshot(shell.window.get(), QStringLiteral("summary-audit-log-failure"));
}

}  // namespace
