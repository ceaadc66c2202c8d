/*
 * Checks the sheet that asks before marked photos are removed: which mode it takes, what it says,
 * and how it opens and closes. The fixture writes photos to a temporary folder and scans them into
 * a real view model, so the counts on the sheet and the files left on disk come from an actual
 * review. The sheet and the model are tied by the model's show-confirm flag: raising it presents a
 * sheet, answering the sheet lowers it, and lowering it elsewhere closes the sheet. The text tests
 * need no scan and call the static functions directly.
 */
#include <ostream>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/library/PhotoLibrary.h"
#include "review/model/ReviewViewModel.h"
#include "platform/files/ByteCountFormat.h"
#include "review_ui/sheets/ConfirmDeleteSheet.h"
#include "review_ui/kit/ReviewStyle.h"
#include "tests/review_ui/ScannedReview.h"
#include "tests/support/Screenshots.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

using Mode = ConfirmDeleteSheet::Mode;

// The setting and the kind of source are what a row puts in; the fields from the mode onward are
// what the sheet must show for them.
struct ModeCase {
    const char* name;
    // This and the next field choose the mode together. With the setting off the source makes no
    // difference; with it on, a library gives the album and a folder leaves the files in place.
    bool holdForReview;
    bool folder;
    Mode mode;
    const char* symbol;
    bool red;
    const char* title;
    const char* firstLabel;
    const char* spaceLabel;
    const char* button;  // with 4 photos marked
    const char* boldPart;  // shown bold in the explanation, or empty
};
void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }


class ConfirmDeleteSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // Two groups are written. The tests below count on what comes of them: 6 files, 4 of them
        // marked, and 2 that stay after a deletion.
        photos_ = writeReviewFolder(root_.filePath(QStringLiteral("photos")), 2);
        window_.resize(900, 700);
        window_.show();
    }
    void TearDown() override {
        // The stored setting and the shared library both outlive the fixture, so they are reset
        // here to keep one row's choice from reaching the next test.
        appDefaults().remove(QStringLiteral("holdForReview"));
        PhotoLibrary::setShared(nullptr);
    }
    // Fills the model from the folder itself or from a library made out of the same photos. Either
    // way the review must come to the same numbers, so the rows can share their expected counts.
    // It returns nothing because the ASSERT macros only work in void functions.
    void scan(bool folder) {
        if (folder)
            ASSERT_TRUE(scanForReview(vm_, photos_.path));
        else
            ASSERT_TRUE(scanLibraryForReview(vm_, root_.filePath(QStringLiteral("library")), photos_));
        ASSERT_EQ(vm_.groups().size(), 2);
        ASSERT_EQ(vm_.markedForDeletionCount(), 4);
    }
    template <class T>
    T* child(QWidget* sheet, const char* name) const {
        // The search goes through all descendants, so the name alone finds a widget however deep
        // the sheet's layouts put it. It gives null when no widget has both the name and the type.
        return sheet->findChild<T*>(QString::fromLatin1(name));
    }

    // Members are destroyed from the last to the first. The window goes before the model, so a
    // sheet that is its child never outlives the model it was given, and the temporary directory
    // is removed last.
    QTemporaryDir root_;
    ReviewFolder photos_;
    ReviewViewModel vm_;
    QWidget window_;
};

// Joins the fixture with a row of the table, so the plain tests can go on using the same fixture
// without parameters.
class ConfirmDeleteModeTest : public ConfirmDeleteSheetTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ConfirmDeleteModeTest, ShowsTheModeOfTheSettingAndTheSource) {
    const ModeCase& row = GetParam();
    // The setting is stored before the sheet is built, since the sheet is given only the model and
    // the window and must find the setting by itself.
    appDefaults().set(QStringLiteral("holdForReview"), row.holdForReview);
    scan(row.folder);
    ConfirmDeleteSheet sheet(vm_, &window_);
    sheet.open();
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.currentMode(), row.mode);

    auto* icon = child<QLabel>(&sheet, "icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->property("symbol").toString(), QString::fromLatin1(row.symbol));
    EXPECT_EQ(icon->property("symbolColour").value<QColor>(), row.red ? reviewstyle::red() : reviewstyle::blue());
    EXPECT_EQ(child<QLabel>(&sheet, "title")->text(), QString::fromUtf8(row.title));
    EXPECT_EQ(child<QLabel>(&sheet, "photosLabel")->text(), QString::fromUtf8(row.firstLabel));
    EXPECT_EQ(child<QLabel>(&sheet, "photosValue")->text(), QStringLiteral("4"));
    EXPECT_EQ(child<QLabel>(&sheet, "groupsLabel")->text(), QStringLiteral("Groups to keep"));
    EXPECT_EQ(child<QLabel>(&sheet, "groupsValue")->text(), QStringLiteral("2"));
    EXPECT_EQ(child<QLabel>(&sheet, "spaceLabel")->text(), QString::fromUtf8(row.spaceLabel));
    // The expected size is taken from the model and not written as a number, so the check does not
    // depend on how large the written photos turn out.
    EXPECT_EQ(child<QLabel>(&sheet, "spaceValue")->text(), formatFileByteCount(vm_.estimatedBytesToFree()));
    EXPECT_EQ(child<QPushButton>(&sheet, "confirmButton")->text(), QString::fromUtf8(row.button));
    EXPECT_EQ(sheet.confirmButtonTitle(), QString::fromUtf8(row.button));
    const QString explanation = child<QLabel>(&sheet, "explanation")->text();
    // The markers of the bold markup must have been turned into tags and not reach the reader.
    EXPECT_FALSE(explanation.contains(QStringLiteral("**")));
    // An empty bold part starts with the terminating zero, so the row that leaves files in place
    // skips this check.
    if (*row.boldPart) {
        EXPECT_TRUE(explanation.contains(QStringLiteral("<b>") + QString::fromUtf8(row.boldPart) + QStringLiteral("</b>")))
            << explanation.toStdString();
    }
    EXPECT_EQ(explanation, boldMarkupToHtml(ConfirmDeleteSheet::explanationText(row.mode)));

    EXPECT_TRUE(saveScreenshot(&sheet, QStringLiteral("confirm-delete-%1").arg(QLatin1String(row.name))));
}

// Both delete rows expect the same texts, though one reviews a library and the other a folder.
// Only those two have the red symbol.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConfirmDeleteModeTest,
    ::testing::Values(
        ModeCase{"deleteLibrary", false, false, Mode::deleteItems, "trash.circle.fill", true, "Confirm Deletion",
                 "Photos to delete", "Estimated space freed", "Delete 4 Photos", "Recently Deleted"},
        ModeCase{"deleteFolder", false, true, Mode::deleteItems, "trash.circle.fill", true, "Confirm Deletion",
                 "Photos to delete", "Estimated space freed", "Delete 4 Photos", "Recently Deleted"},
        ModeCase{"album", true, false, Mode::album, "tray.full", false, "Move to Review Album", "Photos selected",
                 "Potential space to free", "Move 4 to Review Album", "Lanternfold Review"},
        ModeCase{"leave", true, true, Mode::leave, "tray.full", false, "Leave Files in Place", "Photos selected",
                 "Potential space to free", "Leave 4 in Place", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfirmDeleteTextTest, ExplanationsWithPlatformWording) {
    EXPECT_EQ(ConfirmDeleteSheet::explanationText(Mode::deleteItems),
              QStringLiteral("Deleted photos move to **Recently Deleted** and can be recovered for 30 days. File-system "
                             "images move to the Trash."));
    EXPECT_EQ(ConfirmDeleteSheet::explanationText(Mode::album),
              QStringLiteral("These photos will be added to a **Lanternfold Review** album in your library. They stay in your "
                             "library; you can audit them later and delete from there."));
    EXPECT_EQ(ConfirmDeleteSheet::explanationText(Mode::leave),
              QStringLiteral("These folder images will be left in place. Nothing on disk will be deleted, and disk "
                             "files are not moved to a library album."));
}

// The noun does not follow the number, so a count of 1 gives "Delete 1 Photos", and 1234567 is
// written without separators in any locale.
TEST(ConfirmDeleteTextTest, CountsStayPluralAndUngrouped) {
    const struct {
        Mode mode;
        qint64 count;
        const char* title;
    } rows[] = {
        {Mode::deleteItems, 1, "Delete 1 Photos"},
        {Mode::deleteItems, 1234567, "Delete 1234567 Photos"},
        {Mode::album, 25000, "Move 25000 to Review Album"},
        {Mode::leave, 1, "Leave 1 in Place"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ConfirmDeleteSheet::confirmButtonTitle(row.mode, row.count), QString::fromUtf8(row.title));
}

// Only a closed pair of markers turns bold; a lone one stays as typed. The text is escaped as
// well, so "**&**" becomes a bold "&amp;" and tags in the source show as plain characters.
TEST(ConfirmDeleteTextTest, BoldMarkup) {
    const std::pair<const char*, const char*> rows[] = {
        {"plain", "plain"},
        {"a **b** c", "a <b>b</b> c"},
        {"**x** and **y**", "<b>x</b> and <b>y</b>"},
        {"<i>not markup</i> **&**", "&lt;i&gt;not markup&lt;/i&gt; <b>&amp;</b>"},
        {"lone ** marker", "lone ** marker"},
    };
    for (const auto& [markup, html] : rows)
        EXPECT_EQ(boldMarkupToHtml(QString::fromUtf8(markup)), QString::fromUtf8(html)) << markup;
}

TEST_F(ConfirmDeleteSheetTest, GroupsToKeepCountsTheSetAsideGroups) {
    scan(true);
    // Setting a group aside takes it out of the model's list, which drops from 2 to 1. Its marked
    // photos are still due for deletion, so the sheet must go on counting 2 groups and 4 photos.
    vm_.setAside(vm_.groups()[0].id);
    settle(vm_);
    ASSERT_EQ(vm_.groups().size(), 1);
    ConfirmDeleteSheet sheet(vm_, &window_);
    // The rows are found by position: photos first, then groups.
    EXPECT_EQ(sheet.summaryRows()[1], std::make_pair(QStringLiteral("Groups to keep"), QStringLiteral("2")));
    EXPECT_EQ(sheet.summaryRows()[0].second, QStringLiteral("4")) << "set-aside marks count too";
}

TEST_F(ConfirmDeleteSheetTest, EscClosesWithoutDeleting) {
    scan(true);
    // This has to come before the flag is raised, because it is what makes the sheet appear in
    // answer to it.
    ConfirmDeleteSheet::presentWhenRequested(vm_, &window_);
    vm_.setShowConfirmDelete(true);
    // No event loop runs between raising the flag and this lookup, so the sheet must be created at
    // once.
    auto* sheet = window_.findChild<ConfirmDeleteSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(vm_.showConfirmDelete());
    // Time is given here for a removal to start by mistake and for the closed sheet to be deleted;
    // the checks below cover both.
    settle(vm_);
    EXPECT_TRUE(vm_.scanState().isReviewing());
    EXPECT_EQ(existingCount(photos_.allFiles()), 6);
    EXPECT_EQ(window_.findChild<ConfirmDeleteSheet*>(), nullptr) << "a closed sheet goes away";
}

TEST_F(ConfirmDeleteSheetTest, ReturnConfirmsAndRemovesEveryMarkedPhoto) {
    scan(true);
    ConfirmDeleteSheet::presentWhenRequested(vm_, &window_);
    vm_.setShowConfirmDelete(true);
    auto* sheet = window_.findChild<ConfirmDeleteSheet*>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_FALSE(vm_.showConfirmDelete());
    // The sheet is looked at before the wait below runs the event loop, as a closed sheet is
    // deleted and the pointer would then dangle.
    EXPECT_FALSE(sheet->isVisible());
    // An error ends the wait too, so a failed removal is reported by the next line at once and not
    // after a minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm_.scanState().isDone() || vm_.scanState().isError(); }, 60000));
    EXPECT_TRUE(vm_.scanState().isDone());
    EXPECT_EQ(existingCount(photos_.allFiles()), 2);
}

TEST_F(ConfirmDeleteSheetTest, ControllerClosingTheFlagClosesTheSheet) {
    scan(true);
    // This sheet is built by hand, without the presenter, so closing it is the sheet's own answer
    // to the flag.
    ConfirmDeleteSheet sheet(vm_, &window_);
    vm_.setShowConfirmDelete(true);
    sheet.open();
    ASSERT_TRUE(sheet.isVisible());
    vm_.setShowConfirmDelete(false);
    EXPECT_FALSE(sheet.isVisible());
}

}  // namespace
