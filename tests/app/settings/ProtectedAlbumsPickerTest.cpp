/*
 * Drives the album picker through its real widgets: typing in the search field, clicking rows and
 * pressing Done. Each test sets up a library first and then opens a picker through openLoaded,
 * which returns once the albums are listed. The results are read both from the picker's lists and
 * from the row widgets, so a list that is right while the screen is wrong still fails. Selection,
 * filtering, refused access and an unreadable catalog are covered.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/settings/AlbumToggleRow.h"
#include "app/settings/ProtectedAlbumsPicker.h"
#include "tests/app/SettingsTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class ProtectedAlbumsPickerTest : public SettingsTest {
protected:
    // Opens a picker over the library and waits until it has listed the albums.
    std::unique_ptr<ProtectedAlbumsPicker> openLoaded(const QStringList& selected) {
        // The spy is attached before show() so that a signal sent early is not missed.
        // Construction must already leave the picker loading, and wait() then runs the event loop
        // until the listing ends or times out. EXPECT is used because ASSERT cannot return from a
        // function with a result.
        auto picker = std::make_unique<ProtectedAlbumsPicker>(selected);
        QSignalSpy loaded(picker.get(), &ProtectedAlbumsPicker::loadingFinished);
        EXPECT_TRUE(picker->isLoading());
        picker->show();
        EXPECT_TRUE(loaded.wait());
        return picker;
    }
    // Finds the row widget by the identifier of its album, since titles need not be unique.
    // Returns nullptr when no row shows that album, so callers check before using it.
    static AlbumToggleRow* row(ProtectedAlbumsPicker& picker, const QString& albumID) {
        for (auto* candidate : picker.findChildren<AlbumToggleRow*>())
            if (candidate->album().id == albumID)
                return candidate;
        return nullptr;
    }
    // Returns the filtered titles in list order and checks on the way that each has a visible row.
    // It does not notice rows that are visible without being in the filtered list; the search test
    // counts those itself.
    static QStringList visibleTitles(ProtectedAlbumsPicker& picker) {
        QStringList titles;
        for (const PhotoAlbum& album : picker.filteredAlbums()) {
            AlbumToggleRow* r = row(picker, album.id);
            EXPECT_TRUE(r && r->isVisible()) << album.title.toStdString();
            titles.append(album.title);
        }
        return titles;
    }
};

// Opens with nothing selected, so both rows must carry the empty "square" symbol. The count label
// uses the plural for one photo too: "1 photos".
TEST_F(ProtectedAlbumsPickerTest, ListsEveryAlbumByTitleWithItsCount) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    const QString summer = library.addAlbum(QStringLiteral("Summer"), 1);
    const QString family = library.addAlbum(QStringLiteral("Family"), 2);
    auto picker = openLoaded({});
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Protect Albums"));
    EXPECT_FALSE(picker->isLoading());

    // Smart albums and user albums in one list, sorted by title.
    QStringList titles;
    for (const PhotoAlbum& album : picker->allAlbums())
        titles.append(album.title);
    QStringList sorted = titles;
    // Sorts a copy with the locale's comparison, so the expected order matches whatever locale the
    // test runs under.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(titles, sorted);
    // Two albums were added, so a third title can only come from the library itself.
    EXPECT_TRUE(titles.contains(QStringLiteral("Recents")) || titles.size() > 2) << "smart albums are listed too";

    struct Row {
        QString id;
        const char* count;
    };
    for (const Row& r : {Row{summer, "1 photos"}, Row{family, "2 photos"}}) {
        AlbumToggleRow* albumRow = row(*picker, r.id);
        ASSERT_TRUE(albumRow);
        EXPECT_EQ(albumRow->findChild<QLabel*>(QStringLiteral("albumCount"))->text(), QString::fromLatin1(r.count));
        EXPECT_EQ(albumRow->property("symbol").toString(), QStringLiteral("square"));
    }
}

// Types each text as key presses and compares the filtered list with the rows on screen. For "fam"
// both Family and FAMILY TRIP remain, which shows that case is ignored in the titles as well as in
// the typed text.
TEST_F(ProtectedAlbumsPickerTest, SearchFiltersByTitleIgnoringCase) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    library.addAlbum(QStringLiteral("Family"), 1);
    library.addAlbum(QStringLiteral("FAMILY TRIP"), 1);
    library.addAlbum(QStringLiteral("Summer"), 1);
    auto picker = openLoaded({});
    auto* search = picker->findChild<QLineEdit*>(QStringLiteral("albumSearch"));
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search albums"));
    // Taken from the picker and not written as 3, since smart albums are in the list too.
    const qsizetype all = picker->allAlbums().size();

    struct Row {
        const char* typed;
        QStringList titles;
    };
    const Row rows[] = {
        {"fam", {QStringLiteral("Family"), QStringLiteral("FAMILY TRIP")}},
        {"TRIP", {QStringLiteral("FAMILY TRIP")}},
        {"family ", {QStringLiteral("FAMILY TRIP")}},  // used as typed, not trimmed
        {"winter", {}},
    };
    for (const Row& r : rows) {
        // Each row starts from an empty field; otherwise the new text would be added to the
        // previous one.
        search->clear();
        QTest::keyClicks(search, QString::fromLatin1(r.typed));
        // In the list's own order; compared as sets since that order follows the locale.
        QStringList titles = visibleTitles(*picker);
        QStringList expected = r.titles;
        titles.sort();
        expected.sort();
        EXPECT_EQ(titles, expected) << r.typed;
        // Counts the visible rows over all row widgets. A row that should have been hidden makes
        // this number larger than the expected titles.
        int shown = 0;
        for (auto* albumRow : picker->findChildren<AlbumToggleRow*>())
            shown += albumRow->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, r.titles.size()) << r.typed;
    }
    search->clear();
    EXPECT_EQ(picker->filteredAlbums().size(), all);
}

// Clicks one row four times and follows the whole identifier list. It starts as gone, family,
// summer, family; the first click leaves gone, summer, and the second gives gone, summer, family.
// The unknown identifier must survive each change, because having no row does not mean it may be
// dropped.
TEST_F(ProtectedAlbumsPickerTest, ClickingARowAddsOrRemovesItsIdentifier) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    const QString family = library.addAlbum(QStringLiteral("Family"), 1);
    const QString summer = library.addAlbum(QStringLiteral("Summer"), 1);
    // An identifier of no listed album, and Family stored twice.
    auto picker = openLoaded({QStringLiteral("gone"), family, summer, family});
    // Attached after loading, so only changes caused by clicks are counted.
    QSignalSpy changes(picker.get(), &ProtectedAlbumsPicker::selectedChanged);
    AlbumToggleRow* familyRow = row(*picker, family);
    ASSERT_TRUE(familyRow);
    EXPECT_EQ(familyRow->property("symbol").toString(), QStringLiteral("checkmark.square.fill"));

    struct Step {
        QStringList selected;
        const char* symbol;
    };
    const Step steps[] = {
        {{QStringLiteral("gone"), summer}, "square"},                 // every copy removed, order kept
        {{QStringLiteral("gone"), summer, family}, "checkmark.square.fill"},  // appended at the end
        {{QStringLiteral("gone"), summer}, "square"},
        {{QStringLiteral("gone"), summer, family}, "checkmark.square.fill"},
    };
    for (const Step& step : steps) {
        QTest::mouseClick(familyRow, Qt::LeftButton);
        EXPECT_EQ(picker->selected(), step.selected);
        // The signal carries the complete new list, not just the identifier that changed.
        EXPECT_EQ(changes.last().at(0).toStringList(), step.selected);
        EXPECT_EQ(familyRow->property("symbol").toString(), QString::fromLatin1(step.symbol));
    }
    // One signal for each click, also for the one that removed two copies at once.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(appDefaults().object(QStringLiteral("protectedAlbumIDs"))) << "the picker stores nothing";
}

// Runs once for each of the two refusing states. With no albums to show, the stored identifier
// still has to come back unchanged after Done, or opening the picker without access would lose the
// selection.
TEST_F(ProtectedAlbumsPickerTest, RefusedAccessShowsAnEmptyListThatDoneCloses) {
    for (AuthorizationStatus status : {AuthorizationStatus::denied, AuthorizationStatus::restricted}) {
        SettingsLibrary library(status);
        ASSERT_TRUE(library.isValid());
        auto picker = openLoaded({QStringLiteral("kept")});
        EXPECT_TRUE(picker->allAlbums().isEmpty());
        EXPECT_TRUE(picker->findChild<QLineEdit*>(QStringLiteral("albumSearch"))->isVisible());
        EXPECT_TRUE(picker->findChildren<AlbumToggleRow*>().isEmpty());
        QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("doneButton")), Qt::LeftButton);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(picker->selected(), QStringList{QStringLiteral("kept")});
    }
}

// A catalog whose albums cannot be read is not a library without albums.
TEST_F(ProtectedAlbumsPickerTest, ACatalogThatCannotBeReadIsNamedAboveTheList) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    library.addAlbum(QStringLiteral("Summer"), 1);
    // The same library before the damage shows that the error label is normally hidden, so its
    // later appearance can be put down to garble().
    auto clean = openLoaded({});
    EXPECT_FALSE(clean->findChild<QLabel*>(QStringLiteral("albumLoadError"))->isVisible());
    // The first picker is destroyed before the catalog is damaged, so only the second one meets
    // the damage.
    clean.reset();
    ASSERT_TRUE(library.garble(QStringLiteral("collections")));
    auto picker = openLoaded({});
    EXPECT_TRUE(picker->allAlbums().isEmpty());
    auto* error = picker->findChild<QLabel*>(QStringLiteral("albumLoadError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(QStringLiteral("library.sqlite"))) << error->text().toStdString();
}

// Qt dialogs commonly press a default button on Return. The key is sent to the search field and to
// the picker itself, as either route could close it, and it must not select an album either.
TEST_F(ProtectedAlbumsPickerTest, ReturnDoesNotClose) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    library.addAlbum(QStringLiteral("Family"), 1);
    auto picker = openLoaded({});
    QTest::keyClick(picker->findChild<QLineEdit*>(QStringLiteral("albumSearch")), Qt::Key_Return);
    QTest::keyClick(picker.get(), Qt::Key_Return);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->selected().isEmpty());
}

}  // namespace
