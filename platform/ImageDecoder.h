#pragma once

#include <optional>

#include <QImage>
#include <QString>

namespace lanternfold::imaging {

// Loads an image file as an upright QImage (EXIF orientation applied) whose longer side is
// at most maxPixelSize, made from the full image (never an embedded preview), decoding at a
// reduced scale where the format allows. Only the JPEG, PNG, TIFF, HEIF and WebP loaders and
// LibRaw for camera RAW may open a file; anything else, an unreadable file or an image over
// the pixel limit gives no image. Safe to call from any thread.
// The image is Format_RGB32, or Format_ARGB32 (not premultiplied) when the file has an
// alpha channel. Camera RAW is decoded at half the sensor size, so a RAW image is never
// larger than that. The first call sets glibc's trim and mmap thresholds (see
// initialiseImageLibraries).
std::optional<QImage> thumbnailOfImageFile(const QString& path, int maxPixelSize);

// Largest image (in pixels) any loader agrees to decode.
inline constexpr qint64 maxDecodedPixels = 200'000'000;

// One-time set-up of the image libraries (loader allow-list, thread use inside our pools,
// no operation cache, libvips warnings silenced, malloc keeping freed decode buffers).
// Called by every entry point before the first decode; safe to call again.
void initialiseImageLibraries();

}  // namespace lanternfold::imaging
