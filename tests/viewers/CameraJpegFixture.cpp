/*
 * Makes a JPEG with chosen camera tags by writing a plain one, reading it back and inserting an
 * APP1 segment with the EXIF block. cameraExifBlock() builds that block with TiffBuilder from the
 * fields that are set. Failure to write or reopen the plain file gives an empty path.
 */
#include "CameraJpegFixture.h"

#include <QFile>

#include "support/MediaFixtures.h"
#include "support/TiffBuilder.h"

namespace lanternfold::test {

namespace {

QByteArray cameraExifBlock(const CameraExif& exif) {
    TiffBuilder tiff;
    TiffBuilder::Ifd& ifd0 = tiff.root();
    if (exif.make)
        ifd0.addAscii(0x010f, *exif.make);
    if (exif.makeAsNumber)
        ifd0.addShorts(0x010f, {*exif.makeAsNumber});
    if (exif.model)
        ifd0.addAscii(0x0110, *exif.model);
    // Added even when none of the tags below is set, so the block has an Exif IFD in either case.
    TiffBuilder::Ifd& photo = ifd0.addSubIfd(0x8769);
    if (exif.exposureTime)
        photo.addRationals(0x829a, {*exif.exposureTime});
    if (exif.fNumber)
        photo.addRationals(0x829d, {*exif.fNumber});
    if (!exif.isoSpeedRatings.empty())
        photo.addShorts(0x8827, exif.isoSpeedRatings);
    if (exif.focalLength)
        photo.addRationals(0x920a, {*exif.focalLength});
    if (exif.lensModel)
        photo.addAscii(0xa434, *exif.lensModel);
    // The explicit length keeps the two NULs, at which a plain C string would end.
    return QByteArray("Exif\0\0", 6) + tiff.build();
}

}  // namespace

CameraExif phoneCameraExif() {
    CameraExif exif;
    exif.make = QByteArray("Apple");
    exif.model = QByteArray("iPhone 15 Pro");
    exif.lensModel = QByteArray("iPhone 15 Pro back triple camera 6.765mm f/1.78");
    exif.fNumber = 1.8;
    // Stored as 80 over 10000, which is 1/125 s.
    exif.exposureTime = 0.008;
    exif.isoSpeedRatings = {100};
    exif.focalLength = 26;
    return exif;
}

QString writeCameraJpeg(const QString& folder, const QString& name, QSize size, const CameraExif& exif) {
    JpegRecipe recipe;
    recipe.size = size;
    const QString plain = writeJpeg(folder, name, recipe);
    if (plain.isEmpty())
        return {};
    QFile file(plain);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray jpeg = file.readAll();
    file.close();
    const QByteArray payload = cameraExifBlock(exif);
    // The segment length counts its own two bytes but not the marker: a payload of 200 gives 202.
    const QByteArray app1 = QByteArray("\xff\xe1", 2) + TiffBuilder::bigEndian16(quint16(payload.size() + 2)) + payload;
    jpeg.insert(2, app1);  // right after SOI
    return writeFile(folder, name, jpeg);
}

}  // namespace lanternfold::test
