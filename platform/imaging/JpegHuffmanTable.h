#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace lanternfold::imaging::detail {

// Bits of entropy-coded JPEG data with the stuffed zero bytes already taken out, read from
// the most significant bit of each byte. The data must be followed by at least 8 readable
// bytes (they may be anything).
class JpegBitReader {
public:
    JpegBitReader(const std::uint8_t* data, std::size_t startByte) : start_(data), next_(data + startByte) {}

    // At least 56 bits ahead in the buffer.
    void refill() {
        std::uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        buffer_ |= __builtin_bswap64(word) >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }
    std::uint32_t peek(int bits) const { return std::uint32_t(buffer_ >> (64 - bits)); }
    void skip(int bits) {
        buffer_ <<= bits;
        count_ -= bits;
    }
    // The next bits (1 to 16) as a number; refill() first.
    std::uint32_t take(int bits) {
        const std::uint32_t value = peek(bits);
        skip(bits);
        return value;
    }
    // Reads on from bit of the data.
    void seek(std::size_t bit) {
        next_ = start_ + bit / 8;
        buffer_ = 0;
        count_ = 0;
        refill();
        skip(int(bit % 8));
    }
    // Bits used since the start of the data.
    std::size_t position() const { return std::size_t(next_ - start_) * 8 - std::size_t(count_); }

private:
    const std::uint8_t* start_;
    const std::uint8_t* next_;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
};

// A Huffman table of a JPEG file for decoding. A lookup of the next kLookupBits bits gives,
// for a code that short, its length, the symbol's run and size, and when the value bits fit
// too, the value already sign-extended, so most symbols take one lookup.
class JpegHuffmanTable {
public:
    static constexpr int kLookupBits = 11;

    struct Symbol {
        int length;  // code and value bits
        int run;     // zero coefficients before this one (AC)
        int size;    // value bits; 0 for an end of block or a run of 16 zeros (AC)
        int value;   // the coefficient (DC: the difference)
    };

    // From a table's code counts (bits[1..16]) and symbols. False for a table that libjpeg
    // would refuse, or a DC table with a symbol above 15.
    bool build(const std::uint8_t* bits, const std::uint8_t* symbols, bool dc);

    // The next symbol; the reader must hold 32 bits or more (after refill()). False for a
    // code the table does not have.
    bool decode(JpegBitReader& reader, Symbol& symbol) const {
        const std::uint32_t entry = lookup_[reader.peek(kLookupBits)];
        if (entry & kFull) [[likely]] {
            symbol = {int(entry & 31), int(entry >> 5) & 15, int(entry >> 9) & 15, int(std::int32_t(entry) >> 16)};
            reader.skip(symbol.length);
            return true;
        }
        int codeLength = int(entry & 31);
        int code = 0;
        if (codeLength == 0) {
            // Longer than the lookup: the canonical search.
            const std::uint32_t bits16 = reader.peek(16);
            for (codeLength = kLookupBits + 1; codeLength <= 16; ++codeLength) {
                const int candidate = int(bits16 >> (16 - codeLength));
                if (candidate <= maxCode_[codeLength]) {
                    code = symbols_[valueOffset_[codeLength] + candidate];
                    break;
                }
            }
            if (codeLength > 16)
                return false;
        } else {
            code = int(entry >> 5) & 0xff;
        }
        reader.skip(codeLength);
        const int size = code & 15;
        const int value = size ? extend(int(reader.take(size)), size) : 0;
        symbol = {codeLength + size, code >> 4, size, value};
        return true;
    }

    // Total bits of the next symbol and its value, and how far it moves the coefficient index
    // (0 for an end of block); -1 for a code the table does not have. For skipping an AC
    // symbol whose value is not wanted.
    int skipLength(const JpegBitReader& reader, int& advance) const {
        const std::uint32_t entry = lookup_[reader.peek(kLookupBits)];
        if (entry & kFull) [[likely]] {
            advance = (entry & kEndOfBlock) ? 0 : int(entry >> 5 & 15) + 1;
            return int(entry & 31);
        }
        JpegBitReader copy = reader;
        Symbol symbol;
        if (!decode(copy, symbol))
            return -1;
        advance = symbol.size == 0 && symbol.run != 15 ? 0 : symbol.run + 1;
        return symbol.length;
    }

    // AC symbols whose values are not wanted, several to a lookup: the bits of the whole
    // symbols (with their value bits) at the start of the next kSkipBits bits, how far they
    // move the coefficient index, and whether the last is an end of block. No bits: the next
    // symbol does not fit, take it with skipLength.
    static constexpr int kSkipBits = 12;
    struct Skip {
        int bits, advance;
        bool endOfBlock;
    };
    Skip skipMany(const JpegBitReader& reader) const {
        const std::uint16_t entry = skip_[reader.peek(kSkipBits)];
        return {entry & 31, entry >> 5 & 127, (entry & kSkipEndOfBlock) != 0};
    }

    static int extend(int bits, int size) { return bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits; }

private:
    // Entries: bits 0-4 length, then for a full entry (code and value bits in the lookup)
    // run (5-8), size (9-12), kEndOfBlock, kFull and the value (16-31); for a code in the
    // lookup whose value bits are not, the code's length and its symbol (5-12); 0 for a
    // longer code.
    static constexpr std::uint32_t kEndOfBlock = 1u << 13;
    static constexpr std::uint32_t kFull = 1u << 14;

    static constexpr std::uint16_t kSkipEndOfBlock = 1u << 12;
    void buildSkips();

    std::array<std::uint32_t, 1 << kLookupBits> lookup_{};
    std::array<std::uint16_t, 1 << kSkipBits> skip_{};
    std::array<int, 18> maxCode_{};
    std::array<int, 17> valueOffset_{};
    std::array<std::uint8_t, 256> symbols_{};
};

}  // namespace lanternfold::imaging::detail
