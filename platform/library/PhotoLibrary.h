#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "platform/imaging/ImageDecoder.h"
#include "platform/library/LibraryAsset.h"

namespace lanternfold {

// Access of this application to the photo library, persisted per user.
enum class AuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, limited = 4 };

enum class CollectionType : int { album = 1, smartAlbum = 2 };

// Fixed identities of the rule-based smart albums.
enum class SmartAlbumSubtype : int {
    panoramas = 201,
    favorites = 203,
    recentlyAdded = 206,
    bursts = 207,
    userLibrary = 209,
    selfPortraits = 210,
    screenshots = 211,
    depthEffect = 212,
    livePhotos = 213,
    longExposures = 215,
};

struct AssetCollection {
    QString localIdentifier;
    std::optional<QString> localizedTitle;
    CollectionType type = CollectionType::album;
    int subtype = 0;  // a SmartAlbumSubtype value for smart albums, 2 for user albums
};

// What a fetch returns and in which order. Hidden assets and the non-representative
// members of a burst are left out unless asked for.
struct FetchOptions {
    std::optional<QList<AssetMediaType>> mediaTypes;  // empty: any media type
    bool sortByCreationDateAscending = false;          // otherwise catalog order
    bool sortByCreationDateDescending = false;         // newest first, undated last
    std::optional<qsizetype> fetchLimit;               // at most this many, from the start of the order
    bool includeHiddenAssets = false;
    bool includeAllBurstAssets = false;
};

// An ordered, immutable result of a fetch, or why it failed: a catalog that cannot be read
// gives an error, never an empty result that would pass for an empty library.
class FetchResult {
public:
    FetchResult() = default;
    explicit FetchResult(QList<LibraryAsset> assets) : assets_(std::move(assets)) {}
    static FetchResult failure(QString error) {
        FetchResult result;
        result.error_ = std::move(error);
        return result;
    }

    // Empty unless the fetch failed; then it names the catalog and there are no assets.
    const QString& error() const { return error_; }

    qsizetype count() const { return assets_.size(); }
    const LibraryAsset& at(qsizetype index) const { return assets_.at(index); }
    // Calls body for each asset in order until it sets *stop.
    void enumerate(const std::function<void(const LibraryAsset&, qsizetype, bool* stop)>& body) const;

private:
    QList<LibraryAsset> assets_;
    QString error_;
};

enum class ImageContentMode : int { aspectFit = 0, aspectFill = 1 };
enum class ImageDeliveryMode : int { opportunistic = 0, highQualityFormat = 1, fastFormat = 2 };
enum class ImageResizeMode : int { none = 0, fast = 1, exact = 2 };

struct ImageRequestOptions {
    ImageDeliveryMode deliveryMode = ImageDeliveryMode::opportunistic;
    ImageResizeMode resizeMode = ImageResizeMode::fast;
    bool networkAccessAllowed = false;
    // The DCT scale a JPEG preview or original is decoded at (see imaging::JpegScale).
    imaging::JpegScale jpegScale = imaging::JpegScale::atOrAbove;
};

struct ImageResultInfo {
    bool degraded = false;   // more deliveries follow
    bool cancelled = false;
    bool inCloud = false;    // the original is not held locally and no download was allowed
    QString error;           // empty when none
};

using ImageRequestID = qint32;
inline constexpr ImageRequestID invalidImageRequestID = 0;

// Called on any thread, once per delivery; the last call has degraded == false.
// Called on every path: a failed or cancelled request still gets one call without an image.
using ImageResultHandler = std::function<void(std::optional<QImage>, const ImageResultInfo&)>;

// Asks the user whether this application may use the library; answers with the chosen status.
using AuthorizationPrompter = std::function<void(std::function<void(AuthorizationStatus)> answer)>;

struct LibraryError {
    QString message;  // user-facing, names the library path where one is involved
};

// A photo library kept in a folder: library.sqlite (catalog), originals/, derivatives/
// (stored previews that serve fast-format requests without decoding originals) and
// cloud/ (originals not held locally, "downloaded" into originals/ when a request
// allows network access). Safe to use from any thread.
class PhotoLibrary {
public:
    ~PhotoLibrary();

    // Opens the library in folder; creates an empty one there when create is set and
    // the folder holds none. A missing folder or a corrupt catalog is an error naming
    // the path; a corrupt catalog is never overwritten.
    static std::shared_ptr<PhotoLibrary> open(const QString& folder, bool create, LibraryError* error = nullptr);

    // The process-wide library: the folder of --library / FERNWICK_LIBRARY, else
    // "Fernwick Library" in the user's Pictures folder. Opened on first use, never created:
    // null (with *error) while there is none, so nothing but a use of the library makes one.
    static std::shared_ptr<PhotoLibrary> shared(LibraryError* error = nullptr);
    // The same library, created in its folder when there is none yet: for the user's first
    // use of it (asking for access, the access window).
    static std::shared_ptr<PhotoLibrary> sharedCreatingIfMissing(LibraryError* error = nullptr);
    static void setShared(std::shared_ptr<PhotoLibrary> library);
    static QString defaultLocation();
    static void setDefaultLocation(const QString& folder);  // from --library

    QString path() const;

    // The library's own tools (the fernwick-library command) see and change every asset,
    // whatever this application's authorization; off by default.
    void setFullAccess(bool fullAccess);

    // Authorization.
    AuthorizationStatus authorizationStatus() const;
    // Shows the prompter only while not determined; completion runs once, on any thread.
    void requestAuthorization(std::function<void(AuthorizationStatus)> completion);
    static void setAuthorizationPrompter(AuthorizationPrompter prompter);
    void setAuthorizationStatus(AuthorizationStatus status);
    // The assets a limited grant allows; every fetch is filtered by it while limited.
    void setLimitedSelection(const QSet<QString>& localIdentifiers);
    QSet<QString> limitedSelection() const;

    // Fetches. A catalog that cannot be read fails the fetch with an error that names it
    // (FetchResult::error, or *error for the others, which then give nothing).
    FetchResult fetchAssets(const FetchOptions& options) const;
    FetchResult fetchAssets(const AssetCollection& collection, const FetchOptions& options) const;
    FetchResult fetchAssets(const QStringList& localIdentifiers, const FetchOptions& options) const;
    std::optional<LibraryAsset> assetForTests(const QString& localIdentifier, QString* error = nullptr) const;
    QList<AssetCollection> fetchSmartAlbums(SmartAlbumSubtype subtype) const;
    QList<AssetCollection> fetchUserAlbums(QString* error = nullptr) const;  // in their stored order
    std::optional<AssetCollection> collection(const QString& localIdentifier, QString* error = nullptr) const;
    // Those of assetIDs that lie in one of the collections named (user albums by their members,
    // smart albums by their rules), hidden assets and every burst member included; ids that name
    // no collection count for nothing. One look per asset, however many collections are named.
    QSet<QString> assetsInCollections(const QStringList& assetIDs, const QSet<QString>& collectionIDs,
                                      QString* error = nullptr) const;

    // Images and videos.
    ImageRequestID requestImage(const QString& assetID, QSizeF targetSize, ImageContentMode contentMode,
                                const ImageRequestOptions& options, ImageResultHandler handler);
    void cancelImageRequest(ImageRequestID requestID);
    // Path of the asset's local video file; downloads from the cloud folder only when allowed.
    void requestVideoFile(const QString& assetID, bool networkAccessAllowed,
                          std::function<void(std::optional<QString> path)> completion);
    // Path of the original file, held locally (no download).
    std::optional<QString> localOriginalPathForTests(const QString& assetID) const;
    int downloadCountForTests() const;  // originals fetched from the cloud folder so far
    // Drops requests not yet started and waits for the running ones: called before the
    // process exits, so no request thread outlives what it uses.
    static void finishPendingRequests();

    // Change requests; each call is one transaction. False with *error on failure.
    bool deleteAssets(const QStringList& assetIDs, QString* error = nullptr);
    std::optional<AssetCollection> createAlbum(const QString& title, QString* error = nullptr);
    bool addAssets(const QStringList& assetIDs, const QString& albumID, QString* error = nullptr);

    // Recently Deleted: deleted assets stay recoverable for 30 days.
    QList<LibraryAsset> recentlyDeleted(QString* error = nullptr) const;
    bool recoverAssets(const QStringList& assetIDs, QString* error = nullptr);
    // Removes the library's own copies of deleted assets older than 30 days (all when all is set),
    // giving how many. A deletion dated before the asset's import or after now is stamped now.
    int purgeRecentlyDeleted(bool all, QString* error = nullptr);

    // Import copies a file into originals/; see ImportOptions.
    struct ImportOptions {
        bool favorite = false;
        bool hidden = false;
        bool cloudOnly = false;   // keep the original in cloud/ only
        QString albumTitle;       // add to this album, creating it when needed
        // What a camera would record and the file's metadata cannot tell here.
        quint32 mediaSubtypes = 0;                  // AssetSubtype bits
        std::optional<QString> burstIdentifier;     // instead of the one the file carries
        bool burstUserPick = false;
        std::optional<QPointF> location;            // latitude (x), longitude (y)
    };
    struct ImportResult {
        std::optional<LibraryAsset> asset;
        QString error;  // why the file was refused or skipped
    };
    ImportResult importFile(const QString& filePath, const ImportOptions& options);

private:
    struct Impl;
    explicit PhotoLibrary(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

}  // namespace lanternfold
