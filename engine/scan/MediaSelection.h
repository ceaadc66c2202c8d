#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "platform/library/LibraryAsset.h"

namespace lanternfold {

// The media types a library or album fetch or a folder scan returns.
enum class MediaSelection { photos, photosAndVideos, videos };

// The library media types of a selection.
QList<AssetMediaType> mediaTypes(MediaSelection selection);

// The file extensions (lower case) a folder scan takes for a selection.
const QSet<QString>& fileExtensions(MediaSelection selection);

}  // namespace lanternfold
