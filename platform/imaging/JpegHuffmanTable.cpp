/*
 * Turns a JPEG table's code counts and symbols into the arrays the inline decoding methods index
 * by upcoming bits. One pass assigns the codes in order, filling the one-step lookup for short
 * codes and the per-length limits used to search for longer ones. For AC tables a second pass
 * works from those limits to precompute runs of whole symbols, so it has to come last.
 */
#include "platform/imaging/JpegHuffmanTable.h"

namespace lanternfold::imaging::detail {

bool JpegHuffmanTable::build(const std::uint8_t* bits, const std::uint8_t* symbols, bool dc) {
    int count = 0;
    for (int length = 1; length <= 16; ++length)
        count += bits[length];
    if (count > 256)
        return false;
    std::memcpy(symbols_.data(), symbols, std::size_t(count));
    lookup_.fill(0);
    // No candidate code is below 0, so -1 makes the search pass over a length that has no codes.
    maxCode_.fill(-1);
    // Canonical codes: consecutive within a length, doubled from one length to the next.
    int code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
        // Adding a code to this gives its symbol's index. With two codes of length 2 (0 and 1),
        // length 3 starts at code 4 and index 2, so the offset is -2 and code 5 finds symbol 3.
        valueOffset_[length] = index - code;
        for (int i = 0; i < bits[length]; ++i, ++code, ++index) {
            const int symbol = symbols[index];
            if (dc && symbol > 15)
                return false;
            if (length > kLookupBits)
                continue;
            const int run = symbol >> 4, size = symbol & 15;
            const int spare = kLookupBits - length;
            const int first = code << spare;
            // Every lookup index that starts with the code gets an entry: a 9-bit code leaves 2
            // spare bits, so it fills 4.
            for (int fill = 0; fill < (1 << spare); ++fill) {
                std::uint32_t entry;
                if (length + size <= kLookupBits) {
                    const int valueBits = size ? (fill >> (spare - size)) & ((1 << size) - 1) : 0;
                    const int value = size ? extend(valueBits, size) : 0;
                    const bool endOfBlock = !dc && size == 0 && run != 15;
                    entry = (std::uint32_t(value) << 16) | kFull | (endOfBlock ? kEndOfBlock : 0) |
                            std::uint32_t(size) << 9 | std::uint32_t(dc ? 0 : run) << 5 | std::uint32_t(length + size);
                } else {
                    entry = std::uint32_t(symbol) << 5 | std::uint32_t(length);
                }
                lookup_[std::size_t(first + fill)] = entry;
            }
        }
        if (bits[length])
            maxCode_[length] = code - 1;
        // libjpeg refuses a table whose codes overflow their length or use the all-ones code.
        if (code >= (1 << length))
            return false;
        code <<= 1;
    }
    if (!dc)
        buildSkips();
    return true;
}

void JpegHuffmanTable::buildSkips() {
    for (int bits = 0; bits < (1 << kSkipBits); ++bits) {
        int used = 0, advance = 0;
        bool endOfBlock = false;
        while (!endOfBlock) {
            // The canonical code at the start of what is left.
            int length = 1, symbol = -1;
            for (; length <= kSkipBits - used; ++length) {
                const int candidate = (bits >> (kSkipBits - used - length)) & ((1 << length) - 1);
                if (candidate <= maxCode_[length]) {
                    symbol = symbols_[std::size_t(valueOffset_[length] + candidate)];
                    break;
                }
            }
            if (symbol < 0 || used + length + (symbol & 15) > kSkipBits)
                break;
            const int run = symbol >> 4, size = symbol & 15;
            endOfBlock = size == 0 && run != 15;
            // Stopping here keeps the advance within 63, the AC coefficients of one block; the
            // symbol is left to skipLength.
            if (!endOfBlock && advance + run + 1 > 63)
                break;
            used += length + size;
            if (!endOfBlock)
                advance += run + 1;
        }
        // Only whole symbols are counted: four symbols of a 2-bit code and 1 value bit, each with
        // run 0, give 12 bits and an advance of 4.
        skip_[std::size_t(bits)] =
            std::uint16_t(used | advance << 5 | (endOfBlock ? kSkipEndOfBlock : 0));
    }
}

}  // namespace lanternfold::imaging::detail
