/*
 * Walks one settings sheet through the four presets and saves a picture of each, then opens the
 * album picker from it and saves two more, one of them with a search text. The pictures are not
 * compared with anything; the assertions only make sure that the intended state is on screen and
 * that the file was saved.
 */
#include <QAbstractButton>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/settings/ProtectedAlbumsPicker.h"
#include "app/settings/Sensitivity.h"
#include "app/settings/SettingsView.h"
#include "tests/app/SettingsTestSupport.h"
#include "tests/support/Screenshots.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Pictures of the sheet with each preset and of the picker, for a person to look at.
class SettingsViewScreenshotTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
    }
    // Stops at this helper when saving fails, so the remaining pictures are still taken.
    static void shoot(QWidget* widget, const QString& name) { ASSERT_TRUE(saveScreenshot(widget, name)); }
};

TEST_F(SettingsViewScreenshotTest, SheetWithEachPresetAndThePicker) {
    SettingsLibrary library;
    ASSERT_TRUE(library.isValid());
    const QString family = library.addAlbum(QStringLiteral("Family"), 3);
    library.addAlbum(QStringLiteral("FAMILY TRIP"), 2);
    library.addAlbum(QStringLiteral("Summer"), 1);
    // Stored before the sheet is created, so the sheet and its picker open with Family already
    // protected.
    appDefaults().set(QStringLiteral("protectedAlbumIDs"), QStringList{family});

    auto* sheet = new SettingsView;
    sheet->resize(520, 1100);
    // Attached before show(), so the signal for the loaded albums is not missed and the pictures
    // do not show a half-filled sheet.
    QSignalSpy loaded(sheet, &SettingsView::protectedAlbumsChanged);
    sheet->show();
    ASSERT_TRUE(loaded.wait());
    for (const Sensitivity& s : Sensitivity::allCases()) {
        // Custom comes last in the list, so the sheet stands on aggressive here. One step of the
        // close call slider away from 25 is enough to leave that preset.
        if (s == Sensitivity::custom)
            QTest::keyClick(sheet->findChild<QWidget*>(QStringLiteral("closeCallSlider"))->findChild<QWidget*>(
                                QStringLiteral("slider")),
                            Qt::Key_Right);
        else
            QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("sensitivity.") + s.rawValue()),
                              Qt::LeftButton);
        ASSERT_EQ(sheet->sensitivityForTests(), s);
        shoot(sheet, QStringLiteral("settings-") + s.rawValue());
    }

    sheet->showProtectedPicker();
    ProtectedAlbumsPicker* picker = sheet->protectedPickerForTests();
    ASSERT_TRUE(picker);
    // The picker exists only after the call above, so the spy relies on loading to finish later,
    // in the event loop.
    QSignalSpy pickerLoaded(picker, &ProtectedAlbumsPicker::loadingFinished);
    ASSERT_TRUE(pickerLoaded.wait());
    shoot(picker, QStringLiteral("protected-albums-picker"));
    // Leaves Family, which is selected, and FAMILY TRIP, which is not, so the picture shows both
    // kinds of row.
    picker->setSearchTextForTests(QStringLiteral("fam"));
    shoot(picker, QStringLiteral("protected-albums-picker-search"));
    sheet->reject();
}

}  // namespace
