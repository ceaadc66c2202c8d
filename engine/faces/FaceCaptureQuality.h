#pragma once

#include <optional>

#include <QImage>
#include <QPointF>
#include <QRectF>

namespace lanternfold {

// How well one face is captured, 0..1: our own measure from the face crop, as dlib has none.
//
//   quality = 0.35 S + 0.20 E + 0.20 Z + 0.25 F      (without landmarks: (0.35 S + 0.20 E + 0.20 Z) / 0.75)
//
//   S, sharpness: the face box cropped and resampled to 96 x 96, its linear-light Rec. 709
//      grey, Sobel magnitude (ImageFilters); d = standard deviation of the magnitude;
//      S = d^2 / (d^2 + 0.05^2): about 0.7 for a crisp face, 0.3 when blurred over 4 pixels.
//   E, exposure: L = mean grey of the crop, sRGB-encoded; E = 1 for L in 0.2..0.8, falling
//      linearly to 0 at L = 0 and L = 1; multiplied by 1 - 2c (not below 0), c being the
//      share of crop pixels clipped to black (linear grey below 0.001) or white (above 0.98).
//   Z, size: the face box's side (square root of its area) over a quarter of the image's
//      shorter side, capped at 1: a face 128 pixels across in a 512-pixel image scores 1.
//   F, frontal: r = shorter over longer distance from the nose tip to the two jaw ends
//      (yaw: 1 when the nose is centred), times the cosine of the tilt of the line through
//      the eye centres (roll), not below 0.
class FaceCaptureQuality {
public:
    // Landmark positions in image pixels that tell how frontal a face is.
    struct Pose {
        QPointF jawLeft;
        QPointF jawRight;
        QPointF noseTip;
        QPointF eyeLeft;
        QPointF eyeRight;
    };

    struct Terms {
        double sharpness = 0;
        double exposure = 0;
        double size = 0;
        std::optional<double> frontal;  // empty without landmarks

        double quality() const;
    };

    static Terms measure(const QImage& image, const QRectF& faceBox, const std::optional<Pose>& pose);
    static double frontalTerm(const Pose& pose);
};

}  // namespace lanternfold
