#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QSize>
#include <QString>

namespace lanternfold::test {

// The camera tags a photo's EXIF block may carry; unset fields write no tag.
struct CameraExif {
    std::optional<QByteArray> make;
    std::optional<QByteArray> model;
    std::optional<QByteArray> lensModel;
    std::optional<double> fNumber;
    std::optional<double> exposureTime;
    std::vector<quint16> isoSpeedRatings;
    std::optional<double> focalLength;
    std::optional<quint16> makeAsNumber;  // a Make of SHORT type instead of text
};

// A real JPEG of the marker pattern whose APP1 block holds those tags in IFD0 and the Exif IFD.
QString writeCameraJpeg(const QString& folder, const QString& name, QSize size, const CameraExif& exif);

}  // namespace lanternfold::test
