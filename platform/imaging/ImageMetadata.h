#pragma once

#include <optional>

#include <QString>

namespace lanternfold::imaging {

// Header properties of the first image of a file; no pixels are decoded.
struct ImageProperties {
    qint64 pixelWidth = 0;   // 0 when not available
    qint64 pixelHeight = 0;
    std::optional<QString> exifDateTimeOriginal;  // the raw EXIF capture-date text
    std::optional<QString> burstIdentifier;       // where the file carries one
};

// Empty when the file cannot be opened as an image by the allowed loaders.
std::optional<ImageProperties> readImageProperties(const QString& path);

namespace detail {

class VipsFile;

// readImageProperties of a file (not RAW-named) the decoder opened at path: its EXIF parsed
// from the bytes file read whole, else read from path.
ImageProperties propertiesOfOpenFile(const VipsFile& file, const QString& path);

}  // namespace detail

}  // namespace lanternfold::imaging
