// With the settings file cut short the application says so as it starts, and the settings
// sheet writes a good file in its place, keeping the unreadable one beside it.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/settings/SettingsView.h"
#include "app/window/MainWindow.h"
#include "platform/settings/AppSettings.h"
#include "tests/app/SettingsTestSupport.h"
#include "tests/app/ShellTestSupport.h"

namespace lanternfold::test {
namespace {

// Works on the settings file itself behind the process's store, so each direct change is followed
// by reloadForTests() to make the store see it.
class UnreadableSettingsViewTest : public SettingsTest {
protected:
    // The user's file (holding removals for review), cut to half its length.
    void cutShort() {
        const QString path = appDefaults().filePath();
        SettingsStore(path).setValues({{QStringLiteral("holdForReview"), SettingValue(true)}});
        QFile file(path);
        // ReadWrite keeps the contents, while WriteOnly alone would empty the file on opening.
        // Half of the JSON text lacks its closing braces, so it cannot be parsed.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2));
        file.close();
        appDefaults().reloadForTests();
    }
    void TearDown() override {
        const QFileInfo settings(appDefaults().filePath());
        // The trailing * also matches the set-aside copies named after the file, which would
        // otherwise stay behind and add to the count a test makes.
        for (const QString& name : settings.dir().entryList({settings.fileName() + QStringLiteral("*")},
                                                            QDir::Files))
            QFile::remove(settings.dir().filePath(name));
        appDefaults().reloadForTests();
        SettingsTest::TearDown();
    }
};

TEST_F(UnreadableSettingsViewTest, TheWindowSaysSoAtStartOnlyWhenTheFileCannotBeRead) {
    // The readable round must come first, since cutShort() leaves the file damaged for the rest of
    // the test.
    for (const bool unreadable : {false, true}) {
        if (unreadable)
            cutShort();
        MainWindow window;
        window.show();
        QMessageBox* alert = nullptr;
        // Where no alert is expected the whole wait is spent, so it is short; where one is
        // expected the long limit only matters on a slow machine.
        const bool shown = waitFor([&] { return (alert = findVisible<QMessageBox>(QStringLiteral("settingsUnreadableAlert"))); },
                                   unreadable ? 20000 : 300);
        EXPECT_EQ(shown, unreadable);
        // Ends the readable round, and avoids a null pointer if the expected alert did not come.
        if (!alert)
            continue;
        EXPECT_EQ(alert->text(), QStringLiteral("Your settings couldn't be read"));
        EXPECT_TRUE(alert->informativeText().contains(appDefaults().filePath())) << alert->informativeText().toStdString();
        EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Nothing is removed until your settings are saved")));
        EXPECT_TRUE(saveScreenshot(&window, QStringLiteral("settings-unreadable-at-start"), alert));
        alert->close();
    }
}

TEST_F(UnreadableSettingsViewTest, SaveWritesAGoodFileAndKeepsTheUnreadableOne) {
    cutShort();
    // Read before the save, to compare with the copy that is set aside.
    const QByteArray unreadableBytes = settingsFileBytes();
    auto* sheet = new SettingsView;
    sheet->open();
    auto* note = sheet->findChild<QLabel*>(QStringLiteral("settingsUnreadableNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    auto* hold = sheet->findChild<QCheckBox*>(QStringLiteral("holdForReviewToggle"));
    EXPECT_FALSE(hold->isChecked()) << "the defaults stand in, and the sheet shows them";
    // Ticked so that the saved value differs from the default and must have come from the sheet.
    hold->setChecked(true);
    sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    EXPECT_FALSE(sheet->isVisible());

    const SettingsStore onDisk(appDefaults().filePath());
    EXPECT_FALSE(onDisk.unreadable());
    EXPECT_TRUE(onDisk.boolValue(QStringLiteral("holdForReview")));
    // The process's store has to leave its unreadable state as well, not just the file on disk.
    EXPECT_FALSE(appDefaults().unreadable());
    const QFileInfo settings(appDefaults().filePath());
    const QStringList aside = settings.dir().entryList({settings.fileName() + QStringLiteral(".unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(settings.dir().filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), unreadableBytes);
}

// A setting of the wrong type that guards nothing reads as its default: the window says which
// as it starts, the sheet says so above the form, and Save stores the sheet's value.
TEST_F(UnreadableSettingsViewTest, ASettingOfTheWrongTypeIsNamedAndSavedAgain) {
    QFile file(appDefaults().filePath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON in which one value has the wrong type: timeWindow holds text where a number
    // belongs, while holdForReview is as it should be. Only the first falls back to its default.
    file.write(R"({"version": 1, "values": {"timeWindow": {"text": "soon"}, "holdForReview": {"bool": true}}})");
    file.close();
    appDefaults().reloadForTests();
    {
        MainWindow window;
        window.show();
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitFor([&] { return (alert = findVisible<QMessageBox>(QStringLiteral("settingsFellBackAlert"))); },
                            20000));
        // The colon before and the full stop after the name show that it is the only setting
        // listed.
        EXPECT_TRUE(alert->informativeText().contains(QStringLiteral(": Time window."))) << alert->informativeText().toStdString();
        EXPECT_FALSE(findVisible<QMessageBox>(QStringLiteral("settingsUnreadableAlert")));
        EXPECT_TRUE(saveScreenshot(&window, QStringLiteral("settings-fell-back-at-start"), alert));
        alert->close();
    }
    auto* sheet = new SettingsView;
    sheet->open();
    auto* note = sheet->findChild<QLabel*>(QStringLiteral("settingsFellBackNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains(QStringLiteral("Time window"))) << note->text().toStdString();
    EXPECT_FALSE(sheet->findChild<QLabel*>(QStringLiteral("settingsUnreadableNote")));
    // Unlike with a file cut short, the setting that can be read keeps its value; the default
    // would be unticked.
    EXPECT_TRUE(sheet->findChild<QCheckBox*>(QStringLiteral("holdForReviewToggle"))->isChecked());
    EXPECT_TRUE(saveScreenshot(sheet, QStringLiteral("settings-fell-back-sheet")));
    sheet->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    const SettingsStore onDisk(appDefaults().filePath());
    EXPECT_TRUE(onDisk.fellBack().isEmpty());
    EXPECT_TRUE(onDisk.boolValue(QStringLiteral("holdForReview")));
    // std::get throws unless a double is stored, so this checks the type as well as the value
    // 30.0.
    EXPECT_DOUBLE_EQ(std::get<double>(*onDisk.object(QStringLiteral("timeWindow"))), 30.0);
}

}  // namespace
}  // namespace lanternfold::test
