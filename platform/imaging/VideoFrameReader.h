#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QSize>
#include <QString>

namespace lanternfold::imaging {

// One opened video file and one decoder for its first video track. Only local files of the
// mov/mp4, avi and matroska containers are opened; no URL or other file is ever followed.
// Frames come out upright (the display-matrix rotation is applied). Not thread-safe: one
// reader per thread.
class VideoFrameReader {
public:
    enum class Error { none, cannotOpen, noVideoTrack, noFrame };

    static std::unique_ptr<VideoFrameReader> open(const QString& path, Error* error = nullptr);
    ~VideoFrameReader();

    double durationSeconds() const;  // 0 when the container does not say
    QSize displaySize() const;       // after rotation

    // The frame shown at about `seconds` (within toleranceSeconds when seeking allows),
    // scaled to fit maxSize keeping its aspect ratio. Empty on failure.
    std::optional<QImage> frameAt(double seconds, QSize maxSize, double toleranceSeconds = 0.5);

private:
    struct Impl;
    explicit VideoFrameReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

}  // namespace lanternfold::imaging
