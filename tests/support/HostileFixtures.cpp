// Files that must never be decoded: a decompression bomb and documents of formats that
// other image libraries would render or follow.
#include "tests/support/MediaFixtures.h"

#include <array>
#include <vector>

#include <gio/gio.h>

#include "tests/support/TiffBuilder.h"

namespace lanternfold::test {

namespace {

// Table-driven CRC-32 as PNG defines it, working from the lowest bit up. The register starts as
// all ones and is inverted at the end, so empty input gives 0.
quint32 crc32(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char byte : bytes)
        c = table[(c ^ static_cast<uchar>(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// The length counts data alone while the checksum covers type and data: IEND has length 0 but
// still a checksum over its four letters. type must point to at least four characters.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type, 4) + data;
    return TiffBuilder::bigEndian32(static_cast<quint32>(data.size())) + typed + TiffBuilder::bigEndian32(crc32(typed));
}

// zlib stream (level 9) of `total` zero bytes, compressed in pieces so nothing large is
// ever held in memory.
QByteArray compressedZeros(quint64 total) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
    const std::vector<char> zeros(1 << 20, 0);
    std::vector<char> out(1 << 16);
    QByteArray result;
    quint64 fed = 0;
    bool done = false;
    while (!done) {
        // The last piece is whatever remains: 2,500,000 bytes go in as two pieces of 1,048,576 and
        // one of 402,848 when each is taken whole. If the converter takes less, fed grows only by
        // what it read and the rest is offered again.
        const gsize chunk = static_cast<gsize>(std::min<quint64>(zeros.size(), total - fed));
        const bool last = fed + chunk == total;
        gsize read = 0, written = 0;
        GError* error = nullptr;
        const GConverterResult status =
            g_converter_convert(G_CONVERTER(compressor), zeros.data(), chunk, out.data(), out.size(),
                                last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read, &written, &error);
        if (status == G_CONVERTER_ERROR) {
            g_clear_error(&error);
            g_object_unref(compressor);
            return {};
        }
        fed += read;
        result.append(out.data(), static_cast<qsizetype>(written));
        // Output may still be pending once all input is in. chunk is then 0 and last stays true,
        // so the loop goes on draining until the converter reports the end.
        done = status == G_CONVERTER_FINISHED;
    }
    g_object_unref(compressor);
    return result;
}

}  // namespace

QString writePngBomb(const QString& folder, const QString& name, quint32 width, quint32 height) {
    // A width of 50,000 gives 6,251 bytes a row, and 50,000 such rows make 312,550,000 bytes.
    // Widening to 64 bits first keeps the rounding and the product from wrapping.
    const quint64 rowBytes = 1 + (static_cast<quint64>(width) + 7) / 8;  // filter byte + 1-bit pixels
    const QByteArray idat = compressedZeros(rowBytes * height);
    if (idat.isEmpty())
        return {};
    QByteArray header = TiffBuilder::bigEndian32(width) + TiffBuilder::bigEndian32(height);
    header += QByteArray("\x01\x00\x00\x00\x00", 5);  // bit depth 1, grey, deflate, no filter, no interlace
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat)
                           + pngChunk("IEND", QByteArray());
    return writeFile(folder, name, png);
}

QByteArray svgDocument() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
        "<rect width=\"64\" height=\"48\" fill=\"red\"/></svg>\n");
}

QByteArray pdfDocument() {
    // A one-page PDF with a filled rectangle; offsets in the xref table are exact.
    const QByteArray content = "1 0 0 rg 0 0 64 48 re f";
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 48] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    // Five entries: number 0 heads the free list, then one for each object. An entry must be
    // exactly 20 bytes, hence the ten-digit padding and the space before each newline.
    QByteArray xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int i = 0; i < 4; ++i) {
        // The size before appending is the object's offset. The first object starts at 9, the
        // length of the header line, and is listed as 0000000009.
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The table is appended straight after the objects, so the present size is where it will
    // start.
    const QByteArray start = QByteArray::number(pdf.size());
    return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
}

QByteArray mvgDocument() {
    return QByteArrayLiteral("push graphic-context\nviewbox 0 0 64 48\nfill red\nrectangle 0,0 64,48\npop graphic-context\n");
}

QByteArray m3uPlaylist(const QString& target) {
    return "#EXTM3U\n#EXTINF:2,clip\n" + target.toUtf8() + "\n";
}

QByteArray hlsPlaylist(const QString& target) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n"
           + target.toUtf8() + "\n#EXT-X-ENDLIST\n";
}

QByteArray ffconcatScript(const QString& target) {
    return "ffconcat version 1.0\nfile '" + target.toUtf8() + "'\n";
}

}  // namespace lanternfold::test
