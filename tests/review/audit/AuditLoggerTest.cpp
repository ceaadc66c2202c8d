/*
 * Runs AuditLogger on files in temporary folders and checks what it stores, counts, exports and
 * recovers. The usual path is to build entries around one fixed time, hand them to log or
 * markRestored, wait on flush, and then compare the logger's answers with the raw bytes, file
 * modes and folder listing. Other tests write the JSON by hand first, so that the logger meets
 * input it would not produce itself: damaged entries, absent keys, entries left pending by another
 * run. The last two tests work as a pair, one being the child process that the other starts and
 * kills.
 */
#include <csignal>
#include <ctime>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "engine/scan/PhotoItem.h"
#include "platform/files/FileLock.h"
#include "platform/files/FreedesktopTrash.h"
#include "review/audit/AuditLogger.h"
#include "review/audit/AuditPending.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TimeZoneOverride.h"

using namespace lanternfold;
using lanternfold::test::TimeZoneOverride;

namespace {

// A whole second in UTC. Stored stamps hold no fractions, so an entry made with this time compares
// equal after it has been through the file.
const QDateTime base(QDate(2025, 1, 31), QTime(14, 5, 9), QTimeZone::utc());

// Each call draws a fresh id, so markRestored and settle can address a single entry even when
// photo IDs repeat. The filename and reason stay at their defaults.
AuditEntry entry(const QString& photoID, qint64 bytes = 1000, QDateTime when = base) {
    AuditEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = when;
    e.photoID = photoID;
    e.estimatedBytes = bytes;
    e.groupSize = 2;
    return e;
}

// A file that can't be opened and an empty one both give empty bytes, so a test that expects empty
// content has to prove by other means that the file exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the nine permission bits are kept. A failed stat gives -1, which equals no mode, so a
// missing file fails the comparison instead of passing as 0.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty root_ that is
// deleted with the fixture.
class AuditLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    // The Lanternfold folder does not exist yet in a fresh root_. Either the logger's constructor
    // makes it, or a test that writes the file first must do so.
    QString logPath() const { return root_.filePath(QStringLiteral("Lanternfold/audit-log.json")); }
    // Blocks until the returned future finishes. Checks on the file's bytes or mode belong after
    // this call, not straight after log.
    static void flush(AuditLogger& logger) { logger.flush().waitForFinished(); }
    QTemporaryDir root_;
};

// Both folder levels must be 0700, not just the one that holds the log.
TEST_F(AuditLoggerTest, SharedLogLivesInThePrivateDataFolder) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(AuditLogger::shared().filePathForTests(), data + QStringLiteral("/fernwick/Lanternfold/audit-log.json"));
    EXPECT_EQ(modeOf(data + QStringLiteral("/fernwick")), 0700);
    EXPECT_EQ(modeOf(data + QStringLiteral("/fernwick/Lanternfold")), 0700);
}

TEST_F(AuditLoggerTest, FolderAndFileAreOwnerOnly) {
    AuditLogger logger(logPath());
    EXPECT_EQ(modeOf(QFileInfo(logPath()).absolutePath()), 0700);
    // Constructing the logger makes the folder but no file; the file appears with the first write.
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    logger.log({entry(QStringLiteral("A"))});
    flush(logger);
    EXPECT_EQ(modeOf(logPath()), 0600);
    // No temporary file is left beside it; the writers' lock file is owner-only too.
    const QString lock = logPath() + QStringLiteral(".lock");
    // QDir sorts by name, which puts the log before its .lock file. Hidden files are listed too,
    // so a leftover with a leading dot would also fail the comparison.
    EXPECT_EQ(QDir(QFileInfo(logPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(logPath()).fileName(), QFileInfo(lock).fileName()}));
    EXPECT_EQ(modeOf(lock), 0600);
}

TEST_F(AuditLoggerTest, LimitDropsTheOldestAndKeepsTheNewestLast) {
    AuditLogger logger(logPath());
    QList<AuditEntry> old;
    // One short of the limit, so the three new entries make maxEntries + 2. The two oldest, old-0
    // and old-1, have to go, which leaves old-2 first and new-0 third from the end.
    for (int i = 0; i < AuditLogger::maxEntries - 1; ++i)
        old.append(entry(QStringLiteral("old-%1").arg(i)));
    logger.log(old);
    logger.log({entry(QStringLiteral("new-0")), entry(QStringLiteral("new-1")), entry(QStringLiteral("new-2"))});
    flush(logger);
    const QList<AuditEntry> entries = logger.entries();
    ASSERT_EQ(entries.size(), AuditLogger::maxEntries);
    EXPECT_EQ(entries.first().photoID, QStringLiteral("old-2"));
    EXPECT_EQ(entries[entries.size() - 3].photoID, QStringLiteral("new-0"));
    EXPECT_EQ(entries.last().photoID, QStringLiteral("new-2"));
}

// Each row fails to decode in another way, and each must end the same: the old bytes under a new
// name, unchanged, and a fresh log that holds just the new entry. The two one-entry arrays show
// that a file whose sole entry is bad is set aside as well.
TEST_F(AuditLoggerTest, UndecodableFileIsKeptAsideNeverOverwritten) {
    const std::vector<std::pair<const char*, QByteArray>> corrupt{
        {"bad JSON", QByteArray("[{\"id\": ")},
        {"not an array", QByteArray("{\"entries\": []}")},
        {"missing groupSize", QByteArray("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"timestamp\":"
                                         "\"2025-01-31T14:05:09Z\",\"photoID\":\"x\",\"estimatedBytes\":1,"
                                         "\"restored\":false}]")},
        {"malformed date", QByteArray("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"timestamp\":"
                                      "\"31.01.2025\",\"photoID\":\"x\",\"estimatedBytes\":1,\"groupSize\":2,"
                                      "\"restored\":false}]")},
        {"empty file", QByteArray()},
    };
    for (const auto& [label, bytes] : corrupt) {
        // A folder per row, so the count of set-aside files starts from zero each time.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("audit-log.json"));
        {
            // The inner scope closes the file, which writes out its buffer before the logger reads
            // the path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        AuditLogger logger(path);
        // Reading alone reports an empty log; the file is moved aside only once something is
        // written.
        EXPECT_EQ(logger.totalDeletions(), 0) << label;
        logger.log({entry(QStringLiteral("after"))});
        // An id that matches no entry. It must neither disturb the entry just logged nor leave a
        // second set-aside copy.
        logger.markRestored({QUuid::createUuid()});
        flush(logger);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("audit-log.json.corrupt-*")}, QDir::Files);
        // Asserted before aside[0] is used. For the empty-file row it is also the real proof,
        // because readAll would return the same empty bytes for a missing file.
        ASSERT_EQ(aside.size(), 1) << label;
        EXPECT_EQ(readAll(dir.filePath(aside[0])), bytes) << label;
        ASSERT_EQ(logger.entries().size(), 1) << label;
        EXPECT_EQ(logger.entries()[0].photoID, QStringLiteral("after")) << label;
    }
}

// Put together as text rather than through toJson, so that a malformed stamp can be stored.
// Nothing is escaped, so the arguments must not contain quotes or backslashes. Each entry is worth
// 10 bytes in the totals and leaves out the optional filename and reason.
QByteArray storedEntry(const char* id, const char* stamp, const char* photoID) {
    return QByteArray("{\"id\":\"") + id + "\",\"timestamp\":\"" + stamp + "\",\"photoID\":\"" + photoID +
           "\",\"estimatedBytes\":10,\"groupSize\":2,\"restored\":false}";
}

// Makes the folder itself because no logger has run yet. A failed ASSERT returns only from this
// helper, and the calling test carries on.
void writeLog(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Stored stamps are UTC: a local clock's gaps and repeated hours change nothing.
TEST_F(AuditLoggerTest, StampsReadAsUtcInEveryTimeZone) {
    const std::vector<std::pair<const char*, QDateTime>> stamps{
        {"2025-03-09T02:30:00Z", QDateTime(QDate(2025, 3, 9), QTime(2, 30), QTimeZone::utc())},    // New York's gap
        {"2025-11-02T01:30:00Z", QDateTime(QDate(2025, 11, 2), QTime(1, 30), QTimeZone::utc())},   // its repeated hour
        {"2025-03-30T02:15:00Z", QDateTime(QDate(2025, 3, 30), QTime(2, 15), QTimeZone::utc())},   // Berlin's gap
        {"2024-12-31T23:59:59Z", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), QTimeZone::utc())},
    };
    QByteArray file("[");
    // The index becomes the last digit of the id, giving ids that end in F0 to F3. More than ten
    // rows would run past '9' and yield an invalid id.
    for (size_t i = 0; i < stamps.size(); ++i)
        file += (i ? "," : "") + storedEntry(QByteArray("6F9619FF-8B86-D011-B42D-00C04FC964F") + char('0' + i),
                                             stamps[i].first, "x");
    file += "]";
    writeLog(logPath(), file);
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
        // Declared inside the loop, so the zone lasts for one pass. The logger is built after it,
        // and both the reading and the formatting happen under that zone.
        const TimeZoneOverride tz(zone);
        const QList<AuditEntry> entries = AuditLogger(logPath()).entries();
        ASSERT_EQ(entries.size(), static_cast<qsizetype>(stamps.size())) << zone;
        for (size_t i = 0; i < stamps.size(); ++i) {
            // Compares instants rather than QDateTime values, so a stamp shifted by the local
            // offset shows up whatever time zone the value carries.
            EXPECT_EQ(entries[i].timestamp.toMSecsSinceEpoch(), stamps[i].second.toMSecsSinceEpoch())
                << zone << " " << stamps[i].first;
            EXPECT_EQ(AuditEntry::formatTimestamp(entries[i].timestamp), QString::fromLatin1(stamps[i].first)) << zone;
        }
    }
}

// One entry that does not decode costs only itself: the others still count, and the next write
// keeps the file as it was aside before it writes the good entries back.
TEST_F(AuditLoggerTest, AnUndecodableEntryIsSetAsideAndTheOthersKept) {
    // The bad entry stands between two good ones, so a reader that stopped at the first failure
    // would return one entry instead of two.
    const QByteArray original = "[" + storedEntry("6F9619FF-8B86-D011-B42D-00C04FC964F1", "2025-01-31T14:05:09Z", "a") +
                                "," + storedEntry("6F9619FF-8B86-D011-B42D-00C04FC964F2", "31.01.2025", "bad") + "," +
                                storedEntry("6F9619FF-8B86-D011-B42D-00C04FC964F3", "2025-01-31T14:05:10Z", "c") + "]";
    writeLog(logPath(), original);
    AuditLogger logger(logPath());
    EXPECT_EQ(logger.totalDeletions(), 2);
    EXPECT_EQ(logger.totalEstimatedBytes(), 20);
    // The first good entry is stamped exactly at base, so this also shows that the lower bound is
    // inclusive.
    EXPECT_EQ(logger.entriesSince(base).size(), 2);
    // The header and two rows end in one newline each, 1 + 2 = 3. This holds because no field here
    // contains a line break.
    EXPECT_EQ(AuditLogger::csvText(logger.entries()).count(QLatin1Char('\n')), 3);

    logger.log({entry(QStringLiteral("after"))});
    flush(logger);
    const QString folder = QFileInfo(logPath()).absolutePath();
    const QStringList aside = QDir(folder).entryList({QStringLiteral("audit-log.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QDir(folder).filePath(aside[0])), original);
    QStringList photos;
    for (const AuditEntry& e : logger.entries())
        photos.append(e.photoID);
    EXPECT_EQ(photos, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("after")}));
    // Set aside once: the file now decodes whole, and later writes leave no second copy.
    logger.log({entry(QStringLiteral("later"))});
    flush(logger);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("audit-log.json.corrupt-*")}, QDir::Files).size(), 1);
}

// The first entry omits filename and reason and has an unknown key; the second sets both to null.
// Both must decode with the values unset. The second is already restored, so the totals count only
// the first: one deletion and 12 bytes.
TEST_F(AuditLoggerTest, OptionalKeysMayBeAbsentOrNull) {
    QDir().mkpath(QFileInfo(logPath()).absolutePath());
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"timestamp\":\"2025-01-31T14:05:09Z\","
               "\"photoID\":\"x\",\"estimatedBytes\":12,\"groupSize\":2,\"restored\":false,\"extra\":1},"
               "{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FE\",\"timestamp\":\"2025-01-31T14:05:10Z\","
               "\"photoID\":\"y\",\"filename\":null,\"reason\":null,\"estimatedBytes\":30,\"groupSize\":3,"
               "\"restored\":true}]");
    // Closed by hand because the QFile lives to the end of the test, and its buffer must reach the
    // disk before the logger reads.
    file.close();
    const AuditLogger logger(logPath());
    const QList<AuditEntry> entries = logger.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_FALSE(entries[0].filename);
    EXPECT_FALSE(entries[1].reason);
    EXPECT_EQ(entries[0].timestamp, base);
    EXPECT_EQ(logger.totalDeletions(), 1);
    EXPECT_EQ(logger.totalEstimatedBytes(), 12);
}

TEST_F(AuditLoggerTest, RestoredEntriesStayButLeaveTotalsAndSince) {
    AuditLogger logger(logPath());
    const AuditEntry a = entry(QStringLiteral("A"), 100, base);
    const AuditEntry b = entry(QStringLiteral("B"), 200, base.addSecs(5));
    const AuditEntry c = entry(QStringLiteral("C"), 400, base.addSecs(10));
    logger.log({a, b});
    logger.log({c});
    // Called before the flush, so it has to take effect on entries that log was given only a
    // moment earlier.
    logger.markRestored({b.id});
    flush(logger);
    EXPECT_EQ(logger.totalDeletions(), 2);
    // The 200 bytes of b drop out: 100 + 400 = 500. The entry itself stays in the list, now marked
    // restored.
    EXPECT_EQ(logger.totalEstimatedBytes(), 500);
    ASSERT_EQ(logger.entries().size(), 3);
    EXPECT_TRUE(logger.entries()[1].restored);
    // The session began 700 ms into the second of a's stamp: a still counts as since then.
    const QList<AuditEntry> since = logger.entriesSince(base.addMSecs(700));
    ASSERT_EQ(since.size(), 2);
    EXPECT_EQ(since[0].id, a.id);
    EXPECT_EQ(since[1].id, c.id);
    // Only c, at ten seconds, is left: a lies before the sixth second, and b is both earlier and
    // restored.
    EXPECT_EQ(logger.entriesSince(base.addSecs(6)).size(), 1);
    EXPECT_TRUE(AuditLogger::csvText(logger.entries()).contains(QStringLiteral(",no\n")));
    EXPECT_TRUE(AuditLogger::csvText(logger.entries()).contains(QStringLiteral(",yes\n")));
}

// Entries written ahead and settled: true once removed, gone when not; never counted while
// pending. A run that ended without settling is found out by the next write, which makes its
// entries true by what became of their photos; a run still alive keeps its own.
TEST_F(AuditLoggerTest, PendingEntriesAreSettledByTheirRunOrAfterItEnds) {
    const QString photos = root_.filePath(QStringLiteral("photos"));
    // Photo IDs are built with fileItemID from real paths, because settling an ended run's entries
    // depends on whether the photo is still in its place.
    const auto fileID = [&](const char* name) {
        return fileItemID(QUrl::fromLocalFile(photos + QLatin1Char('/') + QLatin1String(name)));
    };
    // The only photo that is created. The other names used below have no file, which is how a
    // removed photo looks.
    ASSERT_FALSE(test::writeFile(photos, QStringLiteral("in-place.jpg"), "x").isEmpty());
    {
        // The scope ends this logger before the file is changed by hand further down.
        AuditLogger logger(logPath());
        const AuditEntry went = entry(fileID("went.jpg"), 100);
        const AuditEntry stayed = entry(fileID("in-place.jpg"), 200);
        logger.logAhead({went, stayed}).waitForFinished();
        EXPECT_EQ(logger.totalDeletions(), 0) << "pending entries count in no total";
        EXPECT_TRUE(logger.entriesSince(base).isEmpty());
        // The first list holds ids whose photos were removed, the second those whose photos were
        // not. The entry for went.jpg becomes final and the one for in-place.jpg disappears.
        EXPECT_TRUE(logger.settle({went.id}, {stayed.id}).result().written);
        ASSERT_EQ(logger.entries().size(), 1);
        EXPECT_FALSE(logger.entries().first().pending());
        EXPECT_EQ(logger.totalEstimatedBytes(), 100);
    }

    // Two runs' entries left pending: one run ended (nothing holds its lock), one alive.
    const QUuid ended = QUuid::createUuid();
    const QUuid alive = QUuid::createUuid();
    // Holding this lock until the test ends is what makes the run count as alive.
    const FileLock aliveLock(AuditPending::runLockPath(logPath(), alive), false);
    ASSERT_TRUE(aliveLock.held());
    // The sizes 1, 2 and 4 give each combination its own sum, so the final total tells which
    // entries were counted.
    QList<AuditEntry> left{entry(fileID("trashed.jpg"), 1), entry(fileID("in-place.jpg"), 2),
                           entry(fileID("other-run.jpg"), 4)};
    left[0].pendingRun = ended;
    left[1].pendingRun = ended;
    left[2].pendingRun = alive;
    // The new entries join the settled one already in the file, so went.jpg must survive the next
    // settling too.
    QJsonArray array = QJsonDocument::fromJson(readAll(logPath())).array();
    for (const AuditEntry& e : left)
        array.append(e.toJson());
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(array).toJson()) > 0);
    file.close();

    AuditLogger nextStart(logPath());
    // Only went.jpg counts. Opening the log does not settle the three pending entries; that takes
    // the next call.
    EXPECT_EQ(nextStart.totalDeletions(), 1);
    ASSERT_TRUE(nextStart.settleAbandoned().result().written);
    QStringList photoIDs;
    for (const AuditEntry& e : nextStart.entries())
        photoIDs.append(e.photoID + (e.pending() ? QStringLiteral(" pending") : QString()));
    EXPECT_EQ(photoIDs, (QStringList{fileID("went.jpg"), fileID("trashed.jpg"), fileID("other-run.jpg") +
                                                                                 QStringLiteral(" pending")}));
    // 100 for went.jpg plus 1 for trashed.jpg. The entry for in-place.jpg is gone, and the live
    // run's 4 bytes are still pending.
    EXPECT_EQ(nextStart.totalEstimatedBytes(), 101);
    EXPECT_FALSE(QFileInfo::exists(AuditPending::runLockPath(logPath(), ended)));
}

// A run ended between a photo's Trash record and its move leaves a record with no file behind
// it, which file managers list as trashed: the next start takes it out with the photo's entry,
// and leaves any other program's record alone.
TEST_F(AuditLoggerTest, RecordsAnEndedRunLeftWithoutTheirFileAreRemoved) {
    const QString dataHome = root_.filePath(QStringLiteral("share"));
    const QByteArray ownDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    // The variable belongs to the whole process, so the guard restores its value on each way out,
    // a failed ASSERT included.
    const auto putBack = qScopeGuard([&] { qputenv("XDG_DATA_HOME", ownDataHome); });
    const QString photos = root_.filePath(QStringLiteral("photos"));
    const QString caught = test::writeFile(photos, QStringLiteral("caught.jpg"), "caught");
    const QString other = test::writeFile(photos, QStringLiteral("other.jpg"), "other");
    const QUuid ended = QUuid::createUuid();
    // Dated five seconds back, so the entry is older than the Trash record written below, as it is
    // when a run logs ahead of its move.
    AuditEntry pending = entry(fileItemID(QUrl::fromLocalFile(caught)), 10, QDateTime::currentDateTimeUtc().addSecs(-5));
    pending.pendingRun = ended;
    ASSERT_TRUE(test::writeFile(QFileInfo(logPath()).absolutePath(), QFileInfo(logPath()).fileName(),
                                QJsonDocument(QJsonArray{pending.toJson()}).toJson())
                    .size() > 0);
    // Both records written, neither file moved: the ended run's move, and another program's.
    for (const auto& [path, tag] : {std::pair{caught, AuditPending::trashTag(ended)}, std::pair{other, QByteArray()}}) {
        // A complete move followed by a rename back gives the state of a move cut short: the
        // record exists and the file is still in its place. Only the record for caught.jpg bears
        // the ended run's tag.
        const FreedesktopTrash::Result moved = FreedesktopTrash::moveToTrash(path, std::nullopt, tag);
        ASSERT_TRUE(moved.moved()) << moved.error.toStdString();
        ASSERT_TRUE(QFile::rename(moved.trashedPath, path));
    }

    AuditLogger nextStart(logPath());
    ASSERT_TRUE(nextStart.settleAbandoned().result().written);
    EXPECT_TRUE(nextStart.entries().isEmpty()) << "the photo never left its place";
    // The record for caught.jpg is gone and the untagged one remains, though neither has a file
    // behind it.
    EXPECT_EQ(QDir(dataHome + QStringLiteral("/Trash/info")).entryList(QDir::Files),
              QStringList{QStringLiteral("other.jpg.trashinfo")});
    EXPECT_TRUE(QFileInfo::exists(caught));
    EXPECT_FALSE(QFileInfo::exists(AuditPending::runLockPath(logPath(), ended)));
}

// The fraction is cut off, not rounded: 14:05:09.999 is stored as 14:05:09. The lower bound of
// entriesSince is cut the same way, or the entry would fall before the very time it was logged
// with.
TEST_F(AuditLoggerTest, FractionsOfASecondAreNotStored) {
    AuditLogger logger(logPath());
    logger.log({entry(QStringLiteral("A"), 1, base.addMSecs(999))});
    flush(logger);
    EXPECT_TRUE(readAll(logPath()).contains("\"2025-01-31T14:05:09Z\""));
    EXPECT_EQ(logger.entriesSince(base.addMSecs(999)).size(), 1);
}

TEST(AuditCsvTest, EscapesFieldsForSpreadsheets) {
    // A comma, quote or line break puts the field in quotes, with inner quotes doubled. A field
    // whose first character after spaces or no-break spaces is =, +, -, @ or | also gets a leading
    // apostrophe, placed before those spaces. A line break is not skipped in that search, so the
    // field with a newline before = is quoted without an apostrophe. A tab or plain spaces alone
    // change nothing.
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), QString()},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
        {QStringLiteral("cr\r\nlf"), QStringLiteral("\"cr\r\nlf\"")},
        {QStringLiteral("=SUM(A1)"), QStringLiteral("\"'=SUM(A1)\"")},
        {QStringLiteral("  -1"), QStringLiteral("\"'  -1\"")},
        {QStringLiteral("\u00a0+1"), QStringLiteral("\"'\u00a0+1\"")},
        {QStringLiteral(" @x"), QStringLiteral("\"' @x\"")},
        {QStringLiteral("|cmd"), QStringLiteral("\"'|cmd\"")},
        {QStringLiteral("\tword"), QStringLiteral("\tword")},
        {QStringLiteral("\n=x"), QStringLiteral("\"\n=x\"")},
        {QStringLiteral("   "), QStringLiteral("   ")},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(AuditLogger::csvEscape(input), expected) << input.toStdString();
}

// The three entries together cover an unset filename, quotes and a line break inside fields, a
// negative size, a restored row and a photo ID that begins like a formula. A change to the columns
// or the escaping needs a matching change in the golden file.
TEST_F(AuditLoggerTest, ExportMatchesTheGoldenFile) {
    AuditLogger logger(logPath());
    AuditEntry a = entry(QStringLiteral("file:///photos/a,b.jpg"), 2048, base);
    a.reason = QStringLiteral("Sharpest, best exposed");
    // The added 61 and 3600 seconds carry the stamps over a minute and an hour: 14:06:10 and
    // 15:05:09.
    AuditEntry b = entry(QStringLiteral("7F3A-ASSET"), -5, base.addSecs(61));
    b.filename = QStringLiteral("IMG \"final\".jpg");
    b.reason = QStringLiteral("Kept:\nthe one with open eyes");
    b.groupSize = 12;
    AuditEntry c = entry(QStringLiteral("=HYPERLINK(\"x\")"), 0, base.addSecs(3600));
    c.reason = QStringLiteral("-");
    logger.log({a, b, c});
    logger.markRestored({b.id});
    flush(logger);
    const QString out = root_.filePath(QStringLiteral("export.csv"));
    logger.exportCSV(out);
    EXPECT_EQ(modeOf(out), 0600);
    const QString golden = test::besideSource(__FILE__, QStringLiteral("data/audit-export.csv"));
    EXPECT_EQ(QString::fromUtf8(readAll(out)), QString::fromUtf8(readAll(golden)));
}

TEST_F(AuditLoggerTest, ExportWithoutFileHoldsTheHeaderAndFailuresAreReported) {
    const AuditLogger logger(logPath());
    const QString out = root_.filePath(QStringLiteral("empty.csv"));
    logger.exportCSV(out);
    EXPECT_EQ(readAll(out), QByteArray("timestamp,photoID,filename,estimatedBytes,groupSize,reason,restored\n"));
    try {
        // The export must not create the folder. It throws, and the message names the file alone,
        // without its path.
        logger.exportCSV(root_.filePath(QStringLiteral("missing/folder/out.csv")));
        ADD_FAILURE() << "no error for a folder that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromStdString(error.what()).startsWith(QStringLiteral("Could not write out.csv: ")));
    }
}

// Run only as the child of the kill test: logs forever into the file it is given.
TEST(AuditLoggerWriterChild, LogsUntilKilled) {
    const QString path = qEnvironmentVariable("FERNWICK_AUDIT_CHILD_LOG");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledWriterLeavesADecodableFile";
    AuditLogger logger(path);
    // No exit condition: the process ends only by the parent's signal, which is why the test skips
    // itself when the variable is not set.
    for (int round = 0;; ++round) {
        QList<AuditEntry> batch;
        for (int i = 0; i < 50; ++i)
            batch.append(entry(QStringLiteral("child-%1-%2").arg(round).arg(i), round));
        logger.log(batch);
        // Waiting in each round puts its 50 entries on disk before the next batch, so the parent
        // sees the log grow steadily.
        logger.flush().waitForFinished();
    }
}

TEST_F(AuditLoggerTest, KilledWriterLeavesADecodableFile) {
    // If an ASSERT returns early, QProcess's destructor kills the child, so the endless loop does
    // not outlive the test.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FERNWICK_AUDIT_CHILD_LOG"), logPath());
    child.setProcessEnvironment(environment);
    // Starts this same test program again, with the filter narrowed to the writer. Renaming that
    // test means changing the filter too.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AuditLoggerWriterChild.LogsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    // The writer is another process, so this logger can see its progress only by reading the file
    // again on each call to entries.
    const AuditLogger reader(logPath());
    // Wait until the writer is well into its loop, then kill it without warning.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.entries().size() >= 3000; }, 120000));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    const QList<AuditEntry> entries = reader.entries();
    // 3000 entries are 60 rounds of 50. The log is cut to maxEntries, so a limit below 3000 would
    // make the wait above time out.
    EXPECT_GE(entries.size(), 3000);
    EXPECT_FALSE(QFileInfo::exists(logPath() + QStringLiteral(".corrupt-")));
    EXPECT_TRUE(QDir(QFileInfo(logPath()).absolutePath())
                    .entryList({QStringLiteral("audit-log.json.corrupt-*")}, QDir::Files)
                    .isEmpty());
}

}  // namespace
