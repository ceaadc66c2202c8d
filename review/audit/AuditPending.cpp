#include "review/audit/AuditPending.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include <QSet>
#include <QUrl>

#include "platform/files/FileLock.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/files/LocalPath.h"
#include "platform/library/PhotoLibrary.h"
#include "review/removal/DeletionService.h"

namespace lanternfold {

namespace {

// The library photos that left their place: in Recently Deleted or in the review album.
// None when the library cannot be read.
std::optional<QSet<QString>> libraryPhotosRemoved() {
    const auto library = PhotoLibrary::shared();
    if (!library)
        return std::nullopt;
    QString error;
    QSet<QString> removed;
    for (const LibraryAsset& asset : library->recentlyDeleted(&error))
        removed.insert(asset.localIdentifier);
    if (!error.isEmpty())
        return std::nullopt;
    if (const auto album = DeletionService::existingReviewAlbum(*library)) {
        const FetchResult staged = library->fetchAssets(*album, FetchOptions{});
        if (!staged.error().isEmpty())
            return std::nullopt;
        for (qsizetype i = 0; i < staged.count(); ++i)
            removed.insert(staged.at(i).localIdentifier);
    }
    return removed;
}

// Whether the entry's photo is still where it was; none when that cannot be told. A file is
// told by the Trash first: a file saved under its name since it went does not bring it back.
std::optional<bool> stillInPlace(const AuditEntry& entry, FreedesktopTrash::TrashContents& trash,
                                 std::optional<std::optional<QSet<QString>>>& library) {
    const QUrl url(entry.photoID);
    if (url.isLocalFile()) {
        const QString path = LocalPath::fromURL(url);
        const std::optional<bool> trashed = trash.holdsFileTrashedSince(path, entry.timestamp);
        if (!trashed)
            return std::nullopt;
        if (*trashed)
            return false;
        struct stat st {};
        if (::lstat(LocalPath::encode(path).constData(), &st) == 0)
            return true;
        // Gone from its place and from the Trash: emptied since, most likely.
        return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
    }
    if (!library)
        library = libraryPhotosRemoved();
    if (!*library)
        return std::nullopt;
    return !(*library)->contains(entry.photoID);
}

}  // namespace

namespace AuditPending {

QByteArray trashTag(const QUuid& run) {
    return run.toByteArray(QUuid::WithoutBraces);
}

QString runLockPath(const QString& logPath, const QUuid& run) {
    return logPath + QStringLiteral(".run-") + run.toString(QUuid::WithoutBraces) + QStringLiteral(".lock");
}

QStringList settleAbandoned(QList<AuditEntry>& entries, const QString& logPath, const QUuid& ownRun) {
    std::map<QUuid, bool> ended;  // run -> its lock could be taken
    for (const AuditEntry& entry : std::as_const(entries))
        if (entry.pendingRun && *entry.pendingRun != ownRun && !ended.count(*entry.pendingRun)) {
            const FileLock probe(runLockPath(logPath, *entry.pendingRun), false);
            ended[*entry.pendingRun] = probe.held();
        }
    const auto abandoned = [&](const AuditEntry& entry) {
        return entry.pendingRun && *entry.pendingRun != ownRun && ended[*entry.pendingRun];
    };
    // Every Trash those entries' files may lie in is read once, whatever their number.
    QStringList places;
    for (const AuditEntry& entry : std::as_const(entries))
        if (abandoned(entry))
            if (const QUrl url(entry.photoID); url.isLocalFile())
                places.append(LocalPath::fromURL(url));
    FreedesktopTrash::TrashContents trash(places);
    // A move the end cut short between its record and its rename left a record with no file.
    for (const auto& [run, hasEnded] : ended)
        if (hasEnded)
            trash.removeRecordsWithoutFile(trashTag(run));
    std::optional<std::optional<QSet<QString>>> library;
    QSet<QUuid> unsettled;
    std::vector<bool> withdrawn(size_t(entries.size()), false);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        AuditEntry& entry = entries[i];
        if (!abandoned(entry))
            continue;
        const std::optional<bool> inPlace = stillInPlace(entry, trash, library);
        if (!inPlace)
            unsettled.insert(*entry.pendingRun);
        else if (*inPlace)
            withdrawn[size_t(i)] = true;
        else
            entry.pendingRun.reset();
    }
    // Taken out in one pass: one removal at a time would move the rest of the log each time.
    if (std::find(withdrawn.cbegin(), withdrawn.cend(), true) != withdrawn.cend()) {
        QList<AuditEntry> kept;
        kept.reserve(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (!withdrawn[size_t(i)])
                kept.append(std::move(entries[i]));
        entries = std::move(kept);
    }
    QStringList settledLocks;
    for (const auto& [run, hasEnded] : ended)
        if (hasEnded && !unsettled.contains(run))
            settledLocks.append(runLockPath(logPath, run));
    return settledLocks;
}

}  // namespace AuditPending

}  // namespace lanternfold
