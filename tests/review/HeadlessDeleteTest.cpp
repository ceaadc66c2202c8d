// fernwick-scan --delete-marked, --hold and --undo run as a user would: the real binary over a
// fixture folder of JPEGs or over a library made with fernwick-library, in a home of the test's
// own whose Trash, settings and audit log the test then reads for itself.
#include <unistd.h>

#include <map>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/scan/PhotoItem.h"
#include "platform/settings/SettingsStore.h"
#include "review/audit/AuditLogger.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ProgramRun.h"
#include "tests/review/ScanRecorder.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// What the driver's groups ask for: the ids (file paths or asset ids) kept and marked.
struct Plan {
    // Together the two lists hold the path string of each item in the report's groups; an item
    // outside every group appears in neither, so tests must not read these as the full scan.
    QStringList kept;
    QStringList marked;
};

// Splits each group by index: with three items and keptIndices [1], item 1 goes to kept and items
// 0 and 2 to marked. A report without groups yields an empty plan, which is why the tests assert
// that marked is not empty before relying on it.
Plan planOf(const QJsonObject& report) {
    Plan plan;
    for (const QJsonValue& value : report[QStringLiteral("groups")].toArray()) {
        const QJsonObject group = value.toObject();
        QSet<int> kept;
        // Indices are positions within this group's own items array, so the set is built afresh
        // for every group.
        for (const QJsonValue& index : group[QStringLiteral("keptIndices")].toArray())
            kept.insert(index.toInt());
        const QJsonArray items = group[QStringLiteral("items")].toArray();
        for (int i = 0; i < items.size(); ++i)
            (kept.contains(i) ? plan.kept : plan.marked).append(items[i].toObject()[QStringLiteral("path")].toString());
    }
    return plan;
}

// Makes comparisons independent of order. Duplicates collapse here, so a caller that cares about
// repeats must compare list sizes as well.
QSet<QString> toSet(const QStringList& list) {
    return QSet<QString>(list.cbegin(), list.cend());
}

// A value that is missing or is no array gives an empty list, since toArray() falls back to an
// empty array; a field absent from the report therefore compares equal to "nothing".
QStringList strings(const QJsonValue& array) {
    QStringList list;
    for (const QJsonValue& value : array.toArray())
        list.append(value.toString());
    return list;
}

// A folder that does not exist counts as 0, so the checks for an empty Trash also hold when no
// Trash was ever created. Hidden entries are counted too, so a stray dot file would show up.
int entryCount(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size();
}

// Shared base for the folder and library tests. Each test gets a fresh temporary root holding both
// its photos and its home, runs the programs there through run(), and compares the JSON report
// with what the disk shows afterwards.
class HeadlessDeleteTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing binary is reported by
    // its path instead of as a string of confusing report mismatches.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QFileInfo(driverPath()).isExecutable()) << driverPath().toStdString();
        ASSERT_TRUE(QFileInfo(libraryToolPath()).isExecutable()) << libraryToolPath().toStdString();
    }

    QString home() const { return root_.filePath(QStringLiteral("home")); }
    // The home trash of the freedesktop layout, with the moved files in files/ and one .trashinfo
    // record for each in info/.
    QString trash() const { return home() + QStringLiteral("/.local/share/Trash"); }
    QString settingsFile() const { return home() + QStringLiteral("/.config/fernwick/settings.json"); }
    QString auditFile() const { return home() + QStringLiteral("/.local/share/fernwick/Lanternfold/audit-log.json"); }

    // A program of ours run in the test's home: its own settings, Trash and audit log. Only
    // the home itself exists at first, as for a new user.
    ProcessRun run(const QString& program, const QStringList& arguments) const {
        return runInHome(home(), program, arguments);
    }

    // exitCode is an input despite being a pointer: it holds the code the run is expected to end
    // with, and nothing is written to it. Null means 0 is expected.
    QJsonObject runDriver(const QStringList& arguments, int* exitCode = nullptr) const {
        const ProcessRun result = run(driverPath(), arguments + QStringList{QStringLiteral("--json")});
        // Has to be a non-fatal EXPECT, because ASSERT cannot be used in a function that returns a
        // value. After a mismatch the caller still goes on with whatever was printed.
        EXPECT_EQ(result.exitCode, exitCode ? *exitCode : 0) << result.err.toStdString();
        // Output that is not valid JSON becomes an empty object, so callers see missing fields
        // rather than a parse error.
        return QJsonDocument::fromJson(result.out).object();
    }

    // The entries of the audit file itself, not the driver's account of them.
    QList<AuditEntry> auditOnDisk() const {
        // A run that records nothing may leave no file, and that reads as no entries, without an
        // AuditLogger being built over a missing path.
        if (!QFileInfo::exists(auditFile()))
            return {};
        return AuditLogger(auditFile()).entries();
    }

    // Checks the audit entries of the report and of the file: one per removed id, with its
    // size and group, restored as given.
    void expectAudit(const QJsonObject& deletion, const QStringList& removedIDs, bool restored) const {
        // Passing an empty removedIDs asserts that neither the report nor the file holds any
        // entry, which is how the held folder runs use it.
        QStringList reported;
        for (const QJsonValue& value : deletion[QStringLiteral("audit")].toArray()) {
            const QJsonObject entry = value.toObject();
            reported.append(entry[QStringLiteral("photoID")].toString());
            EXPECT_EQ(entry[QStringLiteral("restored")].toBool(), restored);
            // The fixtures form one group of three near-duplicates, and the entry carries the size
            // of the whole group, not the number of photos removed from it.
            EXPECT_EQ(entry[QStringLiteral("groupSize")].toInt(), 3);
            EXPECT_GT(entry[QStringLiteral("estimatedBytes")].toInteger(), 0);
        }
        // The set comparison ignores order and the size check below catches an id reported twice:
        // [a, a, b] equals {a, b} as a set but has three entries.
        EXPECT_EQ(toSet(reported), toSet(removedIDs));
        EXPECT_EQ(reported.size(), removedIDs.size());
        QStringList onDisk;
        for (const AuditEntry& entry : auditOnDisk()) {
            onDisk.append(entry.photoID);
            EXPECT_EQ(entry.restored, restored) << entry.photoID.toStdString();
        }
        EXPECT_EQ(toSet(onDisk), toSet(removedIDs));
    }

    // Owns everything a test writes, home and Trash included, and removes it when the test object
    // is destroyed. Photos and home lie under the same root.
    QTemporaryDir root_;
};

// --- a folder -------------------------------------------------------------------------------

struct FolderRow {
    // Also becomes the test's name suffix, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* name;
    QStringList options;              // beside --delete-marked
    // Three states: nullopt writes no settings file before the run, while false and true each
    // store a value that the options then meet.
    std::optional<bool> storedHold;   // holdForReview in the user's settings before the run
    bool trashes;                     // the marked files go to the Trash
    // Can be true only along with trashes. A row that passes --undo on a held run has this false,
    // as there is nothing to bring back.
    bool undoes;                      // and come back
};

// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of its raw bytes.
void PrintTo(const FolderRow& row, std::ostream* out) { *out << row.name; }

class HeadlessFolderDeleteTest : public HeadlessDeleteTest, public ::testing::WithParamInterface<FolderRow> {};

// One body serves every mode. It records checksums, sizes and settings, runs the driver once, then
// checks the report, the folder, the Trash, the audit log and the undo section against the flags
// of the row.
TEST_P(HeadlessFolderDeleteTest, MovesOnlyTheMarkedFilesAndReportsWhatHappened) {
    const FolderRow& row = GetParam();
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("photos")), 5, 1, false);
    const std::map<QString, QByteArray> before = checksums(fixture.path);
    // Sizes have to be taken before the run, because the marked files may be gone from the folder
    // by the time freedBytes is checked.
    std::map<QString, qint64> sizes;
    for (const auto& [name, sum] : before)
        sizes[name] = QFileInfo(QDir(fixture.path).filePath(name)).size();
    // The store is a temporary, destroyed at the end of this statement, before the file's bytes
    // are read below.
    if (row.storedHold)
        SettingsStore(settingsFile()).set(QStringLiteral("holdForReview"), *row.storedHold);
    QFile settings(settingsFile());
    // An absent file reads as empty bytes, the same as in the comparison at the end, so a run that
    // creates a settings file with content is caught too.
    const QByteArray settingsBefore = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    settings.close();

    const QJsonObject report =
        runDriver(QStringList{QStringLiteral("--folder"), fixture.path, QStringLiteral("--delete-marked")} + row.options);
    const Plan plan = planOf(report);
    ASSERT_FALSE(plan.marked.isEmpty());
    const QJsonObject deletion = report[QStringLiteral("deletion")].toObject();
    // Without this, a report lacking the deletion section would pass several checks below, since
    // absent fields read as 0, null or empty.
    ASSERT_FALSE(deletion.isEmpty());
    const QJsonObject done = deletion[QStringLiteral("done")].toObject();
    EXPECT_EQ(deletion[QStringLiteral("state")].toObject()[QStringLiteral("case")].toString(), QStringLiteral("done"));
    // This is the mode in effect, not the stored one: with false stored and --hold given, the
    // report must say true.
    EXPECT_EQ(deletion[QStringLiteral("holdForReview")].toBool(), !row.trashes);
    // Holds for held runs as well: there the count is of files left in place, which the
    // deletedLabel checked further down makes plain.
    EXPECT_EQ(done[QStringLiteral("deletedCount")].toInt(), plan.marked.size());
    EXPECT_EQ(done[QStringLiteral("keptCount")].toInt(), plan.kept.size());
    EXPECT_EQ(done[QStringLiteral("failedCount")].toInt(), 0);
    EXPECT_EQ(done[QStringLiteral("skippedCount")].toInt(), 0);
    EXPECT_TRUE(deletion[QStringLiteral("transientNotice")].isNull());

    // Whatever the mode, nothing but the marked files ever leaves the folder.
    const QSet<QString> marked = toSet(plan.marked);
    const std::map<QString, QByteArray> after = checksums(fixture.path);
    for (const auto& [name, sum] : before) {
        const QString path = QDir(fixture.path).filePath(name);
        const bool gone = row.trashes && !row.undoes && marked.contains(path);
        // Fatal because after.at(name) below throws for a name that is missing.
        ASSERT_EQ(after.count(name), gone ? 0u : 1u) << name.toStdString();
        if (!gone) {
            EXPECT_EQ(after.at(name), sum) << name.toStdString();
        }
    }
    // The loop above looks only at names known before the run; the total also catches files that
    // were added. With two marked and trashed, the count must fall by exactly two.
    EXPECT_EQ(after.size(), row.trashes && !row.undoes ? before.size() - marked.size() : before.size());

    if (row.trashes) {
        qint64 markedBytes = 0;
        for (const QString& path : plan.marked)
            markedBytes += sizes.at(QFileInfo(path).fileName());
        // The receipt still lists the moves after an undo, so the same loop serves both cases and
        // looks up the trashed paths to see whether they exist.
        const QJsonObject receipt = deletion[QStringLiteral("receipt")].toObject();
        QStringList originals;
        for (const QJsonValue& value : receipt[QStringLiteral("trashedFiles")].toArray()) {
            const QString original = value.toObject()[QStringLiteral("originalPath")].toString();
            const QString trashed = value.toObject()[QStringLiteral("trashedPath")].toString();
            originals.append(original);
            // Requires each file to lie directly in files/, not in a subfolder; the record's name
            // below is built from that same file name.
            EXPECT_EQ(QFileInfo(trashed).absolutePath(), trash() + QStringLiteral("/files"));
            const QString info = trash() + QStringLiteral("/info/") + QFileInfo(trashed).fileName() +
                                 QStringLiteral(".trashinfo");
            if (row.undoes) {
                // An undo must take away the record as well as the file, or the Trash would keep
                // an entry with nothing behind it.
                EXPECT_FALSE(QFileInfo::exists(trashed)) << trashed.toStdString();
                EXPECT_FALSE(QFileInfo::exists(info)) << info.toStdString();
                continue;
            }
            // The checksum is looked up by the original name, because a trashed file may carry
            // another name if its own was already taken.
            EXPECT_EQ(fileChecksum(trashed), before.at(QFileInfo(original).fileName())) << trashed.toStdString();
            QFile infoFile(info);
            ASSERT_TRUE(infoFile.open(QIODevice::ReadOnly)) << info.toStdString();
            const QByteArray infoText = infoFile.readAll();
            EXPECT_TRUE(infoText.startsWith("[Trash Info]\n")) << infoText.constData();
            // Path= is percent-encoded in a .trashinfo file, so a space stands there as %20; the
            // text is decoded before the plain path is searched for.
            EXPECT_TRUE(QString::fromUtf8(QByteArray::fromPercentEncoding(infoText)).contains(QStringLiteral("Path=") + original))
                << infoText.constData();
        }
        // Proves that the receipt covers exactly the marked files, which the loop alone cannot: it
        // would pass over an empty list.
        EXPECT_EQ(toSet(originals), marked);
        EXPECT_TRUE(receipt[QStringLiteral("trashedAssetIDs")].toArray().isEmpty());
        EXPECT_EQ(receipt[QStringLiteral("failedCount")].toInt(), 0);
        EXPECT_EQ(done[QStringLiteral("title")].toString(), QStringLiteral("All done!"));
        EXPECT_EQ(done[QStringLiteral("undoButton")].toString(), QStringLiteral("Undo"));
        EXPECT_TRUE(deletion[QStringLiteral("undoAvailable")].toBool());
        // The freed figure must be the exact byte total of the marked files, as measured before
        // they moved.
        EXPECT_EQ(done[QStringLiteral("freedBytes")].toInteger(), markedBytes);
        // For files the audit log uses the id derived from the file URL, while the report's groups
        // give the path, so the paths are converted before comparing.
        QStringList removedIDs;
        for (const QString& path : plan.marked)
            removedIDs.append(fileItemID(QUrl::fromLocalFile(path)));
        expectAudit(deletion, removedIDs, row.undoes);
    } else {
        EXPECT_TRUE(deletion[QStringLiteral("receipt")].isNull());
        EXPECT_EQ(done[QStringLiteral("title")].toString(), QStringLiteral("Left in place"));
        EXPECT_EQ(done[QStringLiteral("deletedLabel")].toString(), QStringLiteral("Files left in place"));
        EXPECT_EQ(done[QStringLiteral("freedBytes")].toInteger(), 0);
        EXPECT_TRUE(done[QStringLiteral("undoButton")].isNull());
        // A held folder run removes nothing, so no audit entry may exist. The library's staging
        // differs and does write entries.
        expectAudit(deletion, {}, false);
    }
    // Covers the whole Trash, so it also catches a file that the receipt fails to mention. Held
    // runs may have no Trash folder at all, which counts as 0.
    EXPECT_EQ(entryCount(trash() + QStringLiteral("/files")), row.trashes && !row.undoes ? marked.size() : 0);
    EXPECT_EQ(entryCount(trash() + QStringLiteral("/info")), row.trashes && !row.undoes ? marked.size() : 0);

    // Tests the option rather than row.undoes, so that a held run with --undo is covered too: it
    // reports no receipt, restores nothing and leaves the figures as they were.
    if (row.options.contains(QStringLiteral("--undo"))) {
        const QJsonObject undo = deletion[QStringLiteral("undo")].toObject();
        EXPECT_EQ(undo[QStringLiteral("hadReceipt")].toBool(), row.trashes);
        EXPECT_TRUE(undo[QStringLiteral("notice")].isNull());
        EXPECT_EQ(toSet(strings(undo[QStringLiteral("restoredFiles")])), row.undoes ? marked : QSet<QString>());
        // The summary after the undo: what came back is kept, no longer removed or freed.
        const qint64 back = row.undoes ? marked.size() : 0;
        // With one photo kept and two marked, a full undo turns deletedCount 2 into 0 and
        // keptCount 1 into 3. The done section keeps the figures from before the undo, which is
        // what makes the comparison possible.
        EXPECT_EQ(undo[QStringLiteral("deletedCount")].toInteger(), done[QStringLiteral("deletedCount")].toInteger() - back);
        EXPECT_EQ(undo[QStringLiteral("keptCount")].toInteger(), done[QStringLiteral("keptCount")].toInteger() + back);
        EXPECT_EQ(undo[QStringLiteral("freedBytes")].toInteger(),
                  row.undoes ? 0 : done[QStringLiteral("freedBytes")].toInteger());
    }
    // The user's own settings file is as it was: --hold changed a private copy.
    QFile settingsAfter(settingsFile());
    EXPECT_EQ(settingsAfter.open(QIODevice::ReadOnly) ? settingsAfter.readAll() : QByteArray(), settingsBefore);
}

// The rows with stored values show both ways into hold mode: --hold wins over a stored false, and
// a stored true holds without any option. The lambda turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Modes, HeadlessFolderDeleteTest,
    ::testing::Values(FolderRow{"Delete", {}, std::nullopt, true, false},
                      FolderRow{"DeleteThenUndo", {QStringLiteral("--undo")}, std::nullopt, true, true},
                      FolderRow{"Hold", {QStringLiteral("--hold")}, std::nullopt, false, false},
                      FolderRow{"HoldOverStoredDelete", {QStringLiteral("--hold")}, false, false, false},
                      FolderRow{"StoredHold", {}, true, false, false},
                      FolderRow{"HoldThenUndo", {QStringLiteral("--hold"), QStringLiteral("--undo")}, std::nullopt,
                                false, false}),
    [](const ::testing::TestParamInfo<FolderRow>& info) { return std::string(info.param.name); });

TEST_F(HeadlessDeleteTest, RemovalOptionsWithoutDeleteMarkedAreUsageErrors) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("photos")), 6, 0, false);
    const std::map<QString, QByteArray> before = checksums(fixture.path);
    for (const QStringList& options : {QStringList{QStringLiteral("--undo")}, QStringList{QStringLiteral("--hold")},
                                       QStringList{QStringLiteral("--hold"), QStringLiteral("--undo")}}) {
        // Calls run() directly because a usage error prints no JSON for runDriver() to parse.
        const ProcessRun result = run(driverPath(), QStringList{QStringLiteral("--folder"), fixture.path} + options);
        EXPECT_EQ(result.exitCode, 2) << options.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("needs --delete-marked"))) << result.err.toStdString();
        // The message goes to the error stream alone, so a script that reads standard output gets
        // nothing it could take for a report.
        EXPECT_TRUE(result.out.isEmpty());
    }
    EXPECT_EQ(checksums(fixture.path), before);
    EXPECT_EQ(entryCount(trash() + QStringLiteral("/files")), 0);
}

// A folder nothing can leave: every marked photo fails, the removal ends in the error state
// with its message, and nothing changes on disk.
TEST_F(HeadlessDeleteTest, FilesThatCannotMoveEndInTheErrorState) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("photos")), 5, 0, false);
    const std::map<QString, QByteArray> before = checksums(fixture.path);
    // The lock lasts until the end of the test, so the checks below see the folder while it is
    // still locked; locked() confirms that it took effect before the run.
    const LockedFolder lock(fixture.path);
    ASSERT_TRUE(lock.locked());
    const ProcessRun result = run(driverPath(), {QStringLiteral("--folder"), fixture.path, QStringLiteral("--delete-marked")});
    EXPECT_EQ(result.exitCode, 2);
    // Three near-duplicates with one kept leave two marked, and both must be counted as failed.
    EXPECT_TRUE(result.err.contains(QStringLiteral("failed 2"))) << result.err.toStdString();
    EXPECT_EQ(checksums(fixture.path), before);
    EXPECT_EQ(entryCount(trash() + QStringLiteral("/files")), 0);
}

// One marked photo that cannot move: the run reaches its summary with it counted as failed,
// says so in its exit code, and the undo brings back only what moved.
TEST_F(HeadlessDeleteTest, APhotoThatCannotMoveIsReportedAsFailed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "pinning one file in place takes the immutable attribute, which needs root";
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("photos")), 5, 0, false);
    const std::map<QString, QByteArray> before = checksums(fixture.path);
    // Pins just one of the two marked files, so the other can still go to the Trash and the run
    // ends with a mixed result.
    ASSERT_TRUE(setImmutable(fixture.blurred, true));
    // The exit code expected when a removal finishes with some photos failed, distinct from the 2
    // expected when none could be moved.
    int incomplete = 4;
    const QJsonObject report = runDriver(
        {QStringLiteral("--folder"), fixture.path, QStringLiteral("--delete-marked"), QStringLiteral("--undo")}, &incomplete);
    // Must come before the temporary folder is cleaned up, because an immutable file cannot be
    // deleted. The checks inside runDriver() are non-fatal, so a failed one does not skip this
    // line.
    setImmutable(fixture.blurred, false);
    const QJsonObject deletion = report[QStringLiteral("deletion")].toObject();
    const QJsonObject done = deletion[QStringLiteral("done")].toObject();
    // Still 1 although the undo has run, since done describes the removal itself; the pinned file
    // accounts for the other marked photo.
    EXPECT_EQ(done[QStringLiteral("deletedCount")].toInt(), 1);
    EXPECT_EQ(done[QStringLiteral("failedCount")].toInt(), 1);
    EXPECT_FALSE(done[QStringLiteral("failureText")].toString().isEmpty());
    EXPECT_EQ(strings(deletion[QStringLiteral("undo")].toObject()[QStringLiteral("restoredFiles")]),
              QStringList{fixture.resaved});
    EXPECT_EQ(checksums(fixture.path), before);
    EXPECT_EQ(entryCount(trash() + QStringLiteral("/files")), 0);
}

// An audit log that cannot be written: the photos still go, and the run says the record of
// them could not be kept, in its report and its exit code.
TEST_F(HeadlessDeleteTest, AnUnwritableAuditLogIsReported) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("photos")), 5, 0, false);
    // The home starts out without this folder, and the locked file needs it to exist.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(auditFile()).absolutePath()));
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(auditFile()).absolutePath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The exit code expected when the photos were removed but the record of them was not written.
    int unrecorded = 5;
    QJsonObject report;
    {
        // The file holds an empty JSON array, so it reads as a log with no entries. The inner
        // scope releases the lock as soon as the run is over, before auditOnDisk() reads the file.
        const LockedFile lock(auditFile(), "[]");
        ASSERT_TRUE(lock.locked());
        report = runDriver({QStringLiteral("--folder"), fixture.path, QStringLiteral("--delete-marked")}, &unrecorded);
    }
    const QJsonObject deletion = report[QStringLiteral("deletion")].toObject();
    const QString error = deletion[QStringLiteral("auditLogError")].toString();
    // Compares only the fixed beginning of the message; what follows the colon is left open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("The audit log could not be written: ")))
        << QJsonDocument(deletion).toJson().constData();
    const QJsonObject done = deletion[QStringLiteral("done")].toObject();
    EXPECT_EQ(done[QStringLiteral("deletedCount")].toInt(), planOf(report).marked.size());
    EXPECT_EQ(entryCount(trash() + QStringLiteral("/files")), planOf(report).marked.size());
    // The file must still hold no entries, which shows that the reported error matches what is on
    // disk.
    EXPECT_TRUE(auditOnDisk().isEmpty());
}

// --- a library ------------------------------------------------------------------------------

struct LibraryRow {
    const char* name;
    bool hold;
    bool undo;
};

void PrintTo(const LibraryRow& row, std::ostream* out) { *out << row.name; }

// Adds helpers that ask the library tool, run in the same home, for the library's state, so the
// driver's report is checked against a second program.
class HeadlessLibraryDeleteTest : public HeadlessDeleteTest, public ::testing::WithParamInterface<LibraryRow> {
protected:
    // The "id" of every object of a fernwick-library --json array, by "title" when asked.
    static QStringList idsOf(const QByteArray& json, const QString& title = {}) {
        // An empty title selects every object; otherwise the title must match exactly.
        QStringList ids;
        for (const QJsonValue& value : QJsonDocument::fromJson(json).array())
            if (title.isEmpty() || value.toObject()[QStringLiteral("title")].toString() == title)
                ids.append(value.toObject()[QStringLiteral("id")].toString());
        return ids;
    }
    QByteArray tool(const QString& library, const QStringList& arguments) const {
        const ProcessRun result = run(libraryToolPath(), QStringList{QStringLiteral("--library"), library} + arguments);
        // A failing tool call is reported without stopping the test, and its output is returned
        // all the same.
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return result.out;
    }
    QStringList recentlyDeleted(const QString& library) const {
        QStringList ids;
        // This listing is read as plain text, one photo a line, with the id taken as the text
        // before the first space; empty lines are dropped.
        for (const QString& line : QString::fromUtf8(tool(library, {QStringLiteral("recently-deleted")}))
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            ids.append(line.section(QLatin1Char(' '), 0, 0));
        return ids;
    }
};

TEST_P(HeadlessLibraryDeleteTest, RemovesIntoRecentlyDeletedOrStagesAndUndoRecovers) {
    const LibraryRow& row = GetParam();
    const NearDuplicateFolder input = writeNearDuplicateFolder(root_.filePath(QStringLiteral("input")), 7, 1, false);
    const QString library = root_.filePath(QStringLiteral("library"));
    // Import comes first so that the driver has a library with near-duplicates to scan. From here
    // on the ids are asset ids, which the report gives in the same path field as file paths.
    tool(library, {QStringLiteral("import"), input.path});

    QStringList arguments{QStringLiteral("--library"), library, QStringLiteral("--delete-marked")};
    if (row.hold)
        arguments.append(QStringLiteral("--hold"));
    if (row.undo)
        arguments.append(QStringLiteral("--undo"));
    const QJsonObject report = runDriver(arguments);
    const Plan plan = planOf(report);
    ASSERT_FALSE(plan.marked.isEmpty());
    const QJsonObject deletion = report[QStringLiteral("deletion")].toObject();
    const QJsonObject done = deletion[QStringLiteral("done")].toObject();
    EXPECT_EQ(done[QStringLiteral("deletedCount")].toInt(), plan.marked.size());
    EXPECT_EQ(done[QStringLiteral("keptCount")].toInt(), plan.kept.size());
    // For a library the freed figure is checked against the sum of the audit entries' estimates,
    // not against file sizes on disk. This covers staging too, as staged photos also get entries.
    qint64 auditBytes = 0;
    for (const QJsonValue& entry : deletion[QStringLiteral("audit")].toArray())
        auditBytes += entry.toObject()[QStringLiteral("estimatedBytes")].toInteger();
    EXPECT_EQ(done[QStringLiteral("freedBytes")].toInteger(), auditBytes);
    // Staged photos are not undone: their entries stay unrestored.
    expectAudit(deletion, plan.marked, row.undo && !row.hold);

    const QSet<QString> inLibrary = toSet(idsOf(tool(library, {QStringLiteral("list"), QStringLiteral("--json")})));
    for (const QString& id : plan.kept)
        EXPECT_TRUE(inLibrary.contains(id)) << id.toStdString();
    // A marked photo may be missing only after a plain deletion; staging leaves it in the library
    // and an undo puts it back.
    for (const QString& id : plan.marked)
        EXPECT_EQ(inLibrary.contains(id), row.hold || row.undo) << id.toStdString();
    // The other side of the check above: a photo gone from the library must be in Recently
    // Deleted, and one that stayed or came back must not be listed there.
    EXPECT_EQ(toSet(recentlyDeleted(library)), row.hold || row.undo ? QSet<QString>() : toSet(plan.marked));

    if (row.hold) {
        EXPECT_TRUE(deletion[QStringLiteral("receipt")].isNull());
        EXPECT_EQ(done[QStringLiteral("title")].toString(), QStringLiteral("Staged for review!"));
        EXPECT_EQ(done[QStringLiteral("deletedLabel")].toString(), QStringLiteral("Photos staged"));
        EXPECT_EQ(done[QStringLiteral("spaceLabel")].toString(), QStringLiteral("Estimated space to free"));
        const QStringList albums =
            idsOf(tool(library, {QStringLiteral("albums"), QStringLiteral("--json")}), QStringLiteral("Lanternfold Review"));
        // Exactly one album may carry this title, so a run that made a second one would fail; it
        // also guards the first() below against an empty list.
        ASSERT_EQ(albums.size(), 1);
        // The user's settings remember the new album, as after the application's own staging,
        // and still hold no holdForReview of the run.
        const SettingsStore settings(settingsFile());
        EXPECT_EQ(settings.stringValue(QStringLiteral("reviewAlbumLocalID")), albums.first());
        EXPECT_FALSE(settings.object(QStringLiteral("holdForReview")).has_value());
        // Staging gives no receipt and this suite has no row that undoes it, so the checks below
        // apply to real deletions only.
        return;
    }
    const QJsonObject receipt = deletion[QStringLiteral("receipt")].toObject();
    // A library deletion lists asset ids and no files, the reverse of the folder case.
    EXPECT_EQ(toSet(strings(receipt[QStringLiteral("trashedAssetIDs")])), toSet(plan.marked));
    EXPECT_TRUE(receipt[QStringLiteral("trashedFiles")].toArray().isEmpty());
    EXPECT_EQ(done[QStringLiteral("title")].toString(), QStringLiteral("All done!"));
    EXPECT_EQ(done[QStringLiteral("undoButton")].toString(), QStringLiteral("Recover from Recently Deleted"));
    if (row.undo) {
        const QJsonObject undone = deletion[QStringLiteral("undo")].toObject();
        EXPECT_EQ(toSet(strings(undone[QStringLiteral("restoredAssetIDs")])), toSet(plan.marked));
        // Everything marked was recovered, so the figures after the undo drop to zero and the
        // photos once counted as deleted move over to keptCount: 1 kept and 2 deleted become 3
        // kept.
        EXPECT_EQ(undone[QStringLiteral("deletedCount")].toInteger(), 0);
        EXPECT_EQ(undone[QStringLiteral("freedBytes")].toInteger(), 0);
        EXPECT_EQ(undone[QStringLiteral("keptCount")].toInteger(),
                  done[QStringLiteral("keptCount")].toInteger() + done[QStringLiteral("deletedCount")].toInteger());
        // The recovery is confirmed, as the application's notice does.
        EXPECT_EQ(undone[QStringLiteral("notice")].toString(),
                  plan.marked.size() == 1 ? QStringLiteral("Put 1 photo back into your library.")
                                          : QStringLiteral("Put %1 photos back into your library.").arg(plan.marked.size()));
    }
}

// Hold combined with undo is not among these rows; the test body would return at the end of its
// hold branch before reaching the undo checks.
INSTANTIATE_TEST_SUITE_P(Modes, HeadlessLibraryDeleteTest,
                         ::testing::Values(LibraryRow{"Delete", false, false}, LibraryRow{"DeleteThenUndo", false, true},
                                           LibraryRow{"Hold", true, false}),
                         [](const ::testing::TestParamInfo<LibraryRow>& info) { return std::string(info.param.name); });

}  // namespace
