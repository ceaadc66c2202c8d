/*
 * Keeps a log of removed photos as one JSON array in a file, and derives totals and a CSV export
 * from it. Calls that change the log only queue a job: a single writer thread then reads the whole
 * file back, adds the new entries and restored marks, and replaces the file. Reads go straight to
 * the file on the calling thread, so they see a change only once its job has run; waiting on
 * flush() first makes sure of that. Entries and marks whose write failed stay in memory for the
 * next job.
 */
#include "review/AuditLogger.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QThreadPool>
#include <QTimeZone>

#include "platform/AppPaths.h"
#include "platform/PrivateFile.h"

namespace lanternfold {

namespace {

enum class ReadStatus { ok, missing, unreadable };

// The whole file as entries; anything short of a decodable array is unreadable.
ReadStatus readEntries(const QString& path, QList<AuditEntry>* entries) {
    entries->clear();
    QFile file(path);
    if (!file.exists())
        return ReadStatus::missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadStatus::unreadable;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return ReadStatus::unreadable;
    const QJsonArray array = document.array();
    entries->reserve(array.size());
    // One element that does not decode condemns the whole file, and the entries read so far are
    // dropped, so the caller never gets half a log that it might write back over the full one.
    for (const QJsonValue& value : array) {
        const auto entry = value.isObject() ? AuditEntry::fromJson(value.toObject()) : std::nullopt;
        if (!entry) {
            entries->clear();
            return ReadStatus::unreadable;
        }
        entries->append(*entry);
    }
    return ReadStatus::ok;
}

QList<AuditEntry> readOrEmpty(const QString& path) {
    QList<AuditEntry> entries;
    if (readEntries(path, &entries) != ReadStatus::ok)
        entries.clear();
    return entries;
}

// Renames an undecodable file to PATH.corrupt-<UTC time>, never over another file.
bool moveAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QByteArray from = QFile::encodeName(path);
    // The kernel refuses an existing target with EEXIST, so checking and renaming are one step.
    // Two bad files within the same second become .corrupt-20250131T140509Z and
    // .corrupt-20250131T140509Z-1; any other error ends the search at once.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QString target = path + QStringLiteral(".corrupt-") + stamp;
        if (attempt > 0)
            target += QLatin1Char('-') + QString::number(attempt);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Rounds down to the second, also before 1970, where % gives a negative remainder: 1500 ms becomes
// 1000, and -1500 becomes -1500 - (1000 - 500) = -2000. The outer % 1000 keeps an exact -2000 from
// moving to -3000.
QDateTime wholeSecond(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    const qint64 floored = ms >= 0 ? ms - ms % 1000 : ms - (1000 + ms % 1000) % 1000;
    return QDateTime::fromMSecsSinceEpoch(floored, QTimeZone::utc());
}

}  // namespace

// The one serial writer: a pool of one thread runs the queued jobs in order. What a job could
// not write stays here and goes out with the next one. Touched on the writer's thread only,
// apart from the pool itself.
struct AuditLogger::Writer {
    // Must be drained before this struct goes: members are destroyed in reverse order, so the two
    // containers below would vanish while a job still used them.
    QThreadPool pool;
    QList<AuditEntry> unwrittenEntries;
    QSet<QUuid> unwrittenMarks;

    void write(const QString& path) {
        if (!PrivateFile::ensurePrivateFolder(QFileInfo(path).absolutePath()))
            return;
        QList<AuditEntry> entries;
        const ReadStatus status = readEntries(path, &entries);
        // A file that does not decode still holds someone's record: keep it aside, start anew.
        if (status == ReadStatus::unreadable && !moveAside(path))
            return;
        // New entries join before the marks are applied, so a mark also reaches an entry whose own
        // write failed earlier.
        entries.append(unwrittenEntries);
        if (!unwrittenMarks.isEmpty())
            for (AuditEntry& entry : entries)
                if (unwrittenMarks.contains(entry.id))
                    entry.restored = true;
        // The oldest entries stand at the front and are dropped first: three over the limit
        // removes the first three.
        if (entries.size() > maxEntries)
            entries.remove(0, entries.size() - maxEntries);
        QJsonArray array;
        for (const AuditEntry& entry : entries)
            array.append(entry.toJson());
        // Forgotten only after a successful write. Marks whose id matched no entry go too.
        if (PrivateFile::writeAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact))) {
            unwrittenEntries.clear();
            unwrittenMarks.clear();
        }
    }
};

AuditLogger& AuditLogger::shared() {
    static AuditLogger logger(defaultFilePath());
    return logger;
}

QString AuditLogger::defaultFilePath() {
    QString base = AppPaths::dataDir();
    if (base.isEmpty()) {
        // A folder of our own under the temporary directory, never a shared one.
        base = QDir::tempPath() + QStringLiteral("/fernwick-") + QString::number(::geteuid());
        PrivateFile::ensurePrivateFolder(base);
    }
    return base + QStringLiteral("/Lanternfold/audit-log.json");
}

AuditLogger::AuditLogger(QString filePath) : filePath_(std::move(filePath)), writer_(std::make_unique<Writer>()) {
    // One thread keeps the jobs in call order and lets them share the Writer without a lock; a
    // negative expiry keeps that thread from ending when idle.
    writer_->pool.setMaxThreadCount(1);
    writer_->pool.setExpiryTimeout(-1);
    PrivateFile::ensurePrivateFolder(QFileInfo(filePath_).absolutePath());
}

AuditLogger::~AuditLogger() {
    // Queued jobs hold a raw pointer to the Writer, so they must all finish before writer_ is
    // released.
    writer_->pool.waitForDone();
}

void AuditLogger::log(QList<AuditEntry> entries) {
    if (entries.isEmpty())
        return;
    for (AuditEntry& entry : entries)
        entry.timestamp = wholeSecond(entry.timestamp);
    Writer* writer = writer_.get();
    const QString path = filePath_;
    writer->pool.start([writer, path, entries = std::move(entries)] {
        writer->unwrittenEntries.append(entries);
        writer->write(path);
    });
}

void AuditLogger::markRestored(QSet<QUuid> entryIDs) {
    if (entryIDs.isEmpty())
        return;
    Writer* writer = writer_.get();
    const QString path = filePath_;
    writer->pool.start([writer, path, entryIDs = std::move(entryIDs)] {
        writer->unwrittenMarks.unite(entryIDs);
        writer->write(path);
    });
}

// The returned future finishes when every job queued before it has run, whether or not its write
// succeeded.
QFuture<void> AuditLogger::flush() {
    // A promise rather than a task future: waiting on a task future may run the still-queued
    // marker on the waiting thread at once, ahead of the writes it should follow.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    writer_->pool.start([promise] { promise->finish(); });
    return future;
}

QList<AuditEntry> AuditLogger::entries() const {
    return readOrEmpty(filePath_);
}

QList<AuditEntry> AuditLogger::entriesSince(const QDateTime& since) const {
    // Logged times are cut to whole seconds, so the cutoff must be too: an entry logged at
    // 10:00:05.900 is stored as 10:00:05 and would otherwise miss a since of 10:00:05.700.
    const QDateTime cutoff = wholeSecond(since);
    QList<AuditEntry> result;
    for (const AuditEntry& entry : entries())
        if (!entry.restored && entry.timestamp >= cutoff)
            result.append(entry);
    return result;
}

qint64 AuditLogger::totalDeletions() const {
    qint64 count = 0;
    for (const AuditEntry& entry : entries())
        count += entry.restored ? 0 : 1;
    return count;
}

qint64 AuditLogger::totalEstimatedBytes() const {
    qint64 total = 0;
    for (const AuditEntry& entry : entries()) {
        if (entry.restored)
            continue;
        // On overflow the wrapped sum has already been stored in total, so it is replaced by the
        // limit on the side the addend was heading to.
        if (__builtin_add_overflow(total, entry.estimatedBytes, &total))
            total = entry.estimatedBytes > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return total;
}

QString AuditLogger::csvText(const QList<AuditEntry>& entries) {
    QString text = QStringLiteral("timestamp,photoID,filename,estimatedBytes,groupSize,reason,restored\n");
    for (const AuditEntry& entry : entries) {
        const QStringList values{
            csvEscape(AuditEntry::formatTimestamp(entry.timestamp)),
            csvEscape(entry.photoID),
            csvEscape(entry.filename.value_or(QString())),
            QString::number(entry.estimatedBytes),
            QString::number(entry.groupSize),
            csvEscape(entry.reason.value_or(QString())),
            entry.restored ? QStringLiteral("yes") : QStringLiteral("no"),
        };
        text += values.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

void AuditLogger::exportCSV(const QString& filePath) const {
    QString error;
    if (!PrivateFile::writeAtomically(filePath, csvText(entries()).toUtf8(), &error))
        throw std::runtime_error(
            QStringLiteral("Could not write %1: %2").arg(QFileInfo(filePath).fileName(), error).toStdString());
}

QString AuditLogger::csvEscape(const QString& text) {
    const auto isPad = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype first = 0;
    while (first < text.size() && isPad(text.at(first)))
        ++first;
    qsizetype last = text.size();
    while (last > first && isPad(text.at(last - 1)))
        --last;
    // A field a spreadsheet would read as a formula is made plain text.
    static const QString formulaStarts = QStringLiteral("=+-@|");
    // Leading tabs and spaces are skipped when looking for the formula sign but kept in the
    // output, so a field of two spaces and =A1 gets its apostrophe before the spaces. last > first
    // also keeps at(first) in range when the field is empty or all padding.
    const bool defused = last > first && formulaStarts.contains(text.at(first));
    QString result = defused ? QStringLiteral("'") + text : text;
    const bool needsQuotes = defused || result.contains(QLatin1Char(',')) || result.contains(QLatin1Char('"')) ||
                             result.contains(QLatin1Char('\n')) || result.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return result;
    // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled as
    // well: a"b becomes "a""b".
    result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

}  // namespace lanternfold
