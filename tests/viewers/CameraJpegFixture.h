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

// A phone's full set of camera tags: Apple iPhone 15 Pro, its back camera's lens, 26 mm,
// f/1.8, 1/125 s, ISO 100.
CameraExif phoneCameraExif();

// A real JPEG of the marker pattern whose APP1 block holds those tags in IFD0 and the Exif IFD.
QString writeCameraJpeg(const QString& folder, const QString& name, QSize size, const CameraExif& exif);

}  // namespace lanternfold::test
