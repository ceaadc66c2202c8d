/*
 * Drives the settings sheet through its own controls and checks what it shows, what it stores and
 * when it stores it. A test usually prepares the process's store through appDefaults(), builds a
 * SettingsView, works the controls found by object name and then reads the settings file back.
 * Edits stay inside the sheet until save() runs, so the tests compare the file before and after
 * that point. Protected albums arrive later than the sheet itself, through protectedAlbumsChanged,
 * and a test waits for that signal before it looks at the list. The last fixture reruns one wheel
 * test over several controls, with and without focus.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "app/settings/GroupingSection.h"
#include "app/settings/ProtectedAlbumsPicker.h"
#include "app/settings/SettingsView.h"
#include "app/settings/ThresholdSlider.h"
#include "tests/app/SettingsTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class SettingsViewTest : public SettingsTest {
protected:
    // The value as stored in the file (a fresh reader, not the process's cached store).
    static std::optional<SettingValue> onDisk(const QString& key) {
        // The optional is empty when the file has no such key, which is how the tests prove that
        // something was not stored.
        return SettingsStore(appDefaults().filePath()).object(key);
    }
    static QPushButton* button(QWidget* in, const char* name) {
        return in->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static QCheckBox* checkBox(QWidget* in, const char* name) {
        return in->findChild<QCheckBox*>(QString::fromLatin1(name));
    }
};

TEST_F(SettingsViewTest, EmptyStoreOpensOnTheDefaults) {
    SettingsView sheet;
    // A child reports isVisible() only while its window is shown, so the caption check below needs
    // this call.
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Settings"));
    EXPECT_GE(sheet.minimumWidth(), 480);
    EXPECT_GE(sheet.minimumHeight(), 560);
    EXPECT_EQ(sheet.sensitivityForTests(), Sensitivity::balanced);
    for (const char* name : {"scanVideosTooToggle", "holdForReviewToggle", "confirmBeforeDeleteToggle"}) {
        ASSERT_TRUE(checkBox(&sheet, name)) << name;
        EXPECT_FALSE(checkBox(&sheet, name)->isChecked()) << name;
    }
    auto* order = sheet.findChild<QComboBox*>(QStringLiteral("reviewOrderPicker"));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->currentText(), QStringLiteral("Oldest first"));
    EXPECT_EQ(order->itemText(1), QStringLiteral("Newest first"));
    auto* empty = sheet.findChild<QLabel*>(QStringLiteral("protectedAlbumsEmptyText"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No protected albums. Favorites are always protected automatically."));
    EXPECT_TRUE(sheet.protectedAlbums().isEmpty());
}

// Save writes all eight keys, each with its type, changed or not.
// Opened over the window, at its least size as when larger, the sheet lies inside it and is
// wide enough for its form: nothing scrolls sideways.
TEST_F(SettingsViewTest, SheetFitsInsideTheWindowWithoutSidewaysScrolling) {
    for (const QSize size : {QSize(1000, 680), QSize(1440, 900)}) {
        QWidget window;
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // On the heap because a closed sheet deletes itself; as a child of the window it is
        // destroyed with the window if that comes first.
        auto* sheet = new SettingsView(&window);
        sheet->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }));
        // Lets pending layout and resize events run, so that the geometry read below is the
        // settled one.
        QCoreApplication::processEvents();
        // Both are top-level windows, so both rectangles are in screen coordinates and can be
        // compared without mapping.
        EXPECT_TRUE(window.geometry().contains(sheet->geometry())) << size.width();
        auto* scroll = sheet->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << size.width();
        // A hidden scroll bar alone does not prove the fit, since a form wider than the viewport
        // would just be cut off if the bar were switched off.
        EXPECT_GE(scroll->viewport()->width(), scroll->widget()->minimumSizeHint().width()) << "the whole form's width shows";
        EXPECT_GE(sheet->width(), 480);
        sheet->reject();
    }
}

TEST_F(SettingsViewTest, SaveWritesTheEightKeysWithTheirTypes) {
    {
        SettingsView sheet;
        QSignalSpy saved(&sheet, &SettingsView::saved);
        sheet.save();
        EXPECT_EQ(saved.count(), 1);
    }
    struct Row {
        const char* key;
        SettingValue expected;
    };
    // pHashThreshold and closeCallThreshold are both 15 by default but differ in type, one a whole
    // number and the other a double. The explicit qint64 matters: a variant holding 15.0 does not
    // equal one holding the integer 15.
    const Row rows[] = {
        {"timeWindow", 30.0},
        {"pHashThreshold", qint64(15)},
        {"closeCallThreshold", 15.0},
        {"scanVideosToo", false},
        {"holdForReview", false},
        {"reviewSortNewestFirst", false},
        {"confirmBeforeDelete", false},
        {"protectedAlbumIDs", QStringList()},
    };
    for (const Row& row : rows) {
        const auto value = onDisk(QString::fromLatin1(row.key));
        ASSERT_TRUE(value) << row.key;
        // index() tells which alternative the variant holds, so a value stored with the wrong type
        // is reported as such before the plain comparison fails too.
        EXPECT_EQ(value->index(), row.expected.index()) << row.key << ": wrong type";
        EXPECT_EQ(*value, row.expected) << row.key;
    }
    // These keys are not among the eight, and a save must not create them.
    for (const char* untouched : {"hasSeenDeleteInfo", "reviewAlbumLocalID"})
        EXPECT_FALSE(onDisk(QString::fromLatin1(untouched))) << untouched;
}

TEST_F(SettingsViewTest, SaveStoresTheEditsAndReturnSaves) {
    SettingsView sheet;
    sheet.show();
    QSignalSpy finished(&sheet, &QDialog::finished);
    // The preset has to be clicked before the slider is moved, because it sets the thresholds
    // itself: time window 30 to 15, hash threshold 15 to 8, close call 15 to 8. The Right key then
    // adds one, which gives the 9.0 expected in the file.
    QTest::mouseClick(sheet.findChild<QAbstractButton*>(QStringLiteral("sensitivity.conservative")), Qt::LeftButton);
    QTest::keyClick(sheet.groupingSection()->closeCallSlider()->slider(), Qt::Key_Right);  // 8 -> 9
    for (const char* name : {"scanVideosTooToggle", "holdForReviewToggle", "confirmBeforeDeleteToggle"})
        checkBox(&sheet, name)->setChecked(true);
    sheet.findChild<QComboBox*>(QStringLiteral("reviewOrderPicker"))->setCurrentIndex(1);
    // Return is sent to the sheet, not to a button, so this checks that the key alone saves and
    // closes.
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));

    EXPECT_EQ(onDisk(QStringLiteral("timeWindow")), SettingValue(15.0));
    EXPECT_EQ(onDisk(QStringLiteral("pHashThreshold")), SettingValue(qint64(8)));
    EXPECT_EQ(onDisk(QStringLiteral("closeCallThreshold")), SettingValue(9.0));
    for (const char* key : {"scanVideosToo", "holdForReview", "reviewSortNewestFirst", "confirmBeforeDelete"})
        EXPECT_EQ(onDisk(QString::fromLatin1(key)), SettingValue(true)) << key;
    EXPECT_EQ(AppSettings::closeCallThreshold(), 9.0);
    EXPECT_TRUE(AppSettings::confirmBeforeDelete());
}

TEST_F(SettingsViewTest, OffStepValuesSurviveASaveThatDidNotTouchThem) {
    // 30.5 and 12.25 lie between slider steps. If the sheet saved the slider positions in place of
    // the loaded values, a user who only ticked a box would find the thresholds rounded.
    appDefaults().setValues({{QStringLiteral("timeWindow"), 30.5},
                             {QStringLiteral("pHashThreshold"), qint64(64)},
                             {QStringLiteral("closeCallThreshold"), 12.25}});
    {
        SettingsView sheet;
        checkBox(&sheet, "holdForReviewToggle")->setChecked(true);
        sheet.save();
    }
    EXPECT_EQ(onDisk(QStringLiteral("timeWindow")), SettingValue(30.5));
    EXPECT_EQ(onDisk(QStringLiteral("pHashThreshold")), SettingValue(qint64(64)));
    EXPECT_EQ(onDisk(QStringLiteral("closeCallThreshold")), SettingValue(12.25));
    EXPECT_EQ(onDisk(QStringLiteral("holdForReview")), SettingValue(true));

    // Moving the slider is what replaces the value.
    {
        SettingsView sheet;
        // One key press takes the stored 30.5 to 35.0 and not to 35.5, so the new value comes from
        // the slider's grid. The close call slider is left alone, and 12.25 stays.
        QTest::keyClick(sheet.groupingSection()->timeWindowSlider()->slider(), Qt::Key_Right);
        sheet.save();
    }
    EXPECT_EQ(onDisk(QStringLiteral("timeWindow")), SettingValue(35.0));
    EXPECT_EQ(onDisk(QStringLiteral("closeCallThreshold")), SettingValue(12.25));
}

// Cancel, Esc and closing write nothing, whatever was edited, with or without a file.
TEST_F(SettingsViewTest, CancelLeavesTheFileByteIdentical) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    const QString trip = library.addAlbum(QStringLiteral("Trip"), 1);
    const QString family = library.addAlbum(QStringLiteral("Family"), 1);
    enum class Close { cancelButton, escape, reject };
    for (bool withFile : {false, true}) {
        for (Close close : {Close::cancelButton, Close::escape, Close::reject}) {
            // Each round starts from cleared settings, so nothing a former round left behind can
            // hide a write.
            clearSettings();
            if (withFile)
                appDefaults().setValues({{QStringLiteral("timeWindow"), 45.0},
                                         {QStringLiteral("protectedAlbumIDs"), QStringList{trip}}});
            else
                QFile::remove(appDefaults().filePath());
            // Taken after the set-up and before the sheet exists, so that a write made while
            // opening it would show as well.
            const QByteArray before = settingsFileBytes();
            {
                auto* sheet = new SettingsView;
                // QPointer turns null when the sheet is destroyed, so its deletion can be watched
                // without touching a dangling pointer.
                QPointer<SettingsView> guard(sheet);
                sheet->open();
                QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("sensitivity.aggressive")),
                                  Qt::LeftButton);
                checkBox(sheet, "scanVideosTooToggle")->setChecked(true);
                sheet->setProtectedAlbumIDs({family});
                if (close == Close::cancelButton)
                    QTest::mouseClick(button(sheet, "cancelButton"), Qt::LeftButton);
                else if (close == Close::escape)
                    QTest::keyClick(sheet, Qt::Key_Escape);
                else
                    sheet->reject();
                // Hiding happens at once, but the deletion comes through the event loop, which is
                // why the next check polls.
                EXPECT_FALSE(sheet->isVisible());
                QTRY_VERIFY(guard.isNull());  // the sheet deletes itself
            }
            // Compared only after the sheet is gone, which also catches a write made during its
            // destruction.
            EXPECT_EQ(settingsFileBytes(), before) << "withFile " << withFile << " close " << int(close);
        }
    }
}

TEST_F(SettingsViewTest, ProtectedAlbumsListResolvedIdentifiersInLibraryOrder) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    const QString trip = library.addAlbum(QStringLiteral("Trip"), 2);
    const QString family = library.addAlbum(QStringLiteral("Family"), 1);
    // Family is stored twice, Trip after it, and one album no longer exists.
    const QStringList stored{family, QStringLiteral("gone-album"), trip, family};
    // Four stored entries come down to two rows: the second Family is a repeat and gone-album
    // matches nothing in the library.
    appDefaults().set(QStringLiteral("protectedAlbumIDs"), stored);

    SettingsView sheet;
    // The spy is attached before show() so that the signal ending the load cannot be missed.
    QSignalSpy loaded(&sheet, &SettingsView::protectedAlbumsChanged);
    sheet.show();
    ASSERT_TRUE(loaded.wait());
    QStringList titles;
    for (const PhotoAlbum& album : sheet.protectedAlbums())
        titles.append(album.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Trip"), QStringLiteral("Family")}));  // library order, once each
    const auto rows = sheet.findChildren<QWidget*>(QStringLiteral("protectedAlbumRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(sheet.findChild<QLabel*>(QStringLiteral("protectedAlbumsEmptyText"))->isVisible());

    // Removing Family drops every copy of it; the unknown identifier stays.
    QPushButton* removeFamily = nullptr;
    for (QWidget* row : rows)
        if (row->property("albumID").toString() == family)
            removeFamily = row->findChild<QPushButton*>(QStringLiteral("removeProtectedAlbumButton"));
    ASSERT_TRUE(removeFamily);
    QTest::mouseClick(removeFamily, Qt::LeftButton);
    // From family, gone-album, trip, family both copies of family go, and the other two keep their
    // order. The identifiers change during the click; the resolved albums follow with the next
    // signal, hence the wait.
    EXPECT_EQ(sheet.protectedAlbumIDs(), (QStringList{QStringLiteral("gone-album"), trip}));
    ASSERT_TRUE(loaded.wait());
    ASSERT_EQ(sheet.protectedAlbums().size(), 1);
    EXPECT_EQ(sheet.protectedAlbums()[0].id, trip);

    sheet.removeProtectedAlbum(sheet.protectedAlbums()[0]);
    ASSERT_TRUE(loaded.wait());
    EXPECT_TRUE(sheet.protectedAlbums().isEmpty());
    // The caption follows the resolved albums and not the identifiers: gone-album is still held,
    // yet nothing is left to list.
    EXPECT_TRUE(sheet.findChild<QLabel*>(QStringLiteral("protectedAlbumsEmptyText"))->isVisible());
    sheet.save();
    // An identifier that matches no album is written back, so a protection is not lost just
    // because the album could not be found at the moment.
    EXPECT_EQ(onDisk(QStringLiteral("protectedAlbumIDs")), SettingValue(QStringList{QStringLiteral("gone-album")}));
}

// Protected albums that cannot be read are not "no protected albums": the sheet names the catalog.
TEST_F(SettingsViewTest, ProtectedAlbumsThatCannotBeReadAreNotShownAsNone) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    appDefaults().set(QStringLiteral("protectedAlbumIDs"), QStringList{library.addAlbum(QStringLiteral("Trip"), 1)});
    // Garbled only after the album is added and its identifier stored, so the sheet has something
    // to resolve and fails at reading it.
    ASSERT_TRUE(library.garble(QStringLiteral("collections")));

    SettingsView sheet;
    QSignalSpy loaded(&sheet, &SettingsView::protectedAlbumsChanged);
    sheet.show();
    // The signal also comes after a failed load, so code waiting for it is not left hanging.
    ASSERT_TRUE(loaded.wait());
    // The list looks the same as with no protected albums at all; the caption is what tells the
    // two apart.
    EXPECT_TRUE(sheet.protectedAlbums().isEmpty());
    auto* caption = sheet.findChild<QLabel*>(QStringLiteral("protectedAlbumsEmptyText"));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(caption->text().contains(QStringLiteral("library.sqlite"))) << caption->text().toStdString();
    EXPECT_FALSE(caption->text().startsWith(QStringLiteral("No protected albums")));
}

TEST_F(SettingsViewTest, PickerTogglesReachTheSheetWhileItStaysOpen) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    const QString trip = library.addAlbum(QStringLiteral("Trip"), 1);
    auto* sheet = new SettingsView;
    sheet->open();
    QTest::mouseClick(button(sheet, "addProtectedAlbumButton"), Qt::LeftButton);
    ProtectedAlbumsPicker* picker = sheet->protectedPickerForTests();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    QSignalSpy pickerLoaded(picker, &ProtectedAlbumsPicker::loadingFinished);
    ASSERT_TRUE(pickerLoaded.wait());

    QSignalSpy sheetLoaded(sheet, &SettingsView::protectedAlbumsChanged);
    QPushButton* row = nullptr;
    for (auto* candidate : picker->findChildren<QPushButton*>(QStringLiteral("albumRow")))
        if (candidate->property("albumID").toString() == trip)
            row = candidate;
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(sheet->protectedAlbumIDs(), QStringList{trip});
    ASSERT_TRUE(sheetLoaded.wait());
    ASSERT_EQ(sheet->protectedAlbums().size(), 1);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(onDisk(QStringLiteral("protectedAlbumIDs"))) << "only Save stores";

    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("doneButton")), Qt::LeftButton);
    QTRY_VERIFY(!sheet->protectedPickerForTests());
    EXPECT_FALSE(onDisk(QStringLiteral("protectedAlbumIDs")));
    sheet->save();
    EXPECT_EQ(onDisk(QStringLiteral("protectedAlbumIDs")), SettingValue(QStringList{trip}));
}

// A settings file that cannot be written is reported, and the sheet stays open.
TEST_F(SettingsViewTest, SaveThatCannotBeWrittenSaysSo) {
    const QString path = appDefaults().filePath();
    // 45.0 is held by the process's store too, and that copy is what the sheet opens with after
    // the file is removed; the last check relies on it.
    appDefaults().set(QStringLiteral("timeWindow"), 45.0);  // the file exists
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should go
    auto* sheet = new SettingsView;
    QPointer<SettingsView> guard(sheet);
    sheet->open();
    QSignalSpy saved(sheet, &SettingsView::saved);
    QTest::mouseClick(button(sheet, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(sheet->isVisible());
    auto* alert = sheet->findChild<QMessageBox*>(QStringLiteral("settingsSaveAlert"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't save settings"));
    EXPECT_FALSE(alert->informativeText().isEmpty());
    alert->accept();
    ASSERT_TRUE(QDir(path).removeRecursively());
    // Once the file can be written again, Save works.
    QTest::mouseClick(button(sheet, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(saved.count(), 1);
    QTRY_VERIFY(guard.isNull());
    EXPECT_EQ(onDisk(QStringLiteral("timeWindow")), SettingValue(45.0));
}

// The wheel over a value control changes it only once the control has the focus; until then
// it scrolls the form, so scrolling the sheet never moves a threshold or the review order.
struct WheelCase {
    const char* name;
    const char* control;  // "hashThreshold", "closeCall" or "reviewOrder"
    bool focused;
};

class SettingsWheelTest : public SettingsViewTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(SettingsWheelTest, WheelScrollsTheFormUntilTheControlHasTheFocus) {
    const WheelCase& row = GetParam();
    // Over the window at its least size, where the form is taller than the sheet.
    QWidget window;
    window.resize(1000, 680);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* sheetOnWindow = new SettingsView(&window);
    sheetOnWindow->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetOnWindow->isVisible(); }));
    SettingsView& sheet = *sheetOnWindow;
    // hasFocus() is true only in the active window, so the focus checks below depend on this.
    QApplication::setActiveWindow(&sheet);
    QCoreApplication::processEvents();
    auto* grouping = sheet.findChild<GroupingSection*>();
    ASSERT_TRUE(grouping);
    const QString name = QString::fromLatin1(row.control);
    QWidget* control = name == QStringLiteral("reviewOrder")
                           ? static_cast<QWidget*>(sheet.findChild<QComboBox*>(QStringLiteral("reviewOrderPicker")))
                           : (name == QStringLiteral("closeCall") ? grouping->closeCallSlider() : grouping->hashThresholdSlider())
                                 ->slider();
    ASSERT_TRUE(control);
    auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    ASSERT_TRUE(scroll);
    // With a form that fits there would be nothing to scroll, and the unfocused cases could not
    // pass.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form is taller than the sheet";
    scroll->ensureWidgetVisible(control);
    const int scrolledBefore = scroll->verticalScrollBar()->value();
    // The wheel goes down, so there must be room left below the place where the control became
    // visible.
    ASSERT_LT(scrolledBefore, scroll->verticalScrollBar()->maximum());
    if (row.focused) {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
    } else {
        // Puts the focus somewhere definite, so that the control cannot hold it from the sheet's
        // opening.
        button(&sheet, "saveButton")->setFocus(Qt::TabFocusReason);
    }
    const auto valueOf = [&] {
        if (auto* combo = qobject_cast<QComboBox*>(control))
            return combo->currentIndex();
        return static_cast<QSlider*>(control)->value();
    };
    const int before = valueOf();
    const double hashBefore = sheet.hashThreshold();
    const Sensitivity presetBefore = sheet.sensitivityForTests();

    // One notch down, as the window system delivers a mouse wheel to the control under the
    // pointer (a spontaneous event, which the application hands on to the parents it ignores).
    const QPointF at = QRectF(control->rect()).center();
    // Angle deltas count eighths of a degree, so -120 is 15 degrees, one notch of an ordinary
    // wheel; a negative y turns towards the user, which scrolls down.
    QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // notify() is called directly because sendEvent() would clear the spontaneous flag set here.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(control, &wheel);

    if (row.focused) {
        EXPECT_NE(valueOf(), before) << "a focused control takes the wheel";
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolledBefore);
    } else {
        EXPECT_EQ(valueOf(), before);
        EXPECT_EQ(sheet.hashThreshold(), hashBefore);
        EXPECT_EQ(sheet.sensitivityForTests(), presetBefore);
        EXPECT_GT(scroll->verticalScrollBar()->value(), scrolledBefore) << "the form scrolls instead";
        // If the wheel gave the focus, this notch would be harmless but the next one would change
        // the value.
        EXPECT_FALSE(control->hasFocus()) << "the wheel gives no focus";
    }
}

// Each case runs as its own test, for example
// Controls/SettingsWheelTest.WheelScrollsTheFormUntilTheControlHasTheFocus/FocusedHashSlider, so a
// failure names the control and its focus state.
INSTANTIATE_TEST_SUITE_P(
    Controls, SettingsWheelTest,
    ::testing::Values(WheelCase{"UnfocusedHashSlider", "hashThreshold", false},
                      WheelCase{"UnfocusedCloseCallSlider", "closeCall", false},
                      WheelCase{"UnfocusedReviewOrder", "reviewOrder", false},
                      WheelCase{"FocusedHashSlider", "hashThreshold", true},
                      WheelCase{"FocusedReviewOrder", "reviewOrder", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
