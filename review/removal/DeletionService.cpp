// Every co_await takes a named local: GCC 12 mishandles temporaries inside a co_await full-expression.
#include "review/removal/DeletionService.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include "platform/settings/AppSettings.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/threads/HandedOver.h"
#include "platform/files/LocalPath.h"
#include "platform/files/SecurityScopedAccess.h"
#include "review/removal/RemovalProtection.h"
#include "review/removal/RemovalSettings.h"

namespace lanternfold {

namespace {

// One thread, so that removals run one after the other and two batches never move files at the
// same time.
QThreadPool& deletionPool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// The library's own failure, passed on with its message.
[[noreturn]] void throwLibraryError(const QString& message) {
    // A failure without a message is reported as denied access. Both ways out throw, so callers
    // can go on after the call as if it had succeeded.
    if (message.isEmpty())
        throw DeleteError::accessDenied();
    throw std::runtime_error(message.toStdString());
}

std::shared_ptr<PhotoLibrary> sharedLibrary() {
    LibraryError error;
    auto library = PhotoLibrary::shared(&error);
    if (!library)
        throwLibraryError(error.message);
    return library;
}

// Nothing at all lies at path (a dangling link counts as something).
bool nothingAt(const QString& path) {
    struct stat st {};
    // Only ENOENT counts as absence. A path that cannot be examined, for instance for lack of
    // permission on its folder, counts as occupied, so a restore does not treat the place as free.
    return ::lstat(LocalPath::encode(path).constData(), &st) != 0 && errno == ENOENT;
}

// Something lies at path, following links as an open would.
bool reachable(const QString& path) {
    struct stat st {};
    // Any failure gives false. A dangling link is thus not reachable although nothingAt says that
    // something is there.
    return ::stat(LocalPath::encode(path).constData(), &st) == 0;
}

// Exactly one of the two is set: the receipt when the removal returned, the error when it threw.
struct Outcome {
    std::optional<DeletionReceipt> receipt;
    std::exception_ptr error;
};

// Protected photos stay, whatever the review proposed: they leave assetIDs for protectedIDs.
void dropProtected(PhotoLibrary& library, const RemovalSettings& settings, QStringList* assetIDs,
                   QStringList* protectedIDs) {
    const QSet<QString> protectedNow = RemovalProtection::protectedNow(library, *assetIDs, settings.protectedAlbumIDs);
    // The protected ids are noted before they are removed, each once and in item order. From {a,
    // b, b, c} with b protected, assetIDs becomes {a, c} and protectedIDs gains one b.
    for (const QString& id : std::as_const(*assetIDs))
        if (protectedNow.contains(id) && !protectedIDs->contains(id))
            protectedIDs->append(id);
    assetIDs->removeIf([&](const QString& id) { return protectedNow.contains(id); });
}

// The library's one request for all photos: recorded ahead, withdrawn when it fails.
void changeLibraryOnce(PhotoLibrary* library, const QStringList& assetIDs, RemovalJournal* journal,
                       void (*change)(PhotoLibrary&, const QStringList&)) {
    // A batch of files alone arrives here with a null library, so this return must come before the
    // library is dereferenced. It also keeps empty requests out of the journal.
    if (assetIDs.isEmpty())
        return;
    if (journal)
        journal->willRemove(assetIDs);
    try {
        // The request settles as a whole: when change returns, all ids are journalled as gone, and
        // when it throws, all as still there. The exception then goes on to the caller.
        change(*library, assetIDs);
    } catch (...) {
        if (journal)
            journal->settled({}, assetIDs);
        throw;
    }
    if (journal)
        journal->settled(assetIDs, {});
}

// The files of the kept items as they are now.
FileIdentitySet identitiesOf(const QList<PhotoItem>& items) {
    // Items without a file URL, and files whose identity cannot be read, add nothing to the set.
    FileIdentitySet identities;
    for (const PhotoItem& item : items)
        if (const QUrl* url = item.fileURL())
            if (const auto identity = FileIdentity::of(LocalPath::fromURL(*url)))
                identities.insert(*identity);
    return identities;
}

}  // namespace

// Runs deleteItemsBlocking on the deletion pool and resumes with its receipt. Whatever it throws
// is caught on the worker and thrown again here, so the awaiting caller sees the same exception.
// Lists and journal are taken by value because the work goes on after the call has first returned.
QCoro::Task<DeletionReceipt> DeletionService::deleteItems(QList<PhotoItem> items, bool holdForReview,
                                                          std::optional<QUrl> folder, QList<PhotoItem> keptItems,
                                                          std::shared_ptr<RemovalJournal> journal) {
    // The outcome is returned behind a shared pointer: the future's own copy is destroyed by
    // whichever thread lets go of the future last, ordered by Qt's reference count, which a
    // ThreadSanitizer build cannot see; the pointer's count it can.
    auto removal = [items, holdForReview, folder, keptItems, journal] {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->receipt = deleteItemsBlocking(items, holdForReview, folder, keptItems, journal.get());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        return outcome;
    };
    const std::shared_ptr<Outcome> outcome =
        co_await QtConcurrent::run(&deletionPool(), handedOver(std::move(removal)));
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    // Without an error the receipt has surely been set, so it can be dereferenced.
    co_return std::move(*outcome->receipt);
}

// Sorts the items into photos and files, applies the settings of the moment, then either stages
// and counts or deletes. The checks that can refuse the batch or shrink it come before the first
// change.
DeletionReceipt DeletionService::deleteItemsBlocking(const QList<PhotoItem>& items, bool holdForReview,
                                                     const std::optional<QUrl>& folder,
                                                     const QList<PhotoItem>& keptItems, RemovalJournal* journal) {
    QStringList assetIDs;
    QList<FileToTrash> files;
    // An item that is neither an asset nor a file falls through both tests and is left out.
    for (const PhotoItem& item : items) {
        if (item.isAsset())
            assetIDs.append(item.id);
        else if (const QUrl* url = item.fileURL())
            files.append({LocalPath::fromURL(*url), item.fileStamp, item.id});
    }
    // The settings as they are now, not as the scan saw them: a hold or a protection switched
    // on since counts, and a confirmation switched on since has not been given.
    const RemovalSettings settings = RemovalSettings::readNow();
    // Thrown before the library is opened or a file is touched, so a refused removal leaves
    // everything as it was.
    if (settings.unconfirmed)
        throw RemovalNotConfirmed();
    // The stored setting can add a hold but not lift one: when the caller asks for it, the removal
    // is held whatever the setting says.
    const bool held = holdForReview || settings.holdForReview;
    DeletionReceipt receipt;
    receipt.heldForReview = held;
    std::shared_ptr<PhotoLibrary> library;
    // A batch of files alone does not open the library, so it works even where access to the
    // photos is denied.
    if (!assetIDs.isEmpty()) {
        library = sharedLibrary();
        dropProtected(*library, settings, &assetIDs, &receipt.protectedAssetIDs);
    }
    const auto changeLibrary = [&](void (*change)(PhotoLibrary&, const QStringList&)) {
        changeLibraryOnce(library.get(), assetIDs, journal, change);
    };
    // Nothing is deleted in this branch. Photos go into the review album and files are only
    // counted: of 3 files with 1 already gone, skippedCount is 1 and heldFileCount 2.
    if (held) {
        changeLibrary(&DeletionService::addToReviewAlbum);
        receipt.stagedAssetIDs = assetIDs;
        for (const FileToTrash& file : files)
            ++(nothingAt(file.path) ? receipt.skippedCount : receipt.heldFileCount);
        return receipt;
    }
    // Library photos first: their failure ends the batch before any file is touched.
    changeLibrary(&DeletionService::deletePhotoAssets);
    // A file that cannot be moved does not end the batch; its error is gathered instead. Of 5
    // files with 3 moved, 1 failed and 1 already gone, the receipt holds 3 trashedFiles, a
    // failedCount of 1 and a skippedCount of 1.
    TrashOutcome trashed = trashFiles(files, folder, identitiesOf(keptItems), journal);
    receipt.trashedAssetIDs = assetIDs;
    receipt.trashedFiles = std::move(trashed.moved);
    receipt.failedCount = trashed.errors.size();
    receipt.skippedCount = trashed.skipped;
    if (!trashed.errors.isEmpty())
        receipt.firstFailureDescription = trashed.errors.first().description();
    return receipt;
}

DeletionService::TrashOutcome DeletionService::trashFiles(const QList<FileToTrash>& files,
                                                          const std::optional<QUrl>& folder,
                                                          const FileIdentitySet& keptFiles, RemovalJournal* journal) {
    TrashOutcome outcome;
    if (files.isEmpty())
        return outcome;
    // Lives until the function returns, so access to the folder spans all chunks and is released
    // on an exception too.
    std::optional<SecurityScopedAccess> folderAccess;
    if (folder)
        folderAccess.emplace(*folder);
    const QByteArray tag = journal ? journal->trashTag() : QByteArray();
    // The ids of a chunk are journalled before its first file moves and settled after its last. An
    // interruption therefore leaves at most one chunk unsettled. The last chunk may be shorter,
    // since mid stops at the end of the list.
    for (qsizetype start = 0; start < files.size(); start += journalChunk) {
        const QList<FileToTrash> chunk = files.mid(start, journalChunk);
        QStringList went;
        QStringList stayed;
        if (journal) {
            QStringList ids;
            for (const FileToTrash& file : chunk)
                ids.append(file.id);
            journal->willRemove(ids);
        }
        // Only a moved file counts as gone. Skipped and failed ones both count as stayed, so the
        // journal learns the fate of each id it was told about.
        for (const FileToTrash& file : chunk)
            (trashOne(file, keptFiles, tag, outcome) ? went : stayed).append(file.id);
        if (journal)
            journal->settled(went, stayed);
    }
    return outcome;
}

// Gives the file one of three ends: moved, skipped or an error. True stands for moved alone. A
// DeleteError stops here so that the next file still gets its turn.
bool DeletionService::trashOne(const FileToTrash& file, const FileIdentitySet& keptFiles, const QByteArray& tag,
                               TrashOutcome& outcome) {
    if (!reachable(file.path)) {
        ++outcome.skipped;
        return false;
    }
    // Checked at the file's turn: a path that now leads to a kept photo's file stays.
    const auto identity = FileIdentity::of(file.path);
    // The comparison is by identity, not by path, so a kept photo reached through a different path
    // is recognised. When the identity cannot be read, the file goes on to the move.
    if (identity && keptFiles.count(*identity)) {
        outcome.errors.append(
            DeleteError::trashFailed(file.path, QStringLiteral("it is the same file as a photo you keep.")));
        return false;
    }
    try {
        const auto trashed = trashFile(file.path, file.scanned, tag);
        if (!trashed) {
            ++outcome.skipped;  // not the file the scan saw
            return false;
        }
        outcome.moved.append(TrashedFile{file.path, *trashed, FileStamp::of(*trashed)});
        return true;
    } catch (const DeleteError& error) {
        outcome.errors.append(error);
        return false;
    }
}

// Has three results: the new path when the file was moved, nullopt when another file than the
// scanned one lies there, and an exception when the move failed.
std::optional<QString> DeletionService::trashFile(const QString& path, const std::optional<FileStamp>& scanned,
                                                  const QByteArray& tag) {
    const SecurityScopedAccess access(LocalPath::toURL(path));
    const FreedesktopTrash::Result result = FreedesktopTrash::moveToTrash(path, scanned, tag);
    if (result.outcome == FreedesktopTrash::Outcome::notTheExpectedFile)
        return std::nullopt;
    if (!result.moved())
        throw DeleteError::trashFailed(path, result.error);
    return result.trashedPath;
}

// Turns the library's false into an exception, which is what makes changeLibraryOnce settle the
// ids as not removed.
void DeletionService::deletePhotoAssets(PhotoLibrary& library, const QStringList& assetIDs) {
    QString error;
    if (!library.deleteAssets(assetIDs, &error))
        throwLibraryError(error);
}

void DeletionService::addToReviewAlbum(PhotoLibrary& library, const QStringList& assetIDs) {
    // Guards direct calls; in a removal changeLibraryOnce has already returned on an empty list.
    if (assetIDs.isEmpty())
        throw DeleteError::noAssetsToOperateOn();
    const AssetCollection album = reviewAlbum(library);
    if (!library.collection(album.localIdentifier))
        throw DeleteError::albumCreateFailed();
    QString error;
    if (!library.addAssets(assetIDs, album.localIdentifier, &error))
        throwLibraryError(error);
}

// Returns the album remembered from earlier or creates one.
AssetCollection DeletionService::reviewAlbum(PhotoLibrary& library) {
    if (auto existing = existingReviewAlbum(library))
        return *existing;
    QString error;
    const auto created = library.createAlbum(reviewAlbumTitle, &error);
    if (!created) {
        if (error.isEmpty())
            throw DeleteError::albumCreateFailed();
        throwLibraryError(error);
    }
    // Read back before its id is stored, so the setting does not come to name an album the library
    // cannot find.
    const auto album = library.collection(created->localIdentifier);
    if (!album)
        throw DeleteError::albumCreateFailed();
    appDefaults().set(reviewAlbumKey, album->localIdentifier);
    return *album;
}

std::optional<AssetCollection> DeletionService::existingReviewAlbum(const PhotoLibrary& library) {
    // The album is found by its stored id, not by title. A renamed album stays in use, and an
    // album that merely has the same title is not taken for it. If the stored one is gone,
    // reviewAlbum makes a new one.
    const QString id = appDefaults().stringValue(reviewAlbumKey);
    if (id.isEmpty())
        return std::nullopt;
    auto album = library.collection(id);
    // A stored id that names a smart album (an edited setting) cannot take photos.
    if (!album || album->type != CollectionType::album)
        return std::nullopt;
    return album;
}

// Returns the files that came back, in the order given. The others go to notRestored with a
// reason, or are dropped when the caller passes null. One file's failure does not stop the rest.
QList<TrashedFile> DeletionService::restoreTrashedFiles(const QList<TrashedFile>& files,
                                                        const std::optional<QUrl>& folder,
                                                        QList<NotRestored>* notRestored) {
    QList<TrashedFile> restored;
    if (files.isEmpty())
        return restored;
    std::optional<SecurityScopedAccess> folderAccess;
    if (folder)
        folderAccess.emplace(*folder);
    using FreedesktopTrash::RestoreOutcome;
    for (const TrashedFile& file : files) {
        FreedesktopTrash::Restored result;
        // The Trash is looked at first: a file that has left it is reported as gone even if
        // something now lies at its old path. A restore is tried only when the old path is free,
        // so no file there gets replaced.
        if (nothingAt(file.trashedPath))
            result = {RestoreOutcome::notInTrash, QStringLiteral("The file is no longer in the Trash.")};
        else if (!nothingAt(file.originalPath))
            result = {RestoreOutcome::placeTaken, QStringLiteral("Another file has taken its place.")};
        else
            result = FreedesktopTrash::restore(file.trashedPath, file.originalPath, file.stamp);
        if (result.restored())
            restored.append(file);
        else if (notRestored)
            notRestored->append(NotRestored{file, result.outcome, result.error});
    }
    return restored;
}

QStringList DeletionService::recoverPhotoAssets(const QStringList& assetIDs) {
    if (assetIDs.isEmpty())
        return {};
    // Without a library the result is empty instead of an exception, and the caller sees it as no
    // photo recovered.
    const auto library = PhotoLibrary::shared();
    if (!library)
        return {};
    // Only ids still in Recently Deleted are asked for, each once. An id that is gone from there
    // is missing from the result, which is how the caller can tell.
    QSet<QString> deleted;
    for (const LibraryAsset& asset : library->recentlyDeleted())
        deleted.insert(asset.localIdentifier);
    QStringList candidates;
    for (const QString& id : assetIDs)
        if (deleted.contains(id) && !candidates.contains(id))
            candidates.append(id);
    if (candidates.isEmpty() || library->recoverAssets(candidates))
        return candidates;
    // One refusal fails the whole batch: recover the others one by one.
    QStringList recovered;
    // If b of {a, b, c} is refused, the joint request fails, then a and c succeed alone and the
    // result is {a, c}.
    for (const QString& id : candidates)
        if (library->recoverAssets({id}))
            recovered.append(id);
    return recovered;
}

}  // namespace lanternfold
