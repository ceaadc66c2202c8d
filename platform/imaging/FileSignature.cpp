/*
 * Tells a file's format from its first bytes, whatever its name says. Descriptors and byte arrays
 * are both brought into a Head, which signatureOf compares with the known openings;
 * hasRawSignature then narrows the result to the kinds that may hold raw photos.
 */
#include "platform/imaging/FileSignature.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace lanternfold::imaging::detail {

namespace {

// The furthest comparison ends at byte 12, so this covers them all.
constexpr int headLength = 16;

// The first bytes of the file; fewer when it is shorter.
struct Head {
    unsigned char bytes[headLength] = {};
    ssize_t length = 0;

    bool startsWith(const char* prefix, std::size_t size, std::size_t at = 0) const {
        // The length check keeps the zero padding from matching: a file of just the three bytes
        // II* would otherwise pass for a TIFF.
        return length >= ssize_t(at + size) && std::memcmp(bytes + at, prefix, size) == 0;
    }
};

Head readHead(int descriptor) {
    Head head;
    // pread leaves the descriptor's position alone, so a decoder can still read from where it
    // stood.
    head.length = ::pread(descriptor, head.bytes, headLength, 0);
    // A failed read counts as an empty head, which matches nothing.
    if (head.length < 0)
        head.length = 0;
    return head;
}

std::optional<FileSignature> signatureOf(const Head& head) {
    if (head.startsWith("\xFF\xD8\xFF", 3))
        return FileSignature::jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n", 8))
        return FileSignature::png;
    for (const char* tiff : {"II*\0", "MM\0*", "II+\0", "MM\0+"})
        if (head.startsWith(tiff, 4))
            return FileSignature::tiff;
    for (const char* raw : {"IIRO", "IIRS", "MMOR", "IIU\0"})
        if (head.startsWith(raw, 4))
            return FileSignature::tiffLikeRaw;
    if (head.startsWith("FUJIFILM", 8))
        return FileSignature::fujifilmRaw;
    // The first four bytes hold the box's size, which varies, so the type is looked for after
    // them.
    if (head.startsWith("ftyp", 4, 4))
        return FileSignature::isoMedia;
    if (head.startsWith("RIFF", 4) && head.startsWith("WEBP", 4, 8))
        return FileSignature::webp;
    return std::nullopt;
}

}  // namespace

std::optional<FileSignature> readFileSignature(int descriptor) {
    return signatureOf(readHead(descriptor));
}

std::optional<FileSignature> fileSignatureOf(const QByteArray& bytes) {
    Head head;
    head.length = std::min<ssize_t>(headLength, bytes.size());
    std::memcpy(head.bytes, bytes.constData(), std::size_t(head.length));
    return signatureOf(head);
}

bool hasRawSignature(int descriptor) {
    const Head head = readHead(descriptor);
    const std::optional<FileSignature> signature = signatureOf(head);
    if (!signature)
        return false;
    switch (*signature) {
    case FileSignature::tiff:
    case FileSignature::tiffLikeRaw:
    case FileSignature::fujifilmRaw:
        // An ordinary TIFF gives true as well, since its opening bytes do not set it apart from a
        // raw file built on TIFF.
        return true;
    case FileSignature::isoMedia:
        // The brand follows the box type, at byte 8; other ISO media, such as HEIF, are not raw.
        return head.startsWith("crx ", 4, 8);
    default:
        return false;
    }
}

}  // namespace lanternfold::imaging::detail
