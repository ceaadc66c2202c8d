/*
 * Rates a face by cropping its box from the image, turning the crop into a linear grey plane and
 * an edge plane, and taking statistics of both. measure() fills the separate terms, and quality()
 * then weighs them into one number. No state is kept between calls.
 */
#include "engine/faces/FaceCaptureQuality.h"

#include <algorithm>
#include <cmath>

#include <QLineF>

#include "platform/imaging/ImageFilters.h"

namespace lanternfold {

namespace {

constexpr int kCropSide = 96;
constexpr double kSharpnessHalf = 0.05;  // edge deviation that gives S = 0.5

double encodedFromLinear(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double exposureTerm(const FloatPlane& grey) {
    if (grey.isEmpty())
        return 0;
    // The mean is taken in linear light and encoded afterwards: a mean of 0.02 encodes to about
    // 0.15, so the term is about 0.76.
    const double lightness = encodedFromLinear(ImageFilters::areaMean(grey));
    double term = 1;
    if (lightness < 0.2)
        term = lightness / 0.2;
    else if (lightness > 0.8)
        term = (1 - lightness) / 0.2;
    const auto clipped = std::count_if(grey.samples.begin(), grey.samples.end(),
                                       [](float v) { return v < 0.001f || v > 0.98f; });
    const double share = double(clipped) / double(grey.samples.size());
    return std::clamp(term, 0.0, 1.0) * std::max(0.0, 1 - 2 * share);
}

}  // namespace

double FaceCaptureQuality::Terms::quality() const {
    const double base = 0.35 * sharpness + 0.20 * exposure + 0.20 * size;
    // The three remaining weights sum to 0.75, so dividing restores the full range: S 0.8, E 1, Z
    // 0.5 give 0.58 / 0.75, about 0.77.
    return frontal ? base + 0.25 * *frontal : base / 0.75;
}

double FaceCaptureQuality::frontalTerm(const Pose& pose) {
    const double left = QLineF(pose.noseTip, pose.jawLeft).length();
    const double right = QLineF(pose.noseTip, pose.jawRight).length();
    const double longer = std::max(left, right);
    const double yaw = longer > 0 ? std::min(left, right) / longer : 0;
    const QPointF eyes = pose.eyeRight - pose.eyeLeft;
    const double eyeDistance = std::hypot(eyes.x(), eyes.y());
    // Eye line angle to the horizontal, whichever way round the eyes are given.
    const double roll = eyeDistance > 0 ? std::abs(eyes.x()) / eyeDistance : 0;
    return std::max(0.0, yaw * roll);
}

FaceCaptureQuality::Terms FaceCaptureQuality::measure(const QImage& image, const QRectF& faceBox,
                                                      const std::optional<Pose>& pose) {
    Terms terms;
    // Set before the early return, so a box outside the image still yields a frontal term while
    // the others stay 0.
    if (pose)
        terms.frontal = frontalTerm(*pose);
    // Clipped because QImage::copy fills pixels outside the image, which would distort both
    // exposure and edges.
    const QRect box = faceBox.toAlignedRect().intersected(image.rect());
    if (image.isNull() || box.isEmpty())
        return terms;
    const QImage crop = image.copy(box).scaled(kCropSide, kCropSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const FloatPlane grey = ImageFilters::linearGrey(crop);
    const FloatPlane edges = ImageFilters::sobelMagnitude(grey);
    const double mean = ImageFilters::areaMean(edges);
    // Rounding can push a flat crop's variance slightly below 0.
    const double variance = std::max(0.0, ImageFilters::areaMeanOfSquares(edges) - mean * mean);
    terms.sharpness = variance / (variance + kSharpnessHalf * kSharpnessHalf);
    terms.exposure = exposureTerm(grey);
    const double shorterSide = std::min(image.width(), image.height());
    // Uses the unclipped box, so a face cut by the border keeps its full size.
    const double faceSide = std::sqrt(std::max(0.0, faceBox.width() * faceBox.height()));
    terms.size = std::min(1.0, faceSide / (0.25 * shorterSide));
    return terms;
}

}  // namespace lanternfold
