#include "platform/imaging/JpegEighthDecoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "platform/imaging/JpegHuffmanTable.h"
#include "platform/threads/TaskGroup.h"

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
        // A refill holds 56 bits: three lookups of 12.
        bool fitted = true;
        for (int lookup = 0; lookup < 3 && fitted; ++lookup) {
            const JpegHuffmanTable::Skip many = table.skipMany(reader);
            // Past the last coefficient the block would have ended within the lookup.
            fitted = many.bits && k + many.advance < 64;
            if (fitted) [[likely]] {
                reader.skip(many.bits);
                if (many.endOfBlock)
                    return true;
                k += many.advance;
            }
        }
        if (fitted)
            continue;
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

// Reads the AC values of a block into it (zero beforehand), noting where in written.
inline bool readAc(JpegBitReader& reader, const JpegHuffmanTable& table, std::int16_t* block, int* written,
                   int& count) {
    for (int k = 1; k < 64; ++k) {
        reader.refill();
        JpegHuffmanTable::Symbol symbol;
        if (!table.decode(reader, symbol))
            return false;
        k += symbol.run;
        if (symbol.size) {
            const int at = kNatural[std::size_t(k)];
            block[at] = std::int16_t(symbol.value);
            written[count++] = at;
        } else if (symbol.run != 15) {
            break;
        }
    }
    return true;
}

// The entropy data of the next block of a component: its DC difference, and for a component
// decoded at 2 x 2 its AC values, written into block at the count natural indexes noted in
// written (block is zero beforehand).
inline bool readBlock(JpegBitReader& reader, const Component& component, int& difference, std::int16_t* block,
                      int* written, int& count) {
    reader.refill();
    JpegHuffmanTable::Symbol dc;
    if (!component.dc->decode(reader, dc))
        return false;
    difference = dc.value;
    count = 0;
    return component.scale == 1 ? skipAc(reader, *component.ac) : readAc(reader, *component.ac, block, written, count);
}

// Decoding at a block boundary: the block's place and the DC predictors.
struct Cursor {
    explicit Cursor(JpegBitReader start) : reader(start) {}
    JpegBitReader reader;
    int block = 0;  // in Scan::mcu
    int mcu = 0;
    int mcuX = 0, mcuY = 0;  // the MCU's column and row
    std::array<int, 4> predictors{};
    std::array<std::int16_t, 64> coefficients{};
    std::array<int, 64> written{};
};

// Writes the samples of the cursor's block from its DC value and, at 2 x 2, its AC values in
// the cursor (cleared after); moves the cursor to the next block.
void writeBlock(Scan& scan, Cursor& cursor, int difference, int count) {
    const McuBlock& at = scan.mcu[std::size_t(cursor.block)];
    Component& component = scan.components[std::size_t(at.component)];
    int& predictor = cursor.predictors[std::size_t(at.component)];
    predictor = int(unsigned(predictor) + unsigned(difference));
    const int x = (cursor.mcuX * component.h + at.x) * component.scale;
    const int y = (cursor.mcuY * component.v + at.y) * component.scale;
    std::uint8_t* out = component.plane.data() + std::size_t(y) * std::size_t(component.stride) + x;
    if (component.scale == 1) {
        *out = idct1x1(std::int16_t(predictor), component.quant[0]);
    } else if (count == 0) {
        // No AC value, as in most chroma blocks: idct2x2's four samples are all its DC term's.
        const int dc = int(unsigned(int(std::int16_t(predictor)) * int(component.quant[0])) << 2);
        out[0] = out[1] = out[component.stride] = out[component.stride + 1] = idctLimit(int((std::int64_t(dc) + 16) >> 5));
    } else {
        cursor.coefficients[0] = std::int16_t(predictor);
        idct2x2(cursor.coefficients.data(), component.quant.data(), out, component.stride);
        for (int i = 0; i < count; ++i)
            cursor.coefficients[std::size_t(cursor.written[std::size_t(i)])] = 0;
    }
    if (++cursor.block == int(scan.mcu.size())) {
        cursor.block = 0;
        ++cursor.mcu;
        if (++cursor.mcuX == scan.mcusPerRow) {
            cursor.mcuX = 0;
            ++cursor.mcuY;
        }
    }
}

inline bool decodeBlock(Scan& scan, Cursor& cursor) {
    const Component& component = scan.components[std::size_t(scan.mcu[std::size_t(cursor.block)].component)];
    int difference, count;
    if (!readBlock(cursor.reader, component, difference, cursor.coefficients.data(), cursor.written.data(), count))
        return false;
    writeBlock(scan, cursor, difference, count);
    return true;
}

// The MCUs [first, last) of one run of restart intervals, each interval from its segment.
bool decodeIntervals(Scan& scan, const std::uint8_t* data, const std::vector<Segment>& segments, int first, int last) {
    const int perInterval = scan.restartInterval;
    std::size_t segment = std::size_t(first / perInterval);
    Cursor cursor(JpegBitReader(data, segments[segment].begin));
    cursor.mcu = first;
    cursor.mcuX = first % scan.mcusPerRow;
    cursor.mcuY = first / scan.mcusPerRow;
    while (cursor.mcu < last) {
        if (cursor.mcu > first && cursor.mcu % perInterval == 0 && cursor.block == 0) {
            // The interval must end at its marker, within the last byte.
            const std::size_t used = cursor.reader.position(), end = segments[segment].end * 8;
            if (used > end || end - used >= 8)
                return false;
            ++segment;
            cursor.reader = JpegBitReader(data, segments[segment].begin);
            cursor.predictors.fill(0);
        }
        if (!decodeBlock(scan, cursor) || cursor.reader.position() > segments[segment].end * 8)
            return false;  // libjpeg would run out of data here
    }
    return true;
}

// Data without restart markers is still split: a helper decodes from a byte in the middle as
// if a block started there. Huffman codes resynchronise within a few symbols, so once the
// decode from the start reaches a block where the helper's began, as the same block of its
// MCU, everything the helper read from there on is the true decode; only DC values, which
// need the predictor, and the samples wait for it. A helper that never synchronises costs the
// decode nothing but the wait; a part no helper took is decoded on from the start.
struct Speculation {
    struct Record {
        std::uint32_t position;  // of the block's first bit
        std::int16_t difference;
        std::uint8_t block;      // in Scan::mcu
    };
    std::atomic<bool> claimed = false, done = false;
    std::size_t start = 0, stop = 0;  // bits: blocks starting in [start, stop)
    std::vector<Record> records;
    std::vector<std::int16_t> values;  // of each 2 x 2 block in turn: count, then index and value pairs
    std::size_t end = 0;               // after the last record's block
};

void speculate(const Scan& scan, const std::uint8_t* data, std::size_t dataEnd, Speculation& part) {
    JpegBitReader reader(data, part.start / 8);
    std::array<std::int16_t, 64> block{};
    std::array<int, 64> written;
    part.records.reserve((part.stop - part.start) / 16);
    part.end = part.start;
    int at = 0;
    while (reader.position() < part.stop) {
        const std::size_t position = reader.position();
        const Component& component = scan.components[std::size_t(scan.mcu[std::size_t(at)].component)];
        int difference, count;
        if (!readBlock(reader, component, difference, block.data(), written.data(), count) ||
            reader.position() > dataEnd)
            break;
        part.records.push_back({std::uint32_t(position), std::int16_t(difference), std::uint8_t(at)});
        if (component.scale == 2) {
            part.values.push_back(std::int16_t(count));
            for (int i = 0; i < count; ++i) {
                const std::size_t index = std::size_t(written[std::size_t(i)]);
                part.values.push_back(std::int16_t(index));
                part.values.push_back(block[index]);
                block[index] = 0;
            }
        }
        part.end = reader.position();
        at = (at + 1) % int(scan.mcu.size());
    }
}

// Takes the helper's blocks from record first on into the cursor's decode.
void adopt(Scan& scan, Cursor& cursor, const Speculation& part, std::size_t first, int mcus) {
    std::size_t value = 0;
    auto twoByTwo = [&](const Speculation::Record& record) {
        return scan.components[std::size_t(scan.mcu[record.block].component)].scale == 2;
    };
    for (std::size_t i = 0; i < first; ++i) {
        if (twoByTwo(part.records[i]))
            value += 1 + 2 * std::size_t(part.values[value]);
    }
    std::size_t i = first;
    for (; i < part.records.size() && cursor.mcu < mcus; ++i) {
        const Speculation::Record& record = part.records[i];
        int count = 0;
        if (twoByTwo(record)) {
            count = part.values[value++];
            for (int k = 0; k < count; ++k, value += 2) {
                cursor.written[std::size_t(k)] = part.values[value];
                cursor.coefficients[std::size_t(part.values[value])] = part.values[value + 1];
            }
        }
        writeBlock(scan, cursor, record.difference, count);
    }
    cursor.reader.seek(i < part.records.size() ? part.records[i].position : part.end);
}

bool decodeInParts(Scan& scan, const std::uint8_t* data, const Segment& segment, int mcus, int parts) {
    const std::size_t dataEnd = segment.end * 8;
    const auto speculations = std::make_unique<Speculation[]>(std::size_t(parts));
    for (int i = 1; i < parts; ++i) {
        speculations[i].start = (segment.begin + (segment.end - segment.begin) * std::size_t(i) / std::size_t(parts)) * 8;
        speculations[i - 1].stop = speculations[i].start;
    }
    speculations[parts - 1].stop = dataEnd;
    TaskGroup group;
    for (int i = 1; i < parts; ++i) {
        group.add([&scan, data, dataEnd, part = &speculations[i]] {
            if (part->claimed.exchange(true))
                return;
            struct Done {
                std::atomic<bool>& done;
                ~Done() {
                    done = true;
                    done.notify_all();
                }
            } done{part->done};
            speculate(scan, data, dataEnd, *part);
        });
    }
    Cursor cursor(JpegBitReader(data, segment.begin));
    auto decodeUpTo = [&](std::size_t bit) {
        while (cursor.mcu < mcus && cursor.reader.position() < bit) {
            if (!decodeBlock(scan, cursor) || cursor.reader.position() > dataEnd)
                return false;
        }
        return true;
    };
    bool decoded = true;
    for (int i = 1; i < parts && decoded && cursor.mcu < mcus; ++i) {
        Speculation& part = speculations[i];
        decoded = decodeUpTo(part.start);
        if (!decoded || !part.claimed.exchange(true))
            continue;  // no helper took the part: the decode goes on through it
        part.done.wait(false);
        std::size_t record = 0;
        while (decoded && cursor.mcu < mcus && cursor.reader.position() < part.end) {
            const std::size_t position = cursor.reader.position();
            while (record < part.records.size() && part.records[record].position < position)
                ++record;
            if (record < part.records.size() && part.records[record].position == position &&
                part.records[record].block == cursor.block) {
                adopt(scan, cursor, part, record, mcus);
                break;
            }
            decoded = decodeBlock(scan, cursor) && cursor.reader.position() <= dataEnd;
        }
    }
    decoded = decoded && decodeUpTo(dataEnd + 1);
    group.wait();
    return decoded && cursor.mcu == mcus && cursor.reader.position() <= dataEnd;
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

struct Unstuffed {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

// The entropy-coded data without its stuffed zero bytes, split at the restart markers, with
// room for the reader to look past the end. False when the markers are out of order or no
// marker ends the data before the file does (libjpeg then warns or fails).
bool unstuff(const std::uint8_t* in, std::size_t size, bool restarts, Unstuffed& out, std::vector<Segment>& segments) {
    constexpr std::size_t kSlack = 4096;  // more than an MCU of ten blocks reads past its data
    out.size = size + kSlack;
    out.bytes.reset(new std::uint8_t[out.size]);  // not zeroed: most of it is written next
    const std::uint8_t* const end = in + size;
    std::size_t written = 0, begin = 0;
    while (true) {
        const auto* mark = static_cast<const std::uint8_t*>(std::memchr(in, 0xff, std::size_t(end - in)));
        if (!mark || mark + 1 >= end)
            return false;
        std::memcpy(out.bytes.get() + written, in, std::size_t(mark - in));
        written += std::size_t(mark - in);
        in = mark + 2;
        const std::uint8_t code = mark[1];
        if (code == 0) {
            out.bytes[written++] = 0xff;
            continue;
        }
        segments.push_back({begin, written});
        begin = written;
        if (!restarts || code != JPEG_RST0 + (segments.size() - 1) % 8)
            break;
    }
    std::memset(out.bytes.get() + written, 0, std::min(out.size - written, kSlack));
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
    Unstuffed data;
    std::vector<Segment> segments;
    if (!unstuff(header.src->next_input_byte, header.src->bytes_in_buffer, scan.restartInterval > 0, data, segments))
        return false;
    const int mcus = scan.mcusPerRow * scan.mcuRows;
    const int intervals = scan.restartInterval > 0 ? (mcus + scan.restartInterval - 1) / scan.restartInterval : 1;
    if (int(segments.size()) < intervals)
        return false;
    std::atomic<bool> failed = false;
    if (scan.restartInterval == 0) {
        // Parts of at least 256 KB.
        const std::size_t bytes = segments[0].end - segments[0].begin;
        const int parts = int(std::clamp<std::size_t>(bytes >> 18, 1, 4));
        failed = !decodeInParts(scan, data.bytes.get(), segments[0], mcus, parts);
    } else {
        // Runs of whole intervals side by side.
        const int runs = std::min(intervals, mcus >= 4096 ? 8 : 1);
        TaskGroup group;
        for (int run = 0; run < runs; ++run) {
            const int first = intervals * run / runs * scan.restartInterval;
            const int last = std::min(mcus, intervals * (run + 1) / runs * scan.restartInterval);
            group.add([&, first, last] {
                if (!decodeIntervals(scan, data.bytes.get(), segments, first, last))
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
