#pragma once

#include <array>
#include <vector>

#include <QImage>

namespace lanternfold {

// One channel of float samples, row by row.
struct FloatPlane {
    int width = 0;
    int height = 0;
    std::vector<float> samples;  // width * height values

    FloatPlane() = default;
    FloatPlane(int width, int height);
    float at(int x, int y) const { return samples[size_t(y) * size_t(width) + size_t(x)]; }
    bool isEmpty() const { return samples.empty(); }
};

// The small set of image filters the quality scoring needs, on images of at most 512 pixels
// a side (larger ones work, only slower). Pixel work runs in linear light: 8-bit samples are
// taken as sRGB-encoded and linearised first, and an alpha channel counts as premultiplied
// (transparent pixels are black). Reductions of an empty image give 0.
class ImageFilters {
public:
    // Rec. 709 luma (0.2126 R + 0.7152 G + 0.0722 B) of the linear-light colours, 0..1.
    static FloatPlane linearGrey(const QImage& image);

    // Sobel gradient magnitude per sample, divided by the largest magnitude the operator can
    // give on 0..1 input (sqrt 20), so 0..1. Samples beyond the border repeat the edge sample,
    // so the frame of the image adds no edges of its own.
    static FloatPlane sobelMagnitude(const FloatPlane& plane);

    static float areaMean(const FloatPlane& plane);
    static float areaMaximum(const FloatPlane& plane);
    // Mean of the squared samples (the plane multiplied by itself, then averaged).
    static float areaMeanOfSquares(const FloatPlane& plane);

    // The opaque image enlarged to size (each side at least the image's) by Catmull-Rom cubic
    // interpolation on the 8-bit samples, separable, with the edge samples repeated beyond
    // the border; Format_RGB32. Pixel centres map onto pixel centres.
    static QImage cubicUpscaled(const QImage& image, QSize size);

    // One source sample's share of a target sample along an axis, for an area average of
    // `in` samples into `out`: source sample s covers [s, s + 1), target sample t covers
    // [t, t + 1) * in / out of the source. Indexed by source sample.
    struct AreaTap {
        int target;
        double weight;
    };
    static std::vector<std::vector<AreaTap>> areaTaps(int in, int out);

    // The opaque image brought down to size (each side at most the image's) by an area
    // average of the 8-bit samples: each target pixel is the mean of the source area it
    // covers, source pixels weighted by their overlap; Format_RGB32.
    static QImage areaReduced(const QImage& image, QSize size);

    // 256-bin histogram of the linear-light red channel: bin floor(256 x red) (255 for 1),
    // each bin the fraction of the pixels in it, so the bins add up to 1.
    static std::array<float, 256> redHistogram(const QImage& image);
};

}  // namespace lanternfold
