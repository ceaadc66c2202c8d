#pragma once

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "engine/scan/PhotoItem.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/FileStamp.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/library/PhotoLibrary.h"
#include "review/removal/DeleteError.h"
#include "review/removal/DeletionReceipt.h"
#include "review/removal/RemovalJournal.h"

namespace lanternfold {

// The stateless operations that carry out a removal: library photos go to Recently Deleted
// (or, in hold mode, into the "Lanternfold Review" album), folder files to the Trash one at a
// time (or stay in place in hold mode). No instance exists.
class DeletionService {
public:
    DeletionService() = delete;

    static inline const QString reviewAlbumTitle = QStringLiteral("Lanternfold Review");
    static inline const QString reviewAlbumKey = QStringLiteral("reviewAlbumLocalID");

    // Removes or stages items off the main thread, in hold mode when holdForReview or the
    // settings read as it starts ask for it (see RemovalSettings). keptItems are the photos the
    // review keeps: a file that is physically one of theirs (same device and inode) is never
    // trashed and counts as failed. Throws DeleteError, RemovalNotConfirmed, or the library's or
    // the settings' error (std::runtime_error); a library error leaves every file of the batch
    // untouched.
    // The journal hears of each step before and after it (library photos in one step, files in
    // chunks of journalChunk), on the deletion thread.
    static QCoro::Task<DeletionReceipt> deleteItems(QList<PhotoItem> items, bool holdForReview,
                                                    std::optional<QUrl> folder, QList<PhotoItem> keptItems = {},
                                                    std::shared_ptr<RemovalJournal> journal = nullptr);
    // The same work on the caller's thread.
    static DeletionReceipt deleteItemsBlocking(const QList<PhotoItem>& items, bool holdForReview,
                                               const std::optional<QUrl>& folder, const QList<PhotoItem>& keptItems,
                                               RemovalJournal* journal = nullptr);
    static constexpr qsizetype journalChunk = 64;

    struct TrashOutcome {
        QList<TrashedFile> moved;
        QList<DeleteError> errors;
        qint64 skipped = 0;  // nothing existed at the path, or no longer the file scanned
    };
    struct FileToTrash {
        QString path;                       // LocalPath form
        std::optional<FileStamp> scanned;   // the file as the scan saw it; none: taken as it is
        QString id{};                       // the item's id, for the journal
    };
    // Moves each file in order; a failure is recorded and the next file goes on. A path that
    // shows another file than the scan saw (replaced, or changed) is left and counted skipped.
    // The journal's trash tag goes into each file's Trash record.
    static TrashOutcome trashFiles(const QList<FileToTrash>& files, const std::optional<QUrl>& folder,
                                   const FileIdentitySet& keptFiles = {}, RemovalJournal* journal = nullptr);
    // The path in the Trash, or none when the path no longer shows the scanned file; throws
    // DeleteError::trashFailed. The record carries tag (TrashRecord::run) when one is given.
    static std::optional<QString> trashFile(const QString& path,
                                            const std::optional<FileStamp>& scanned = std::nullopt,
                                            const QByteArray& tag = {});

    // Library photos. Each is one change request; errors as for deleteItems.
    static void deletePhotoAssets(PhotoLibrary& library, const QStringList& assetIDs);
    static void addToReviewAlbum(PhotoLibrary& library, const QStringList& assetIDs);
    // The review album, found by the stored id or created (and its id stored).
    static AssetCollection reviewAlbum(PhotoLibrary& library);
    static std::optional<AssetCollection> existingReviewAlbum(const PhotoLibrary& library);

    // A trashed file that stayed in the Trash, and why.
    struct NotRestored {
        TrashedFile file;
        FreedesktopTrash::RestoreOutcome reason = FreedesktopTrash::RestoreOutcome::failed;
        QString error;
    };
    // Moves trashed files back where their original place is free; returns those moved back,
    // in input order. Never replaces a file and creates no folder; a file whose size or
    // modification time in the Trash is no longer what its stamp says stays there. The others,
    // in input order with their reasons, go to notRestored when given.
    static QList<TrashedFile> restoreTrashedFiles(const QList<TrashedFile>& files, const std::optional<QUrl>& folder,
                                                  QList<NotRestored>* notRestored = nullptr);
    // Recovers library photos from Recently Deleted; returns the ids that came back.
    static QStringList recoverPhotoAssets(const QStringList& assetIDs);

private:
    // One file's turn; true when it went to the Trash, else recorded in outcome.
    static bool trashOne(const FileToTrash& file, const FileIdentitySet& keptFiles, const QByteArray& tag,
                         TrashOutcome& outcome);
};

}  // namespace lanternfold
