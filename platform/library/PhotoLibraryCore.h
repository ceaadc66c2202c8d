#pragma once

// Private to the PhotoLibrary*.cpp files and CachingImageManager.cpp: the shared state of
// one open library and the catalog helpers.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include "platform/library/PhotoLibrary.h"
#include "platform/library/SqliteConnections.h"

class QThreadPool;

namespace lanternfold::library {

inline constexpr int catalogSchemaVersion = 1;
inline constexpr int smallDerivativeSide = 256;
inline constexpr int largeDerivativeSide = 1024;
inline constexpr qint64 recentlyDeletedDays = 30;
inline constexpr qint64 recentlyAddedDays = 30;

// A catalog row with what only the library itself needs beside the public snapshot.
struct StoredAsset {
    qint64 rowId = 0;
    LibraryAsset asset;
    QString storedName;  // file name inside originals/ and cloud/, chosen by the library
    QString contentSha256;
    std::optional<QDateTime> deletionDate;  // set while in Recently Deleted
};

// One running image request.
struct ImageRequestState {
    std::atomic<bool> cancelled{false};
};

// Under limited access only the selection is visible; otherwise everything is.
struct AccessFilter {
    bool limited = false;
    QSet<QString> selection;
    bool allows(const QString& localIdentifier) const { return !limited || selection.contains(localIdentifier); }
};

// State of one open library, shared with the work it has queued so that a request may
// outlive the PhotoLibrary object that started it.
struct LibraryCore {
    QString folder;
    QString catalogPath;
    std::shared_ptr<SqliteConnections> connections;
    std::atomic<int> downloads{0};
    std::atomic<bool> fullAccess{false};
    QMutex downloadMutex;

    QMutex requestsMutex;
    QHash<ImageRequestID, std::shared_ptr<ImageRequestState>> requests;

    QMutex authorizationMutex;
    bool prompting = false;
    QList<std::function<void(AuthorizationStatus)>> waitingForAnswer;

    // The calling thread's catalog connection; throws SqliteError when it cannot be opened.
    SqliteDatabase& catalog() const;
    // What the user is told when the catalog fails: its path, SQLite's reason, and that the
    // catalog was left as it was.
    QString catalogError(const QString& why) const;

    QString originalsFolder() const { return folder + QStringLiteral("/originals"); }
    QString cloudFolder() const { return folder + QStringLiteral("/cloud"); }
    QString derivativesFolder() const { return folder + QStringLiteral("/derivatives"); }
    // Empty when the stored name is not one the library could have chosen (a damaged catalog
    // must never point file operations outside the library's own folders).
    QString originalPath(const StoredAsset& stored) const;
    QString cloudPath(const StoredAsset& stored) const;
    QString derivativePath(const StoredAsset& stored, int side) const;

    // Which assets this caller may see, read once for a whole fetch or batch.
    AccessFilter accessFilter() const;
    QSet<QString> limitedSelection() const;
    bool visibleUnderAuthorization(const QString& localIdentifier) const { return accessFilter().allows(localIdentifier); }
};

// Runs body with this thread's catalog connection and returns what it returns. When the
// catalog fails (it cannot be opened, or SQLite reports an error) the result is fallback and
// *error names the catalog; a transaction the body began is rolled back by its guard.
template <typename Result, typename Body>
Result withCatalog(const LibraryCore& core, QString* error, Result fallback, Body&& body) {
    try {
        return body(core.catalog());
    } catch (const SqliteError& failure) {
        if (error)
            *error = core.catalogError(failure.message());
        return fallback;
    }
}

// Catalog schema and row access (PhotoLibraryCatalog.cpp). The row readers throw SqliteError
// when the catalog fails, so a damaged catalog never reads as fewer rows.
bool createSchema(SqliteDatabase& database, QString* error);
// Empty when the file is a catalog of ours with the current schema; else why it is not.
std::optional<QString> checkCatalog(const QString& catalogPath);
bool setUpConnection(SqliteDatabase& database);
// Reads every row of Recently Deleted and throws SqliteError when its table is damaged (a
// page SQLite cannot read, a row that names no asset or has no date), so that a damaged page
// never lets a deleted asset read as live. The readers of many assets below call it first;
// callers of storedAsset call it once for their batch.
void checkRecentlyDeleted(SqliteDatabase& database);
// Every live (not deleted) asset in catalog order; with deleted ones too when asked.
QList<StoredAsset> allStoredAssets(SqliteDatabase& database, bool includeDeleted);
QList<StoredAsset> albumStoredAssets(SqliteDatabase& database, qint64 collectionRowId);
std::optional<StoredAsset> storedAsset(SqliteDatabase& database, const QString& localIdentifier);
QList<StoredAsset> deletedStoredAssets(SqliteDatabase& database);
bool isSafeStoredName(const QString& name);

// User albums (PhotoLibraryCatalog.cpp).
struct StoredAlbum {
    qint64 rowId = 0;
    AssetCollection collection;
};
QList<StoredAlbum> storedAlbums(SqliteDatabase& database);
std::optional<StoredAlbum> storedAlbum(SqliteDatabase& database, const QString& localIdentifier);
StoredAlbum insertAlbum(SqliteDatabase& database, const QString& title);

// Smart albums (PhotoLibraryFetch.cpp).
QString smartAlbumIdentifier(SmartAlbumSubtype subtype);
AssetCollection smartAlbum(SmartAlbumSubtype subtype);
std::optional<SmartAlbumSubtype> smartAlbumSubtype(const QString& localIdentifier);

// Image requests (PhotoLibraryImageRequests.cpp).
QThreadPool& imageRequestPool();
ImageRequestID nextImageRequestID();
// Copies the original from cloud/ into originals/ unless it is there already; counts the copy.
bool downloadOriginal(LibraryCore& core, const StoredAsset& stored, QString* error);

// Media kinds by file name extension (lower case).
bool isImageExtension(const QString& extension);
bool isVideoExtension(const QString& extension);

QString quoted(const QString& text);  // “text”, as user-facing messages name paths

}  // namespace lanternfold::library

namespace lanternfold {

struct PhotoLibrary::Impl {
    std::shared_ptr<library::LibraryCore> core;
};

}  // namespace lanternfold
