#include "platform/imaging/VipsFile.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/imaging/FileSignature.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/files/RegularFile.h"

namespace lanternfold::imaging::detail {

namespace {

// The one allowed loader for a file's signature. TIFF-structured RAW and CR3 files have
// signatures of their own or fail in the TIFF and HEIF loaders, which then refuse them.
std::optional<ImageLoader> loaderFor(FileSignature signature) {
    switch (signature) {
    case FileSignature::jpeg:
        return ImageLoader::jpeg;
    case FileSignature::png:
        return ImageLoader::png;
    case FileSignature::tiff:
        return ImageLoader::tiff;
    case FileSignature::isoMedia:
        return ImageLoader::heif;
    case FileSignature::webp:
        return ImageLoader::webp;
    case FileSignature::tiffLikeRaw:
    case FileSignature::fujifilmRaw:
        return std::nullopt;
    }
    return std::nullopt;
}

// The header (no pixels) as the chosen loader alone reads it: libvips never looks for
// another loader, so no other one is ever built for the file.
vips::VImage readHeader(const VipsFile& file, ImageLoader loader) {
    // Each call hands its options to the one operation that takes them over.
    const auto sequential = [] { return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL); };
    switch (loader) {
    case ImageLoader::jpeg:
        return vips::VImage::jpegload_source(file.source(), sequential());
    case ImageLoader::png:
        return vips::VImage::pngload_source(file.source(), sequential());
    case ImageLoader::tiff:
        return vips::VImage::tiffload_source(file.source(), sequential());
    case ImageLoader::heif:
        return vips::VImage::heifload_source(file.source(), sequential());
    case ImageLoader::webp:
        return vips::VImage::webpload_source(file.source(), sequential());
    }
    throw vips::VError("unknown loader");
}

}  // namespace

VipsFile::VipsFile(int descriptor, ImageLoader loader, int width, int height)
    : descriptor_(descriptor), loader_(loader), width_(width), height_(height) {}

VipsFile::VipsFile(VipsFile&& other) noexcept
    : descriptor_(other.descriptor_), wholeFile_(other.wholeFile_), loader_(other.loader_), width_(other.width_), height_(other.height_),
      orientation_(other.orientation_), bands_(other.bands_), sampleBytes_(other.sampleBytes_),
      interlaced_(other.interlaced_), fileBytes_(other.fileBytes_), fullSizePlanes_(other.fullSizePlanes_) {
    other.descriptor_ = -1;
}

VipsFile::~VipsFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

vips::VSource VipsFile::source() const {
    if (wholeFile_)
        return vips::VSource::new_from_memory(wholeFile_->constData(), size_t(wholeFile_->size()));
    // vips reads a duplicate of the descriptor, which shares the file offset: rewind it, as
    // the previous source may have left it anywhere. Sources are used one at a time.
    if (::lseek(descriptor_, 0, SEEK_SET) != 0)
        throw vips::VError("cannot rewind");
    return vips::VSource::new_from_descriptor(descriptor_);
}

namespace {

// Reads the whole file open at descriptor into bytes when it holds at most maxBytes.
bool readWhole(int descriptor, QByteArray& bytes, qint64 maxBytes) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_size <= 0 || status.st_size > maxBytes) {
        bytes.resize(0);
        return false;
    }
    // A buffer too small grows to the file's size rounded up to 256 KiB, not by Qt's growth
    // steps: a decoding thread's buffer holds its largest file so far and little more.
    const qsizetype size = qsizetype(status.st_size);
    if (bytes.capacity() < size) {
        constexpr qsizetype step = qsizetype(256) << 10;
        bytes = QByteArray();
        bytes.reserve(std::min<qsizetype>((size + step - 1) / step * step, qsizetype(maxBytes)));
    }
    bytes.resize(size);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // pread leaves the shared offset alone, so a source made later still starts right.
        const ssize_t read = ::pread(descriptor, bytes.data() + done, size_t(bytes.size() - done), done);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            bytes.resize(0);  // an error, or the file shrank under us
            return false;
        }
        done += read;
    }
    return true;
}

}  // namespace

bool VipsFile::readAllInto(QByteArray& bytes, qint64 maxBytes) const {
    if (wholeFile_) {
        if (wholeFile_->size() <= maxBytes) {
            if (&bytes != wholeFile_)
                bytes = *wholeFile_;
            return true;
        }
        if (&bytes != wholeFile_)
            bytes.resize(0);
        return false;
    }
    return readWhole(descriptor_, bytes, maxBytes);
}

std::optional<VipsFile> VipsFile::open(const QString& path, bool allowTiff, QByteArray* wholeFile,
                                       qint64 maxWholeBytes) {
    initialiseImageLibraries();
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    VipsFile file(fd, ImageLoader::jpeg, 0, 0);
    if (wholeFile && readWhole(fd, *wholeFile, maxWholeBytes))
        file.wholeFile_ = wholeFile;
    const std::optional<FileSignature> signature =
        file.wholeFile_ ? fileSignatureOf(*file.wholeFile_) : readFileSignature(fd);
    const std::optional<ImageLoader> loader = signature ? loaderFor(*signature) : std::nullopt;
    if (!loader || (*loader == ImageLoader::tiff && !allowTiff))
        return std::nullopt;
    try {
        const vips::VImage header = readHeader(file, *loader);
        if (header.width() <= 0 || header.height() <= 0)
            return std::nullopt;
        file.loader_ = *loader;
        file.width_ = header.width();
        file.height_ = header.height();
        if (vips_image_get_typeof(header.get_image(), VIPS_META_ORIENTATION) != 0)
            file.orientation_ = std::clamp(header.get_int(VIPS_META_ORIENTATION), 1, 8);
        file.bands_ = std::max(1, header.bands());
        file.sampleBytes_ = std::max(1, int(vips_format_sizeof(header.format())));
        for (const char* flag : {"interlaced", "jpeg-multiscan"})
            if (vips_image_get_typeof(header.get_image(), flag) != 0 && header.get_int(flag) != 0)
                file.interlaced_ = true;
        file.fullSizePlanes_ = file.bands_;
        const char* subsampling = nullptr;
        if (vips_image_get_typeof(header.get_image(), "jpeg-chroma-subsample") != 0
            && vips_image_get_string(header.get_image(), "jpeg-chroma-subsample", &subsampling) == 0 && subsampling
            && file.bands_ == 3) {
            if (std::strcmp(subsampling, "4:2:0") == 0)
                file.fullSizePlanes_ = 1.5;
            else if (std::strcmp(subsampling, "4:2:2") == 0)
                file.fullSizePlanes_ = 2;
        }
        struct stat status {};
        if (file.wholeFile_)
            file.fileBytes_ = file.wholeFile_->size();
        else if (::fstat(fd, &status) == 0)
            file.fileBytes_ = qint64(status.st_size);
        return file;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace lanternfold::imaging::detail
