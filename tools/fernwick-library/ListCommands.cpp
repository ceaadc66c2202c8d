// fernwick-library list and albums.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tools/fernwick-library/Commands.h"

namespace lanternfold::cli {

namespace {

// A list command's library, and whether --json, the only argument allowed, was given.
struct Listing {
    // Not null in a Listing that openForListing returns, so callers use it without a check.
    std::shared_ptr<PhotoLibrary> library;
    bool json = false;
};

// None with *exitCode set when an argument is unknown or the library cannot be opened.
std::optional<Listing> openForListing(const Invocation& invocation, int* exitCode) {
    // The arguments are checked first, so a wrong one ends the command without the library being
    // opened.
    Listing listing;
    for (const QString& argument : invocation.arguments) {
        if (argument != QLatin1String("--json")) {
            *exitCode = usageError(QStringLiteral("Unknown %1 argument %2.").arg(invocation.command, argument));
            return std::nullopt;
        }
        // A repeated --json changes nothing.
        listing.json = true;
    }
    // Only import passes true for create; the listing commands pass false.
    listing.library = openLibrary(invocation, false);
    if (!listing.library) {
        *exitCode = exitFailure;
        return std::nullopt;
    }
    return listing;
}

// Indented JSON already ends in a newline, so none is added. The bytes pass through QString
// because printOut takes one and encodes it as UTF-8 again.
void printJson(const QJsonArray& array) {
    printOut(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
}

// Video is tested first, and the live photo bit counts only on an image. Whatever is left is
// "still", so a new media type would also land there until it gets its own branch.
QString mediaKind(const LibraryAsset& asset) {
    if (asset.mediaType == AssetMediaType::video)
        return QStringLiteral("video");
    if (asset.mediaType == AssetMediaType::image && (asset.mediaSubtypes & AssetSubtype::livePhoto))
        return QStringLiteral("livePhoto");
    return QStringLiteral("still");
}

// A missing date gives an empty string. Both callers test for the date themselves, because JSON
// wants null there and the table a dash.
QString isoDate(const std::optional<QDateTime>& date) {
    if (!date)
        return {};
    // With its offset, in the offset the date was recorded in.
    return date->toOffsetFromUtc(date->offsetFromUtc()).toString(Qt::ISODate);
}

// The name comes from the first resource; an asset without resources gives an empty name, not an
// error.
QString fileName(const LibraryAsset& asset) {
    return asset.resources.isEmpty() ? QString() : asset.resources.first().originalFilename;
}

// Absent values are written as null instead of being left out, so each object has the same keys.
// QJsonObject keeps its keys sorted, so the order of the inserts does not show in the output.
QJsonObject assetObject(const LibraryAsset& asset) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), asset.localIdentifier);
    object.insert(QStringLiteral("mediaKind"), mediaKind(asset));
    object.insert(QStringLiteral("creationDate"), asset.creationDate ? QJsonValue(isoDate(asset.creationDate))
                                                                     : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("pixelWidth"), asset.pixelWidth);
    object.insert(QStringLiteral("pixelHeight"), asset.pixelHeight);
    object.insert(QStringLiteral("isFavorite"), asset.favorite);
    object.insert(QStringLiteral("burstIdentifier"),
                  asset.burstIdentifier ? QJsonValue(*asset.burstIdentifier) : QJsonValue(QJsonValue::Null));
    // Only a video reports its duration; for stills and live photos the key is null, whatever the
    // field holds.
    object.insert(QStringLiteral("duration"), asset.mediaType == AssetMediaType::video ? QJsonValue(asset.duration)
                                                                                       : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("fileName"), fileName(asset));
    return object;
}

// The order in which runAlbums asks for the smart albums, and so the order of its output. A
// subtype that is not in this array is not listed.
constexpr SmartAlbumSubtype albumOrder[] = {
    SmartAlbumSubtype::userLibrary,   SmartAlbumSubtype::recentlyAdded, SmartAlbumSubtype::favorites,
    SmartAlbumSubtype::screenshots,   SmartAlbumSubtype::selfPortraits, SmartAlbumSubtype::panoramas,
    SmartAlbumSubtype::depthEffect,   SmartAlbumSubtype::livePhotos,    SmartAlbumSubtype::longExposures,
    SmartAlbumSubtype::bursts,
};

}  // namespace

int runList(const Invocation& invocation) {
    int exitCode = exitOk;
    const auto listing = openForListing(invocation, &exitCode);
    if (!listing)
        return exitCode;
    const auto& library = listing->library;
    // Every asset: this is the library's own view, hidden ones and whole bursts included.
    FetchOptions options;
    options.sortByCreationDateAscending = true;
    options.includeHiddenAssets = true;
    options.includeAllBurstAssets = true;
    const FetchResult assets = library->fetchAssets(options);
    if (!assets.error().isEmpty()) {
        printError(assets.error());  // never an empty list for a catalog that cannot be read
        return exitFailure;
    }

    // JSON mode prints a single array, so an empty library gives an empty array, while the table
    // below would show just its header.
    if (listing->json) {
        QJsonArray array;
        assets.enumerate([&](const LibraryAsset& asset, qsizetype, bool*) { array.append(assetObject(asset)); });
        printJson(array);
        return exitOk;
    }
    // A negative width pads on the right, so the columns align left. The rows below must use the
    // same widths. They fit the longest usual values: "livePhoto" has 9 characters, and a date
    // such as 2024-05-01T10:00:00+02:00 has 25. A longer value is not cut but pushes the rest of
    // its row along.
    printOut(QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                 .arg(QStringLiteral("ID"), -44)
                 .arg(QStringLiteral("KIND"), -9)
                 .arg(QStringLiteral("CREATED"), -25)
                 .arg(QStringLiteral("SIZE"), -11)
                 .arg(QStringLiteral("FAV"), -3)
                 .arg(QStringLiteral("FILE")));
    assets.enumerate([&](const LibraryAsset& asset, qsizetype, bool*) {
        printOut(QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                     .arg(asset.localIdentifier, -44)
                     .arg(mediaKind(asset), -9)
                     .arg(asset.creationDate ? isoDate(asset.creationDate) : QStringLiteral("-"), -25)
                     .arg(QStringLiteral("%1x%2").arg(asset.pixelWidth).arg(asset.pixelHeight), -11)
                     .arg(asset.favorite ? QStringLiteral("yes") : QStringLiteral("no"), -3)
                     .arg(fileName(asset)));
    });
    return exitOk;
}

int runAlbums(const Invocation& invocation) {
    int exitCode = exitOk;
    const auto listing = openForListing(invocation, &exitCode);
    if (!listing)
        return exitCode;
    const auto& library = listing->library;
    // Limits the counts to images: an album of three photos and two videos counts 3, and one with
    // only videos counts 0.
    FetchOptions imagesOnly;
    imagesOnly.mediaTypes = QList<AssetMediaType>{AssetMediaType::image};

    // Both output forms are made from this array, so the text shows the same albums, in the same
    // order, as the JSON.
    QJsonArray array;
    const auto add = [&](const AssetCollection& collection, qsizetype count) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), collection.localIdentifier);
        object.insert(QStringLiteral("title"), collection.localizedTitle ? QJsonValue(*collection.localizedTitle)
                                                                         : QJsonValue(QJsonValue::Null));
        // The cast picks QJsonValue's 64-bit integer form on every platform; toInteger reads it
        // back for the text output.
        object.insert(QStringLiteral("count"), qint64(count));
        object.insert(QStringLiteral("type"), collection.type == CollectionType::smartAlbum ? QStringLiteral("smart")
                                                                                            : QStringLiteral("album"));
        array.append(object);
    };
    // Shared by the counting lambda and the fetch of the user albums, and looked at once, after
    // both loops.
    QString error;
    // The number of images, or none (with error set) when the catalog cannot be read.
    const auto imageCount = [&](const AssetCollection& collection) -> std::optional<qsizetype> {
        const FetchResult images = library->fetchAssets(collection, imagesOnly);
        if (!images.error().isEmpty()) {
            error = images.error();
            return std::nullopt;
        }
        return images.count();
    };
    for (const SmartAlbumSubtype subtype : albumOrder) {
        for (const AssetCollection& collection : library->fetchSmartAlbums(subtype)) {
            // A smart album without images is left out. The user albums further down are added
            // even with a count of 0, so an empty one still appears.
            const auto count = imageCount(collection);
            if (count && *count > 0)
                add(collection, *count);
        }
    }
    const QList<AssetCollection> userAlbums = library->fetchUserAlbums(&error);
    for (const AssetCollection& collection : userAlbums)
        if (const auto count = imageCount(collection))
            add(collection, *count);
    // Nothing has been printed up to here, so a failure gives an error and no partial list.
    if (!error.isEmpty()) {
        printError(error);
        return exitFailure;
    }

    if (listing->json) {
        printJson(array);
        return exitOk;
    }
    // An album without a title holds null in the array; toString turns that into an empty text,
    // which the width still pads to keep the columns in place.
    for (const QJsonValue& value : std::as_const(array)) {
        const QJsonObject object = value.toObject();
        printOut(QStringLiteral("%1  %2  %3  %4\n")
                     .arg(object.value(QStringLiteral("type")).toString(), -5)
                     .arg(object.value(QStringLiteral("count")).toInteger(), 6)
                     .arg(object.value(QStringLiteral("title")).toString(), -24)
                     .arg(object.value(QStringLiteral("id")).toString()));
    }
    return exitOk;
}

}  // namespace lanternfold::cli
