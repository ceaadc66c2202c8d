#include "platform/imaging/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/KeptPixelMemory.h"

namespace lanternfold::imaging::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool refused = false;  // for what the file declares, not a fault of its data
};

// Cameras write one scan, progressive encoders about ten. Each scan is another pass over the
// whole image's coefficients, so a file of a few megabytes with thousands of them keeps the
// decoder busy for minutes: libjpeg-turbo advises a limit on the scans of untrusted files.
constexpr int kMaxScans = 100;

void writeScanRefusal(char* message, std::size_t size) {
    std::snprintf(message, size, "it is a progressive JPEG of more than %d scans, more than any camera writes",
                  kMaxScans);
}

// Called by libjpeg as it reads; stops at the first scan over the limit.
void checkScans(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= kMaxScans)
        return;
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    writeScanRefusal(errors->message, sizeof errors->message);
    errors->refused = true;
    std::longjmp(errors->jump, 1);
}

// The scans of a JPEG file, counted from its markers, without decoding, up to one over
// limit: libjpeg makes room for the whole image before it reads the second scan, so a file
// over the limit is refused before that. Structure it cannot follow ends the count; libjpeg
// then says what is wrong.
int scansUpTo(const QByteArray& file, int limit) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    const qsizetype size = file.size();
    qsizetype at = 2;  // after the start marker
    int scans = 0;
    while (at + 4 <= size && scans <= limit) {
        if (bytes[at] != 0xFF)
            return scans;
        const unsigned char code = bytes[at + 1];
        if (code == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (code == 0xD9)  // end of image
            return scans;
        if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
            at += 2;
            continue;
        }
        at += 2 + (qsizetype(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (code != 0xDA)
            continue;
        ++scans;
        // The entropy-coded data runs to the next marker: a 0xFF not followed by a stuffed 0
        // or a restart marker.
        while (at + 1 < size) {
            const auto* mark = static_cast<const unsigned char*>(std::memchr(bytes + at, 0xFF, std::size_t(size - at - 1)));
            if (!mark)
                return scans;
            at = mark - bytes;
            const unsigned char next = bytes[at + 1];
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                break;
            at += 2;
        }
    }
    return scans;
}

[[noreturn]] void stop(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// As in the loader with fail_on=truncated: data ending before the image does is an error,
// and so is the hundredth warning of corrupt data (a file that damaged, or one made to
// keep the decoder busy); fewer warnings are not. Trace messages are dropped.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    if (info->err->msg_code == JWRN_JPEG_EOF || ++info->err->num_warnings >= 100)
        stop(info);
}

// Everything the jump may cross lives here, outside decodeInto's frame.
struct Decode {
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    bool created = false;
    VipsImage* image = nullptr;
    std::vector<unsigned char> scratchRow;

    ~Decode() {
        if (created)
            jpeg_destroy_decompress(&info);
        if (image)
            g_object_unref(image);
    }
};

enum class Outcome { decoded, failed, refused, otherColourSpace };

constexpr const char* kKeptPixelsKey = "lanternfold-pixels";

void releasePixels(gpointer pixels) {
    delete static_cast<KeptPixels*>(pixels);
}

// A memory image of the decode's size: in kept memory, which the image holds until it goes,
// or else in libvips' own.
VipsImage* newImage(int width, int height, int bands, VipsInterpretation interpretation, PixelMemory memory) {
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * std::size_t(bands);
    if (memory == PixelMemory::kept) {
        if (KeptPixels pixels = keptPixelMemory(bytes); pixels.memory) {
            VipsImage* image =
                vips_image_new_from_memory(pixels.memory.get(), bytes, width, height, bands, VIPS_FORMAT_UCHAR);
            if (!image)
                return nullptr;
            image->Type = interpretation;
            g_object_set_data_full(G_OBJECT(image), kKeptPixelsKey, new KeptPixels(std::move(pixels)), releasePixels);
            return image;
        }
    }
    VipsImage* image = vips_image_new_memory();
    vips_image_init_fields(image, width, height, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, interpretation, 1.0, 1.0);
    if (vips_image_write_prepare(image) != 0) {
        g_object_unref(image);
        return nullptr;
    }
    return image;
}

Outcome decodeInto(Decode& decode, const QByteArray& file, int shrink, PixelMemory memory) {
    decode.info.err = jpeg_std_error(&decode.errors.library);
    decode.errors.library.error_exit = stop;
    decode.errors.library.emit_message = onMessage;
    if (setjmp(decode.errors.jump))
        return decode.errors.refused ? Outcome::refused : Outcome::failed;
    jpeg_create_decompress(&decode.info);
    decode.created = true;
    decode.progress.progress_monitor = checkScans;
    decode.info.progress = &decode.progress;
    jpeg_mem_src(&decode.info, reinterpret_cast<const unsigned char*>(file.constData()), file.size());
    jpeg_read_header(&decode.info, TRUE);
    VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB;
    switch (decode.info.jpeg_color_space) {
    case JCS_YCbCr:
    case JCS_RGB:
        decode.info.out_color_space = JCS_RGB;
        break;
    case JCS_GRAYSCALE:
        decode.info.out_color_space = JCS_GRAYSCALE;
        interpretation = VIPS_INTERPRETATION_B_W;
        break;
    default:
        return Outcome::otherColourSpace;
    }
    // libjpeg rounds a scaled size up, the loader down: the extra row and column are decoded
    // (so data missing there is still found) and dropped. As in the loader, what follows the
    // last row is not read, so bytes in place of the end marker are no error.
    const int width = int(decode.info.image_width) / shrink, height = int(decode.info.image_height) / shrink;
    const int bands = decode.info.out_color_space == JCS_RGB ? 3 : 1;
    if (width <= 0 || height <= 0)
        return Outcome::failed;
    decode.image = newImage(width, height, bands, interpretation, memory);
    if (!decode.image)
        return Outcome::failed;
    decode.info.scale_num = 1;
    decode.info.scale_denom = shrink;
    jpeg_start_decompress(&decode.info);
    // Rows as wide as the image are decoded in place; the others through a row of their own.
    const bool inPlace = int(decode.info.output_width) == width;
    decode.scratchRow.resize(size_t(decode.info.output_width) * size_t(bands));
    while (decode.info.output_scanline < decode.info.output_height) {
        const int y = int(decode.info.output_scanline);
        const bool direct = inPlace && y < height;
        JSAMPROW row = direct ? VIPS_IMAGE_ADDR(decode.image, 0, y) : decode.scratchRow.data();
        jpeg_read_scanlines(&decode.info, &row, 1);
        if (!direct && y < height)
            std::memcpy(VIPS_IMAGE_ADDR(decode.image, 0, y), row, size_t(width) * size_t(bands));
    }
    return Outcome::decoded;  // not finished: jpeg_destroy_decompress ends it
}

}  // namespace

std::optional<HeldBlock> keptBlockOf(const vips::VImage& image) {
    const auto* pixels = static_cast<const KeptPixels*>(g_object_get_data(G_OBJECT(image.get_image()), kKeptPixelsKey));
    if (!pixels)
        return std::nullopt;
    return HeldBlock{pixels->block, pixels->blockBytes};
}

std::optional<vips::VImage> decodeJpeg(const QByteArray& file, int shrink, PixelMemory memory) {
    if (scansUpTo(file, kMaxScans) > kMaxScans) {
        char message[JMSG_LENGTH_MAX];
        writeScanRefusal(message, sizeof message);
        throw RefusedDecode(message);
    }
    Decode decode{};
    const Outcome outcome = decodeInto(decode, file, shrink, memory);
    if (outcome == Outcome::decoded)
        return vips::VImage(std::exchange(decode.image, nullptr));  // takes the reference over
    if (outcome == Outcome::otherColourSpace)
        return std::nullopt;
    if (outcome == Outcome::refused)
        throw RefusedDecode(decode.errors.message);
    throw vips::VError(decode.errors.message[0] ? decode.errors.message : "cannot decode the JPEG data");
}

}  // namespace lanternfold::imaging::detail
