/*
 * Turns an image into a plane of linear-light grey samples and measures such planes by edge
 * strength, mean, maximum and mean of squares. The red histogram is made straight from the image
 * instead, through the same sRGB table. Both image readers first bring the pixels to a 32-bit
 * layout, so that a scan line can be read as QRgb. Empty input gives an empty plane, zero or
 * all-zero bins, which also keeps the divisions away from a zero count.
 */
#include "platform/ImageFilters.h"

#include <algorithm>
#include <cmath>

namespace lanternfold {

namespace {

// Linear-light value of every 8-bit sRGB-encoded sample.
const std::array<float, 256>& linearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double encoded = i / 255.0;
            // The sRGB curve is a straight line near black, here for samples 0 to 10 (10 / 255 is
            // 0.039), and a power above that.
            values[i] = float(encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// The pixels as premultiplied 32-bit ARGB (opaque images are already in that form).
QImage premultipliedPixels(const QImage& image) {
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    // Premultiplying darkens see-through pixels as if they lay on black; a fully transparent one
    // reads as 0.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// Negative sizes become 0. The sample count reads the clamped members through this->, since the
// parameters hide them, so both must be declared before samples.
FloatPlane::FloatPlane(int width, int height)
    : width(std::max(0, width)), height(std::max(0, height)), samples(size_t(this->width) * size_t(this->height)) {}

FloatPlane ImageFilters::linearGrey(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage pixels = premultipliedPixels(image);
    const std::array<float, 256>& linear = linearTable();
    FloatPlane grey(pixels.width(), pixels.height());
    for (int y = 0; y < grey.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        float* out = grey.samples.data() + size_t(y) * size_t(grey.width);
        for (int x = 0; x < grey.width; ++x) {
            const QRgb p = line[x];
            out[x] = 0.2126f * linear[qRed(p)] + 0.7152f * linear[qGreen(p)] + 0.0722f * linear[qBlue(p)];
        }
    }
    return grey;
}

FloatPlane ImageFilters::sobelMagnitude(const FloatPlane& plane) {
    FloatPlane edges(plane.width, plane.height);
    if (plane.isEmpty())
        return edges;
    // With samples from 0 to 1 the strongest gradient is 4 along one axis and 2 along the other,
    // and 16 + 4 = 20, so the scale brings the magnitude into 0 to 1. A straight step from 0 to 1
    // gives 4 / 4.47, about 0.89.
    const float scale = 1.0f / std::sqrt(20.0f);
    const int w = plane.width, h = plane.height;
    for (int y = 0; y < h; ++y) {
        // Neighbours past the border repeat the edge pixel, so a flat image shows no false edges
        // along its rim.
        const int up = std::max(0, y - 1), down = std::min(h - 1, y + 1);
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - 1), right = std::min(w - 1, x + 1);
            const float a = plane.at(left, up), b = plane.at(x, up), c = plane.at(right, up);
            const float d = plane.at(left, y), f = plane.at(right, y);
            const float g = plane.at(left, down), k = plane.at(x, down), m = plane.at(right, down);
            const float gx = (c + 2 * f + m) - (a + 2 * d + g);
            const float gy = (g + 2 * k + m) - (a + 2 * b + c);
            edges.samples[size_t(y) * size_t(w) + size_t(x)] = std::min(1.0f, std::sqrt(gx * gx + gy * gy) * scale);
        }
    }
    return edges;
}

float ImageFilters::areaMean(const FloatPlane& plane) {
    if (plane.isEmpty())
        return 0;
    // A float sum would stop taking in small samples once it had grown large over millions of
    // pixels.
    double sum = 0;
    for (float v : plane.samples)
        sum += v;
    return float(sum / double(plane.samples.size()));
}

float ImageFilters::areaMaximum(const FloatPlane& plane) {
    if (plane.isEmpty())
        return 0;
    return *std::max_element(plane.samples.begin(), plane.samples.end());
}

float ImageFilters::areaMeanOfSquares(const FloatPlane& plane) {
    if (plane.isEmpty())
        return 0;
    double sum = 0;
    for (float v : plane.samples)
        sum += double(v * v);
    return float(sum / double(plane.samples.size()));
}

std::array<float, 256> ImageFilters::redHistogram(const QImage& image) {
    std::array<float, 256> bins{};
    if (image.isNull())
        return bins;
    // The bin of every 8-bit red sample, through its linear-light value.
    static const std::array<int, 256> binOf = [] {
        std::array<int, 256> table{};
        // Sample 128 has a linear value of about 0.216 and falls in bin 55; sample 255 would reach
        // 256, one past the end, without the min.
        for (int i = 0; i < 256; ++i)
            table[i] = std::min(255, int(linearTable()[i] * 256.0f));
        return table;
    }();
    const QImage pixels = premultipliedPixels(image);
    std::array<qint64, 256> counts{};
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            ++counts[binOf[qRed(line[x])]];
    }
    const double total = double(pixels.width()) * double(pixels.height());
    for (int i = 0; i < 256; ++i)
        bins[i] = float(double(counts[i]) / total);
    return bins;
}

}  // namespace lanternfold
