#pragma once

#include <cstddef>
#include <optional>

#include <QByteArray>

#include <vips/vips8>

namespace lanternfold::imaging::detail {

// A whole JPEG file in memory decoded by libjpeg, its DCT scaled by 1/shrink (1, 2, 4 or 8),
// into a libvips memory image: 8-bit sRGB, or grey, as the libvips JPEG loader decodes it.
// The loader feeds libjpeg 4 KB at a time, which keeps its Huffman decoder off its fast
// path for most blocks; with the file in memory the same decode takes about a sixth less.
// Beyond the file's bytes, memory and time are bounded by the image's size: libjpeg stops after
// the last row, so data after it (junk before the end marker) is never parsed. Empty for a colour space other
// than YCbCr, RGB or grey (CMYK, YCCK), which the loader reads. Throws vips::VError when the
// data cannot be decoded or ends before the image does; corrupt data that libjpeg only warns
// about is decoded, as the loader decodes it. Throws RefusedDecode (DecodeBudget.h) for a
// progressive file of more scans than any camera writes.
// PixelMemory::kept puts the pixels in keptPixelMemory, for a decode kept long after the call.
enum class PixelMemory { transient, kept };
std::optional<vips::VImage> decodeJpeg(const QByteArray& file, int shrink,
                                       PixelMemory memory = PixelMemory::transient);

// The block of kept memory whose piece holds a PixelMemory::kept decode's pixels: the memory
// the decode keeps alive. None for pixels in libvips' own memory.
struct HeldBlock {
    const void* block = nullptr;
    std::size_t bytes = 0;
};
std::optional<HeldBlock> keptBlockOf(const vips::VImage& image);

}  // namespace lanternfold::imaging::detail
