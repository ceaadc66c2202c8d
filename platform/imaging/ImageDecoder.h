#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QList>
#include <QString>

namespace lanternfold::imaging {

struct ImageProperties;

// Which of libjpeg's DCT scales (1, 1/2, 1/4, 1/8) a JPEG thumbnail is decoded at.
enum class JpegScale {
    // The smallest scale at or above the requested size, resized down to it (lanczos3).
    atOrAbove,
    // Also a scale a little below the requested size, resized up to it: for measuring an
    // image, where a 4000-pixel photo decoded at 1/8 (500 pixels) and brought to 512 costs
    // far less than a decode at 1/4 (see jpegShrink in ImageDecoder.cpp for the figures).
    nearest,
};

// Loads an image file as an upright QImage (EXIF orientation applied) whose longer side is
// at most maxPixelSize, made from the full image (never an embedded preview), decoding at a
// reduced scale where the format allows. Only the JPEG, PNG, TIFF, HEIF and WebP loaders and
// LibRaw for camera RAW may open a file; anything else, an unreadable file or an image over
// the pixel limit gives no image. Safe to call from any thread.
// The image is Format_RGB32, or Format_ARGB32 (not premultiplied) when the file has an
// alpha channel. Camera RAW is decoded at half the sensor size, so a RAW image is never
// larger than that. The first call sets glibc's trim and mmap thresholds (see
// initialiseImageLibraries). jpegScale matters only for JPEG files.
std::optional<QImage> thumbnailOfImageFile(const QString& path, int maxPixelSize,
                                           JpegScale jpegScale = JpegScale::atOrAbove);

// thumbnailOfImageFile for a file that must be a JPEG, whatever its name: no image for any
// other format.
std::optional<QImage> thumbnailOfJpegFile(const QString& path, int maxPixelSize, JpegScale jpegScale);

// A JPEG's decode at one DCT scale, kept in memory, so that a later request the file would be
// decoded at the same scale for is made without reading and decoding it again.
class KeptDecode {
public:
    struct Pixels;
    explicit KeptDecode(std::shared_ptr<const Pixels> pixels);

    // What thumbnailOfImageFile(path, maxPixelSize, jpegScale) gives for the file it was
    // decoded from, pixel for pixel; none when that request takes another scale, or fails.
    std::optional<QImage> thumbnail(int maxPixelSize, JpegScale jpegScale) const;
    // The memory its pixels take.
    qint64 byteSize() const;
    // The memory keeping it holds alive: the block its pixels were cut from, which decodes cut
    // from the same block share (the same key), or its pixels alone.
    struct HeldMemory {
        const void* key = nullptr;
        qint64 bytes = 0;
    };
    HeldMemory heldMemory() const;

private:
    std::shared_ptr<const Pixels> pixels_;
};

// The image the hash stage reads: thumbnailOfImageFile(path, maxPixelSize), except that a JPEG's
// DCT-scaled decode is brought down to size by an area average (ImageFilters::areaReduced)
// rather than lanczos3, whose set-up costs more than the whole reduction of an image this
// small. With kept, also sets *kept to the decode where a request of (keepSize, keepScale)
// would decode the file at the same scale, and, for a file of another format that a request
// of JpegScale::nearest measures as a JPEG, to those averages, made from the same decode;
// leaves it empty otherwise. With header, also sets *header to what readImageProperties(path)
// gives, read from the same open of the file, and for a file of up to 16 MiB from the one read
// its pixels are decoded from.
std::optional<QImage> areaThumbnailOfImageFile(const QString& path, int maxPixelSize, int keepSize = 0,
                                               JpegScale keepScale = JpegScale::atOrAbove,
                                               std::optional<KeptDecode>* kept = nullptr,
                                               std::optional<ImageProperties>* header = nullptr);

// A file the decoders refused for what it declares (more memory than one image may take, more
// scans than any camera writes) rather than for being damaged, and why, in words for the user.
struct DecodeRefusal {
    QString path;
    QString reason;
};
// The refusals since the process started or since the last call, each file once, in order.
QList<DecodeRefusal> takeDecodeRefusals();

// Largest image (in pixels) any loader agrees to decode.
inline constexpr qint64 maxDecodedPixels = 200'000'000;

// One-time set-up of the image libraries (loader allow-list, thread use inside our pools,
// no operation cache, libvips warnings silenced, malloc keeping freed decode buffers).
// Called by every entry point before the first decode; safe to call again.
void initialiseImageLibraries();

}  // namespace lanternfold::imaging
