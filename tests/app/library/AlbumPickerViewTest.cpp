/*
 * Tests the album picker from its static sorting and filtering up to a scan started from the start
 * screen. The fixture fills a temporary library with generated photos, and the picker loads its
 * albums from that after it is shown, so tests wait for loading to end before reading rows. Rows
 * are read from the widgets themselves, skipping hidden ones, which is how the effect of a search
 * is seen. Other tests cover when covers are fetched, and what appears when access is refused or
 * the catalog cannot be read.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/library/AlbumPickerView.h"
#include "app/library/AlbumThumbnailView.h"
#include "app/shell/ShellStyle.h"
#include "app/start/SplashView.h"
#include "app/window/ContentView.h"
#include "review/model/ReviewViewModel.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/CatalogDamage.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The count is fixed because the sort and filter tests compare only titles and ids.
PhotoAlbum album(const QString& id, const QString& title) {
    PhotoAlbum result;
    result.id = id;
    result.title = title;
    result.count = 1;
    return result;
}

// Joins title and id, so that albums with equal titles can be told apart in the expected lists.
QStringList titles(const QList<PhotoAlbum>& albums) {
    QStringList result;
    for (const PhotoAlbum& a : albums)
        result.append(a.title + QLatin1Char('#') + a.id);
    return result;
}

TEST(AlbumSort, LocalizedStableAscending) {
    const QList<PhotoAlbum> input = {album("1", "Zoo"), album("2", "Beta"), album("3", "Trips"), album("4", "alpha"),
                                     album("5", "Trips")};
    // Plain character order would put "Zoo" before "alpha"; here case does not decide. The two
    // albums called "Trips" keep their input order, 3 before 5, which shows that the sort is
    // stable.
    EXPECT_EQ(titles(AlbumPickerView::sortAlbumsByTitle(input)),
              (QStringList{"alpha#4", "Beta#2", "Trips#3", "Trips#5", "Zoo#1"}));
    EXPECT_TRUE(AlbumPickerView::sortAlbumsByTitle({}).isEmpty());
}

TEST(AlbumFilter, CaseInsensitiveContainmentAsTyped) {
    // Matches keep their input order. "TRI" finds three titles whatever their case, but " trip"
    // leaves out "TRIPS", which has no space in front.
    const QList<PhotoAlbum> input = {album("1", "Road Trip"), album("2", "Beta"), album("3", "TRIPS"),
                                     album("4", "a trip")};
    const struct {
        const char* search;
        QStringList expected;
    } rows[] = {{"", {"Road Trip#1", "Beta#2", "TRIPS#3", "a trip#4"}},
                {"TRI", {"Road Trip#1", "TRIPS#3", "a trip#4"}},
                {" trip", {"Road Trip#1", "a trip#4"}},  // the space is kept
                {"zzz", {}}};
    for (const auto& row : rows)
        EXPECT_EQ(titles(AlbumPickerView::filterAlbums(input, QString::fromUtf8(row.search))), row.expected)
            << row.search;
    EXPECT_EQ(AlbumPickerView::photoCountText(1), QStringLiteral("1 photo"));
    EXPECT_EQ(AlbumPickerView::photoCountText(12), QStringLiteral("12 photos"));
}

class AlbumPickerViewTest : public ShellTest {
protected:
    // Imports one photo into each album title given.
    void importInto(const QStringList& albumTitles) {
        // Gives each photo its own picture and file name: five titles make p100.jpg to p104.jpg. A
        // title listed twice puts a second photo into the same album.
        quint32 seed = 100;
        for (const QString& title : albumTitles) {
            PhotoLibrary::ImportOptions options;
            options.albumTitle = title;
            const QString path = writePhotoLikeJpeg(folder(QStringLiteral("album-input")),
                                                    QStringLiteral("p%1.jpg").arg(seed), {320, 240}, seed);
            ++seed;
            // A failure here leaves only this helper; the calling test carries on.
            ASSERT_TRUE(library_->importFile(path, options).asset);
        }
    }
    // The album rows shown, by title, in order.
    static QStringList shownTitles(AlbumPickerView* picker) {
        QStringList result;
        auto* list = picker->findChild<QListWidget*>(QStringLiteral("albumList"));
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            // A search hides rows and does not remove them, so hidden ones must be skipped to get
            // what the user sees.
            if (item->isHidden())
                continue;
            // Section headers have no widget of their own and are returned in brackets, as in "[My
            // Albums]", so they cannot be mistaken for an album title.
            if (QWidget* widget = list->itemWidget(item))
                result.append(widget->findChild<QLabel*>(QStringLiteral("albumTitle"))->text());
            else
                result.append(QStringLiteral("[") + item->text() + QStringLiteral("]"));
        }
        return result;
    }
};

TEST_F(AlbumPickerViewTest, ListsSmartAlbumsThenSortedOwnAlbumsAndSearchesBoth) {
    installLibrary(AuthorizationStatus::authorized);
    // "Zoo" comes twice, to give one album with two photos among albums with one.
    importInto({"Zoo", "Beta", "Trips", "alpha", "Zoo"});
    AlbumPickerView picker;
    QSignalSpy chosen(&picker, &AlbumPickerView::albumChosen);
    picker.show();
    // Loading is still under way right after show(), so reading the rows at this point would be
    // too early.
    EXPECT_TRUE(picker.isLoading());
    ASSERT_TRUE(waitFor([&] { return !picker.isLoading(); }));
    ASSERT_FALSE(picker.smartAlbums().isEmpty());
    const QStringList shown = shownTitles(&picker);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("[Smart Albums]"));
    const qsizetype mine = shown.indexOf(QStringLiteral("[My Albums]"));
    // Catches a missing header as well, since indexOf() then returns -1; 0 is taken by the smart
    // albums' header.
    ASSERT_GT(mine, 0);
    // Takes what follows the header to the end of the list, so an extra or repeated album fails
    // too.
    EXPECT_EQ(shown.mid(mine + 1), (QStringList{"alpha", "Beta", "Trips", "Zoo"}));
    // Counts, and covers that arrive.
    QStringList counts;
    // The darkest pixel of each count may be at most 8 lightness steps below the secondary text
    // colour; black button text would fall well short.
    for (QLabel* count : picker.findChildren<QLabel*>(QStringLiteral("albumCount"))) {
        counts.append(count->text());
        // Grey, as a secondary text, though the row is a button.
        EXPECT_GE(darkestInk(count).lightness(), ShellStyle::secondaryText().lightness() - 8)
            << count->text().toStdString();
    }
    EXPECT_TRUE(counts.contains(QStringLiteral("1 photo")));
    EXPECT_TRUE(counts.contains(QStringLiteral("2 photos")));
    EXPECT_TRUE(waitFor([&] {
        for (AlbumThumbnailView* cover : picker.findChildren<AlbumThumbnailView*>())
            if (cover->isVisible() && cover->hasImage())
                return true;
        return false;
    }));
    saveScreenshot(&picker, QStringLiteral("album-picker"));

    auto* search = picker.findChild<QLineEdit*>(QStringLiteral("albumSearchField"));
    ASSERT_TRUE(search && search->isVisible());
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search albums"));
    // Each cover is looked up once, and a search does not look any up again.
    ASSERT_TRUE(waitFor([&] {
        // Waits until the visible covers have their pictures, so that the fetch counts below are
        // not read while first look-ups are still running.
        for (AlbumThumbnailView* cover : picker.findChildren<AlbumThumbnailView*>())
            if (cover->isVisible() && !cover->hasImage())
                return false;
        return true;
    }));
    // Kept to compare the pointers later: equal lists mean that the search reused the widgets and
    // did not rebuild them.
    const QList<AlbumThumbnailView*> covers = picker.findChildren<AlbumThumbnailView*>();
    // Each setText() filters at once, as a keystroke would. The list narrows, widens and ends with
    // an empty search, so rows are hidden and shown again several times.
    for (const char* typed : {"T", "TR", "TRI", "TR", ""})
        search->setText(QString::fromLatin1(typed));
    EXPECT_EQ(picker.findChildren<AlbumThumbnailView*>(), covers) << "the same rows, shown again";
    for (AlbumThumbnailView* cover : covers) {
        // At most one and not exactly one, because a cover that was never shown may not have been
        // looked up.
        EXPECT_LE(cover->fetchCountForTests(), 1);
        EXPECT_TRUE(!cover->isVisible() || cover->hasImage());
    }
    search->setText(QStringLiteral("TRI"));
    // The smart albums' header disappears along with its rows when none of them matches.
    EXPECT_EQ(shownTitles(&picker), (QStringList{"[My Albums]", "Trips"}));
    search->setText(QStringLiteral("zzzz"));
    EXPECT_TRUE(shownTitles(&picker).isEmpty());
    // A search without matches leaves the list empty; the "no albums" view is for a picker that
    // has nothing to list.
    EXPECT_FALSE(picker.findChild<QWidget*>(QStringLiteral("noAlbumsView"))->isVisible());
    // Brings the rows back before one is clicked.
    search->clear();

    // Choosing a row reports that album once and closes the sheet.
    QPushButton* zoo = nullptr;
    // The title sits in a label inside the button, so rows are told apart by that label and not by
    // the button's own text.
    for (QPushButton* row : picker.findChildren<QPushButton*>(QStringLiteral("albumRow")))
        if (row->findChild<QLabel*>(QStringLiteral("albumTitle"))->text() == QStringLiteral("Zoo"))
            zoo = row;
    ASSERT_TRUE(zoo);
    zoo->click();
    // Fatal, because the next line reads the first recorded signal.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<PhotoAlbum>().title, QStringLiteral("Zoo"));
    EXPECT_FALSE(picker.isVisible());
}

// A cover remembers its look-up's answer, a picture or none: an album without an image is not
// looked up again at each search keystroke, and a cover hidden before its answer came keeps
// the answer and only asks for the picture when it shows again.
TEST_F(AlbumPickerViewTest, CoversKeepTheirAnswerWhenShownAgainOrHiddenBeforeItCame) {
    installLibrary(AuthorizationStatus::authorized);
    importInto({"Trips", "Zoo"});
    PhotoLibrary::ImportOptions cloud;
    cloud.albumTitle = QStringLiteral("Cloud");  // held only in the cloud: no picture without a download
    cloud.cloudOnly = true;
    ASSERT_TRUE(library_->importFile(writePhotoLikeJpeg(folder(QStringLiteral("album-input")), QStringLiteral("c.jpg"),
                                                        {320, 240}, 7),
                                     cloud)
                    .asset);
    // Without its stored previews the cloud photo has no picture to give without a download.
    ASSERT_TRUE(QDir(library_->path() + QStringLiteral("/derivatives")).removeRecursively());
    AlbumPickerView picker;
    picker.show();
    ASSERT_TRUE(waitFor([&] { return !picker.isLoading(); }));
    // The same widgets are followed through hiding, showing and searching, so their fetch counts
    // cover the whole test.
    const QList<AlbumThumbnailView*> covers = picker.findChildren<AlbumThumbnailView*>();
    ASSERT_FALSE(covers.isEmpty());
    picker.hide();  // before any look-up could answer: answers come through the event loop
    ASSERT_TRUE(waitFor([&] {
        // Only look-ups that have started are waited for; a cover with a count of 0 has no answer
        // to come.
        for (AlbumThumbnailView* cover : covers)
            if (cover->fetchCountForTests() > 0 && !cover->hasAnswerForTests())
                return false;
        return true;
    }));
    picker.show();
    ASSERT_TRUE(waitFor([&] {
        // An answer alone is not enough: a cover shown again may still be asking for its picture,
        // so the wait also needs no request to be pending.
        for (AlbumThumbnailView* cover : covers)
            if (cover->isVisible() && (!cover->hasAnswerForTests() || cover->pendingRequestForTests() != invalidImageRequestID))
                return false;
        return true;
    }));
    auto* search = picker.findChild<QLineEdit*>(QStringLiteral("albumSearchField"));
    // "C" and "Cl" keep Cloud in view, "Z" hides it, and the empty searches bring it back, so the
    // cover without a picture is shown again repeatedly.
    for (const char* typed : {"C", "Cl", "", "Z", ""}) {
        search->setText(QString::fromLatin1(typed));
        // Lets a look-up started by showing a row again run now, so that a second fetch would
        // appear in the count.
        QCoreApplication::processEvents();
    }
    int withoutImage = 0;
    for (AlbumThumbnailView* cover : covers) {
        EXPECT_LE(cover->fetchCountForTests(), 1);
        // The condition adds 1 or 0. Hidden covers are left out, since they may lack a picture
        // merely because they were not shown.
        withoutImage += cover->isVisible() && !cover->hasImage();
    }
    EXPECT_GE(withoutImage, 1) << "covers without a picture show the placeholder";
}


TEST_F(AlbumPickerViewTest, RefusedAccessShowsNoAlbumsFoundAndCancelChoosesNothing) {
    installLibrary(AuthorizationStatus::denied);
    // An album does exist, so the empty picker below comes from the refused access and not from an
    // empty library.
    importInto({"Trips"});
    AlbumPickerView picker;
    QSignalSpy chosen(&picker, &AlbumPickerView::albumChosen);
    picker.show();
    ASSERT_TRUE(waitFor([&] { return !picker.isLoading(); }));
    EXPECT_TRUE(picker.findChild<QWidget*>(QStringLiteral("noAlbumsView"))->isVisible());
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("noAlbumsDescription"))->text(),
              QStringLiteral("Grant library access to see your albums."));
    // With nothing to list, there is nothing to search either.
    EXPECT_FALSE(picker.findChild<QLineEdit*>(QStringLiteral("albumSearchField"))->isVisible());
    picker.findChild<QPushButton*>(QStringLiteral("albumPickerCancel"))->click();
    EXPECT_FALSE(picker.isVisible());
    // The spy was attached before the picker was shown, so a signal at any point up to the cancel
    // would be counted.
    EXPECT_EQ(chosen.size(), 0);
}

// A catalog whose albums cannot be read shows "No Albums Found" with the reason, not the hint
// to grant access.
TEST_F(AlbumPickerViewTest, ACatalogThatCannotBeReadIsNamedInsteadOfTheAccessHint) {
    // Access is granted, so asking for it would mislead; the reason shown has to come from the
    // catalog.
    installLibrary(AuthorizationStatus::authorized);
    importInto({"Trips"});
    // Damaged after the import, which needs a readable catalog, and before the picker loads from
    // it.
    ASSERT_TRUE(garbleSharedLibrary(library_, QStringLiteral("collections")));
    AlbumPickerView picker;
    picker.show();
    ASSERT_TRUE(waitFor([&] { return !picker.isLoading(); }));
    EXPECT_TRUE(picker.findChild<QWidget*>(QStringLiteral("noAlbumsView"))->isVisible());
    EXPECT_TRUE(picker.loadErrorForTests().contains(QStringLiteral("library.sqlite"))) << picker.loadErrorForTests().toStdString();
    // The label shows the load error word for word, and the check above makes sure that it names
    // the catalog file.
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("noAlbumsDescription"))->text(), picker.loadErrorForTests());
}

TEST_F(AlbumPickerViewTest, UndeterminedAccessExplainsThenAsksThenScansTheChosenAlbum) {
    // Undecided access makes the path longer: the card leads to an explanation, its Continue
    // button to the access prompt, and only after permission are the albums listed.
    installLibrary(AuthorizationStatus::notDetermined);
    // Three versions of one picture, which is why the row reads "3 photos" and the scan ends with
    // a single group.
    importNearDuplicates(41, QStringLiteral("Holiday"));
    // Created after the library is shared, so the window starts with that library in place.
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("albumCard")));
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("alertContinue")));
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("allowFullAccessButton")));  // asked by the picker itself
    AlbumPickerView* picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Looked up again at each poll, because the picker appears only some time after access is
        // given; once the wait succeeds, the pointer is set and the rows are ready.
        picker = findVisible<AlbumPickerView>(QStringLiteral("albumPicker"));
        return picker && !picker->isLoading();
    }));
    QPushButton* holiday = nullptr;
    for (QPushButton* row : picker->findChildren<QPushButton*>(QStringLiteral("albumRow")))
        if (row->findChild<QLabel*>(QStringLiteral("albumTitle"))->text() == QStringLiteral("Holiday"))
            holiday = row;
    ASSERT_TRUE(holiday);
    EXPECT_EQ(holiday->findChild<QLabel*>(QStringLiteral("albumCount"))->text(), QStringLiteral("3 photos"));
    // The scan starts from this click alone; the test does not call the view model to begin it.
    holiday->click();
    // Stops on an error as well, so a failed scan is reported by the next line without waiting for
    // the time limit.
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    EXPECT_TRUE(vm.scanState().isReviewing());
    EXPECT_EQ(vm.groups().size(), 1);
}

}  // namespace
