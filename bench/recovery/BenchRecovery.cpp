// bench-recovery [--entries N]
//
// The start after a removal killed part-way: N pending audit entries of a run that has ended
// (1,000, then 10,000 by default), against a Trash holding a record for each of their files,
// nine in ten with the file moved in and one in ten cut short (the record alone, the file
// still in place). Times AuditLogger::settleAbandoned, the write the next start makes, beside
// two references taken in the same run over the same files: reading every record of the Trash
// once, and a write of the same log with nothing to settle. Exits 1 when the log or the Trash
// is not what the settling should leave: the moved photos' entries true, the others gone, and
// no record without its file.
#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchHome.h"
#include "engine/scan/PhotoItem.h"
#include "platform/files/TrashRecord.h"
#include "review/audit/AuditLogger.h"
#include "review/audit/AuditPending.h"

using namespace lanternfold;

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool check(bool ok, const char* what) {
    if (!ok)
        std::fprintf(stderr, "bench-recovery: %s\n", what);
    return ok;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct Figures {
    double settleSeconds = 0;
    double readRecordsSeconds = 0;
    double plainWriteSeconds = 0;
};

// The state a kill leaves, as the Trash layer and the audit log write it, built directly
// (records unsynced) so that setting it up takes a fraction of what is measured.
bool buildKilledState(const QString& root, int count, const QUuid& run, QString* logPath) {
    const QString photos = root + QStringLiteral("/photos");
    const QString trash = root + QStringLiteral("/home/.local/share/Trash");
    if (!QDir().mkpath(photos) || !QDir().mkpath(trash + QStringLiteral("/files")) ||
        !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    const QDateTime written = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QDateTime moved = QDateTime::currentDateTime();
    QJsonArray log;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("photo-%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        const QString path = photos + QLatin1Char('/') + name;
        if (!writeBytes(path, name.toUtf8()))
            return false;
        const TrashRecord record{QFile::encodeName(path), moved, AuditPending::trashTag(run)};
        if (!writeBytes(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"), record.text()))
            return false;
        if (i % 10 != 9 && !QFile::rename(path, trash + QStringLiteral("/files/") + name))
            return false;
        AuditEntry entry;
        entry.id = QUuid::createUuid();
        entry.timestamp = written;
        entry.photoID = fileItemID(QUrl::fromLocalFile(path));
        entry.filename = name;
        entry.estimatedBytes = 3000000;
        entry.groupSize = 2;
        entry.reason = QStringLiteral("Sharpest");
        entry.pendingRun = run;
        log.append(entry.toJson());
    }
    *logPath = root + QStringLiteral("/home/.local/share/fernwick/Lanternfold/audit-log.json");
    return QDir().mkpath(QFileInfo(*logPath).absolutePath()) &&
           writeBytes(*logPath, QJsonDocument(log).toJson(QJsonDocument::Compact));
}

// Every record of the Trash read once, as any pass over its records must.
qint64 readEveryRecord(const QString& trash) {
    qint64 bytes = 0;
    const QString info = trash + QStringLiteral("/info");
    for (const QString& name : QDir(info).entryList(QDir::Files)) {
        QFile file(info + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    return bytes;
}

int measure(int count, Figures* figures) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/fernwick-bench-recovery-XXXXXX"));
    if (!check(root.isValid(), "cannot make a temporary folder"))
        return 2;
    bench::useHome(root.filePath(QStringLiteral("home")));
    const QUuid run = QUuid::createUuid();
    QString logPath;
    if (!check(buildKilledState(root.path(), count, run, &logPath), "cannot set up the Trash and the log"))
        return 2;
    const QString trash = root.filePath(QStringLiteral("home/.local/share/Trash"));

    double start = now();
    if (!check(readEveryRecord(trash) > 0, "cannot read the records"))
        return 2;
    figures->readRecordsSeconds = now() - start;

    AuditLogger logger(logPath);
    start = now();
    const AuditLogger::WriteResult settled = logger.settleAbandoned().result();
    figures->settleSeconds = now() - start;
    const int inTrash = count - count / 10;
    qsizetype pending = 0;
    const QList<AuditEntry> entries = logger.entries();
    for (const AuditEntry& entry : entries)
        pending += entry.pending() ? 1 : 0;
    if (!check(settled.written && entries.size() == inTrash && pending == 0,
               "the log does not hold exactly the moved photos, settled"))
        return 1;
    if (!check(QDir(trash + QStringLiteral("/info")).entryList(QDir::Files).size() == inTrash &&
                   QDir(trash + QStringLiteral("/files")).entryList(QDir::Files).size() == inTrash,
               "a record without its file is left in the Trash"))
        return 1;

    // The same log written again with nothing to settle: what every write costs anyway.
    AuditEntry marker;
    marker.id = QUuid::createUuid();
    marker.timestamp = QDateTime::currentDateTimeUtc();
    marker.photoID = QStringLiteral("bench-marker");
    start = now();
    const AuditLogger::WriteResult plain = logger.log({marker}).result();
    figures->plainWriteSeconds = now() - start;
    return check(plain.written, "the log could not be written again") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 0;
    if (!bench::BenchArguments().number("--entries", "N", &entries, 1).parse(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    const QList<int> counts = entries > 0 ? QList<int>{entries} : QList<int>{1000, 10000};
    std::printf("pending entries of an ended run against as many Trash records (1 in 10 cut short)\n");
    std::printf("%8s %10s %13s %12s %12s %12s %12s\n", "entries", "settle s", "per entry us", "records s",
                "plain write s", "vs records", "vs write");
    double firstPerEntry = 0;
    double lastPerEntry = 0;
    for (const int count : counts) {
        Figures figures;
        if (const int failed = measure(count, &figures); failed != 0)
            return failed;
        const double perEntry = figures.settleSeconds * 1e6 / count;
        if (firstPerEntry == 0)
            firstPerEntry = perEntry;
        lastPerEntry = perEntry;
        std::printf("%8d %10.3f %13.1f %12.3f %12.3f %12.1f %12.1f\n", count, figures.settleSeconds, perEntry,
                    figures.readRecordsSeconds, figures.plainWriteSeconds,
                    figures.settleSeconds / figures.readRecordsSeconds,
                    figures.settleSeconds / figures.plainWriteSeconds);
    }
    if (counts.size() > 1)
        std::printf("time per entry at %d against %d entries: %.2f (1.00: linear)\n", counts.last(), counts.first(),
                    lastPerEntry / firstPerEntry);
    std::printf("every moved photo's entry settled true, the others taken out, no record left without its file\n");
    return 0;
}
