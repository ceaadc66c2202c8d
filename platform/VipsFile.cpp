/*
 * Opens an image file and reads its header through libvips, keeping the descriptor with the
 * format, size and orientation found. open() is the way in: it rejects what it cannot identify or
 * use and returns an object that owns the descriptor. source() then gives vips a fresh start on
 * the same open file, without going back to the path.
 */
#include "platform/VipsFile.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <unistd.h>

#include "platform/ImageDecoder.h"
#include "platform/RegularFile.h"

namespace lanternfold::imaging::detail {

namespace {

// Compares prefixes because vips loader names carry a suffix for the kind of input, such as
// "jpegload_source". A null or unlisted name gives no value.
std::optional<ImageLoader> loaderNamed(const char* name) {
    struct Known {
        const char* prefix;
        ImageLoader loader;
    };
    static constexpr Known known[] = {{"jpegload", ImageLoader::jpeg}, {"pngload", ImageLoader::png},
                                      {"tiffload", ImageLoader::tiff}, {"heifload", ImageLoader::heif},
                                      {"webpload", ImageLoader::webp}};
    for (const Known& entry : known) {
        if (name && std::strncmp(name, entry.prefix, std::strlen(entry.prefix)) == 0)
            return entry.loader;
    }
    return std::nullopt;
}

}  // namespace

VipsFile::VipsFile(int descriptor, ImageLoader loader, int width, int height)
    : descriptor_(descriptor), loader_(loader), width_(width), height_(height) {}

VipsFile::VipsFile(VipsFile&& other) noexcept
    : descriptor_(other.descriptor_), loader_(other.loader_), width_(other.width_), height_(other.height_),
      orientation_(other.orientation_) {
    // Marks the source as empty, so its destructor does not close the descriptor now owned here.
    other.descriptor_ = -1;
}

VipsFile::~VipsFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

vips::VSource VipsFile::source() const {
    // vips reads a duplicate of the descriptor, which shares the file offset: rewind it, as
    // the previous source may have left it anywhere. Sources are used one at a time.
    if (::lseek(descriptor_, 0, SEEK_SET) != 0)
        throw vips::VError("cannot rewind");
    return vips::VSource::new_from_descriptor(descriptor_);
}

std::optional<VipsFile> VipsFile::open(const QString& path, bool allowTiff) {
    initialiseImageLibraries();
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    // Takes ownership of the descriptor before anything can throw, so each later exit closes it.
    // The format and size are placeholders until the header is read.
    VipsFile file(fd, ImageLoader::jpeg, 0, 0);
    try {
        const vips::VImage header = vips::VImage::new_from_source(
            file.source(), "", vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        const std::optional<ImageLoader> loader = loaderNamed(header.get_string("vips-loader"));
        // TIFF passes only when the caller allows it.
        if (!loader || (*loader == ImageLoader::tiff && !allowTiff) || header.width() <= 0 || header.height() <= 0)
            return std::nullopt;
        file.loader_ = *loader;
        file.width_ = header.width();
        file.height_ = header.height();
        // The field is optional in a file. Values outside 1 to 8 are pulled into range, so 0
        // becomes 1 and 9 becomes 8.
        if (vips_image_get_typeof(header.get_image(), VIPS_META_ORIENTATION) != 0)
            file.orientation_ = std::clamp(header.get_int(VIPS_META_ORIENTATION), 1, 8);
        return file;
    } catch (const std::exception&) {
        // vips gathers messages in a global buffer; clearing it keeps this failure out of later
        // error texts.
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace lanternfold::imaging::detail
