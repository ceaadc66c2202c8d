#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

namespace lanternfold {

// Media type of a library asset; the raw values are stored in the catalog.
enum class AssetMediaType : int { unknown = 0, image = 1, video = 2, audio = 3 };

// Bits of LibraryAsset::mediaSubtypes.
namespace AssetSubtype {
inline constexpr quint32 panorama = 1u << 0;
inline constexpr quint32 hdr = 1u << 1;
inline constexpr quint32 screenshot = 1u << 2;
inline constexpr quint32 livePhoto = 1u << 3;
inline constexpr quint32 depthEffect = 1u << 4;
inline constexpr quint32 selfPortrait = 1u << 5;
inline constexpr quint32 longExposure = 1u << 6;
}  // namespace AssetSubtype

// Kind of a stored resource of an asset.
enum class AssetResourceType : int { photo = 1, video = 2, pairedVideo = 9 };

struct AssetResource {
    AssetResourceType type = AssetResourceType::photo;
    QString originalFilename;
    qint64 fileSize = 0;
};

// A snapshot of one asset of the photo library, as a fetch returns it.
struct LibraryAsset {
    QString localIdentifier;
    AssetMediaType mediaType = AssetMediaType::image;
    quint32 mediaSubtypes = 0;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> addedDate;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    bool favorite = false;
    bool hidden = false;
    std::optional<QString> burstIdentifier;
    bool representsBurst = false;      // the representative of its burst
    bool burstUserPick = false;        // picked by the user inside its burst
    double duration = 0;               // seconds; videos only
    std::optional<QPointF> location;   // latitude (x), longitude (y)
    bool locallyAvailable = true;      // false while the original lies only in the cloud folder
    QList<AssetResource> resources;

    // The resource that stands for the asset's file: the first photo resource, else the first
    // resource; none without resources.
    const AssetResource* primaryResource() const {
        for (const AssetResource& resource : resources)
            if (resource.type == AssetResourceType::photo)
                return &resource;
        return resources.isEmpty() ? nullptr : &resources.first();
    }
};

}  // namespace lanternfold
