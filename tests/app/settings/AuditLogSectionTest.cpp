/*
 * Checks the audit log part of the settings: its totals, the CSV export, the link that replaces
 * the export button, saving a copy and the alert after a failure. Each test starts without a log
 * file, presses the export button through exportFrom and then reads the section's path or error.
 * The log belongs to the shared AuditLogger, whose writes are queued, so the fixture flushes it
 * before removing the file. Exports stay in the temporary folder when a section goes away, so each
 * test removes its own. A section exports once, and another export needs a new section.
 */
#include <sys/stat.h>

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/settings/AuditLogSection.h"
#include "app/settings/SettingsView.h"
#include "app/settings/ShareLinkButton.h"
#include "review/audit/AuditLogger.h"
#include "tests/app/SettingsTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The whole content of an export without entries, including the line break at the end.
const QString csvHeader = QStringLiteral("timestamp,photoID,filename,estimatedBytes,groupSize,reason,restored\n");

// Builds an entry that differs from others in its photo and size. Each gets a new id, which lets
// markRestored pick out one of them, and the restored state is left at its default.
AuditEntry entry(const QString& photoID, qint64 bytes) {
    AuditEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.photoID = photoID;
    e.filename = photoID + QStringLiteral(".jpg");
    e.estimatedBytes = bytes;
    e.groupSize = 2;
    e.reason = QStringLiteral("duplicate");
    return e;
}

// Gives every test an empty log and clears up what it changed outside the process's own objects.
class AuditLogSectionTest : public SettingsTest {
protected:
    // The flush comes before the removal, because a write still queued from earlier could create
    // the file again afterwards.
    void SetUp() override {
        SettingsTest::SetUp();
        AuditLogger::shared().flush().waitForFinished();
        QFile::remove(AuditLogger::shared().filePath());
    }
    // TMPDIR is unset here as well as in the test that sets it, since a failed assertion leaves
    // that test early and later tests would inherit the bad folder. The base class is torn down
    // last.
    void TearDown() override {
        qunsetenv("TMPDIR");
        AuditLogger::shared().flush().waitForFinished();
        QFile::remove(AuditLogger::shared().filePath());
        SettingsTest::TearDown();
    }
    // Presses the export button and waits for the export to end.
    static void exportFrom(AuditLogSection& section) {
        // The spy is attached before the click, so a signal sent during the click is counted too.
        QSignalSpy finished(&section, &AuditLogSection::exportFinished);
        QTest::mouseClick(section.exportButtonForTests(), Qt::LeftButton);
        // wait() only sees signals that come after it is called, so the count is tried first. A
        // failed assertion here ends only this helper, which is why callers check the path or the
        // error themselves.
        ASSERT_TRUE(finished.count() == 1 || finished.wait());
    }
    // A file that cannot be opened gives an empty string, which then fails any comparison with
    // expected content.
    static QString readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(AuditLogSectionTest, WithoutALogTheTotalsAreZeroAndTheExportHasItsHeader) {
    AuditLogSection section;
    section.show();
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("auditTotals"))->text(),
              QStringLiteral("Total deletions: 0 · Estimated bytes freed: 0 bytes"));
    EXPECT_EQ(section.exportButtonForTests()->text(), QStringLiteral("Export audit log (CSV)…"));
    EXPECT_EQ(section.exportButtonForTests()->property("symbol").toString(), QStringLiteral("square.and.arrow.up"));
    exportFrom(section);
    // An assertion and not an expectation, because the optional is dereferenced just below.
    ASSERT_TRUE(section.auditExportPathForTests());
    EXPECT_FALSE(section.auditExportError());
    EXPECT_EQ(readAll(*section.auditExportPathForTests()), csvHeader);
    QFile::remove(*section.auditExportPathForTests());
}

// The file lies in the temporary folder under a new name each time, readable by its owner only.
TEST_F(AuditLogSectionTest, ExportFileNameAndMode) {
    // The middle part is lowercase hexadecimal in groups of 8, 4, 4, 4 and 12 digits, the form of
    // a UUID without braces.
    const QRegularExpression pattern(QStringLiteral(
        "^lanternfold-audit-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.csv$"));
    QStringList paths;
    // Each pass builds a new section, since one section would keep its first export.
    for (int opening = 0; opening < 2; ++opening) {
        AuditLogSection section;
        exportFrom(section);
        ASSERT_TRUE(section.auditExportPathForTests());
        const QFileInfo info(*section.auditExportPathForTests());
        EXPECT_TRUE(pattern.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        // The temporary folder goes through QFileInfo too, so both sides are absolute paths in the
        // same form.
        EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status), 0);
        // The mask drops the file type bits and keeps the permissions with the set-id and sticky
        // bits. 0600 is read and write for the owner and nothing for others.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        paths.append(info.absoluteFilePath());
    }
    EXPECT_NE(paths[0], paths[1]);
    for (const QString& path : paths)
        QFile::remove(path);
}

TEST_F(AuditLogSectionTest, ExportWaitsForQueuedWritesAndTotalsSkipRestored) {
    // The third entry is marked restored below and so leaves the totals: 1500 + 2500 = 4000 bytes,
    // shown as "4 KB" for 2 deletions.
    const QList<AuditEntry> entries{entry(QStringLiteral("a"), 1500), entry(QStringLiteral("b"), 2500),
                                    entry(QStringLiteral("c"), 7000)};
    AuditLogger::shared().log(entries);
    AuditLogger::shared().markRestored({entries[2].id});
    // No flush here: the export itself must wait for the two queued writes.
    AuditLogSection section;
    exportFrom(section);
    ASSERT_TRUE(section.auditExportPathForTests());
    const QStringList lines = readAll(*section.auditExportPathForTests()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header and three entries. The restored one leaves the totals but stays in the export.
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i + 1].contains(QLatin1Char(',') + entries[i].photoID + QLatin1Char(','))) << i;
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("auditTotals"))->text(),
              QStringLiteral("Total deletions: 2 · Estimated bytes freed: 4 KB"));
    QFile::remove(*section.auditExportPathForTests());
}

TEST_F(AuditLogSectionTest, TheShareLinkReplacesTheButtonUntilTheSheetReopens) {
    QString exported;
    {
        SettingsView sheet;
        sheet.show();
        AuditLogSection* section = sheet.auditLogSection();
        exportFrom(*section);
        ASSERT_TRUE(section->auditExportPathForTests());
        // Copied out because the section ends with the block, while the path is still needed to
        // check that the file outlives it.
        exported = *section->auditExportPathForTests();
        auto* share = sheet.findChild<ShareLinkButton*>(QStringLiteral("shareAuditLogButton"));
        ASSERT_TRUE(share);
        EXPECT_TRUE(share->isVisible());
        EXPECT_EQ(share->text(), QStringLiteral("Share audit log (CSV)"));
        EXPECT_EQ(share->property("symbol").toString(), QStringLiteral("square.and.arrow.up"));
        EXPECT_EQ(share->filePathForTests(), exported);
        EXPECT_FALSE(section->exportButtonForTests()->isVisible());
        // Called directly, as the button is hidden by now. The path must stay the one from the
        // first export.
        section->exportAuditLog();  // no second export in the same opening
        EXPECT_EQ(*section->auditExportPathForTests(), exported);
    }
    SettingsView reopened;
    reopened.show();
    EXPECT_TRUE(reopened.auditLogSection()->exportButtonForTests()->isVisible());
    // The new sheet knows nothing of the earlier export: it offers the button and has no link.
    EXPECT_FALSE(reopened.findChild<ShareLinkButton*>());
    EXPECT_TRUE(QFile::exists(exported)) << "earlier exports stay";
    QFile::remove(exported);
}

// The export's own name is temporary: "Save a Copy…" proposes a dated CSV name, as CSV, in a
// chooser that says what it saves.
TEST_F(AuditLogSectionTest, SaveACopyProposesADatedCsvName) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The sheet is a child of the window, and the chooser is later looked up from that window.
    auto* sheet = new SettingsView(&window);
    sheet->show();
    AuditLogSection* section = sheet->auditLogSection();
    exportFrom(*section);
    ASSERT_TRUE(section->shareLinkForTests());
    section->shareLinkForTests()->saveCopyAction()->trigger();
    // The chooser is open once trigger() returns, so the action does not block until the user has
    // chosen.
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("saveCopyDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save a Copy of the Audit Log"));
    // The name proposed appears as the chooser's selected file before anything is typed.
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(),
              QStringLiteral("fernwick-audit-log-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("CSV files (*.csv)")});
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("csv"));
    // Closes the chooser without saving a copy.
    dialog->reject();
    QFile::remove(*section->auditExportPathForTests());
    // The export is removed first, because its path is read from a section the sheet owns.
    // Deleting the sheet detaches it from the window, which then does not delete it again.
    delete sheet;
}

// Saving a copy ends in a notice that names the file saved and where it is.
TEST_F(AuditLogSectionTest, ASavedCopyIsNamedInANotice) {
    // A folder apart from the one exports go to, removed together with the copy when the test
    // ends.
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto* sheet = new SettingsView(&window);
    sheet->show();
    AuditLogSection* section = sheet->auditLogSection();
    EXPECT_FALSE(section->savedNoticeForTests()->isVisible());
    exportFrom(*section);
    ASSERT_TRUE(section->shareLinkForTests());
    EXPECT_FALSE(section->savedNoticeForTests()->isVisible()) << "nothing is saved by the export alone";
    section->shareLinkForTests()->saveCopyAction()->trigger();
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("saveCopyDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // "fileNameEdit" is the object name of the input in Qt's own file dialog. A native chooser
    // would have no such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name) << "the built-in chooser";
    // Selecting the proposed name first makes the typed text replace it instead of adding to it.
    name->selectAll();
    const QString destination = target.filePath(QStringLiteral("audit for March.csv"));
    // The full path is typed, so the copy goes to the target folder whichever folder the chooser
    // opened in.
    QTest::keyClicks(name, destination);
    QTest::keyClick(name, Qt::Key_Return);
    // The notice may come some time after Return, so up to five seconds are allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->savedNoticeForTests()->isVisible(); }, 5000));
    // The notice gives the bare file name in quotes, then its folder with the platform's
    // separators.
    EXPECT_EQ(section->savedNoticeForTests()->text(),
              QStringLiteral("Saved “audit for March.csv” in ") + QDir::toNativeSeparators(target.path()));
    EXPECT_EQ(readAll(destination), readAll(*section->auditExportPathForTests()));
    QFile::remove(*section->auditExportPathForTests());
    delete sheet;
}

// A temporary folder that is missing or is a file: the alert, and the button stays.
TEST_F(AuditLogSectionTest, AFailedExportShowsTheAlertAndKeepsTheButton) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A plain file where a folder is needed: the path exists, yet no export can be created below
    // it.
    const QString aFile = scratch.filePath(QStringLiteral("a-file"));
    {
        QFile file(aFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (const QString& tmp : {scratch.filePath(QStringLiteral("missing")), aFile}) {
        // On Unix, QDir::tempPath() follows TMPDIR, so the export is sent to a place where it must
        // fail.
        qputenv("TMPDIR", tmp.toUtf8());
        SettingsView sheet;
        sheet.show();
        AuditLogSection* section = sheet.auditLogSection();
        exportFrom(*section);
        EXPECT_FALSE(section->auditExportPathForTests()) << tmp.toStdString();
        // A failure sets the error and leaves the path empty; the alert below shows that same
        // error as its detail text.
        ASSERT_TRUE(section->auditExportError()) << tmp.toStdString();
        QMessageBox* alert = section->alert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->text(), QStringLiteral("Couldn't export audit log"));
        EXPECT_EQ(alert->informativeText(), *section->auditExportError());
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("OK"));
        EXPECT_TRUE(section->exportButtonForTests()->isVisible());
        EXPECT_FALSE(sheet.findChild<ShareLinkButton*>());
        // A file name used without its folder would end up in the current directory, so that is
        // searched for exports.
        EXPECT_TRUE(QDir::current().entryList({QStringLiteral("lanternfold-audit-*")}).isEmpty())
            << "nothing written to the working folder";

        QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
        // Dismissing the alert clears the error, so it does not linger into the next attempt.
        EXPECT_FALSE(section->auditExportError());
        // With the folder back, the button exports again.
        qunsetenv("TMPDIR");
        // The same section is used again: a failed attempt does not use up its single export.
        exportFrom(*section);
        ASSERT_TRUE(section->auditExportPathForTests());
        QFile::remove(*section->auditExportPathForTests());
    }
}

}  // namespace
