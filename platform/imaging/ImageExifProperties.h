#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

namespace lanternfold::imaging {

// Keys of the image-properties dictionary. Values keep the type the file stores: text for
// ASCII tags, double for rationals, qint64 for one integer, a QVariantList of qint64 for
// several (ISOSpeedRatings is always a list).
namespace exifkeys {
inline const QString pixelWidth = QStringLiteral("PixelWidth");
inline const QString pixelHeight = QStringLiteral("PixelHeight");
inline const QString tiffDictionary = QStringLiteral("{TIFF}");
inline const QString exifDictionary = QStringLiteral("{Exif}");
inline const QString make = QStringLiteral("Make");
inline const QString model = QStringLiteral("Model");
inline const QString lensModel = QStringLiteral("LensModel");
inline const QString fNumber = QStringLiteral("FNumber");
inline const QString exposureTime = QStringLiteral("ExposureTime");
inline const QString isoSpeedRatings = QStringLiteral("ISOSpeedRatings");
inline const QString focalLength = QStringLiteral("FocalLength");
}  // namespace exifkeys

// The properties of the first image of a file: its pixel size (from the allowed image
// loaders, which must accept the file first) and, when the file carries them, a "{TIFF}"
// dictionary (Make, Model) and an "{Exif}" dictionary (LensModel, FNumber, ExposureTime,
// ISOSpeedRatings, FocalLength). No pixels are decoded. Empty when no allowed loader opens
// the file. Exiv2 calls are serialised; every Exiv2 error is caught and leaves its part out.
std::optional<QVariantMap> readImageExifProperties(const QString& path);

}  // namespace lanternfold::imaging
