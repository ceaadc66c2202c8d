// Scan starters, cancellation and the first steps of each source's scan task. Every co_await
// takes a named local: GCC 12 mishandles temporaries inside a co_await full-expression.
#include <QFileInfo>

#include <QCoroFuture>

#include "platform/settings/AppSettings.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/files/SecurityScopedAccess.h"
#include "review/model/ReviewViewModel.h"
#include "review/scan/ScanRun.h"

namespace lanternfold {

namespace {

// Starts scans of the library, an album, chosen photos or a folder, and brings their items to the
// shared pipeline. A starter cancels the scan before it, keeps a closure that can repeat the new
// one, and launches a coroutine under a fresh ScanRun. The coroutine fetches the items and hands
// them to runPipeline, or ends in an error state. A cancelled coroutine still resumes from its
// wait, so isCurrent must be checked after a co_await before the controller is changed.
const QString libraryRefused = QStringLiteral(
    "Photo library access is required. Grant access in Photo Library Access.");
const QString selectedRefused = QStringLiteral(
    "Fernwick needs library access to scan selected photos. Open Photo Library Access and grant access, "
    "then try again.");
const QString selectedNothingFetched = QStringLiteral(
    "Couldn't read the selected photos. Some photos (e.g. from a Shared Library) can't be scanned this way — try "
    "\"Choose Album…\" for an album you own, or \"Choose Folder…\" for files on this computer.");
const QString folderNothingFound = QStringLiteral(
    "No supported images found. Fernwick scans JPEG, PNG, HEIC/HEIF, TIFF, and common RAW files — check that the "
    "folder contains those.");

// A library with no photo to scan: where it is and how photos get into it.
QString noPhotosIn(const QString& libraryFolder) {
    return QStringLiteral("Your library holds no photos yet. Import some with the fernwick-library command:\n"
                          "fernwick-library --library \"%1\" import FOLDER\nthen scan again.")
        .arg(libraryFolder);
}

// No library where the library should be (nothing made yet), rather than one that cannot be used.
bool libraryMissing() {
    if (PhotoLibrary::shared())
        return false;
    const QString folder = PhotoLibrary::defaultLocation();
    const QFileInfo folderInfo(folder);
    // A plain file in the folder's place is not a missing library, so the scan goes on to the
    // access request instead of advising an import.
    if (folderInfo.exists() && !folderInfo.isDir())
        return false;
    const QFileInfo catalog(folder + QStringLiteral("/library.sqlite"));
    // For a link whose target is gone, exists() is false; the link test still counts it as a
    // catalog that is there but cannot be used.
    return !catalog.exists() && !catalog.isSymLink();
}

// A refusal's message, unless the library itself cannot be opened (a damaged catalog): then
// that, which names the catalog.
QString refusal(const QString& refused) {
    LibraryError unusable;
    // The condition is the whole of "opened or no message". The plain refusal is returned in both
    // those cases, the library's own message only when opening failed with one.
    return PhotoLibrary::shared(&unusable) || unusable.message.isEmpty() ? refused : unusable.message;
}

}  // namespace

std::shared_ptr<ScanRun> ReviewViewModel::newScanRun() {
    auto run = std::make_shared<ScanRun>();
    run->viewModel = this;
    // Gives the run a number of its own. If a run holds 4, cancelScan moves the counter to 5 and
    // the next run gets 6, so the old run can never match again.
    run->generation = ++scanGeneration_;
    currentRun_ = run;
    return run;
}

// False once the controller is gone, a stop was requested or the generation moved on. It reads the
// controller's counter without a lock, so it belongs on the main thread.
bool ReviewViewModel::isCurrent(const std::shared_ptr<ScanRun>& run) {
    const ReviewViewModel* viewModel = run->viewModel.data();
    return viewModel && !run->stop.stop_requested() && viewModel->scanGeneration_ == run->generation;
}

MediaSelection ReviewViewModel::scanSelection() {
    // Read anew for each library, album or folder scan. A scan of selected photos does not consult
    // it.
    return appDefaults().boolValue(QStringLiteral("scanVideosToo")) ? MediaSelection::photosAndVideos
                                                                     : MediaSelection::photos;
}

void ReviewViewModel::scanLibrary() {
    // Has to come before newScanRun: cancelling afterwards would stop the run just made.
    cancelScan();
    QPointer<ReviewViewModel> self(this);
    // The guarded pointer makes the stored closure do nothing once the controller is destroyed.
    lastScanAction_ = [self] {
        if (self)
            self->scanLibrary();
    };
    currentScanTask_ = libraryScanTask(newScanRun(), std::nullopt);
}

void ReviewViewModel::scanAlbum(PhotoAlbum album) {
    cancelScan();
    QPointer<ReviewViewModel> self(this);
    lastScanAction_ = [self, album] {
        if (self)
            self->scanAlbum(album);
    };
    currentScanTask_ = libraryScanTask(newScanRun(), std::move(album));
}

void ReviewViewModel::scanSelectedPhotos(QStringList identifiers) {
    cancelScan();
    // An empty selection still cancels the running scan, but leaves lastScanAction_ with the scan
    // before it.
    if (identifiers.isEmpty())
        return;
    QPointer<ReviewViewModel> self(this);
    lastScanAction_ = [self, identifiers] {
        if (self)
            self->scanSelectedPhotos(identifiers);
    };
    currentScanTask_ = selectedPhotosScanTask(newScanRun(), std::move(identifiers));
}

void ReviewViewModel::scanFolder(QUrl folderURL) {
    cancelScan();
    // Set only after cancelScan, which clears it.
    scannedFolderURL_ = folderURL;
    stopAccessingHeldFolder();
    // A refusal is not reported here: the fetch opens its own access and finds nothing.
    auto access = std::make_unique<SecurityScopedAccess>(folderURL);
    if (access->granted()) {
        // Access outlives this call because the listing and the pipeline read the files later; it
        // stays held after the scan too, until cancelScan or the next scanFolder.
        heldFolderAccess_ = std::move(access);
        heldFolderURL_ = folderURL;
    }
    QPointer<ReviewViewModel> self(this);
    lastScanAction_ = [self, folderURL] {
        if (self)
            self->scanFolder(folderURL);
    };
    currentScanTask_ = folderScanTask(newScanRun(), std::move(folderURL));
}

void ReviewViewModel::cancelScan() {
    if (currentRun_) {
        // Reaches the workers through their stop tokens and makes isCurrent fail for coroutines
        // that hold the run.
        currentRun_->stop.request_stop();
        currentRun_.reset();
    }
    // Late results and reports of every earlier scan now fail their generation check.
    ++scanGeneration_;
    currentScanTask_.reset();  // a suspended task runs on to its next check and frees itself
    scannedFolderURL_.reset();
    stopAccessingHeldFolder();
    // Only a scan in progress loses its groups here. A finished review stays until the next
    // pipeline clears it.
    if (scanState_.isScanning()) {
        setScanState(ScanState::idle());
        setGroups({});
        setStagedGroups({});
        setSelectedGroupID({});
    }
}

// Expects a non-null, empty error string: text already in it would read as a failed lookup. On
// false, the caller must end the scan, since the set of protected ids is then incomplete.
bool ReviewViewModel::loadProtectedAssetIDs(QString* error) {
    const QStringList albumIDs = appDefaults().stringList(QStringLiteral("protectedAlbumIDs"));
    protectedAssetIDs_.clear();
    // Unreadable settings do not fail the load. The flag goes to clearReviewForScan, which marks
    // the review so that removalRefusal blocks deletions from it.
    protectionLookupUnknown_ = appDefaults().unreadable().has_value();
    if (albumIDs.isEmpty())
        return true;
    QList<AssetCollection> collections;
    if (const auto library = PhotoLibrary::shared())
        for (const QString& id : albumIDs) {
            auto collection = library->collection(id, error);
            if (!error->isEmpty())
                return false;
            // An id that gives neither a collection nor an error is passed over, and the other
            // albums still count.
            if (collection)
                collections.append(*collection);
        }
    protectedAssetIDs_ = PhotoLibraryManager::assetIdentifiers(collections, error);
    return error->isEmpty();
}

QCoro::Task<> ReviewViewModel::libraryScanTask(std::shared_ptr<ScanRun> run, std::optional<PhotoAlbum> album) {
    // A QCoro task runs at once up to its first suspension. Yielding here lets the starter store
    // the task in currentScanTask_ first; a cancel may arrive in that turn, hence the check.
    co_await NextTurn{};
    if (!isCurrent(run))
        co_return;
    // Must precede the first setScanning, which already asks the estimator for the time left.
    estimator_.start(clock_->now());
    // A scan makes no library: asking for access would.
    if (libraryMissing()) {
        setScanState(ScanState::error(noPhotosIn(PhotoLibrary::defaultLocation())));
        co_return;
    }
    QFuture<bool> authorization = PhotoLibraryManager::requestAuthorization();
    const bool granted = co_await authorization;
    if (!isCurrent(run))
        co_return;
    if (!granted) {
        setScanState(ScanState::error(refusal(libraryRefused)));
        co_return;
    }
    // Protection that cannot be read is never taken for no protected album.
    QString libraryError;
    // Has to be done before runPipeline, where applyProtection marks the items found in this set
    // as favorites.
    if (!loadProtectedAssetIDs(&libraryError)) {
        setScanState(ScanState::error(libraryError));
        co_return;
    }
    const QString message =
        album ? QStringLiteral("Loading ") + album->title + QStringLiteral("…") : QStringLiteral("Fetching photos…");
    setScanning(0.05, message, ScanPhase::fetching);
    const PhotoLibraryManager manager;
    const MediaSelection selection = scanSelection();
    const std::stop_token stop = run->stop.get_token();
    QFuture<LibraryItems> fetching = album ? manager.fetchAlbumItems(album->collection, selection, stop)
                                           : manager.fetchAllItems(selection, stop);
    LibraryItems fetched = co_await fetching;
    if (!isCurrent(run))
        co_return;
    if (!fetched.error.isEmpty()) {
        setScanState(ScanState::error(fetched.error));  // a damaged catalog is not an empty library
        co_return;
    }
    // An empty library is no clean one. (Under limited access nothing shared is not nothing held.)
    const auto library = PhotoLibrary::shared();
    // An empty album is no error: it goes on to runPipeline, which opens an empty review.
    if (!album && fetched.items.isEmpty() && library
        && library->authorizationStatus() == AuthorizationStatus::authorized) {
        setScanState(ScanState::error(noPhotosIn(library->path())));
        co_return;
    }
    QCoro::Task<> pipeline = runPipeline(run, std::move(fetched.items));
    co_await pipeline;
}

QCoro::Task<> ReviewViewModel::selectedPhotosScanTask(std::shared_ptr<ScanRun> run, QStringList identifiers) {
    co_await NextTurn{};
    if (!isCurrent(run))
        co_return;
    estimator_.start(clock_->now());
    const qsizetype n = identifiers.size();
    setScanning(0.02,
                QStringLiteral("Loading %1 selected photo%2…").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")),
                ScanPhase::fetching);
    QFuture<bool> authorization = PhotoLibraryManager::requestAuthorization();
    const bool granted = co_await authorization;
    if (!isCurrent(run))
        co_return;
    if (!granted) {
        setScanState(ScanState::error(refusal(selectedRefused)));
        co_return;
    }
    QString libraryError;
    QList<PhotoItem> items;
    const auto library = PhotoLibrary::shared();
    // A failed load leaves its reason in libraryError and skips the fetch. Without a library both
    // the error and the items stay empty, which ends in the "couldn't read" message below.
    if (loadProtectedAssetIDs(&libraryError) && library) {
        const FetchResult result = library->fetchAssets(identifiers, FetchOptions{});
        libraryError = result.error();
        for (qsizetype i = 0; i < result.count(); ++i)
            items.append(PhotoItem(result.at(i)));
    }
    if (!isCurrent(run))
        co_return;
    // Tested before the empty list, so that a failed fetch is reported with its own reason. Items
    // fetched before the error are dropped.
    if (!libraryError.isEmpty()) {
        setScanState(ScanState::error(libraryError));
        co_return;
    }
    if (items.isEmpty()) {
        setScanState(ScanState::error(selectedNothingFetched));
        co_return;
    }
    QCoro::Task<> pipeline = runPipeline(run, std::move(items));
    co_await pipeline;
}

QCoro::Task<> ReviewViewModel::folderScanTask(std::shared_ptr<ScanRun> run, QUrl folderURL) {
    co_await NextTurn{};
    if (!isCurrent(run))
        co_return;
    estimator_.start(clock_->now());
    setScanning(0.02, QStringLiteral("Reading folder…"), ScanPhase::fetching);
    // Cleared before the wait, so a listing that is cancelled leaves no figures of an earlier
    // folder behind.
    listedFolderItemCount_ = 0;
    folderSkippedEntries_.clear();
    // The default grouper reads each photo's header with its pixels, from one read of the file.
    const FileHeaders headers = grouperFactory_ ? FileHeaders::read : FileHeaders::withPixels;
    QFuture<FolderListing> fetching =
        PhotoLibraryManager::fetchFolderListing(folderURL, scanSelection(), headers, run->stop.get_token());
    FolderListing listing = co_await fetching;
    if (!isCurrent(run))
        co_return;
    QList<PhotoItem> items = std::move(listing.items);
    // Taken before the items are moved into the pipeline. Like the skipped entries, it is recorded
    // for an empty listing too.
    listedFolderItemCount_ = items.size();
    folderSkippedEntries_ = std::move(listing.skipped);
    if (items.isEmpty()) {
        setScanState(ScanState::error(folderNothingFound));  // the folder access stays held
        co_return;
    }
    QCoro::Task<> pipeline = runPipeline(run, std::move(items));
    co_await pipeline;
}

}  // namespace lanternfold
