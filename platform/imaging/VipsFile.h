#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <vips/vips8>

namespace lanternfold::imaging::detail {

// The allowed libvips loaders.
enum class ImageLoader { jpeg, png, tiff, heif, webp };

// A regular file opened for libvips with its header read (no pixels) by one of the allowed
// loaders, the one its first bytes announce (see FileSignature). The file is opened once by
// descriptor, so its name is never parsed for loader options ("photo.jpg[shrink=2]") and a
// FIFO or device named like a photo is refused before anything reads from it.
class VipsFile {
public:
    VipsFile(VipsFile&& other) noexcept;
    VipsFile& operator=(VipsFile&&) = delete;
    ~VipsFile();

    // Empty when the path is not a regular non-empty file, its first bytes are not those of
    // an allowed format, or that format's loader cannot read its header (the TIFF loader only
    // when allowTiff is set). Never throws. With wholeFile, a file of at most maxWholeBytes is
    // read into it by one read right after the open, and every later read of the file (its
    // signature, its header, its pixels) is made from there; wholeFile must outlive the
    // VipsFile and every source it makes.
    static std::optional<VipsFile> open(const QString& path, bool allowTiff = true, QByteArray* wholeFile = nullptr,
                                        qint64 maxWholeBytes = 0);

    ImageLoader loader() const { return loader_; }
    int width() const { return width_; }    // of the first page, as stored
    int height() const { return height_; }
    int orientation() const { return orientation_; }  // EXIF orientation, 1 when absent
    int bands() const { return bands_; }
    int sampleBytes() const { return sampleBytes_; }  // of one band of one pixel
    // An interlaced PNG or a progressive JPEG: decoded whole before the first row comes out.
    bool interlaced() const { return interlaced_; }
    qint64 fileBytes() const { return fileBytes_; }
    // A JPEG's components as full-size planes (3 for 4:4:4, 1.5 for 4:2:0); bands() otherwise.
    double fullSizePlanes() const { return fullSizePlanes_; }

    // The file's bytes when open read it whole; null otherwise.
    const QByteArray* wholeFile() const { return wholeFile_; }

    // A new source reading the file from its start. Throws vips::VError on failure.
    vips::VSource source() const;
    // Reads the whole file into bytes, whose allocation is reused where it is large enough,
    // when it can be read and holds at most maxBytes; false, with bytes emptied, otherwise.
    bool readAllInto(QByteArray& bytes, qint64 maxBytes) const;

private:
    VipsFile(int descriptor, ImageLoader loader, int width, int height);
    int descriptor_ = -1;
    const QByteArray* wholeFile_ = nullptr;
    ImageLoader loader_;
    int width_ = 0;
    int height_ = 0;
    int orientation_ = 1;
    int bands_ = 3;
    int sampleBytes_ = 1;
    bool interlaced_ = false;
    qint64 fileBytes_ = 0;
    double fullSizePlanes_ = 3;
};

}  // namespace lanternfold::imaging::detail
