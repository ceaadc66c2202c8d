/*
 * Builds a big-endian TIFF stream in two passes over a tree of directories. The adders only
 * collect entries, because no offset is known until the tree is complete. build() then runs
 * layout(), which sorts the entries and gives directories and out-of-line values their positions,
 * and write(), which copies everything to those positions in a buffer of the final size. Both
 * passes must agree on which values lie out of line: blobs, and values over four bytes.
 */
#include "tests/support/TiffBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lanternfold::test {

namespace {

int typeSize(TiffBuilder::Type type) {
    switch (type) {
    case TiffBuilder::shortType: return 2;
    case TiffBuilder::longType: return 4;
    case TiffBuilder::rational:
    case TiffBuilder::srational: return 8;
    default: return 1;
    }
}

// Rounds up to an even size, 5 to 6, so that whatever follows starts on an even offset.
quint32 padded(quint32 size) { return size + (size & 1u); }

// Copies without growing out, so the target range must already exist; build() allocates it from
// the cursor layout() ends on.
void put(QByteArray& out, quint32 at, const QByteArray& bytes) {
    std::memcpy(out.data() + at, bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

QByteArray TiffBuilder::bigEndian16(quint16 value) {
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(value >> 8);
    bytes[1] = static_cast<char>(value & 0xff);
    return bytes;
}

QByteArray TiffBuilder::bigEndian32(quint32 value) {
    return bigEndian16(static_cast<quint16>(value >> 16)) + bigEndian16(static_cast<quint16>(value & 0xffff));
}

void TiffBuilder::Ifd::add(quint16 tag, Type type, quint32 count, QByteArray bigEndianValue) {
    entries_.push_back(Entry{tag, type, count, std::move(bigEndianValue)});
}

void TiffBuilder::Ifd::addAscii(quint16 tag, const QByteArray& text) {
    QByteArray value = text;
    // The terminating NUL is part of the entry's count: a text of 5 characters gives 6.
    value.append('\0');
    add(tag, ascii, static_cast<quint32>(value.size()), value);
}

void TiffBuilder::Ifd::addShorts(quint16 tag, const std::vector<quint16>& values) {
    QByteArray value;
    for (quint16 v : values)
        value += bigEndian16(v);
    add(tag, shortType, static_cast<quint32>(values.size()), value);
}

void TiffBuilder::Ifd::addLongs(quint16 tag, const std::vector<quint32>& values) {
    QByteArray value;
    for (quint32 v : values)
        value += bigEndian32(v);
    add(tag, longType, static_cast<quint32>(values.size()), value);
}

void TiffBuilder::Ifd::addSRationals(quint16 tag, const std::vector<double>& values) {
    QByteArray value;
    for (double v : values) {
        // Four decimals survive: -1.5 becomes -15000 over 10000, and the cast through qint32 keeps
        // the sign as two's complement.
        value += bigEndian32(static_cast<quint32>(static_cast<qint32>(std::lround(v * 10000))));
        value += bigEndian32(10000);
    }
    add(tag, srational, static_cast<quint32>(values.size()), value);
}

void TiffBuilder::Ifd::addRationals(quint16 tag, const std::vector<double>& values) {
    QByteArray value;
    for (double v : values) {
        value += bigEndian32(static_cast<quint32>(std::lround(v * 10000)));
        value += bigEndian32(10000);
    }
    add(tag, rational, static_cast<quint32>(values.size()), value);
}

void TiffBuilder::Ifd::addUndefined(quint16 tag, const QByteArray& bytes) {
    add(tag, undefined, static_cast<quint32>(bytes.size()), bytes);
}

TiffBuilder::Ifd& TiffBuilder::Ifd::addSubIfd(quint16 tag) {
    children_.push_back(std::make_unique<Ifd>());
    Entry entry{tag, longType, 1, QByteArray()};
    // The child lives behind a unique_ptr, so this pointer and the returned reference stay valid
    // as children_ grows.
    entry.child = children_.back().get();
    entries_.push_back(std::move(entry));
    return *children_.back();
}

void TiffBuilder::Ifd::addOffsetOf(quint16 tag, QByteArray blob) {
    Entry entry{tag, longType, 1, std::move(blob)};
    // The flag keeps even a blob of four bytes or fewer out of line, because the tag must hold an
    // offset and not the bytes.
    entry.isBlob = true;
    entries_.push_back(std::move(entry));
}

TiffBuilder::Ifd& TiffBuilder::Ifd::next() {
    if (!next_)
        next_ = std::make_unique<Ifd>();
    return *next_;
}

void TiffBuilder::layout(Ifd& ifd, quint32& cursor) {
    // TIFF wants entries in ascending tag order; the stable sort leaves equal tags in the order
    // they were added.
    std::stable_sort(ifd.entries_.begin(), ifd.entries_.end(),
                     [](const Ifd::Entry& a, const Ifd::Entry& b) { return a.tag < b.tag; });
    ifd.offset_ = cursor;
    // Entry count, 12 bytes per entry and the next directory's offset: two entries at offset 8
    // take 30 bytes, so their data starts at 38.
    cursor += 2 + 12 * static_cast<quint32>(ifd.entries_.size()) + 4;
    for (Ifd::Entry& entry : ifd.entries_) {
        if (entry.child)
            continue;
        if (entry.isBlob || entry.value.size() > 4) {
            entry.dataOffset = cursor;
            cursor += padded(static_cast<quint32>(entry.value.size()));
        }
    }
    for (auto& child : ifd.children_)
        layout(*child, cursor);
    if (ifd.next_)
        layout(*ifd.next_, cursor);
}

void TiffBuilder::write(const Ifd& ifd, QByteArray& out) const {
    quint32 at = ifd.offset_;
    put(out, at, bigEndian16(static_cast<quint16>(ifd.entries_.size())));
    at += 2;
    for (const Ifd::Entry& entry : ifd.entries_) {
        put(out, at, bigEndian16(entry.tag) + bigEndian16(entry.type) + bigEndian32(entry.count));
        if (entry.child) {
            put(out, at + 8, bigEndian32(entry.child->offset_));
        } else if (entry.isBlob) {
            put(out, at + 8, bigEndian32(entry.dataOffset));
            put(out, entry.dataOffset, entry.value);
        } else if (entry.value.size() > 4) {
            Q_ASSERT(entry.value.size() == static_cast<qsizetype>(entry.count) * typeSize(entry.type));
            put(out, at + 8, bigEndian32(entry.dataOffset));
            put(out, entry.dataOffset, entry.value);
        } else {
            // Unused bytes stay zero from build(): a SHORT of 1 is stored as 00 01 00 00.
            put(out, at + 8, entry.value);  // left-justified in the value field
        }
        at += 12;
    }
    put(out, at, bigEndian32(ifd.next_ ? ifd.next_->offset_ : 0));
    for (const auto& child : ifd.children_)
        write(*child, out);
    if (ifd.next_)
        write(*ifd.next_, out);
}

QByteArray TiffBuilder::build() {
    // The header takes the first 8 bytes, so the root directory starts at 8, the offset written
    // into the header below.
    quint32 cursor = 8;
    layout(root_, cursor);
    QByteArray out(static_cast<qsizetype>(cursor), '\0');
    put(out, 0, QByteArray("MM") + bigEndian16(42) + bigEndian32(8));
    write(root_, out);
    return out;
}

}  // namespace lanternfold::test
