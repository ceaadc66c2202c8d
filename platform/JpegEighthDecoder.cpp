#include "platform/JpegEighthDecoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "platform/JpegHuffmanTable.h"
#include "platform/TaskGroup.h"

namespace lanternfold::imaging::detail {

namespace {

// Zigzag index to natural index, with libjpeg's 16 extra entries for a run past the end.
constexpr std::array<int, 80> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// libjpeg's limit after its inverse DCT: the value plus 128, clamped, of the value's low
// ten bits read as a signed number.
inline std::uint8_t idctLimit(int value) {
    const int index = value & 1023;
    return std::uint8_t(index < 128 ? index + 128 : index < 512 ? 255 : index < 896 ? 0 : index - 896);
}

// libjpeg's 1 x 1 inverse DCT: the rounded DC term.
inline std::uint8_t idct1x1(int dc, int quant) {
    return idctLimit((dc * quant + 4) >> 3);
}

// libjpeg's 2 x 2 inverse DCT (jpeg_idct_2x2), in the same integer steps.
void idct2x2(const std::int16_t* block, const std::int16_t* quant, std::uint8_t* out, int stride) {
    constexpr int kConstBits = 13, kPass1Bits = 2;
    auto descale = [](std::int64_t x, int n) { return int((x + (std::int64_t(1) << (n - 1))) >> n); };
    auto odd = [](std::int64_t c1, std::int64_t c3, std::int64_t c5, std::int64_t c7) {
        return c7 * -5906 + c5 * 6967 + c3 * -10426 + c1 * 29692;
    };
    int work[16];
    for (int column = 0; column < 8; ++column) {
        if (column == 2 || column == 4 || column == 6)
            continue;
        auto at = [&](int row) { return int(block[8 * row + column]) * int(quant[8 * row + column]); };
        if (!block[8 + column] && !block[24 + column] && !block[40 + column] && !block[56 + column]) {
            const int dc = int(unsigned(at(0)) << kPass1Bits);
            work[column] = work[8 + column] = dc;
            continue;
        }
        const std::int64_t even = std::int64_t(at(0)) * (1 << (kConstBits + 2));
        const std::int64_t oddPart = odd(at(1), at(3), at(5), at(7));
        work[column] = descale(even + oddPart, kConstBits - kPass1Bits + 2);
        work[8 + column] = descale(even - oddPart, kConstBits - kPass1Bits + 2);
    }
    for (int row = 0; row < 2; ++row) {
        const int* w = work + 8 * row;
        std::uint8_t* line = out + row * stride;
        if (!w[1] && !w[3] && !w[5] && !w[7]) {
            line[0] = line[1] = idctLimit(descale(w[0], kPass1Bits + 3));
            continue;
        }
        const std::int64_t even = std::int64_t(w[0]) * (1 << (kConstBits + 2));
        const std::int64_t oddPart = odd(w[1], w[3], w[5], w[7]);
        line[0] = idctLimit(descale(even + oddPart, kConstBits + kPass1Bits + 3 + 2));
        line[1] = idctLimit(descale(even - oddPart, kConstBits + kPass1Bits + 3 + 2));
    }
}

struct Component {
    int h = 1, v = 1;   // sampling factors
    int scale = 1;      // samples per block side at 1/8: 1, or 2 where libjpeg's IDCT makes them
    int expandX = 1, expandY = 1;  // output pixels per sample
    std::array<std::int16_t, 64> quant{};
    const JpegHuffmanTable* dc = nullptr;
    const JpegHuffmanTable* ac = nullptr;
    int stride = 0;
    std::vector<std::uint8_t> plane;
};

// One block of an MCU: its component (by scan order) and place in the MCU, in blocks.
struct McuBlock {
    int component, x, y;
};

struct Scan {
    std::vector<Component> components;  // in scan order
    std::vector<int> frameOrder;        // scan index of each frame component
    std::vector<McuBlock> mcu;
    int mcusPerRow = 0, mcuRows = 0;
    int restartInterval = 0;
    std::array<JpegHuffmanTable, 2 * NUM_HUFF_TBLS> tables;
};

struct Segment {
    std::size_t begin, end;  // bytes of the unstuffed data
};

// Skips the AC symbols of a block whose AC values libjpeg does not use at this scale.
inline bool skipAc(JpegBitReader& reader, const JpegHuffmanTable& table) {
    for (int k = 1; k < 64;) {
        reader.refill();
        int advance;
        const int length = table.skipLength(reader, advance);
        if (length < 0)
            return false;
        reader.skip(length);
        if (advance == 0)
            break;
        k += advance;
    }
    return true;
}

inline bool readAc(JpegBitReader& reader, const JpegHuffmanTable& table, std::int16_t* block) {
    for (int k = 1; k < 64; ++k) {
        reader.refill();
        JpegHuffmanTable::Symbol symbol;
        if (!table.decode(reader, symbol))
            return false;
        k += symbol.run;
        if (symbol.size)
            block[kNatural[std::size_t(k)]] = std::int16_t(symbol.value);
        else if (symbol.run != 15)
            break;
    }
    return true;
}

// The MCUs [first, last) of one run of restart intervals, each interval from its segment.
bool decodeMcus(Scan& scan, const std::uint8_t* data, const std::vector<Segment>& segments, int first, int last) {
    const int perInterval = scan.restartInterval > 0 ? scan.restartInterval : last - first + 1;
    std::array<std::int16_t, 64> block{};
    std::array<int, 4> lastDc{};
    std::size_t segment = std::size_t(first / perInterval);
    JpegBitReader reader(data, segments[segment].begin);
    for (int mcu = first; mcu < last; ++mcu) {
        if (mcu > first && mcu % perInterval == 0) {
            // The interval must end at its marker, within the last byte.
            const std::size_t used = reader.position(), end = segments[segment].end * 8;
            if (used > end || end - used >= 8)
                return false;
            ++segment;
            reader = JpegBitReader(data, segments[segment].begin);
            lastDc.fill(0);
        }
        const int mcuX = mcu % scan.mcusPerRow, mcuY = mcu / scan.mcusPerRow;
        for (const McuBlock& at : scan.mcu) {
            Component& component = scan.components[std::size_t(at.component)];
            reader.refill();
            JpegHuffmanTable::Symbol dc;
            if (!component.dc->decode(reader, dc))
                return false;
            int& predictor = lastDc[std::size_t(at.component)];
            predictor = int(unsigned(predictor) + unsigned(dc.value));
            const int x = (mcuX * component.h + at.x) * component.scale;
            const int y = (mcuY * component.v + at.y) * component.scale;
            std::uint8_t* out = component.plane.data() + std::size_t(y) * std::size_t(component.stride) + x;
            if (component.scale == 1) {
                if (!skipAc(reader, *component.ac))
                    return false;
                *out = idct1x1(std::int16_t(predictor), component.quant[0]);
            } else {
                block[0] = std::int16_t(predictor);
                if (!readAc(reader, *component.ac, block.data()))
                    return false;
                idct2x2(block.data(), component.quant.data(), out, component.stride);
                block.fill(0);
            }
        }
        if (reader.position() > segments[segment].end * 8)
            return false;  // libjpeg would run out of data here
    }
    return true;
}

}  // namespace

namespace {

// The scan's layout and tables as libjpeg's 1/8 decode sets them up, or false for anything
// this decoder leaves to libjpeg.
bool prepare(const jpeg_decompress_struct& header, Scan& scan) {
    if (header.data_precision != 8 || header.progressive_mode || header.arith_code || header.Ss != 0 ||
        header.Se != 63 || header.Ah != 0 || header.Al != 0 || header.comps_in_scan != header.num_components)
        return false;
    const bool colour = header.jpeg_color_space == JCS_YCbCr && header.num_components == 3;
    if (!colour && !(header.jpeg_color_space == JCS_GRAYSCALE && header.num_components == 1))
        return false;
    const int maxH = header.max_h_samp_factor, maxV = header.max_v_samp_factor;
    std::array<bool, 2 * NUM_HUFF_TBLS> built{};
    scan.frameOrder.assign(std::size_t(header.num_components), -1);
    for (int i = 0; i < header.comps_in_scan; ++i) {
        const jpeg_component_info* info = header.cur_comp_info[i];
        Component component;
        component.h = info->h_samp_factor;
        component.v = info->v_samp_factor;
        // libjpeg scales a less sampled component by its inverse DCT rather than upsampling.
        while (component.scale < DCTSIZE && (maxH % (component.h * component.scale * 2)) == 0 &&
               (maxV % (component.v * component.scale * 2)) == 0)
            component.scale *= 2;
        if (component.scale > 2 || maxH % (component.h * component.scale) != 0 ||
            maxV % (component.v * component.scale) != 0)
            return false;
        component.expandX = maxH / (component.h * component.scale);
        component.expandY = maxV / (component.v * component.scale);
        const JQUANT_TBL* quant =
            info->quant_tbl_no >= 0 && info->quant_tbl_no < NUM_QUANT_TBLS ? header.quant_tbl_ptrs[info->quant_tbl_no] : nullptr;
        if (!quant)
            return false;
        for (int k = 0; k < 64; ++k)
            component.quant[std::size_t(k)] = std::int16_t(quant->quantval[k]);  // libjpeg's 16-bit multipliers
        for (const bool dc : {true, false}) {
            const int number = dc ? info->dc_tbl_no : info->ac_tbl_no;
            if (number < 0 || number >= NUM_HUFF_TBLS)
                return false;
            const JHUFF_TBL* table = dc ? header.dc_huff_tbl_ptrs[number] : header.ac_huff_tbl_ptrs[number];
            if (!table)
                return false;  // libjpeg puts its standard tables in; left to it
            const std::size_t slot = std::size_t(number) + (dc ? 0 : NUM_HUFF_TBLS);
            if (!built[slot] && !scan.tables[slot].build(table->bits, table->huffval, dc))
                return false;
            built[slot] = true;
            (dc ? component.dc : component.ac) = &scan.tables[slot];
        }
        const int frameIndex = int(info - header.comp_info);
        if (frameIndex < 0 || frameIndex >= header.num_components)
            return false;
        scan.frameOrder[std::size_t(frameIndex)] = i;
        scan.components.push_back(std::move(component));
    }
    if (header.comps_in_scan == 1) {
        // One component: an MCU is one block, over the component's own blocks.
        const jpeg_component_info* info = header.cur_comp_info[0];
        scan.mcusPerRow = int(info->width_in_blocks);
        scan.mcuRows = int(info->height_in_blocks);
        scan.components[0].h = scan.components[0].v = 1;
        scan.mcu = {{0, 0, 0}};
    } else {
        scan.mcusPerRow = int((header.image_width + 8 * maxH - 1) / (8 * maxH));
        scan.mcuRows = int((header.image_height + 8 * maxV - 1) / (8 * maxV));
        for (int i = 0; i < header.comps_in_scan; ++i) {
            const Component& component = scan.components[std::size_t(i)];
            for (int y = 0; y < component.v; ++y)
                for (int x = 0; x < component.h; ++x)
                    scan.mcu.push_back({i, x, y});
        }
        if (scan.mcu.size() > 10)
            return false;  // libjpeg's limit of blocks in an MCU
    }
    if (scan.mcusPerRow <= 0 || scan.mcuRows <= 0)
        return false;
    for (Component& component : scan.components) {
        component.stride = scan.mcusPerRow * component.h * component.scale;
        component.plane.assign(std::size_t(component.stride) * std::size_t(scan.mcuRows * component.v * component.scale), 0);
    }
    scan.restartInterval = int(header.restart_interval);
    return true;
}

// The entropy-coded data without its stuffed zero bytes, split at the restart markers, with
// room for the reader to look past the end. False when the markers are out of order or no
// marker ends the data before the file does (libjpeg then warns or fails).
bool unstuff(const std::uint8_t* in, std::size_t size, bool restarts, std::vector<std::uint8_t>& out,
             std::vector<Segment>& segments) {
    constexpr std::size_t kSlack = 4096;  // more than an MCU of ten blocks reads past its data
    out.resize(size + kSlack);
    const std::uint8_t* const end = in + size;
    std::size_t written = 0, begin = 0;
    while (true) {
        const auto* mark = static_cast<const std::uint8_t*>(std::memchr(in, 0xff, std::size_t(end - in)));
        if (!mark || mark + 1 >= end)
            return false;
        std::memcpy(out.data() + written, in, std::size_t(mark - in));
        written += std::size_t(mark - in);
        in = mark + 2;
        const std::uint8_t code = mark[1];
        if (code == 0) {
            out[written++] = 0xff;
            continue;
        }
        segments.push_back({begin, written});
        begin = written;
        if (!restarts || code != JPEG_RST0 + (segments.size() - 1) % 8)
            break;
    }
    std::memset(out.data() + written, 0, out.size() - written);
    return true;
}

// libjpeg's YCbCr to RGB conversion, in its 16-bit fixed point.
struct ColourTables {
    std::array<int, 256> crRed, cbBlue, crGreen, cbGreen;
    ColourTables() {
        auto fix = [](double x) { return int(x * 65536 + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crRed[std::size_t(i)] = (fix(1.40200) * x + 32768) >> 16;
            cbBlue[std::size_t(i)] = (fix(1.77200) * x + 32768) >> 16;
            crGreen[std::size_t(i)] = -fix(0.71414) * x;
            cbGreen[std::size_t(i)] = -fix(0.34414) * x + 32768;
        }
    }
};

inline std::uint8_t clamp255(int value) {
    return std::uint8_t(std::clamp(value, 0, 255));
}

void writePixels(const Scan& scan, unsigned char* out, int width, int height) {
    if (scan.components.size() == 1) {
        const Component& grey = scan.components[0];
        for (int y = 0; y < height; ++y)
            std::memcpy(out + std::size_t(y) * std::size_t(width), grey.plane.data() + std::size_t(y) * std::size_t(grey.stride),
                        std::size_t(width));
        return;
    }
    static const ColourTables tables;
    const Component& luma = scan.components[std::size_t(scan.frameOrder[0])];
    const Component& blue = scan.components[std::size_t(scan.frameOrder[1])];
    const Component& red = scan.components[std::size_t(scan.frameOrder[2])];
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* yRow = luma.plane.data() + std::size_t(y / luma.expandY) * std::size_t(luma.stride);
        const std::uint8_t* bRow = blue.plane.data() + std::size_t(y / blue.expandY) * std::size_t(blue.stride);
        const std::uint8_t* rRow = red.plane.data() + std::size_t(y / red.expandY) * std::size_t(red.stride);
        unsigned char* pixel = out + std::size_t(y) * std::size_t(width) * 3;
        for (int x = 0; x < width; ++x, pixel += 3) {
            const int l = yRow[x / luma.expandX];
            const std::size_t cb = bRow[x / blue.expandX], cr = rRow[x / red.expandX];
            pixel[0] = clamp255(l + tables.crRed[cr]);
            pixel[1] = clamp255(l + ((tables.cbGreen[cb] + tables.crGreen[cr]) >> 16));
            pixel[2] = clamp255(l + tables.cbBlue[cb]);
        }
    }
}

}  // namespace

bool decodeAtAnEighth(const jpeg_decompress_struct& header, unsigned char* out, int width, int height) {
    Scan scan;
    if (width <= 0 || height <= 0 || !header.src || !prepare(header, scan))
        return false;
    std::vector<std::uint8_t> data;
    std::vector<Segment> segments;
    if (!unstuff(header.src->next_input_byte, header.src->bytes_in_buffer, scan.restartInterval > 0, data, segments))
        return false;
    const int mcus = scan.mcusPerRow * scan.mcuRows;
    const int intervals = scan.restartInterval > 0 ? (mcus + scan.restartInterval - 1) / scan.restartInterval : 1;
    if (int(segments.size()) < intervals)
        return false;
    // Runs of whole intervals side by side; without restart markers, one run.
    const int runs = std::min(intervals, mcus >= 4096 ? 8 : 1);
    std::atomic<bool> failed = false;
    if (runs == 1) {
        failed = !decodeMcus(scan, data.data(), segments, 0, mcus);
    } else {
        TaskGroup group;
        for (int run = 0; run < runs; ++run) {
            const int first = scan.restartInterval > 0 ? intervals * run / runs * scan.restartInterval : 0;
            const int last = scan.restartInterval > 0 ? std::min(mcus, intervals * (run + 1) / runs * scan.restartInterval) : mcus;
            group.add([&, first, last] {
                if (!decodeMcus(scan, data.data(), segments, first, last))
                    failed = true;
            });
        }
        group.wait();
    }
    if (failed)
        return false;
    writePixels(scan, out, width, height);
    return true;
}

}  // namespace lanternfold::imaging::detail
