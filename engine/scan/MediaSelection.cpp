/*
 * Maps a media selection to the two filters that scans use: library media types, and file
 * extensions.
 */
#include "engine/scan/MediaSelection.h"

#include "engine/scan/PhotoItem.h"

namespace lanternfold {

QList<AssetMediaType> mediaTypes(MediaSelection selection) {
    switch (selection) {
    case MediaSelection::photos:
        return {AssetMediaType::image};
    case MediaSelection::photosAndVideos:
        return {AssetMediaType::image, AssetMediaType::video};
    case MediaSelection::videos:
        return {AssetMediaType::video};
    }
    // Reached only by a value outside the enum.
    return {};
}

const QSet<QString>& fileExtensions(MediaSelection selection) {
    switch (selection) {
    case MediaSelection::photos:
        return PhotoItem::imageExtensions();
    case MediaSelection::videos:
        return PhotoItem::videoExtensions();
    case MediaSelection::photosAndVideos:
        break;
    }
    // photosAndVideos breaks out to here, so a value outside the enum also gets the full set.
    return PhotoItem::supportedExtensions();
}

}  // namespace lanternfold
