#pragma once

#include <optional>

#include <QDateTime>
#include <QSizeF>
#include <QString>

namespace lanternfold {

// What the information panel shows of one photo; every fact is optional (absent: not found).
struct PhotoMetadata {
    struct Location {
        double latitude = 0;
        double longitude = 0;
        bool operator==(const Location&) const = default;
    };

    std::optional<QString> filename;
    std::optional<QString> folder;  // the folder holding a file on disk, as a person reads it
    std::optional<QDateTime> date;
    std::optional<qint64> fileSize;
    std::optional<QSizeF> dimensions;  // pixels
    std::optional<QString> cameraMake;
    std::optional<QString> cameraModel;
    std::optional<QString> lens;
    std::optional<double> aperture;
    std::optional<QString> shutterSpeed;  // already formatted ("1/125s")
    std::optional<qint64> iso;
    std::optional<double> focalLength;  // millimetres
    std::optional<Location> location;   // library assets only

    bool operator==(const PhotoMetadata&) const = default;
};

}  // namespace lanternfold
