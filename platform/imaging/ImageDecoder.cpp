#include "platform/imaging/ImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include <malloc.h>

#include <QTransform>

#include <vips/vips8>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ImageFilters.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/RawDecoder.h"
#include "platform/imaging/ReadBuffer.h"
#include "platform/threads/TaskGroup.h"
#include "platform/imaging/VipsFile.h"

namespace lanternfold::imaging {

namespace {

using detail::ImageLoader;
using detail::decodeJpeg;
using detail::DecodeBudget;
using detail::RefusedDecode;
using detail::VipsFile;

void dropVipsMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Upright 8-bit sRGB pixels as Format_RGB32, or Format_ARGB32 (not premultiplied) when
// the image has an alpha channel.
QImage toQImage(vips::VImage image) {
    VipsImage* inMemory = image.get_image();
    if (image.interpretation() == VIPS_INTERPRETATION_sRGB && image.format() == VIPS_FORMAT_UCHAR &&
        image.bands() == 3 && inMemory->data) {
        // An RGB image in memory (the in-memory JPEG decode): packed directly, without a pipeline.
        QImage result(image.width(), image.height(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            const auto* in = static_cast<const uchar*>(VIPS_IMAGE_ADDR(inMemory, 0, y));
            auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
        }
        return result;
    }
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    const bool hasAlpha = image.has_alpha();
    const int colourBands = image.bands() - (hasAlpha ? 1 : 0);
    const vips::VImage colour = colourBands >= 3
                                    ? image.extract_band(0, vips::VImage::option()->set("n", 3))
                                    : image.extract_band(0).bandjoin({image.extract_band(0), image.extract_band(0)});
    image = hasAlpha ? colour.bandjoin(image.extract_band(image.bands() - 1)) : colour.bandjoin_const({255});
    size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    const int width = image.width(), height = image.height();
    QImage result;
    if (pixels && size == size_t(width) * size_t(height) * 4) {
        const QImage view(static_cast<const uchar*>(pixels), width, height, width * 4,
                          hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        result = view.convertToFormat(hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    g_free(pixels);
    return result;
}

// Options of a load: sequential, and a file cut short is an error rather than an image
// with filled-in rows, so a damaged photo counts as undecodable (and is always kept).
vips::VOption* loadOptions() {
    return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

// Each call hands its options to one operation, which takes them over.
vips::VOption* fitOptions(int maxPixelSize) {
    return vips::VImage::option()->set("height", maxPixelSize)->set("size", VIPS_SIZE_DOWN)->set("no_rotate", true);
}

// liborc 0.4.33 corrupts its code memory when one thread compiles a program while another
// frees one. libvips compiles the programs of a resampling operation when it builds the
// operation and frees them when the last image of its pipeline goes. So every resampling
// pipeline is built, and let go, under one lock; its pixels are worked out in between,
// outside it, into a memory image that does not keep the pipeline alive.
std::mutex& orcProgramLock() {
    static std::mutex lock;
    return lock;
}

template <typename Build, typename Evaluate>
vips::VImage resampled(Build&& build, Evaluate&& evaluate) {
    struct Pipeline {
        vips::VImage image;
        ~Pipeline() {
            const std::lock_guard lock(orcProgramLock());
            image = vips::VImage();
        }
    } pipeline;
    {
        const std::lock_guard lock(orcProgramLock());
        pipeline.image = build();
    }
    return evaluate(pipeline.image);
}

vips::VImage copyToMemory(const vips::VImage& pipeline) {
    return pipeline.copy_memory();
}

// Thumbnail operations are built unturned: turning upright, they would copy the whole
// decode to memory while being built, under the lock. The copy is made, and turned, here.
vips::VImage uprightCopy(const vips::VImage& pipeline) {
    return pipeline.copy_memory().autorot();
}

// The pixels of a pipeline over an image in memory, made into a memory image by strips of
// rows worked out side by side (the lanczos3 resize of a 512-pixel request takes about a
// sixth of the whole decode on one thread). Each output pixel depends on its position
// alone, so the pixels are those of a single pass.
vips::VImage renderInStrips(const vips::VImage& pipeline) {
    const int width = pipeline.width(), height = pipeline.height();
    vips::VImage result(vips_image_new_memory());
    VipsImage* out = result.get_image();
    vips_image_init_fields(out, width, height, pipeline.bands(), pipeline.format(), VIPS_CODING_NONE,
                           pipeline.interpretation(), pipeline.xres(), pipeline.yres());
    if (vips_image_write_prepare(out) != 0)
        throw vips::VError();
    const int strips = std::clamp(height / 64, 1, 8);
    TaskGroup group;
    for (int strip = 0; strip < strips; ++strip) {
        const int top = height * strip / strips, bottom = height * (strip + 1) / strips;
        group.add([&pipeline, out, width, top, bottom] {
            VipsRegion* region = vips_region_new(pipeline.get_image());
            VipsRect rows{0, top, width, bottom - top};
            const bool failed = vips_region_prepare(region, &rows) != 0;
            if (!failed) {
                for (int y = top; y < bottom; ++y)
                    std::memcpy(VIPS_IMAGE_ADDR(out, 0, y), VIPS_REGION_ADDR(region, 0, y), VIPS_IMAGE_SIZEOF_LINE(out));
            }
            g_object_unref(region);
            if (failed)
                throw vips::VError();
        });
    }
    group.wait();
    return result;
}

// Larger JPEG files are streamed through the libvips loader rather than read whole.
constexpr qint64 kMaxJpegBytesInMemory = qint64(256) << 20;

// libjpeg scales the DCT by 1/2, 1/4 or 1/8 while decoding. vips' own thumbnail keeps a
// factor of two above the target for its resampler (a 512 request on a 4000-pixel photo
// decodes 2000 pixels), which costs more than the whole decode at 1/4; here the largest
// shrink that stays at or above the target is taken, then lanczos3 brings it to size.
//
// JpegScale::nearest also takes a shrink whose decode falls at most 3% short of the target,
// and brings it up to size (upToSize): a 4000 x 3000 photo at 1/8 is 500 x 375 for a 512
// request: a fifth less CPU than the 1/4 decode and lanczos3, and the scores move less than a
// re-save of the photo moves them (bench-score --reference checks their tolerances).
//
// The decode at every scale is libjpeg's own (decodeJpeg), bounded by the image's size; a
// decoder of our own for untrusted data did not pay (bench/README.md).
int jpegShrink(int longer, int maxPixelSize, JpegScale scale) {
    int shrink = 8;
    if (scale == JpegScale::nearest) {
        const int least = maxPixelSize - maxPixelSize * 3 / 100;
        while (shrink > 1 && longer / shrink < least)
            shrink /= 2;
        return shrink;
    }
    while (shrink > 1 && (longer + shrink - 1) / shrink < maxPixelSize)
        shrink /= 2;
    return shrink;
}

// A JPEG decoded at a DCT scale: from memory by libjpeg, or streamed by the libvips loader.
struct JpegDecode {
    vips::VImage image;
    bool inMemory = false;
};

JpegDecode decodeJpegAt(const VipsFile& file, int shrink, detail::PixelMemory memory = detail::PixelMemory::transient) {
    std::optional<vips::VImage> decoded;
    if (const QByteArray* whole = file.wholeFile()) {
        decoded = decodeJpeg(*whole, shrink, memory);
    } else {
        detail::ReadBuffer buffer;  // the decode from memory holds no reference to it
        if (file.readAllInto(buffer.bytes(), kMaxJpegBytesInMemory))
            decoded = decodeJpeg(buffer.bytes(), shrink, memory);
    }
    if (decoded)
        return {std::move(*decoded), true};
    return {vips::VImage::jpegload_source(file.source(), loadOptions()->set("shrink", shrink)), false};
}

// A decode brought down to the request and turned upright.
vips::VImage finishedJpeg(vips::VImage image, bool inMemory, int orientation, int maxPixelSize) {
    const int decodedLonger = std::max(image.width(), image.height());
    if (decodedLonger > maxPixelSize) {
        image = resampled(
            [&] {
                return image.resize(double(maxPixelSize) / decodedLonger,
                                    vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
            },
            inMemory ? renderInStrips : copyToMemory);
    }
    if (orientation != 1) {
        image = image.copy_memory();  // a turn reads out of order: from memory
        image.set(VIPS_META_ORIENTATION, orientation);  // a decode from memory has no tags
        image = image.autorot();
    }
    return image;
}

vips::VImage jpegThumbnail(const VipsFile& file, int maxPixelSize, JpegScale scale) {
    const int shrink = jpegShrink(std::max(file.width(), file.height()), maxPixelSize, scale);
    JpegDecode decoded = decodeJpegAt(file, shrink);
    return finishedJpeg(std::move(decoded.image), decoded.inMemory, file.orientation(), maxPixelSize);
}

// A decode at a DCT scale short of the request, brought up to it (a full-size decode is
// never enlarged), by a cubic resize of the 8-bit pixels, cheaper than libvips' own.
QImage upToSize(const QImage& image, int storedLonger, int maxPixelSize) {
    const int longer = std::max(image.width(), image.height());
    if (longer >= maxPixelSize || longer >= storedLonger)
        return image;
    const double scale = double(maxPixelSize) / longer;
    const QSize size = image.width() >= image.height()
                           ? QSize(maxPixelSize, std::max(image.height(), int(std::lround(image.height() * scale))))
                           : QSize(std::max(image.width(), int(std::lround(image.width() * scale))), maxPixelSize);
    return ImageFilters::cubicUpscaled(image, size);
}

// The thumbnail operation of the other loaders, unturned.
vips::VImage thumbnailPipeline(const VipsFile& file, int maxPixelSize) {
    switch (file.loader()) {
    case ImageLoader::jpeg:
        break;
    case ImageLoader::webp:
        // Shrink-on-load: libwebp decodes straight at the reduced scale.
        return vips::VImage::thumbnail_source(file.source(), maxPixelSize,
                                              fitOptions(maxPixelSize)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
    case ImageLoader::png:
        return vips::VImage::pngload_source(file.source(), loadOptions())
            .thumbnail_image(maxPixelSize, fitOptions(maxPixelSize));
    case ImageLoader::tiff:
        // Page 0 itself: a reduced page of the file is never taken in its place.
        return vips::VImage::tiffload_source(file.source(), loadOptions()->set("page", 0))
            .thumbnail_image(maxPixelSize, fitOptions(maxPixelSize));
    case ImageLoader::heif:
        // The primary image, not the thumbnail a HEIF file may carry.
        return vips::VImage::heifload_source(file.source(), loadOptions()->set("thumbnail", false))
            .thumbnail_image(maxPixelSize, fitOptions(maxPixelSize));
    }
    throw vips::VError("unknown loader");
}

vips::VImage thumbnailOf(const VipsFile& file, int maxPixelSize, JpegScale jpegScale) {
    if (file.loader() == ImageLoader::jpeg)
        return jpegThumbnail(file, maxPixelSize, jpegScale);
    return resampled([&] { return thumbnailPipeline(file, maxPixelSize); }, uprightCopy);
}

// What decoding the file for maxPixelSize takes at its peak, as its header declares it: the
// pixels each loader holds at once, the file itself where it is read whole, and the result.
qint64 declaredDecodeBytes(const VipsFile& file, int maxPixelSize, JpegScale jpegScale) {
    const qint64 width = file.width(), height = file.height();
    const qint64 pixels = width * height;
    const qint64 pixelBytes = qint64(file.bands()) * file.sampleBytes();
    const qint64 result = qint64(maxPixelSize) * maxPixelSize * 4 * 3;  // resized, converted, the QImage
    switch (file.loader()) {
    case ImageLoader::jpeg: {
        const int shrink = jpegShrink(int(std::max(width, height)), maxPixelSize, jpegScale);
        const qint64 decoded = (width / shrink + 1) * (height / shrink + 1) * file.bands();
        // A progressive file is decoded whole into its coefficients first: 64 of 2 bytes for
        // each block of 8 x 8 of each plane.
        const qint64 coefficients = file.interlaced() ? qint64(double(pixels) * file.fullSizePlanes() * 2) : 0;
        const qint64 read = file.fileBytes() <= kMaxJpegBytesInMemory ? file.fileBytes() : 0;
        return read + coefficients + 2 * decoded + result;
    }
    case ImageLoader::png:
        // An interlaced PNG is decoded whole; another, row by row.
        return (file.interlaced() ? pixels : width * 256) * pixelBytes + result;
    case ImageLoader::tiff:
        return pixels * pixelBytes + result;  // a strip may hold the whole image
    case ImageLoader::heif:
        return pixels * (pixelBytes + 2) + result;  // libheif's planes, then the interleaved pixels
    case ImageLoader::webp:
        return width * 4 * 16 + 2 * result;  // decoded at the reduced scale
    }
    return pixels * pixelBytes + result;
}

// The QImage of a finished thumbnail; a JPEG of a nearest-scale request brought up to size.
std::optional<QImage> finishedImage(const vips::VImage& thumbnail, bool jpeg, int storedLonger, int maxPixelSize,
                                    JpegScale jpegScale) {
    QImage image = toQImage(thumbnail);
    if (image.isNull())
        return std::nullopt;
    if (jpegScale == JpegScale::nearest && jpeg)
        return upToSize(image, storedLonger, maxPixelSize);
    return image;
}

// Images of other formats measured as a JPEG of their size would be: the whole image, upright,
// averaged over squares of the DCT scale's side (which a scaled decode's block means are) and
// brought up to size alike, so the same pixels score the same in any format. Up to this many
// pixels; larger ones take the thumbnail operation.
constexpr qint64 kMaxPixelsMeasuredAsJpeg = 50'000'000;

// The squares of an 8-bit RGB (or grey) image averaged as a JPEG's decode at 1/shrink gives
// them: the mean of each of Y, Cb and Cr over the square, rounded there as the scaled inverse
// transform rounds it, then turned back into RGB and rounded as the decoder's colour
// conversion does; a last column or row of squares begun but not whole is dropped, as the
// decode drops it (libvips' shrink rounds 772.5 rows up). Averaging and rounding the RGB
// values once instead left a JPEG and its PNG conversion 0.2-0.3 levels apart on average,
// which moved their edge measure by 0.1-0.3 %.
vips::VImage jpegSquares(const vips::VImage& image, int shrink) {
    const vips::VImage whole =
        image.extract_area(0, 0, image.width() / shrink * shrink, image.height() / shrink * shrink);
    // To the nearest level, half up, and into 0..255 (the cast clips).
    const auto rounded = [](const vips::VImage& levels) { return (levels + 0.5).floor().cast(VIPS_FORMAT_UCHAR); };
    if (image.bands() == 1)
        return rounded(whole.cast(VIPS_FORMAT_FLOAT).shrink(shrink, shrink));
    const vips::VImage toYcc = vips::VImage::new_matrixv(3, 3, 0.299, 0.587, 0.114, -0.168736, -0.331264, 0.5, 0.5,
                                                         -0.418688, -0.081312);
    const vips::VImage toRgb = vips::VImage::new_matrixv(3, 3, 1.0, 0.0, 1.402, 1.0, -0.344136, -0.714136, 1.0, 1.772, 0.0);
    const vips::VImage ycc = rounded(whole.recomb(toYcc).linear({1.0, 1.0, 1.0}, {0.0, 128.0, 128.0}).shrink(shrink, shrink));
    return rounded(ycc.linear({1.0, 1.0, 1.0}, {0.0, -128.0, -128.0}).recomb(toRgb))
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

bool measurableAsJpeg(const VipsFile& file) {
    return file.loader() != ImageLoader::jpeg && qint64(file.width()) * qint64(file.height()) <= kMaxPixelsMeasuredAsJpeg;
}

// What measuring the file as a JPEG holds besides its decode: the whole image, upright.
qint64 measuredWholeBytes(const VipsFile& file) {
    return qint64(file.width()) * file.height() * file.bands() * file.sampleBytes();
}

// The whole image in memory, not yet turned upright, as measuredAsJpeg starts from.
vips::VImage wholeUnturned(const VipsFile& file) {
    const int storedLonger = std::max(file.width(), file.height());
    return resampled([&] { return thumbnailPipeline(file, storedLonger); }, copyToMemory);
}

// The squares' averages of measuredAsJpeg for a request of maxPixelSize, or none for an image
// with alpha, which the thumbnail operation keeps.
std::optional<vips::VImage> averagedAsJpeg(const vips::VImage& whole, int storedLonger, int maxPixelSize) {
    if (whole.has_alpha())
        return std::nullopt;
    const int shrink = jpegShrink(storedLonger, maxPixelSize, JpegScale::nearest);
    if (shrink == 1)
        return whole;
    if (whole.format() == VIPS_FORMAT_UCHAR && (whole.bands() == 3 || whole.bands() == 1))
        return jpegSquares(whole, shrink).copy_memory();
    return whole.extract_area(0, 0, whole.width() / shrink * shrink, whole.height() / shrink * shrink)
        .shrink(shrink, shrink)
        .copy_memory();
}

std::optional<QImage> measuredAsJpeg(const VipsFile& file, int maxPixelSize) {
    const int storedLonger = std::max(file.width(), file.height());
    std::optional<vips::VImage> averaged = averagedAsJpeg(wholeUnturned(file).autorot(), storedLonger, maxPixelSize);
    if (!averaged)
        return std::nullopt;
    const QImage image = toQImage(finishedJpeg(std::move(*averaged), false, 1, maxPixelSize));
    if (image.isNull())
        return std::nullopt;
    return upToSize(image, storedLonger, maxPixelSize);
}

// Throws RefusedDecode for a file refused for what it declares.
std::optional<QImage> thumbnailOfFile(const std::optional<VipsFile>& file, int maxPixelSize, JpegScale jpegScale) {
    if (!file)
        return std::nullopt;
    detail::refuseOverPixelCap(file->width(), file->height());
    const bool asJpeg = jpegScale == JpegScale::nearest && measurableAsJpeg(*file);
    const DecodeBudget::Admission admitted = DecodeBudget::admit(declaredDecodeBytes(*file, maxPixelSize, jpegScale)
                                                                 + (asJpeg ? measuredWholeBytes(*file) : 0));
    try {
        if (asJpeg)
            if (std::optional<QImage> measured = measuredAsJpeg(*file, maxPixelSize))
                return measured;
        return finishedImage(thumbnailOf(*file, maxPixelSize, jpegScale), file->loader() == ImageLoader::jpeg,
                             std::max(file->width(), file->height()), maxPixelSize, jpegScale);
    } catch (const RefusedDecode&) {
        throw;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace

namespace {

// The image of load(), or none, with the reason noted, when the file is refused for what it declares.
template <typename Load>
std::optional<QImage> noting(const QString& path, Load&& load) {
    try {
        return load();
    } catch (const RefusedDecode& refused) {
        detail::noteDecodeRefusal(path, QString::fromStdString(refused.what()));
        return std::nullopt;
    }
}

}  // namespace

struct KeptDecode::Pixels {
    vips::VImage decoded;  // in memory, not yet turned
    int shrink = 1;
    int storedLonger = 0;
    int orientation = 1;
    bool measuredAsJpeg = false;  // another format's averages, which only a nearest-scale request takes
};

KeptDecode::KeptDecode(std::shared_ptr<const Pixels> pixels) : pixels_(std::move(pixels)) {}

qint64 KeptDecode::byteSize() const {
    return qint64(VIPS_IMAGE_SIZEOF_IMAGE(pixels_->decoded.get_image()));
}

KeptDecode::HeldMemory KeptDecode::heldMemory() const {
    if (const std::optional<detail::HeldBlock> block = detail::keptBlockOf(pixels_->decoded))
        return {block->block, qint64(block->bytes)};
    return {pixels_->decoded.get_image()->data, byteSize()};
}

std::optional<QImage> KeptDecode::thumbnail(int maxPixelSize, JpegScale jpegScale) const {
    if (maxPixelSize <= 0 || jpegShrink(pixels_->storedLonger, maxPixelSize, jpegScale) != pixels_->shrink
        || (pixels_->measuredAsJpeg && jpegScale != JpegScale::nearest))
        return std::nullopt;
    try {
        return finishedImage(finishedJpeg(pixels_->decoded, true, pixels_->orientation, maxPixelSize), true,
                             pixels_->storedLonger, maxPixelSize, jpegScale);
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

namespace {

// The image as EXIF orientation 2 to 8 asks it to be seen.
QImage upright(const QImage& image, int orientation) {
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// The pixels of an 8-bit RGB or grey image in memory, seen as a QImage without a copy; a null
// image for any other.
QImage viewOf(const vips::VImage& image) {
    VipsImage* inMemory = image.get_image();
    if (!inMemory->data || image.format() != VIPS_FORMAT_UCHAR)
        return {};
    if (image.bands() == 3 && image.interpretation() == VIPS_INTERPRETATION_sRGB)
        return QImage(static_cast<const uchar*>(VIPS_IMAGE_ADDR(inMemory, 0, 0)), image.width(), image.height(),
                      qsizetype(VIPS_IMAGE_SIZEOF_LINE(inMemory)), QImage::Format_RGB888);
    if (image.bands() == 1 && image.interpretation() == VIPS_INTERPRETATION_B_W)
        return QImage(static_cast<const uchar*>(VIPS_IMAGE_ADDR(inMemory, 0, 0)), image.width(), image.height(),
                      qsizetype(VIPS_IMAGE_SIZEOF_LINE(inMemory)), QImage::Format_Grayscale8);
    return {};
}

// A decode brought down to fit maxPixelSize by an area average, then turned upright.
std::optional<QImage> areaReducedUpright(const vips::VImage& decoded, int orientation, int maxPixelSize) {
    const int width = decoded.width(), height = decoded.height();
    QImage image;
    if (std::max(width, height) > maxPixelSize) {
        const double scale = double(maxPixelSize) / std::max(width, height);
        const auto side = [scale](int length) { return std::max(1, int(std::lround(length * scale))); };
        const QSize size = width >= height ? QSize(maxPixelSize, side(height)) : QSize(side(width), maxPixelSize);
        const QImage view = viewOf(decoded);
        image = ImageFilters::areaReduced(view.isNull() ? toQImage(decoded) : view, size);
    } else {
        image = toQImage(decoded);
    }
    if (image.isNull())
        return std::nullopt;
    return upright(image, orientation);
}

// For a file the scorer measures as a JPEG: the image of a hash request of maxPixelSize, as
// thumbnailOfFile gives it, and the scorer's averages for keepSize, kept, from one decode.
// Throws RefusedDecode for a file refused for what it declares.
std::optional<QImage> signingThumbnailKeepingAverages(const VipsFile& file, int maxPixelSize, int keepSize,
                                                     std::optional<KeptDecode>* kept) {
    detail::refuseOverPixelCap(file.width(), file.height());
    const DecodeBudget::Admission admitted = DecodeBudget::admit(
        std::max(declaredDecodeBytes(file, maxPixelSize, JpegScale::atOrAbove),
                 declaredDecodeBytes(file, keepSize, JpegScale::nearest)) + measuredWholeBytes(file));
    try {
        const int storedLonger = std::max(file.width(), file.height());
        const vips::VImage whole = wholeUnturned(file);
        // Reduced, then turned, as thumbnailOf does: turned first, some pixels would differ.
        const vips::VImage hashed =
            resampled([&] { return whole.thumbnail_image(maxPixelSize, fitOptions(maxPixelSize)); }, uprightCopy);
        std::optional<QImage> image = finishedImage(hashed, false, storedLonger, maxPixelSize, JpegScale::atOrAbove);
        if (!image)
            return std::nullopt;
        if (std::optional<vips::VImage> averaged = averagedAsJpeg(whole.autorot(), storedLonger, keepSize))
            kept->emplace(std::make_shared<const KeptDecode::Pixels>(KeptDecode::Pixels{
                std::move(*averaged), jpegShrink(storedLonger, keepSize, JpegScale::nearest), storedLonger, 1, true}));
        return image;
    } catch (const RefusedDecode&) {
        throw;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace

std::optional<QImage> areaThumbnailOfImageFile(const QString& path, int maxPixelSize, int keepSize,
                                               JpegScale keepScale, std::optional<KeptDecode>* kept,
                                               std::optional<ImageProperties>* header) {
    if (kept)
        kept->reset();
    initialiseImageLibraries();
    if (maxPixelSize <= 0 || detail::hasRawExtension(path)) {
        if (header)
            *header = readImageProperties(path);
        return thumbnailOfImageFile(path, maxPixelSize);
    }
    // With the header wanted, a file that fits a reused read buffer is read once, whole, and
    // its header and pixels come from there. The buffer outlives the file and its decode.
    std::optional<detail::ReadBuffer> wholeFile;
    if (header)
        wholeFile.emplace();
    const std::optional<VipsFile> file =
        header ? VipsFile::open(path, true, &wholeFile->bytes(), detail::ReadBuffer::kMostKeptBytes)
               : VipsFile::open(path, true);
    if (header)
        *header = file ? std::optional(detail::propertiesOfOpenFile(*file, path)) : std::nullopt;
    // WebP is left out: its hash request decodes at the reduced scale.
    if (file && kept && keepSize > 0 && keepScale == JpegScale::nearest && measurableAsJpeg(*file)
        && file->loader() != ImageLoader::webp)
        return noting(path, [&] { return signingThumbnailKeepingAverages(*file, maxPixelSize, keepSize, kept); });
    if (!file || file->loader() != ImageLoader::jpeg)
        return noting(path, [&] { return thumbnailOfFile(file, maxPixelSize, JpegScale::atOrAbove); });
    const int storedLonger = std::max(file->width(), file->height());
    const int shrink = jpegShrink(storedLonger, maxPixelSize, JpegScale::atOrAbove);
    try {
        detail::refuseOverPixelCap(file->width(), file->height());
        const DecodeBudget::Admission admitted =
            DecodeBudget::admit(declaredDecodeBytes(*file, maxPixelSize, JpegScale::atOrAbove));
        const bool keeping = kept && keepSize > 0 && jpegShrink(storedLonger, keepSize, keepScale) == shrink;
        JpegDecode decoded =
            decodeJpegAt(*file, shrink, keeping ? detail::PixelMemory::kept : detail::PixelMemory::transient);
        std::optional<QImage> image = areaReducedUpright(decoded.image, file->orientation(), maxPixelSize);
        // Only a decode from memory: a streamed one is another decoder's, which the scorer's
        // own request could turn out otherwise.
        if (image && keeping && decoded.inMemory)
            kept->emplace(std::make_shared<const KeptDecode::Pixels>(
                KeptDecode::Pixels{std::move(decoded.image), shrink, storedLonger, file->orientation()}));
        return image;
    } catch (const RefusedDecode& refused) {
        detail::noteDecodeRefusal(path, QString::fromStdString(refused.what()));
        return std::nullopt;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

void initialiseImageLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (vips_init("fernwick") != 0)
            return;
        vips_concurrency_set(1);  // callers run decodes in their own pools
        // libvips zero-fills every pipeline buffer. With glibc's default trimming, the pages
        // of one decode go back to the kernel when it ends and fault in again for the next,
        // which doubled the CPU time of a 512-pixel thumbnail. Keep freed memory in the
        // heap instead: up to 64 MB per arena, and only blocks over 16 MB from mmap.
        mallopt(M_MMAP_THRESHOLD, 16 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        // glibc gives each new thread its own arena, up to eight per core, and an arena keeps
        // the pages its thread has freed: with a decode per core and the scorers beside them,
        // a 15-core scan held some 60 MB more than one whose threads share four arenas, at the
        // same speed. Set before the pools start their threads.
        mallopt(M_ARENA_MAX, 4);
        // The operation cache would keep sources (and their descriptors) alive.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_cache_set_max_files(0);
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char* allowed : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadTiff",
                                    "VipsForeignLoadHeif", "VipsForeignLoadWebp"})
            vips_operation_block_set(allowed, FALSE);
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                          dropVipsMessage, nullptr);
    });
}

std::optional<QImage> thumbnailOfImageFile(const QString& path, int maxPixelSize, JpegScale jpegScale) {
    initialiseImageLibraries();
    if (maxPixelSize <= 0)
        return std::nullopt;
    const bool rawName = detail::hasRawExtension(path);
    if (rawName) {
        detail::RawResult raw = detail::decodeRawFile(path, maxPixelSize);
        if (raw.accepted)
            return std::move(raw.image);
    }
    // A RAW-named file LibRaw refused may still be a mislabelled JPEG, PNG, HEIF or WebP.
    // Not TIFF: most RAW formats are TIFF-structured and their first page is the
    // embedded preview.
    return noting(path, [&] { return thumbnailOfFile(VipsFile::open(path, !rawName), maxPixelSize, jpegScale); });
}

std::optional<QImage> thumbnailOfJpegFile(const QString& path, int maxPixelSize, JpegScale jpegScale) {
    initialiseImageLibraries();
    if (maxPixelSize <= 0)
        return std::nullopt;
    std::optional<VipsFile> file = VipsFile::open(path, false);
    if (file && file->loader() != ImageLoader::jpeg)
        file.reset();
    return noting(path, [&] { return thumbnailOfFile(file, maxPixelSize, jpegScale); });
}

}  // namespace lanternfold::imaging
