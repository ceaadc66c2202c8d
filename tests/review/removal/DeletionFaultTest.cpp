// Removals that meet a changed world: a photo replaced after the scan, a removal killed part-way,
// an audit log that cannot be written. Real files, a real Trash under the test's own HOME.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/files/FreedesktopTrash.h"
#include "review/audit/AuditJournal.h"
#include "review/audit/AuditLogger.h"
#include "review/removal/DeletionService.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/ChildTest.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

QString writePhoto(const QString& folder, const QString& name, quint32 seed) {
    JpegRecipe recipe;
    recipe.size = {320, 240};
    recipe.pixels = photoLikeImage(recipe.size, seed);
    return writeJpeg(folder, name, recipe);
}

// Overwrites the file in place (same inode) with bytes, then sets its modification time.
bool rewriteInPlace(const QString& path, const QByteArray& bytes, qint64 shiftSeconds) {
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec + shiftSeconds, before.st_mtim.tv_nsec}};
    const bool timed = ::futimens(fd, times) == 0;
    ::close(fd);
    return written && timed;
}

// The file's bytes with one in the middle changed; empty when it cannot be read.
QByteArray withAByteChanged(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (!bytes.isEmpty())
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    return bytes;
}

// File times come from a clock that moves by the kernel's tick: a change made within the tick
// of the scan's look would carry its very times, which no real rewrite after a scan does.
void pastTheScansClockTick() { QThread::msleep(20); }

// How the photo at a path changes between the scan and the removal.
struct ReplacedCase {
    const char* name;
    std::function<bool(const QString& path, const QString& scratch)> change;
    bool removed;  // the removal still takes it
};

void PrintTo(const ReplacedCase& row, std::ostream* out) { *out << row.name; }

class ReplacedFileTest : public ::testing::TestWithParam<ReplacedCase> {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    QTemporaryDir root_;
};

// The scanned item remembers which file it was: a path that now shows another photo (moved in
// over it, or rewritten in place) is left alone and counted skipped, never trashed.
TEST_P(ReplacedFileTest, OnlyTheScannedFileIsTrashed) {
    const QString folder = root_.filePath(QStringLiteral("photos"));
    const QString scratch = root_.filePath(QStringLiteral("scratch"));
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(scratch));
    const QString path = writePhoto(folder, QStringLiteral("copy.jpg"), 1);
    const PhotoItem scanned = realFileItem(path);
    ASSERT_TRUE(GetParam().change(path, scratch));
    const QByteArray now = fileChecksum(path);
    const int trashBefore = trashedCount();

    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking({scanned}, false, QUrl::fromLocalFile(folder), {});

    EXPECT_EQ(receipt.failedCount, 0);
    if (GetParam().removed) {
        ASSERT_EQ(receipt.trashedFiles.size(), 1);
        EXPECT_EQ(fileChecksum(receipt.trashedFiles[0].trashedPath), now);
        EXPECT_EQ(receipt.skippedCount, 0);
        return;
    }
    EXPECT_TRUE(receipt.trashedFiles.isEmpty());
    EXPECT_EQ(receipt.skippedCount, 1);
    EXPECT_EQ(fileChecksum(path), now);
    EXPECT_EQ(trashedCount(), trashBefore);
    EXPECT_FALSE(receipt.failureSummary());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReplacedFileTest,
    ::testing::Values(
        ReplacedCase{"Unchanged", [](const QString&, const QString&) { return true; }, true},
        ReplacedCase{"AnotherPhotoMovedOverIt",
                     [](const QString& path, const QString& scratch) {
                         const QString other = writePhoto(scratch, QStringLiteral("other.jpg"), 2);
                         return ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
                     },
                     false},
        ReplacedCase{"RewrittenInPlaceWithAnotherSize",
                     [](const QString& path, const QString& scratch) {
                         QFile other(writePhoto(scratch, QStringLiteral("other.jpg"), 3));
                         return other.open(QIODevice::ReadOnly) && rewriteInPlace(path, other.readAll(), 0);
                     },
                     false},
        ReplacedCase{"SameSizeNewContentLater",
                     [](const QString& path, const QString&) {
                         const QByteArray bytes = withAByteChanged(path);
                         return !bytes.isEmpty() && rewriteInPlace(path, bytes, 5);
                     },
                     false},
        // Size and modification time put back as they were (touch -r): only the change time tells.
        ReplacedCase{"SameSizeAndTimesPutBack",
                     [](const QString& path, const QString&) {
                         pastTheScansClockTick();
                         const QByteArray bytes = withAByteChanged(path);
                         return !bytes.isEmpty() && rewriteInPlace(path, bytes, 0);
                     },
                     false},
        // cp -p of a same-sized file carrying the scanned file's times: same inode, same size and
        // modification time, other bytes.
        ReplacedCase{"CopiedOverWithCpP",
                     [](const QString& path, const QString& scratch) {
                         pastTheScansClockTick();
                         const QString other = writeFile(scratch, QStringLiteral("other.jpg"), withAByteChanged(path));
                         return !other.isEmpty() &&
                                QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-r"), path, other}) == 0 &&
                                QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-p"), other, path}) == 0;
                     },
                     false}),
    [](const ::testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.name); });

// --- the audit log as a removal goes ------------------------------------------------------

// Entries are written ahead of each step and withdrawn for what then did not go: the log ends
// up listing exactly what was removed.
TEST(AuditJournalTest, TheLogListsExactlyWhatWasRemoved) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("photos"));
    const QString lockedDir = folder + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(lockedDir));
    QList<PhotoItem> items;
    for (int i = 0; i < int(DeletionService::journalChunk) + 6; ++i)  // more than one chunk
        items.append(realFileItem(writePhoto(folder, QStringLiteral("p%1.jpg").arg(i), 40 + i)));
    const PhotoItem stuck = realFileItem(writePhoto(lockedDir, QStringLiteral("stuck.jpg"), 39));
    items.insert(3, stuck);
    const PhotoItem gone = items[10];
    ASSERT_TRUE(QFile::remove(gone.fileURL()->toLocalFile()));
    QList<AuditJournal::Planned> plan;
    for (const PhotoItem& item : items)
        plan.append({item, 2, QStringLiteral("Sharpest")});
    plan.append(plan.first());  // listed twice, logged once
    AuditLogger logger(root.filePath(QStringLiteral("log/audit-log.json")));
    AuditJournal journal(logger, Clock::system(), plan);
    const LockedFolder lock(lockedDir);
    ASSERT_TRUE(lock.locked());

    const DeletionReceipt receipt = DeletionService::deleteItemsBlocking(items, false, std::nullopt, {}, &journal);

    ASSERT_EQ(receipt.trashedFiles.size(), items.size() - 2);
    QSet<QString> removed = receipt.affectedIDs();
    QStringList logged;
    for (const AuditEntry& entry : logger.entries()) {
        logged.append(entry.photoID);
        EXPECT_EQ(entry.groupSize, 2);
        EXPECT_EQ(entry.reason, QStringLiteral("Sharpest"));
    }
    EXPECT_EQ(logged.size(), removed.size());
    EXPECT_EQ(QSet<QString>(logged.cbegin(), logged.cend()), removed);
    EXPECT_FALSE(logged.contains(stuck.id));
    EXPECT_FALSE(logged.contains(gone.id));
    EXPECT_TRUE(journal.failure().isEmpty());
}

TEST(AuditJournalTest, ARefusedLibraryRequestLeavesNoEntry) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto library = installLibrary(root.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
    ASSERT_TRUE(library);
    const auto imported = library->importFile(writePhoto(root.path(), QStringLiteral("a.jpg"), 30), {});
    ASSERT_TRUE(imported.asset) << imported.error.toStdString();
    const PhotoItem photo(*library->assetForTests(imported.asset->localIdentifier));
    ASSERT_TRUE(library->deleteAssets({photo.id}));  // already in Recently Deleted: the request fails
    AuditLogger logger(root.filePath(QStringLiteral("log/audit-log.json")));
    AuditJournal journal(logger, Clock::system(), {{photo, 1, std::nullopt}});
    for (const bool hold : {false, true})
        EXPECT_THROW(DeletionService::deleteItemsBlocking({photo}, hold, std::nullopt, {}, &journal), std::exception);
    EXPECT_TRUE(logger.entries().isEmpty());
    PhotoLibrary::setShared(nullptr);
}

// --- a removal killed part-way ------------------------------------------------------------

constexpr int killPairs = 300;           // photos: a kept one and a marked copy each
constexpr int killAfterTrashed = 90;     // the kill comes once this many are in the Trash
constexpr int killTimeLimitMs = 60000;

// The child: removes every marked photo of the folder, a review of pairs that each keep their
// first photo, through the controller as the delete button does, to its end or until the
// parent kills it.
TEST(DeletionKillChild, RemovesUntilKilled) {
    if (!ChildTest::isChild())
        GTEST_SKIP() << "runs only as the child of AKilledRemovalLeavesEveryPhotoAccountedFor";
    const QDir folder(ChildTest::value("FERNWICK_KILL_FOLDER"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    QList<PhotoGroup> groups;
    for (qsizetype i = 0; i + 1 < names.size(); i += 2)
        groups.append(groupOf({realFileItem(folder.filePath(names[i])), realFileItem(folder.filePath(names[i + 1]))},
                              {0}, QStringLiteral("Sharpest")));
    ReviewFixtureModel vm;
    vm.setReview(groups);
    runToEnd(vm.deleteMarked());
    ASSERT_TRUE(vm.scanState().isDone());
}

class DeletionKillTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    QString home() const { return root_.filePath(QStringLiteral("home")); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString trash() const { return dataHome() + QStringLiteral("/Trash"); }
    QString auditLog() const { return dataHome() + QStringLiteral("/fernwick/Lanternfold/audit-log.json"); }

    // A folder of pairs, a kept photo and a marked copy each, every file with bytes of its own
    // (a unique tail after the image). Adds the marked copies' checksums to sums, the kept
    // photos to kept.
    void writePairs(const QString& folder, int pairs, std::map<QString, QByteArray>& sums, QStringList& kept) {
        ASSERT_TRUE(QDir().mkpath(folder));
        if (jpeg_.isEmpty()) {
            QFile sampleFile(writePhoto(root_.path(), QStringLiteral("sample.jpg"), 7));
            ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
            jpeg_ = sampleFile.readAll();
        }
        for (int i = 0; i < pairs; ++i)
            for (const char* role : {"a-kept", "b-copy"}) {
                const QString name = QStringLiteral("%1-%2.jpg").arg(i, 4, 10, QLatin1Char('0')).arg(QLatin1String(role));
                const QString path = writeFile(folder, name, jpeg_ + folder.toUtf8() + QByteArray::number(i) + role);
                ASSERT_FALSE(path.isEmpty());
                if (role[0] == 'a')
                    kept.append(path);
                else
                    sums[path] = fileChecksum(path);
            }
    }

    std::unique_ptr<ChildTest> removal(const QString& folder) const {
        return std::make_unique<ChildTest>(QStringLiteral("DeletionKillChild.RemovesUntilKilled"),
                                           std::map<QString, QString>{
                                               {QStringLiteral("HOME"), home()},
                                               {QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config")},
                                               {QStringLiteral("XDG_DATA_HOME"), dataHome()},
                                               {QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache")},
                                               {QStringLiteral("FERNWICK_KILL_FOLDER"), folder}});
    }

    // Writes the pairs into folder, starts the removal of their marked copies in a child and
    // kills it with SIGKILL once some of them are in the Trash, before it ended. Fills inTrash,
    // original path -> trashed path, from the Trash's records, each of which must be valid.
    void killPartWay(const QString& folder, std::map<QString, QByteArray>& sums, QStringList& kept,
                     std::map<QString, QString>& inTrash) {
        writePairs(folder, killPairs, sums, kept);
        const auto child = removal(folder);
        ASSERT_TRUE(child->start());
        const bool reached = QTest::qWaitFor(
            [&] { return QDir(trash() + QStringLiteral("/files")).entryList(QDir::Files).size() >= killAfterTrashed; },
            killTimeLimitMs);
        child->kill();
        ASSERT_TRUE(child->finish(5000));
        ASSERT_TRUE(reached) << "the removal did not get going within " << killTimeLimitMs / 1000 << " s:\n"
                             << child->output().toStdString();
        for (const QString& name : QDir(trash() + QStringLiteral("/files")).entryList(QDir::Files)) {
            const QString trashed = trash() + QStringLiteral("/files/") + name;
            const auto record = FreedesktopTrash::recordFor(trashed);
            ASSERT_TRUE(record) << name.toStdString() << " has no valid record";
            inTrash[QFile::decodeName(record->originalPath)] = trashed;
        }
        ASSERT_LT(inTrash.size(), sums.size()) << "the kill came after the removal had ended";
    }

    // The next start of the same user settles what the kill left pending: the audit log then
    // lists exactly the photos in the Trash, once each, none pending.
    void expectTheLogListsTheTrash(const std::map<QString, QString>& inTrash) const {
        ASSERT_TRUE(QFileInfo::exists(auditLog())) << "no audit log after " << inTrash.size() << " photos went to the Trash";
        const QByteArray ownDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));  // the child's Trash
        const auto putBack = qScopeGuard([&] { qputenv("XDG_DATA_HOME", ownDataHome); });
        AuditLogger nextStart(auditLog());
        // Entries the kill left pending count in no total, before and after the start settles them.
        EXPECT_LE(nextStart.totalDeletions(), qint64(inTrash.size()));
        ASSERT_TRUE(nextStart.settleAbandoned().result().written);
        QSet<QString> trashedIDs;
        for (const auto& [path, trashed] : inTrash)
            trashedIDs.insert(fileItemID(QUrl::fromLocalFile(path)));
        QStringList logged;
        for (const AuditEntry& entry : nextStart.entries()) {
            EXPECT_FALSE(entry.pending()) << entry.photoID.toStdString();
            logged.append(entry.photoID);
        }
        EXPECT_EQ(logged.size(), trashedIDs.size());
        EXPECT_EQ(QSet<QString>(logged.cbegin(), logged.cend()), trashedIDs);
        EXPECT_EQ(nextStart.totalDeletions(), qint64(inTrash.size()));
        // The record of a photo the kill caught between its record and its move is gone too:
        // every record left has its file.
        QStringList records = QDir(trash() + QStringLiteral("/info")).entryList(QDir::Files);
        QStringList files = QDir(trash() + QStringLiteral("/files")).entryList(QDir::Files);
        for (QString& record : records)
            record.chop(qsizetype(sizeof ".trashinfo" - 1));
        const QSet<QString> recorded(records.cbegin(), records.cend());
        const QSet<QString> held(files.cbegin(), files.cend());
        EXPECT_EQ(QStringList((recorded - held).values()), QStringList()) << "records without their file";
        EXPECT_EQ(QStringList((held - recorded).values()), QStringList()) << "files without their record";
    }

    QTemporaryDir root_;
    QByteArray jpeg_;
};

// Killed without warning in the middle of a batch: every photo is in place or in the Trash
// with its bytes and a record that names its place; after the next start the audit log lists
// exactly the photos in the Trash, once each.
TEST_F(DeletionKillTest, AKilledRemovalLeavesEveryPhotoAccountedFor) {
    const QString folder = root_.filePath(QStringLiteral("photos"));
    std::map<QString, QByteArray> sums;  // marked photo -> checksum
    QStringList kept;
    std::map<QString, QString> inTrash;
    killPartWay(folder, sums, kept, inTrash);
    if (HasFatalFailure())
        return;

    // A record without its file can only be the one of the photo the kill caught being moved.
    const QStringList records = QDir(trash() + QStringLiteral("/info")).entryList(QDir::Files);
    EXPECT_LE(records.size(), qsizetype(inTrash.size()) + 1);
    for (const auto& [path, sum] : sums) {
        const auto trashed = inTrash.find(path);
        if (trashed == inTrash.end()) {
            EXPECT_EQ(fileChecksum(path), sum) << path.toStdString() << " is neither in place nor in the Trash";
        } else {
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
            EXPECT_EQ(fileChecksum(trashed->second), sum) << path.toStdString();
        }
    }
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    expectTheLogListsTheTrash(inTrash);
}

// Between the kill and the next start the user saves new files under the names of the photos
// the removal had moved: their entries stay, the ones the kill left pending among them, as the
// photos are in the Trash.
TEST_F(DeletionKillTest, NewFilesUnderTheMovedPhotosNamesKeepTheirEntries) {
    std::map<QString, QByteArray> sums;
    QStringList kept;
    std::map<QString, QString> inTrash;
    killPartWay(root_.filePath(QStringLiteral("photos")), sums, kept, inTrash);
    if (HasFatalFailure())
        return;
    qsizetype pendingMoved = 0;
    for (const AuditEntry& entry : AuditLogger(auditLog()).entries())
        pendingMoved += entry.pending() && inTrash.count(QUrl(entry.photoID).toLocalFile()) ? 1 : 0;
    ASSERT_GT(pendingMoved, 0) << "the kill came between two steps of the removal";
    for (const auto& [path, trashed] : inTrash)
        ASSERT_FALSE(writeFile(QFileInfo(path).absolutePath(), QFileInfo(path).fileName(), "a new photo").isEmpty());
    expectTheLogListsTheTrash(inTrash);
}

constexpr int pairsEach = 200;  // of each of two removals at once

// Two removals side by side, in two processes of one user (two windows, the application and
// the driver), each rewriting the one audit log: the log keeps the entries of both.
TEST_F(DeletionKillTest, TwoRemovalsAtOnceKeepEveryEntry) {
    std::map<QString, QByteArray> sums;
    QStringList kept;
    const QStringList folders{root_.filePath(QStringLiteral("one")), root_.filePath(QStringLiteral("two"))};
    for (const QString& folder : folders)
        writePairs(folder, pairsEach, sums, kept);
    std::vector<std::unique_ptr<ChildTest>> children;
    for (const QString& folder : folders) {
        children.push_back(removal(folder));
        ASSERT_TRUE(children.back()->start());
    }
    for (const auto& child : children) {
        ASSERT_TRUE(child->finish(killTimeLimitMs)) << "a removal did not end";
        EXPECT_TRUE(child->exitedCleanly()) << child->output().toStdString();
    }
    QSet<QString> logged;
    for (const AuditEntry& entry : AuditLogger(auditLog()).entries()) {
        EXPECT_FALSE(entry.pending());
        logged.insert(entry.photoID);
    }
    for (const auto& [path, sum] : sums) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(logged.contains(fileItemID(QUrl::fromLocalFile(path)))) << path.toStdString() << " is not logged";
    }
    EXPECT_EQ(logged.size(), qsizetype(sums.size()));
}

// --- an audit log that cannot be written --------------------------------------------------

// The removal goes on, and says the record could not be kept.
TEST(AuditLogFailureTest, AnUnwritableLogIsReportedWithTheRemoval) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const PhotoItem keeper = realFileItem(writePhoto(folder, QStringLiteral("keep.jpg"), 21));
    const PhotoItem copy = realFileItem(writePhoto(folder, QStringLiteral("copy.jpg"), 22));
    AuditLogger::shared().flush().waitForFinished();
    ReviewFixtureModel vm;
    vm.setReview({groupOf({keeper, copy}, {0})});
    {
        const LockedFile lock(AuditLogger::shared().filePathForTests(), "[]");
        ASSERT_TRUE(lock.locked());
        runToEnd(vm.deleteMarked());
        AuditLogger::shared().flush().waitForFinished();
    }
    ASSERT_TRUE(vm.scanState().isDone()) << vm.scanState().caseName().toStdString();
    EXPECT_EQ(vm.scanState().doneInfo()->deletedCount, 1);
    EXPECT_TRUE(vm.auditLogError().startsWith(QStringLiteral("The audit log could not be written: ")))
        << vm.auditLogError().toStdString();
    // Once the log can be written again, the entry kept in memory goes out with the next write.
    AuditLogger::shared().markRestored({QUuid::createUuid()});
    AuditLogger::shared().flush().waitForFinished();
    QStringList logged;
    for (const AuditEntry& entry : AuditLogger::shared().entries())
        logged.append(entry.photoID);
    EXPECT_TRUE(logged.contains(copy.id));
}

}  // namespace
