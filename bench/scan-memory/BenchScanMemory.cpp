// bench-scan-memory [--build BUILD]   (BUILD: a build folder, by default this one's)
//
// Peak memory and time of `fernwick-scan --folder DIR --json` on folders of one file and a
// copy, and of one file and six copies, of each of:
// - an ordinary photo: a photo-like 12-megapixel JPEG (the reference of each line);
// - an interlaced 16-bit RGBA PNG of 14000 x 14000 pixels (1.5 MB of zeros);
// - a HEIC of 8000 x 6000;
// - a sparse DNG of 14000 x 14000 (4 KB on disk, the rest a hole);
// - a progressive 4:2:0 JPEG of 14000 x 14000 with 2,647 scans of zeros.
// Prints each folder's peak RSS and wall time, and both as ratios to the ordinary photos'.
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchFolderScan.h"
#include "bench/common/BenchProcess.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold::bench;
namespace fixtures = lanternfold::test;

namespace {

// Shifting instead of copying memory gives the same bytes on any host. 14000, or 0x36B0, becomes
// 00 00 36 B0.
QByteArray bigEndian32(quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// The length field counts the data alone, while the CRC covers the type and the data. That is why
// the two are joined before the checksum and the length is written apart. type must hold at least
// four characters.
void appendPngChunk(QFile& file, const char* type, const QByteArray& data) {
    QByteArray chunk = QByteArray(type, 4) + data;
    file.write(bigEndian32(quint32(data.size())));
    file.write(chunk);
    file.write(bigEndian32(quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size())))));
}

// An Adam7-interlaced PNG of 16-bit RGBA zeros, compressed as it is written.
QString writeInterlacedPng(const QString& path, int side) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("\x89PNG\r\n\x1a\n", 8);
    // After width and height come bit depth 16, colour type 6 (RGBA), compression 0, filter 0 and
    // interlace 1 (Adam7). The explicit length 5 keeps the zero bytes, which would otherwise end
    // the string.
    appendPngChunk(file, "IHDR", bigEndian32(side) + bigEndian32(side) + QByteArray("\x10\x06\x00\x00\x01", 5));
    z_stream zip{};
    deflateInit(&zip, 9);
    QByteArray compressed;
    std::vector<unsigned char> out(1 << 20);
    // Compresses one piece of input through the reused 1 MiB buffer. A full buffer may mean that
    // more output is waiting, so deflate runs again until it leaves room; by then it has taken all
    // the input, and bytes may go out of scope.
    const auto feed = [&](const QByteArray& bytes, int flush) {
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        zip.avail_in = uInt(bytes.size());
        do {
            zip.next_out = out.data();
            zip.avail_out = uInt(out.size());
            deflate(&zip, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - zip.avail_out));
        } while (zip.avail_out == 0);
    };
    // Adam7's seven passes, each pair as x then y: the first pixel a pass takes, and below it the
    // distance to the next.
    const int starts[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    const int steps[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    for (int pass = 0; pass < 7; ++pass) {
        // Rounds up, so that a last partial step still counts its pixel. For side 14000, pass 0 is
        // (14000 + 7) / 8 = 1750 wide and the last pass is 14000 by 7000.
        const int width = (side - starts[pass][0] + steps[pass][0] - 1) / steps[pass][0];
        const int height = (side - starts[pass][1] + steps[pass][1] - 1) / steps[pass][1];
        // A filter byte of 0 (none) leads each row, then eight bytes a pixel: four channels of 16
        // bits. The last pass has rows of 112,001 bytes.
        const QByteArray row(1 + qsizetype(width) * 8, '\0');
        for (int y = 0; y < height; ++y)
            feed(row, Z_NO_FLUSH);
    }
    // Drains what deflate still holds and ends the stream. It has to come before deflateEnd, and
    // the IDAT chunk after both, since its length is written ahead of its data.
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&zip);
    appendPngChunk(file, "IDAT", compressed);
    appendPngChunk(file, "IEND", QByteArray());
    return path;
}

// Entropy-coded bits, with 0xFF stuffed.
class BitWriter {
public:
    // Writes the low count bits, highest first. A count of 0 writes nothing, which zeroBlocks
    // relies on for a run of one block.
    void put(quint32 bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = quint8(current_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8)
                flushByte();
        }
    }
    // Fills the last byte with 1 bits, as JPEG expects before a marker, and adds nothing when the
    // bits already end on a byte. flushByte sets filled_ back to 0, which ends the loop.
    QByteArray finish() {
        while (filled_ != 0)
            put(1, 1);
        return std::exchange(bytes_, {});
    }

private:
    void flushByte() {
        bytes_.append(char(current_));
        // Without the zero byte after it, a decoder would take an 0xFF in the data for the start
        // of a marker.
        if (current_ == 0xFF)
            bytes_.append('\0');
        current_ = 0;
        filled_ = 0;
    }
    QByteArray bytes_;
    quint8 current_ = 0;
    int filled_ = 0;
};

// The length counts its own two bytes but not the marker code: a 65-byte payload gives 67. It has
// 16 bits, so a payload may be at most 65,533 bytes.
QByteArray marker(quint8 code, const QByteArray& payload) {
    const quint16 length = quint16(payload.size() + 2);
    return QByteArray("\xFF", 1) + char(code) + char(length >> 8) + char(length & 0xFF) + payload;
}

// A progressive 4:2:0 JPEG of zeros: one interleaved DC scan, then for each component and
// each AC coefficient a first scan at a point transform of 13 and 13 refinements, 2,647 scans.
QString writeManyScanJpeg(const QString& path, int side) {
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += marker(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    QByteArray frame;
    frame += char(8);
    frame += char(side >> 8);
    frame += char(side & 0xFF);
    frame += char(side >> 8);
    frame += char(side & 0xFF);
    frame += char(3);
    // Three bytes a component: id, sampling, quantisation table. 0x22 gives luma two blocks each
    // way to chroma's one (0x11), which makes the image 4:2:0.
    frame += QByteArray("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9);
    jpeg += marker(0xC2, frame);
    // DC table 0: the one category 0, code "0". AC table 0: EOBRUN symbols 0x00 to 0xE0, 4 bits each.
    QByteArray tables;
    tables += char(0x00);
    tables += char(1);
    tables += QByteArray(15, '\0');
    tables += char(0);
    tables += char(0x10);
    tables += QByteArray(3, '\0');
    // Fifteen codes of four bits, 0000 to 1110; JPEG keeps the all-ones code unused. Codes are
    // handed out in symbol order, so the code for symbol r << 4 is r itself, and zeroBlocks can
    // write r directly.
    tables += char(15);
    tables += QByteArray(12, '\0');
    for (int r = 0; r < 15; ++r)
        tables += char(r << 4);
    jpeg += marker(0xC4, tables);
    const auto scanHeader = [](const QByteArray& components, int ss, int se, int ah, int al) {
        QByteArray header;
        header += char(components.size());
        for (const char component : components) {
            header += component;
            header += char(0x00);
        }
        header += char(ss);
        header += char(se);
        header += char(ah << 4 | al);
        return marker(0xDA, header);
    };
    // DC: six blocks to an MCU of 16 x 16 pixels.
    {
        BitWriter bits;
        // Side 14000 gives 875 x 875 = 765,625 MCUs, so 4,593,750 one-bit codes, each saying that
        // the DC value does not change.
        const qint64 mcus = qint64((side + 15) / 16) * ((side + 15) / 16);
        for (qint64 i = 0; i < mcus * 6; ++i)
            bits.put(0, 1);
        jpeg += scanHeader(QByteArray("\x01\x02\x03", 3), 0, 0, 0, 0) + bits.finish();
    }
    // Codes that many empty blocks as end-of-band runs: four bits for r, then r bits for what the
    // run has above 2^r. The data also fits the refinement scans, because no coefficient is ever
    // nonzero and so no correction bits are due.
    const auto zeroBlocks = [](qint64 blocks) {
        BitWriter bits;
        while (blocks > 0) {
            // The largest run the table can express: r = 14 covers 16,384 to 32,767, and the full
            // run is written as 14 followed by 16,383 in 14 bits.
            const qint64 run = std::min<qint64>(blocks, 32767);
            int r = 0;
            while ((qint64(2) << r) <= run)
                ++r;
            bits.put(quint32(r), 4);
            bits.put(quint32(run - (qint64(1) << r)), r);
            blocks -= run;
        }
        return bits.finish();
    };
    // A scan of a single component counts that component's own blocks, not whole MCUs: 1750 a side
    // for luma and 875 for chroma at side 14000.
    const qint64 lumaSide = (side + 7) / 8, chromaSide = (side / 2 + 7) / 8;
    const QByteArray lumaData = zeroBlocks(lumaSide * lumaSide), chromaData = zeroBlocks(chromaSide * chromaSide);
    for (int component = 1; component <= 3; ++component)
        for (int k = 1; k < 64; ++k)
            for (int al = 13; al >= 0; --al) {
                // The first scan of a coefficient has ah 0; each later one names the al before it,
                // so al must fall by one a scan. 3 components x 63 coefficients x 14 scans make
                // 2,646, and the DC scan one more.
                const int ah = al == 13 ? 0 : al + 1;
                jpeg += scanHeader(QByteArray(1, char(component)), k, k, ah, al) +
                        (component == 1 ? lumaData : chromaData);
            }
    jpeg += QByteArray("\xFF\xD9", 2);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return {};
    return path;
}

// write returns the path, or an empty string on failure, which makes main skip the kind.
struct Kind {
    const char* name;
    std::function<QString(const QString& path)> write;
    const char* extension;
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    // Needs the application object to exist. The default is two levels above the executable's
    // folder, and --build replaces it.
    QString build = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).canonicalFilePath();
    if (!BenchArguments().text("--build", "BUILD", &build).parse(argc, argv))
        return 2;
    QTemporaryDir work;
    const std::vector<Kind> kinds = {
        {"ordinary photo", [](const QString& path) {
             const QFileInfo info(path);
             return fixtures::writePhotoLikeJpeg(info.path(), info.fileName());
         }, "jpg"},
        {"interlaced 16-bit PNG 14000^2", [](const QString& path) { return writeInterlacedPng(path, 14000); }, "png"},
        {"HEIC 8000x6000", [](const QString& path) {
             const QFileInfo info(path);
             return fixtures::writeHeic(info.path(), info.fileName(), QSize(8000, 6000));
         }, "heic"},
        {"sparse DNG 14000^2", [](const QString& path) { return fixtures::writeSparseDng(path, {14000, 14000}); }, "dng"},
        {"progressive JPEG 14000^2, 2647 scans", [](const QString& path) { return writeManyScanJpeg(path, 14000); },
         "jpg"},
    };
    // One reference for each round, so that ratios compare folders with the same number of files.
    // They are taken from the first entry of kinds, which therefore has to stay the ordinary
    // photo.
    std::optional<ScanRun> reference[2];
    for (const Kind& kind : kinds) {
        const QString source = work.filePath(QStringLiteral("source.") + QString::fromLatin1(kind.extension));
        if (kind.write(source).isEmpty()) {
            std::printf("%-40s could not be written\n", kind.name);
            continue;
        }
        // The file's length with its holes counted, so for the sparse DNG far more than the disk
        // space it takes.
        const qint64 onDisk = QFileInfo(source).size();
        for (int round = 0; round < 2; ++round) {
            const int copies = round == 0 ? 1 : 6;
            // The difference of pointers is the kind's index; it holds because kind refers to the
            // element inside the vector, not to a copy.
            const QString folder = work.filePath(QStringLiteral("folder-%1-%2").arg(&kind - kinds.data()).arg(copies));
            QDir().mkpath(folder);
            // Copied with its holes: the DNG's are most of it.
            for (int copy = 0; copy <= copies; ++copy)
                QProcess::execute(QStringLiteral("cp"),
                                  {QStringLiteral("--sparse=always"), source,
                                   QStringLiteral("%1/copy-%2.%3").arg(folder).arg(copy).arg(kind.extension)});
            const std::optional<ScanRun> run = folderScan(kind.name, build, folder);
            // Removed before the result is looked at, so a failed scan leaves no folder behind
            // either and the next has the space.
            QDir(folder).removeRecursively();
            if (!run) {
                std::printf("%-40s 1 + %d copies: the scan failed\n", kind.name, copies);
                continue;
            }
            if (&kind == kinds.data())
                reference[round] = run;
            std::printf("%-40s 1 + %d copies (%lld bytes each): peak %7.1f MiB, %6.2f s", kind.name, copies,
                        static_cast<long long>(onDisk), run->peakMiB, run->wall);
            // With no reference, or one of zero, the ratios are left out rather than divided by
            // it. The ordinary photo is its own reference and prints x1.00.
            if (reference[round] && reference[round]->peakMiB > 0 && reference[round]->wall > 0)
                std::printf("  (x%.2f memory, x%.2f time of ordinary photos)", run->peakMiB / reference[round]->peakMiB,
                            run->wall / reference[round]->wall);
            std::printf("\n");
        }
        QFile::remove(source);
    }
    return 0;
}
