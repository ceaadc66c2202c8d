#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Real media files for tests and benchmarks, written into a folder the caller owns. Every
// writer returns the absolute path of the file it wrote, or an empty string when it could
// not write it (the caller should fail or skip).
namespace lanternfold::test {

// The marker pattern used by the image, RAW and video writers: mid grey with a red block
// over the stored top-left quarter (half the width, half the height). Where the block
// lands in a decoded image tells which orientation was applied.
QImage markerImage(QSize size);
inline constexpr QRgb markerRed = 0xffdc1e1e;
inline constexpr QRgb markerGrey = 0xff808080;
bool looksRed(QRgb pixel);
bool looksGrey(QRgb pixel);

// An image with the structure of a photograph (gradients, shapes with soft and hard edges,
// sensor-like grain), so it compresses and decodes like one rather than like a flat colour.
QImage photoLikeImage(QSize size, quint32 seed);

struct JpegRecipe {
    QSize size{640, 480};
    std::optional<QImage> pixels;               // default: markerImage(size)
    int orientation = 0;                         // EXIF Orientation; 0 writes no tag
    std::optional<QByteArray> dateTimeOriginal;  // raw EXIF text, e.g. "2023:05:01 09:30:00"
    std::optional<QImage> exifThumbnail;         // JPEG thumbnail stored in IFD1
    std::optional<QByteArray> appleBurstUuid;    // Apple maker note BurstUUID (Make "Apple")
    int quality = 90;
};

// A baseline JPEG, 4:2:0, with an EXIF block only when the options asks for one.
QString writeJpeg(const QString& folder, const QString& name, const JpegRecipe& options = {});
// A 12-megapixel (by default) photo-like JPEG at quality 90.
QString writePhotoLikeJpeg(const QString& folder, const QString& name, QSize size = {4000, 3000},
                           quint32 seed = 1);
// The EXIF APP1 payload ("Exif\0\0" + TIFF) the JPEG writer embeds.
QByteArray exifBlock(const JpegRecipe& options);

// A 64 x 64 progressive JPEG: libjpeg's own progression (10 scans), or one scan for the DC
// and one for each AC coefficient of each component (190).
QString writeProgressiveJpeg(const QString& folder, const QString& name, bool everyCoefficientAlone);

// PNG of the marker pattern; with alpha the right half is fully transparent and the
// bottom-left quarter half transparent.
QString writePng(const QString& folder, const QString& name, QSize size, bool withAlpha);
QString writeTiff(const QString& folder, const QString& name, QSize size);
QString writeWebp(const QString& folder, const QString& name, QSize size);
// Empty when the installed libheif has no HEVC encoder. The EXIF block (orientation 1)
// carries the capture date when one is given.
QString writeHeic(const QString& folder, const QString& name, QSize size,
                  const std::optional<QByteArray>& dateTimeOriginal = std::nullopt);
// Such a DNG at path declaring a sensor of size whose samples are a hole: a few KB on disk.
QString writeSparseDng(const QString& path, QSize size);
// The image file at source converted by libvips into the format of name's suffix (.png, .tif,
// .heic), its pixels scaled by `scale`, at `quality` for a lossy format. Empty when it
// cannot be written (a HEIC without an HEVC encoder).
QString convertImageFile(const QString& source, const QString& folder, const QString& name, int quality = 90,
                         double scale = 1.0);
// A GIF and a binary PPM written by hand (formats no allowed loader reads).
QString writeGif(const QString& folder, const QString& name);
QString writePpm(const QString& folder, const QString& name, QSize size);

// A small uncompressed Bayer (RGGB) DNG of the marker pattern, 16-bit samples with a
// 12-bit white level, with optional Orientation and DateTimeOriginal.
QString writeDng(const QString& folder, const QString& name, QSize size, int orientation = 0,
                 const std::optional<QByteArray>& dateTimeOriginal = std::nullopt);

// A valid PNG declaring width x height 1-bit grey pixels, all zero: a few hundred KB on
// disk, gigapixels when decoded.
QString writePngBomb(const QString& folder, const QString& name, quint32 width = 50000,
                     quint32 height = 50000);

// Documents that other image libraries would render or follow, for naming as photos.
QByteArray svgDocument();
QByteArray pdfDocument();
QByteArray mvgDocument();
QByteArray m3uPlaylist(const QString& target);  // extended M3U naming a local file
QByteArray hlsPlaylist(const QString& target);  // HLS media playlist with one segment
QByteArray ffconcatScript(const QString& target);

// The libvips loader class that would read the file were it allowed ("VipsForeignLoadSvgFile"),
// or empty: shows that a refused file is a real file of another format.
QString vipsLoaderFor(const QString& path);
// Whether libvips, as the image layer sets it up, reads the file's header with whatever
// loader it picks: false for every loader the layer blocks.
bool vipsReadsHeader(const QString& path);

QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes);
// Writes bytes as the whole of the file at path, made or truncated; false when it cannot.
bool writeBytes(const QString& path, const QByteArray& bytes);
// The bytes of a file; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// The first keepBytes bytes of source, written as folder/name.
QString writeTruncatedCopy(const QString& source, const QString& folder, const QString& name,
                           qint64 keepBytes);

struct VideoRecipe {
    double seconds = 2.0;
    QSize size{320, 240};
    int rotation = 0;     // display rotation, degrees clockwise (0, 90, 180, 270)
    bool marker = true;   // marker pattern; false gives ffmpeg's moving test source
    QString codec = QStringLiteral("libx264");
};

// An H.264 MP4 (or other container by the name's extension) made with the ffmpeg command.
QString writeVideo(const QString& folder, const QString& name, const VideoRecipe& options = {});
// An MP4 holding only an AAC audio track.
QString writeAudioOnlyMp4(const QString& folder, const QString& name, double seconds = 1.0);

}  // namespace lanternfold::test
