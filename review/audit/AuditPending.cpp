#include "review/audit/AuditPending.h"

#include <cerrno>
#include <map>
#include <optional>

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
std::optional<bool> stillInPlace(const AuditEntry& entry, std::optional<std::optional<QSet<QString>>>& library) {
    const QUrl url(entry.photoID);
    if (url.isLocalFile()) {
        const QString path = LocalPath::fromURL(url);
        const std::optional<bool> trashed = FreedesktopTrash::holdsFileTrashedSince(path, entry.timestamp);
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
    std::optional<std::optional<QSet<QString>>> library;
    QSet<QUuid> unsettled;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        AuditEntry& entry = entries[i];
        if (!entry.pendingRun || *entry.pendingRun == ownRun || !ended[*entry.pendingRun])
            continue;
        const std::optional<bool> inPlace = stillInPlace(entry, library);
        if (!inPlace)
            unsettled.insert(*entry.pendingRun);
        else if (*inPlace)
            entries.removeAt(i);
        else
            entry.pendingRun.reset();
    }
    QStringList settledLocks;
    for (const auto& [run, hasEnded] : ended)
        if (hasEnded && !unsettled.contains(run))
            settledLocks.append(runLockPath(logPath, run));
    return settledLocks;
}

}  // namespace AuditPending

}  // namespace lanternfold
