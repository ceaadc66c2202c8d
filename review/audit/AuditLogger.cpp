/*
 * Turns each change to the log into a job on a one-thread pool. The public methods only hand over
 * their arguments; the job folds them into the Writer's unwritten collections, and write then
 * merges those into a fresh read of the file and replaces it whole. The collections are emptied
 * only after that replace, so a failed write is carried by the next one. An entry for a removal
 * goes in as pending through logAhead, and settle later confirms it or takes it out. Readers
 * bypass the queue and see a change only once its job has run, which flush lets a caller wait for.
 */
#include "review/audit/AuditLogger.h"

#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QThreadPool>
#include <QTimeZone>

#include "platform/files/AppPaths.h"
#include "platform/files/ErrnoText.h"
#include "platform/files/FileLock.h"
#include "platform/threads/HandedOver.h"
#include "platform/files/PrivateFile.h"
#include "review/audit/AuditLogFile.h"
#include "review/audit/AuditPending.h"

namespace lanternfold {

namespace {

QList<AuditEntry> readOrEmpty(const QString& path) {
    return AuditLogFile::read(path).entries;
}

QDateTime wholeSecond(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    // Rounds toward the past on both sides of 1970, where plain % would round negative times up.
    // For -1500 the remainder is -500, so 500 is taken off, giving -2000; the outer % 1000 keeps
    // an exact -2000 where it is.
    const qint64 floored = ms >= 0 ? ms - ms % 1000 : ms - (1000 + ms % 1000) % 1000;
    return QDateTime::fromMSecsSinceEpoch(floored, QTimeZone::utc());
}

}  // namespace

// The one serial writer: a pool of one thread runs the queued jobs in order. What a job could
// not write stays here and goes out with the next one. Touched on the writer's thread only,
// apart from the pool itself. Across processes, each write holds the log's lock file over its
// read, merge and replace, so that runs side by side keep each other's entries.
struct AuditLogger::Writer {
    QThreadPool pool;
    const QUuid run = QUuid::createUuid();  // marks the entries this logger writes ahead
    FileLock runLock;                        // held from the first entry written ahead
    QString runLockPath;
    // Whole entries rather than ids, so that a confirmed one can be put back even if another run
    // has taken it out of the file.
    std::map<QUuid, AuditEntry> ahead;       // written ahead, not yet settled
    QList<AuditEntry> unwrittenEntries;
    QSet<QUuid> unwrittenMarks;
    QSet<QUuid> unwrittenWithdrawals;
    std::map<QUuid, AuditEntry> unwrittenConfirmations;

    // onlySettling: a write that has nothing of its own, made only when entries of ended runs
    // are to be settled.
    WriteResult write(const QString& path, bool onlySettling = false) {
        const auto failed = [](const QString& why) { return WriteResult{false, why}; };
        if (!PrivateFile::ensurePrivateFolder(QFileInfo(path).absolutePath()))
            return failed(QStringLiteral("its folder cannot be made private to you."));
        const FileLock lock(path + QStringLiteral(".lock"), true);
        if (!lock.held())
            return failed(QStringLiteral("it cannot be locked for writing (%1).")
                              .arg(errnoText(lock.error())));
        AuditLogFile file = AuditLogFile::read(path);
        QString error;
        QList<AuditEntry>& entries = file.entries;
        // Works on what the file held, before this run's own changes are merged. A run with an
        // entry that cannot be told is not in the returned list; if no other run is, a
        // settling-only write stops below and leaves the file as it was.
        const QStringList endedRuns = AuditPending::settleAbandoned(entries, path, run);
        if (onlySettling && endedRuns.isEmpty())
            return {};
        // Must precede the replace, which would destroy whatever did not decode. If the copy
        // cannot be kept, nothing is written and the changes wait in memory.
        if (file.needsSettingAside() && !file.setAside(path, &error))
            return failed(error);
        // Appended before the withdrawals, marks and confirmations are applied, so that these also
        // reach entries whose own write failed earlier.
        entries.append(unwrittenEntries);
        if (!unwrittenWithdrawals.isEmpty())
            entries.removeIf([this](const AuditEntry& entry) { return unwrittenWithdrawals.contains(entry.id); });
        // A copy, because the loop uses it up and a failed write must still find the full set.
        // Each entry met in the file is erased from it, so what remains is missing from the file:
        // with A and B confirmed and only A present, B is left for the loop after this one.
        std::map<QUuid, AuditEntry> confirmations = unwrittenConfirmations;
        for (AuditEntry& entry : entries) {
            if (unwrittenMarks.contains(entry.id))
                entry.restored = true;
            if (confirmations.erase(entry.id) > 0)
                entry.pendingRun.reset();
        }
        // Taken out meanwhile by a run that took this one for ended: back, as true.
        for (auto& [id, entry] : confirmations) {
            entry.pendingRun.reset();
            entries.append(entry);
        }
        // New entries go to the end, so the cap drops from the front: with 10003 entries the first
        // 3 go.
        if (entries.size() > maxEntries)
            entries.remove(0, entries.size() - maxEntries);
        QJsonArray array;
        for (const AuditEntry& entry : entries)
            array.append(entry.toJson());
        if (!PrivateFile::writeAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact), &error))
            return failed(error);
        // Only now does the file on disk hold no pending entry of these runs. After a failed write
        // their lock files stay, and the next write settles them again.
        for (const QString& ended : endedRuns)
            ::unlink(QFile::encodeName(ended).constData());
        unwrittenEntries.clear();
        unwrittenMarks.clear();
        unwrittenWithdrawals.clear();
        unwrittenConfirmations.clear();
        return {};
    }

    // Entries about to be removed: marked with this run, whose lock is held from now on.
    void writeAhead(const QString& path, QList<AuditEntry> entries) {
        // The lock has to be held before an entry naming this run reaches the file: another
        // process able to take it would count the run as ended and settle its entries. If it could
        // not be taken, the next call tries again.
        if (!runLock.held()) {
            runLockPath = AuditPending::runLockPath(path, run);
            runLock = FileLock(runLockPath, false);
        }
        for (AuditEntry& entry : entries) {
            entry.pendingRun = run;
            ahead[entry.id] = entry;
        }
        unwrittenEntries.append(entries);
    }

    // Confirmed ids that this run did not write ahead, or has already settled, are ignored.
    // Withdrawn ids are not checked that way: an entry with such an id is taken out whoever wrote
    // it.
    void settle(const QSet<QUuid>& confirmed, const QSet<QUuid>& withdrawn) {
        for (const QUuid& id : confirmed)
            if (auto it = ahead.find(id); it != ahead.end()) {
                unwrittenConfirmations[id] = it->second;
                ahead.erase(it);
            }
        for (const QUuid& id : withdrawn)
            ahead.erase(id);
        // An entry whose write ahead failed is still in memory and goes here; one already in the
        // file goes at the next write, through the withdrawals.
        unwrittenEntries.removeIf([&](const AuditEntry& entry) { return withdrawn.contains(entry.id); });
        unwrittenWithdrawals.unite(withdrawn);
    }

    ~Writer() {
        // Unlinked while still held: after a release another process could lock the same file and
        // then lose its name. Entries still pending in the log are left for a later run to settle.
        if (runLock.held()) {
            ::unlink(QFile::encodeName(runLockPath).constData());
            runLock.release();
        }
    }

    // Runs change, then the write, on the writer's thread; the future resolves with the write.
    QFuture<WriteResult> queue(const QString& path, std::function<void(Writer&)> change, bool onlySettling = false) {
        auto promise = std::make_shared<QPromise<WriteResult>>();
        QFuture<WriteResult> future = promise->future();
        promise->start();
        // The change and its write share one job, so no other job's change comes between them. The
        // job keeps a bare pointer to this Writer, which therefore has to outlive the pool's work.
        pool.start(handedOver([this, path, change = std::move(change), promise, onlySettling] {
            change(*this);
            promise->addResult(write(path, onlySettling));
            promise->finish();
        }));
        return future;
    }
};

AuditLogger& AuditLogger::shared() {
    // Built on first use and destroyed at normal process exit, where the destructor waits for the
    // queued writes.
    static AuditLogger logger(defaultFilePath());
    return logger;
}

QString AuditLogger::defaultFilePath() {
    QString base = AppPaths::dataDir();
    if (base.isEmpty()) {
        // A folder of our own under the temporary directory, never a shared one.
        base = QDir::tempPath() + QStringLiteral("/fernwick-") + QString::number(::geteuid());
        // The constructor and write name only the Lanternfold folder below this one, so the parent
        // is made private here.
        PrivateFile::ensurePrivateFolder(base);
    }
    return base + QStringLiteral("/Lanternfold/audit-log.json");
}

AuditLogger::AuditLogger(QString filePath) : filePath_(std::move(filePath)), writer_(std::make_unique<Writer>()) {
    // One thread gives the jobs their order and keeps the Writer's fields free of locks; the
    // negative timeout keeps that thread from expiring when idle.
    writer_->pool.setMaxThreadCount(1);
    writer_->pool.setExpiryTimeout(-1);
    // The result is not needed here: each write checks the folder again and reports a failure
    // through its future.
    PrivateFile::ensurePrivateFolder(QFileInfo(filePath_).absolutePath());
}

AuditLogger::~AuditLogger() {
    // Queued jobs use the Writer, which is destroyed right after this body.
    writer_->pool.waitForDone();
}

QUuid AuditLogger::run() const {
    return writer_->run;  // set once, before any thread could ask
}

namespace {

// Finished from the start, so it can resolve before writes queued earlier.
QFuture<AuditLogger::WriteResult> alreadyWritten() {
    QPromise<AuditLogger::WriteResult> promise;
    promise.start();
    promise.addResult(AuditLogger::WriteResult{});
    promise.finish();
    return promise.future();
}

}  // namespace

QString AuditLogger::WriteResult::message() const {
    return written ? QString() : QStringLiteral("The audit log could not be written: %1").arg(error);
}

QFuture<AuditLogger::WriteResult> AuditLogger::log(QList<AuditEntry> entries) {
    if (entries.isEmpty())
        return alreadyWritten();
    for (AuditEntry& entry : entries)
        entry.timestamp = wholeSecond(entry.timestamp);
    return writer_->queue(filePath_,
                          [entries = std::move(entries)](Writer& writer) { writer.unwrittenEntries.append(entries); });
}

QFuture<AuditLogger::WriteResult> AuditLogger::markRestored(QSet<QUuid> entryIDs) {
    if (entryIDs.isEmpty())
        return alreadyWritten();
    // An id that matches no entry has no effect and is forgotten with the next successful write.
    return writer_->queue(filePath_, [entryIDs = std::move(entryIDs)](Writer& writer) {
        writer.unwrittenMarks.unite(entryIDs);
    });
}

QFuture<AuditLogger::WriteResult> AuditLogger::logAhead(QList<AuditEntry> entries) {
    if (entries.isEmpty())
        return alreadyWritten();
    // Rounding down also keeps an entry stamped before its removal from seeming later than the
    // move to the Trash, which AuditPending looks for from this time on.
    for (AuditEntry& entry : entries)
        entry.timestamp = wholeSecond(entry.timestamp);
    const QString path = filePath_;
    return writer_->queue(filePath_, [path, entries = std::move(entries)](Writer& writer) {
        writer.writeAhead(path, entries);
    });
}

QFuture<AuditLogger::WriteResult> AuditLogger::settle(QSet<QUuid> removed, QSet<QUuid> notRemoved) {
    if (removed.isEmpty() && notRemoved.isEmpty())
        return alreadyWritten();
    return writer_->queue(filePath_, [removed = std::move(removed), notRemoved = std::move(notRemoved)](
                                         Writer& writer) { writer.settle(removed, notRemoved); });
}

QFuture<AuditLogger::WriteResult> AuditLogger::withdraw(QSet<QUuid> entryIDs) { return settle({}, std::move(entryIDs)); }

QFuture<AuditLogger::WriteResult> AuditLogger::settleAbandoned() {
    return writer_->queue(filePath_, [](Writer&) {}, true);
}

// Tells only that the earlier jobs have run, not that their writes succeeded; their own futures
// tell that.
QFuture<void> AuditLogger::flush() {
    // A promise rather than a task future: waiting on a task future may run the still-queued
    // marker on the waiting thread at once, ahead of the writes it should follow.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    writer_->pool.start(handedOver([promise] { promise->finish(); }));
    return future;
}

QList<AuditEntry> AuditLogger::entries() const {
    // Takes no lock: the writer replaces the file atomically, so a reader gets the old log or the
    // new one. Each call reads and decodes the whole file, pending and restored entries included.
    return readOrEmpty(filePath_);
}

QList<AuditEntry> AuditLogger::entriesSince(const QDateTime& since) const {
    // Stored stamps have lost their milliseconds, so the limit must too: an entry made at 5.9 s is
    // stored as 5 s and would fail against a limit of 5.7 s.
    const QDateTime cutoff = wholeSecond(since);
    QList<AuditEntry> result;
    for (const AuditEntry& entry : entries())
        if (!entry.restored && !entry.pending() && entry.timestamp >= cutoff)
            result.append(entry);
    return result;
}

qint64 AuditLogger::totalDeletions() const {
    qint64 count = 0;
    // Counts what the file still holds; entries dropped by the maxEntries cap no longer add to it.
    for (const AuditEntry& entry : entries())
        count += entry.restored || entry.pending() ? 0 : 1;
    return count;
}

qint64 AuditLogger::totalEstimatedBytes() const {
    qint64 total = 0;
    for (const AuditEntry& entry : entries()) {
        if (entry.restored || entry.pending())
            continue;
        // On overflow the builtin leaves the wrapped sum in total, so it is replaced by the end
        // the addend was heading for. Later entries go on from there, and one of the opposite sign
        // moves it back into range.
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
    // An empty log still gives a file with the header line. The error names the file without its
    // folder.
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
    // Padding is skipped for the test but kept in the output: "  =A1" is judged by its "=", and
    // the apostrophe goes before the two spaces. Text of padding alone has first at its end and is
    // not changed.
    const bool defused = last > first && formulaStarts.contains(text.at(first));
    QString result = defused ? QStringLiteral("'") + text : text;
    const bool needsQuotes = defused || result.contains(QLatin1Char(',')) || result.contains(QLatin1Char('"')) ||
                             result.contains(QLatin1Char('\n')) || result.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return result;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled as
    // well: a"b becomes "a""b".
    result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

}  // namespace lanternfold
