#pragma once

#include <optional>

#include <QImage>
#include <QSize>
#include <QString>

namespace lanternfold::imaging::detail {

// Whether the file's extension names a camera RAW format (raw cr2 cr3 nef arw dng raf
// orf rw2, any case). Only such files are offered to LibRaw.
bool hasRawExtension(const QString& path);

// The outcome of offering a file to LibRaw: `accepted` tells whether LibRaw recognised
// the file as RAW (then the file is RAW whatever the decode gives).
struct RawResult {
    bool accepted = false;
    std::optional<QImage> image;
    QSize storedSize;  // sensor image size before the orientation, when accepted
};

// Decodes the sensor data at half size (never the embedded preview), upright, scaled so
// its longer side is at most maxPixelSize. Memory and pixel limits apply. Never throws.
RawResult decodeRawFile(const QString& path, int maxPixelSize);

// Opens the file with LibRaw and reads only its sizes.
RawResult inspectRawFile(const QString& path);

}  // namespace lanternfold::imaging::detail
