// Camera RAW fixtures: a minimal but real DNG that LibRaw decodes from its Bayer data.
#include "tests/support/MediaFixtures.h"

#include <QFile>

#include "tests/support/TiffBuilder.h"

namespace lanternfold::test {

namespace {

// The main image's tags of an RGGB DNG of width x height 16-bit samples with a 12-bit white
// level, in one strip of stripBytes whose first bytes are strip.
void describeBayerDng(TiffBuilder::Ifd& ifd, int width, int height, const QByteArray& strip, quint32 stripBytes) {
    ifd.addLongs(0x00fe, {0});  // NewSubFileType: the main image
    ifd.addLongs(0x0100, {static_cast<quint32>(width)});
    ifd.addLongs(0x0101, {static_cast<quint32>(height)});
    ifd.addShorts(0x0102, {16});
    ifd.addShorts(0x0103, {1});
    ifd.addShorts(0x0106, {32803});  // CFA
    ifd.addAscii(0x010f, "Fernwick");
    ifd.addAscii(0x0110, "Test Sensor");
    ifd.addOffsetOf(0x0111, strip);
    ifd.addShorts(0x0115, {1});
    ifd.addLongs(0x0116, {static_cast<quint32>(height)});
    ifd.addLongs(0x0117, {stripBytes});
    ifd.addShorts(0x011c, {1});
    ifd.addShorts(0x828d, {2, 2});                                       // CFARepeatPatternDim
    ifd.add(0x828e, TiffBuilder::byte, 4, QByteArray("\x00\x01\x01\x02", 4));  // CFAPattern RGGB
    ifd.add(0xc612, TiffBuilder::byte, 4, QByteArray("\x01\x04\x00\x00", 4));  // DNGVersion 1.4
    ifd.addAscii(0xc614, "Fernwick Test Sensor");                            // UniqueCameraModel
    ifd.addLongs(0xc61d, {4095});                                            // WhiteLevel
    // ColorMatrix1 (XYZ to camera): the camera sees linear sRGB primaries.
    ifd.addSRationals(0xc621, {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570});
    ifd.addRationals(0xc628, {1.0, 1.0, 1.0});  // AsShotNeutral
    ifd.addShorts(0xc65a, {21});                // CalibrationIlluminant1: D65
}

}  // namespace

QString writeDng(const QString& folder, const QString& name, QSize size, int orientation,
                 const std::optional<QByteArray>& dateTimeOriginal) {
    const int width = size.width() & ~1, height = size.height() & ~1;  // whole 2 x 2 Bayer cells
    if (width < 32 || height < 32)
        return {};
    const QImage pattern = markerImage(QSize(width, height));
    // Linear 12-bit sensor values on an RGGB mosaic, stored as big-endian 16-bit samples.
    QByteArray samples;
    samples.reserve(width * height * 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = pattern.pixel(x, y);
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            const int value = channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : qBlue(pixel);
            const int linear = static_cast<int>(4095.0 * (value / 255.0) * (value / 255.0));
            samples += TiffBuilder::bigEndian16(static_cast<quint16>(std::max(linear, 16)));
        }
    }

    TiffBuilder tiff;
    TiffBuilder::Ifd& ifd = tiff.root();
    describeBayerDng(ifd, width, height, samples, static_cast<quint32>(samples.size()));
    if (orientation > 0)
        ifd.addShorts(0x0112, {static_cast<quint16>(orientation)});
    if (dateTimeOriginal)
        ifd.addSubIfd(0x8769).addAscii(0x9003, *dateTimeOriginal);
    return writeFile(folder, name, tiff.build());
}

QString writeSparseDng(const QString& path, QSize size) {
    const qint64 stripBytes = qint64(size.width()) * size.height() * 2;
    if (size.width() < 32 || size.height() < 32 || stripBytes > 0xffffffffLL)
        return {};
    TiffBuilder tiff;
    describeBayerDng(tiff.root(), size.width(), size.height(), QByteArray(16, '\0'), quint32(stripBytes));
    QFile file(path);
    const QByteArray header = tiff.build();
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() || !file.resize(header.size() + stripBytes))
        return {};
    return path;
}

}  // namespace lanternfold::test
