#pragma once

#include <optional>

#include <QByteArray>

namespace lanternfold::imaging::detail {

// What the first bytes of a file announce, among the formats our loaders may open. Checked
// before any loader sees the file: a PDF, SVG, GIF or text named like a photo has none, so
// no library that could parse it is ever handed it.
enum class FileSignature {
    jpeg,          // FF D8 FF
    png,           // 89 "PNG" CR LF 1A LF
    tiff,          // "II*\0", "MM\0*" and BigTIFF "II+\0", "MM\0+" (also DNG, CR2, NEF, ARW)
    tiffLikeRaw,   // Olympus "IIRO", "IIRS", "MMOR" and Panasonic "IIU\0"
    fujifilmRaw,   // "FUJIFILM"
    isoMedia,      // "....ftyp": HEIF, AVIF, and CR3 with the brand "crx "
    webp,          // "RIFF....WEBP"
};

// The signature of the regular file open at descriptor (read without moving its offset),
// or none.
std::optional<FileSignature> readFileSignature(int descriptor);
// The signature of a file whose bytes (or its first bytes) are in memory.
std::optional<FileSignature> fileSignatureOf(const QByteArray& bytes);

// Whether the file is one LibRaw may open: a TIFF-structured RAW, a Fujifilm RAF or a
// Canon CR3 (ISO media with the brand "crx ").
bool hasRawSignature(int descriptor);

}  // namespace lanternfold::imaging::detail
