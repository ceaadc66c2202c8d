/*
 * Makes test pictures and writes them to disk in several formats. Most pixels are drawn as a
 * QImage, handed to libvips by toVips, encoded by saveToBuffer and stored by writeFile, which
 * makes the folder and returns the path. The JPEG writer also splices in an EXIF block,
 * progressive JPEGs go through libjpeg, and GIF and PPM are put together by hand. libvips must be
 * initialised before use, which toVips and the functions that open files with it see to. Its
 * failures are thrown as VError; the HEIC writer, the converter and the header probe turn them
 * into an empty or false result.
 */
#include "tests/support/MediaFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>

#include <jpeglib.h>
#include <vips/vips8>

#include "platform/imaging/ImageDecoder.h"
#include "tests/support/TiffBuilder.h"

namespace lanternfold::test {

namespace {

// A vips image owning a tightly packed copy of the pixels (3 or 4 bands, 8 bit).
vips::VImage toVips(const QImage& image, bool withAlpha) {
    imaging::initialiseImageLibraries();
    const QImage converted = image.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = withAlpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(converted.width()) * bands;
    const size_t size = rowBytes * static_cast<size_t>(converted.height());
    // The image takes this block over and releases it with g_free, so it has to come from
    // g_malloc.
    auto* pixels = static_cast<uchar*>(g_malloc(size));
    // QImage pads each line to a multiple of four bytes and libvips expects none: at width 5, an
    // RGB line is 15 bytes stored in 16. One copy of the whole block would skew the picture.
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(pixels + rowBytes * y, converted.constScanLine(y), rowBytes);
    return vips::VImage::new_from_memory_steal(pixels, size, converted.width(), converted.height(), bands,
                                               VIPS_FORMAT_UCHAR);
}

// The call uses up options, so the caller must not free or reuse them. libvips allocates the
// buffer, which is copied and then released here; a failed encode throws before that.
QByteArray saveToBuffer(const vips::VImage& image, const char* suffix, vips::VOption* options) {
    void* buffer = nullptr;
    size_t length = 0;
    image.write_to_buffer(suffix, &buffer, &length, options);
    QByteArray bytes(static_cast<const char*>(buffer), static_cast<qsizetype>(length));
    g_free(buffer);
    return bytes;
}

// Metadata is stripped so that EXIF comes only from writeJpeg. Subsampling is forced on because
// the automatic mode keeps full chroma from quality 90 up, and 90 is the recipe's default.
QByteArray encodeJpeg(const QImage& image, int quality) {
    return saveToBuffer(toVips(image, false), ".jpg",
                        vips::VImage::option()
                            ->set("Q", quality)
                            ->set("strip", true)
                            ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
}

// The Apple maker note layout: "Apple iOS\0", version 1, "MM", then an IFD whose offsets
// count from the start of the note.
QByteArray appleMakerNote(const QByteArray& burstUuid) {
    QByteArray value = burstUuid;
    value.append('\0');
    QByteArray note("Apple iOS", 9);
    note.append('\0');
    note += TiffBuilder::bigEndian16(1) + QByteArray("MM");
    note += TiffBuilder::bigEndian16(1);
    // The value starts at 32: 10 bytes of name with its null, 2 of version, 2 of byte order, 2 of
    // entry count, 12 for this entry and 4 for the link after it. TIFF stores values of four bytes
    // or fewer inside the entry, so burstUuid needs at least four characters for an offset to be
    // right.
    note += TiffBuilder::bigEndian16(0x000b) + TiffBuilder::bigEndian16(TiffBuilder::ascii)
            + TiffBuilder::bigEndian32(static_cast<quint32>(value.size())) + TiffBuilder::bigEndian32(32);
    note += TiffBuilder::bigEndian32(0);
    return note + value;
}

}  // namespace

QImage markerImage(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(markerGrey);
    QPainter painter(&image);
    // Odd sizes round up: a 5 x 3 image gets a 3 x 2 block.
    painter.fillRect(QRect(0, 0, (size.width() + 1) / 2, (size.height() + 1) / 2), QColor::fromRgb(markerRed));
    return image;
}

// The bounds lie well away from markerRed's 220, 30, 30, leaving room for the shifts of lossy
// encoding.
bool looksRed(QRgb pixel) {
    return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

bool looksGrey(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return std::max({r, g, b}) - std::min({r, g, b}) < 40 && r > 80 && r < 180;
}

// Every random choice comes from the seed, and the order of the draws shapes the picture: adding
// or moving one changes the result for a given seed.
QImage photoLikeImage(QSize size, quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(90 + random.bounded(60), 140 + random.bounded(60), 200 + random.bounded(55)));
    sky.setColorAt(0.6, QColor(200, 190, 170));
    sky.setColorAt(1, QColor(60 + random.bounded(40), 80 + random.bounded(40), 40));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int extent = std::max(size.width(), size.height());
    for (int i = 0; i < 80; ++i) {
        const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256), 90 + random.bounded(150));
        const int w = 8 + random.bounded(extent / 4), h = 8 + random.bounded(extent / 4);
        const QRectF box(random.bounded(size.width()) - w / 2.0, random.bounded(size.height()) - h / 2.0, w, h);
        // The two remainders together mix edge and shape in a cycle of six: soft ellipse, hard
        // rectangle, hard ellipse, soft rectangle, hard ellipse, hard rectangle.
        if (i % 3 == 0) {
            QRadialGradient soft(box.center(), std::max(w, h) / 2.0);
            soft.setColorAt(0, colour);
            soft.setColorAt(1, Qt::transparent);
            painter.setBrush(soft);
        } else {
            painter.setBrush(colour);
        }
        (i % 2 == 0) ? painter.drawEllipse(box) : painter.drawRect(box);
    }
    // The painter has to let go of the image before its bytes are edited directly.
    painter.end();
    // Sensor-like grain: small triangular noise on every channel.
    quint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<uchar*>(image.scanLine(y));
        for (int x = 0; x < size.width() * 4; ++x) {
            // On a little-endian machine the fourth byte of an RGB32 pixel is the unused 0xff,
            // which must stay as it is.
            if (x % 4 == 3)
                continue;
            // One xorshift step, cheap enough to run for every channel. A state of zero would stay
            // zero; the + 1 above keeps seed 0 out of it.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The difference of two values from 0 to 15 lies between -15 and 15 and is most often
            // near 0. The clamp stops wrapping: 250 + 15 becomes 255, not 9.
            const int noise = static_cast<int>(state & 15) - static_cast<int>((state >> 4) & 15);
            line[x] = static_cast<uchar>(std::clamp(line[x] + noise, 0, 255));
        }
    }
    return image;
}

// Writes only the tags the recipe asks for, added in ascending order within each directory as TIFF
// requires.
QByteArray exifBlock(const JpegRecipe& options) {
    TiffBuilder tiff;
    TiffBuilder::Ifd& ifd0 = tiff.root();
    if (options.appleBurstUuid)
        ifd0.addAscii(0x010f, "Apple");
    if (options.orientation > 0)
        ifd0.addShorts(0x0112, {static_cast<quint16>(options.orientation)});
    if (options.dateTimeOriginal || options.appleBurstUuid) {
        TiffBuilder::Ifd& exif = ifd0.addSubIfd(0x8769);
        if (options.dateTimeOriginal)
            exif.addAscii(0x9003, *options.dateTimeOriginal);
        if (options.appleBurstUuid)
            exif.addUndefined(0x927c, appleMakerNote(*options.appleBurstUuid));
    }
    if (options.exifThumbnail) {
        const QByteArray thumbnail = encodeJpeg(*options.exifThumbnail, 80);
        TiffBuilder::Ifd& ifd1 = ifd0.next();
        // The second directory describes the thumbnail: compression 6 means JPEG, and the next two
        // tags give the stream's offset and length.
        ifd1.addShorts(0x0103, {6});
        ifd1.addOffsetOf(0x0201, thumbnail);
        ifd1.addLongs(0x0202, {static_cast<quint32>(thumbnail.size())});
    }
    // The explicit length keeps both null bytes. Offsets inside the TIFF part count from its own
    // start, not from this prefix.
    return QByteArray("Exif\0\0", 6) + tiff.build();
}

QString writeJpeg(const QString& folder, const QString& name, const JpegRecipe& options) {
    QByteArray jpeg = encodeJpeg(options.pixels ? *options.pixels : markerImage(options.size), options.quality);
    if (options.orientation > 0 || options.dateTimeOriginal || options.exifThumbnail || options.appleBurstUuid) {
        const QByteArray payload = exifBlock(options);
        // The segment's 16-bit length also counts its own two bytes, so the payload can be at most
        // 65,533. A thumbnail that encodes too large ends here, with no file written.
        if (payload.size() + 2 > 0xffff)
            return {};
        const QByteArray app1 = QByteArray("\xff\xe1", 2) + TiffBuilder::bigEndian16(static_cast<quint16>(payload.size() + 2)) + payload;
        jpeg.insert(2, app1);  // right after SOI
    }
    return writeFile(folder, name, jpeg);
}

QString writePhotoLikeJpeg(const QString& folder, const QString& name, QSize size, quint32 seed) {
    JpegRecipe options;
    options.size = size;
    options.pixels = photoLikeImage(size, seed);
    return writeJpeg(folder, name, options);
}

QString writePng(const QString& folder, const QString& name, QSize size, bool withAlpha) {
    QImage image = markerImage(size).convertToFormat(QImage::Format_ARGB32);
    if (withAlpha) {
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // The right half is tested first, so it wins in the lower corner too. In a 4 x 4
                // image, columns 2 and 3 get alpha 0, columns 0 and 1 get 128 in rows 2 and 3, and
                // the top-left quarter stays opaque.
                if (x >= size.width() / 2)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 0);
                else if (y >= size.height() / 2)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 128);
            }
        }
    }
    return writeFile(folder, name, saveToBuffer(toVips(image, withAlpha), ".png", vips::VImage::option()));
}

QString writeTiff(const QString& folder, const QString& name, QSize size) {
    return writeFile(folder, name, saveToBuffer(toVips(markerImage(size), false), ".tif", vips::VImage::option()));
}

QString writeWebp(const QString& folder, const QString& name, QSize size) {
    return writeFile(folder, name, saveToBuffer(toVips(markerImage(size), false), ".webp",
                                                vips::VImage::option()->set("Q", 90)));
}

QString writeHeic(const QString& folder, const QString& name, QSize size,
                  const std::optional<QByteArray>& dateTimeOriginal) {
    try {
        vips::VImage image = toVips(markerImage(size), false);
        if (dateTimeOriginal) {
            JpegRecipe exif;
            exif.dateTimeOriginal = dateTimeOriginal;
            const QByteArray block = exifBlock(exif);
            // Metadata is set on a copy because libvips images can be shared. The blob is copied
            // as well, since block is gone before the image is saved.
            image = image.copy();
            vips_image_set_blob_copy(image.get_image(), VIPS_META_EXIF_NAME, block.constData(), size_t(block.size()));
        }
        return writeFile(folder, name,
                         saveToBuffer(image, ".heic",
                                      vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)
                                          ->set("Q", 90)));
    } catch (const vips::VError&) {
        vips_error_clear();
        return {};
    }
}

QString convertImageFile(const QString& source, const QString& folder, const QString& name, int quality,
                         double scale) {
    imaging::initialiseImageLibraries();
    try {
        // Opening reads little more than the header. Pixels are decoded during the save, so a
        // damaged source may fail only there, which is why both steps share one try block.
        vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(source).constData());
        if (scale != 1.0)
            image = image.resize(scale);
        const QString suffix = QFileInfo(name).suffix().toLower();
        vips::VOption* options = vips::VImage::option();
        if (suffix == QLatin1String("heic"))
            options->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)->set("Q", quality);
        const QByteArray extension = (QLatin1Char('.') + suffix).toUtf8();
        return writeFile(folder, name, saveToBuffer(image, extension.constData(), options));
    } catch (const vips::VError&) {
        vips_error_clear();
        return {};
    }
}

// A 64 x 64 progressive JPEG: libjpeg's own progression (10 scans), or one scan for the DC
// and one for each AC coefficient of each component (190).
QString writeProgressiveJpeg(const QString& folder, const QString& name, bool everyCoefficientAlone) {
    // Unlike the writers that end in writeFile, this one does not create the folder, which must
    // already exist.
    const QString path = QDir(folder).filePath(name);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard handler exits the process on a fatal libjpeg error, so such an error never
    // comes back as an empty path.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return {};
    jpeg_stdio_dest(&info, file);
    info.image_width = 64;
    info.image_height = 64;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Relies on the input colour space set above and clears any scan script, so the script has to
    // be chosen after it.
    jpeg_set_defaults(&info);
    std::vector<jpeg_scan_info> scans;
    if (everyCoefficientAlone) {
        // The fields are the component count, the component indexes, the first and last
        // coefficient and two bit positions. A DC scan may hold all three components but a
        // progressive AC scan only one, giving 1 + 3 x 63 = 190 scans.
        scans.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int component = 0; component < 3; ++component)
            for (int k = 1; k < 64; ++k)
                scans.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, 0, 0});
        // Only the pointer is kept, so scans is declared outside this block to last until
        // compression finishes.
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    } else {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(64 * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < 64; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = JSAMPLE((x * 4 + info.next_scanline) & 0xFF);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // With several scans libjpeg holds the coefficients back and writes most of the data here, so
    // the file is closed only afterwards.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return path;
}

QString writeGif(const QString& folder, const QString& name) {
    // 1 x 1 GIF89a, one red pixel.
    static const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xdc, 0x1e, 0x1e, 0, 0, 0,
        0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0, 0x3b};
    return writeFile(folder, name, QByteArray(reinterpret_cast<const char*>(gif), sizeof gif));
}

QString writePpm(const QString& folder, const QString& name, QSize size) {
    const QImage image = markerImage(size).convertToFormat(QImage::Format_RGB888);
    QByteArray bytes = QStringLiteral("P6\n%1 %2\n255\n").arg(size.width()).arg(size.height()).toLatin1();
    // PPM rows have no padding, so only width * 3 bytes of each line are taken.
    for (int y = 0; y < size.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), size.width() * 3);
    return writeFile(folder, name, bytes);
}

QString vipsLoaderFor(const QString& path) {
    imaging::initialiseImageLibraries();
    const char* loader = vips_foreign_find_load(QFile::encodeName(path).constData());
    // Finding no loader is an ordinary answer here; its message is cleared so that a later failure
    // does not report it.
    vips_error_clear();
    return loader ? QString::fromLatin1(loader) : QString();
}

bool vipsReadsHeader(const QString& path) {
    imaging::initialiseImageLibraries();
    try {
        const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
        return image.width() > 0;
    } catch (const vips::VError&) {
        vips_error_clear();
        return false;
    }
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name);
    return writeBytes(path, bytes) ? path : QString();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A source shorter than keepBytes is copied whole. The bytes are read before the target is opened,
// so source and target may be the same file.
QString writeTruncatedCopy(const QString& source, const QString& folder, const QString& name, qint64 keepBytes) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return writeFile(folder, name, file.read(keepBytes));
}

}  // namespace lanternfold::test
