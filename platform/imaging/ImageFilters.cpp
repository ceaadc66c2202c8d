/*
 * Measures and resizes small images on the CPU. The measuring filters turn 8-bit samples into
 * linear light through one shared table: linearGrey makes the FloatPlane that sobelMagnitude and
 * the area reductions work on, and redHistogram counts pixels directly. The resizing filters stay
 * on the encoded 8-bit samples and work one axis at a time, from weights computed beforehand:
 * areaTaps for shrinking, tapsFor for enlarging. Only the enlargement spreads its rows over a
 * TaskGroup. Input that a resize cannot serve gives a null QImage.
 */
#include "platform/imaging/ImageFilters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "platform/threads/TaskGroup.h"

namespace lanternfold {

namespace {

// Linear-light value of every 8-bit sRGB-encoded sample.
const std::array<float, 256>& linearTable() {
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe, and
    // the table is only read afterwards.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double encoded = i / 255.0;
            // The sRGB curve is a straight line near black and a power above it: level 10 (0.039)
            // is divided by 12.92 to give about 0.003, while level 11 (0.043) already takes the
            // power branch.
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
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Catmull-Rom weights of the four samples around a position t (0..1) past the second.
std::array<float, 4> cubicWeights(float t) {
    const float t2 = t * t, t3 = t2 * t;
    // The weights add up to 1, so flat areas keep their level. At t = 0 they are 0, 1, 0, 0 and
    // the sample passes unchanged; at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625. The
    // negative outer weights let a result overshoot 0..255.
    return {0.5f * (-t3 + 2 * t2 - t), 0.5f * (3 * t3 - 5 * t2 + 2), 0.5f * (-3 * t3 + 4 * t2 + t), 0.5f * (t3 - t2)};
}

// For each output position along one axis: the first of its four source samples (clamped
// later) and their weights.
struct Taps {
    std::vector<int> first;
    std::vector<std::array<float, 4>> weights;
};

Taps tapsFor(int from, int to) {
    Taps taps;
    taps.first.resize(size_t(to));
    taps.weights.resize(size_t(to));
    for (int i = 0; i < to; ++i) {
        // Maps the centre of output pixel i to source coordinates. From 2 to 4 samples, i = 0
        // gives -0.25 and i = 1 gives 0.25.
        const double position = (i + 0.5) * double(from) / double(to) - 0.5;
        // Floor rather than truncation, to keep t within 0..1 left of the first centre: -0.25
        // gives base -1 and t = 0.75, with the first tap at -2, which the caller clamps.
        const int base = int(std::floor(position));
        taps.first[size_t(i)] = base - 1;
        taps.weights[size_t(i)] = cubicWeights(float(position - base));
    }
    return taps;
}

// pass(top, bottom) over strips of the rows side by side, up to 8 of at least 64 rows.
void inStrips(int height, const std::function<void(int, int)>& pass) {
    const int strips = std::clamp(height / 64, 1, 8);
    TaskGroup group;
    // Neighbouring strips share their integer bound, so each row is handled exactly once: 200 rows
    // make 3 strips, 0..66, 66..133 and 133..200, each without its end row.
    for (int strip = 0; strip < strips; ++strip)
        group.add([&pass, height, strip, strips] { pass(height * strip / strips, height * (strip + 1) / strips); });
    // The tasks hold pass by reference, so they must have finished before this function returns.
    group.wait();
}

}  // namespace

// Negative sides become 0, giving an empty plane. The sample count reads the clamped members
// through this->, not the parameters of the same name, so width and height must stay declared
// before samples.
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
            // The table is applied to premultiplied samples: white at alpha 128 is stored as level
            // 128 and counts as about 0.216, not 0.5. The three factors add up to 1, so opaque
            // white gives 1.
            out[x] = 0.2126f * linear[qRed(p)] + 0.7152f * linear[qGreen(p)] + 0.0722f * linear[qBlue(p)];
        }
    }
    return grey;
}

FloatPlane ImageFilters::sobelMagnitude(const FloatPlane& plane) {
    FloatPlane edges(plane.width, plane.height);
    if (plane.isEmpty())
        return edges;
    // The peak is reached with c, f, m and k at 1 and the rest at 0: gx = 4, gy = 2, and 16 + 4 =
    // 20. A plain vertical step from 0 to 1 gives gx = 4 and so about 0.89.
    const float scale = 1.0f / std::sqrt(20.0f);
    const int w = plane.width, h = plane.height;
    for (int y = 0; y < h; ++y) {
        const int up = std::max(0, y - 1), down = std::min(h - 1, y + 1);
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - 1), right = std::min(w - 1, x + 1);
            const float a = plane.at(left, up), b = plane.at(x, up), c = plane.at(right, up);
            const float d = plane.at(left, y), f = plane.at(right, y);
            const float g = plane.at(left, down), k = plane.at(x, down), m = plane.at(right, down);
            const float gx = (c + 2 * f + m) - (a + 2 * d + g);
            const float gy = (g + 2 * k + m) - (a + 2 * b + c);
            // The cap absorbs float rounding that could push the peak just above 1.
            edges.samples[size_t(y) * size_t(w) + size_t(x)] = std::min(1.0f, std::sqrt(gx * gx + gy * gy) * scale);
        }
    }
    return edges;
}

float ImageFilters::areaMean(const FloatPlane& plane) {
    if (plane.isEmpty())
        return 0;
    // Summed in double, because a float total would lose small samples once it has grown large.
    double sum = 0;
    for (float v : plane.samples)
        sum += v;
    return float(sum / double(plane.samples.size()));
}

float ImageFilters::areaMaximum(const FloatPlane& plane) {
    // An empty range has no maximum: max_element would return end(), which must not be
    // dereferenced.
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

namespace {

// An axis's area taps gathered by target: target t sums sources[k] * weights[k] for k in
// [first[t], first[t + 1]), in ascending source order, the order in which a pass over the
// sources would add them, so the sums are the same to the bit.
struct GatheredTaps {
    std::vector<int> first;
    std::vector<int> sources;
    std::vector<float> weights;

    // Turns areaTaps' per-source lists into flat per-target runs. For 3 samples into 2, sources is
    // 0, 1, 1, 2, weights is 2/3, 1/3, 1/3, 2/3 and first is 0, 2, 4; the closing entry lets the
    // last target find its end like the others.
    GatheredTaps(int in, int out) {
        std::vector<std::vector<std::pair<int, float>>> byTarget(std::size_t(std::max(out, 0)));
        const auto taps = ImageFilters::areaTaps(in, out);
        for (int s = 0; s < int(taps.size()); ++s)
            for (const ImageFilters::AreaTap& tap : taps[std::size_t(s)])
                byTarget[std::size_t(tap.target)].push_back({s, float(tap.weight)});
        first.push_back(0);
        for (const std::vector<std::pair<int, float>>& target : byTarget) {
            for (const auto& [source, weight] : target) {
                sources.push_back(source);
                weights.push_back(weight);
            }
            first.push_back(int(sources.size()));
        }
    }
};

// std::lround clamped to 0..255, without the library call.
int roundedLevel(float v) {
    // Written as a negated test so that NaN also ends here and never reaches the conversion to
    // int, which would be undefined for it.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    const int whole = int(v);
    return whole + (v - float(whole) >= 0.5f ? 1 : 0);
}

// areaReduced over samples of `Bands` bytes a pixel (1: grey, 3: RGB, 4: a QRgb word, read as
// its red, green and blue), row by row `stride` bytes apart. Each source row is reduced across
// with the sums in registers, then added into the target rows it falls in.
template <int Bands>
QImage areaReducedSamples(const uchar* pixels, int inWidth, int inHeight, qsizetype stride, QSize size) {
    const int outWidth = size.width(), outHeight = size.height();
    const GatheredTaps across(inWidth, outWidth);
    const auto down = ImageFilters::areaTaps(inHeight, outHeight);
    const std::size_t rowFloats = std::size_t(outWidth) * 3;
    std::vector<float> sums(std::size_t(outHeight) * rowFloats, 0.0f);
    std::vector<float> row(rowFloats);
    for (int y = 0; y < inHeight; ++y) {
        // Steps by stride and not by width times Bands, since QImage pads its rows to 4 bytes: a
        // grey row of 5 pixels takes 8.
        const uchar* in = pixels + qsizetype(y) * stride;
        for (int t = 0; t < outWidth; ++t) {
            float r = 0, g = 0, b = 0;
            for (int k = across.first[std::size_t(t)]; k < across.first[std::size_t(t) + 1]; ++k) {
                const int x = across.sources[std::size_t(k)];
                const float weight = across.weights[std::size_t(k)];
                if constexpr (Bands == 4) {
                    const QRgb rgb = reinterpret_cast<const QRgb*>(in)[x];
                    r += weight * float(qRed(rgb)), g += weight * float(qGreen(rgb)), b += weight * float(qBlue(rgb));
                } else if constexpr (Bands == 3) {
                    r += weight * float(in[3 * x]), g += weight * float(in[3 * x + 1]), b += weight * float(in[3 * x + 2]);
                } else {
                    const float grey = float(in[x]);
                    r += weight * grey, g += weight * grey, b += weight * grey;
                }
            }
            row[3 * std::size_t(t)] = r, row[3 * std::size_t(t) + 1] = g, row[3 * std::size_t(t) + 2] = b;
        }
        // A source row that straddles a boundary goes into both target rows, each by its share.
        // The weights of each target add up to 1 on both axes, so the sums are already means and
        // need no division at the end.
        for (const ImageFilters::AreaTap& tap : down[std::size_t(y)]) {
            const float weight = float(tap.weight);
            float* out = &sums[std::size_t(tap.target) * rowFloats];
            for (std::size_t i = 0; i < rowFloats; ++i)
                out[i] += weight * row[i];
        }
    }
    QImage result(outWidth, outHeight, QImage::Format_RGB32);
    for (int y = 0; y < outHeight; ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* sum = &sums[std::size_t(y) * rowFloats];
        for (int x = 0; x < outWidth; ++x)
            out[x] = qRgb(roundedLevel(sum[3 * x]), roundedLevel(sum[3 * x + 1]), roundedLevel(sum[3 * x + 2]));
    }
    return result;
}

}  // namespace

std::vector<std::vector<ImageFilters::AreaTap>> ImageFilters::areaTaps(int in, int out) {
    std::vector<std::vector<AreaTap>> taps(static_cast<std::size_t>(std::max(in, 0)));
    const double scale = double(in) / out;
    for (int t = 0; t < out; ++t) {
        const double begin = t * scale, end = (t + 1) * scale;
        // The bound on in matters when rounding puts the last target's end slightly past the
        // source.
        for (int s = int(std::floor(begin)); s < in && s < end; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(begin, double(s));
            // Dividing by scale turns the overlap into a fraction of the target's span. For 3 into
            // 2 the scale is 1.5: target 0 covers 0 to 1.5 and takes source 0 with 1/1.5 and
            // source 1 with 0.5/1.5.
            if (overlap > 0)
                taps[std::size_t(s)].push_back({t, overlap / scale});
        }
    }
    return taps;
}

QImage ImageFilters::areaReduced(const QImage& image, QSize size) {
    // This filter only shrinks: a larger side on either axis, or an empty size, gives a null
    // image. An equal size is accepted and gives every pixel weight 1.
    if (image.isNull() || size.isEmpty() || size.width() > image.width() || size.height() > image.height())
        return {};
    // Packed RGB and grey are read as they lie; other formats as RGB32.
    if (image.format() == QImage::Format_RGB888)
        return areaReducedSamples<3>(image.constBits(), image.width(), image.height(), image.bytesPerLine(), size);
    if (image.format() == QImage::Format_Grayscale8)
        return areaReducedSamples<1>(image.constBits(), image.width(), image.height(), image.bytesPerLine(), size);
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    return areaReducedSamples<4>(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), size);
}

QImage ImageFilters::cubicUpscaled(const QImage& image, QSize size) {
    if (image.isNull() || size.width() < image.width() || size.height() < image.height())
        return {};
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const int inWidth = pixels.width(), inHeight = pixels.height();
    const int outWidth = size.width(), outHeight = size.height();
    const Taps across = tapsFor(inWidth, outWidth), down = tapsFor(inHeight, outHeight);
    // The first sample of each output column's taps, clamped to the row, as a float offset.
    std::vector<std::array<int, 4>> acrossSamples(static_cast<size_t>(outWidth));
    for (int x = 0; x < outWidth; ++x)
        for (int k = 0; k < 4; ++k)
            acrossSamples[size_t(x)][size_t(k)] = 3 * std::clamp(across.first[size_t(x)] + k, 0, inWidth - 1);
    // Rows resized across first, three channels per sample.
    const size_t rowFloats = size_t(outWidth) * 3;
    // Kept as unrounded floats, so levels are rounded and clamped once, after the second pass.
    std::vector<float> rows(size_t(inHeight) * rowFloats);
    // Strips can run together without a lock: each has its own line buffer and writes only its own
    // rows of the shared result.
    const auto acrossRows = [&](int top, int bottom) {
        std::vector<float> line(size_t(inWidth) * 3);
        for (int y = top; y < bottom; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < inWidth; ++x) {
                line[size_t(3 * x)] = float(qRed(in[x]));
                line[size_t(3 * x + 1)] = float(qGreen(in[x]));
                line[size_t(3 * x + 2)] = float(qBlue(in[x]));
            }
            float* out = rows.data() + size_t(y) * rowFloats;
            for (int x = 0; x < outWidth; ++x) {
                const std::array<int, 4>& at = acrossSamples[size_t(x)];
                const std::array<float, 4>& w = across.weights[size_t(x)];
                for (int channel = 0; channel < 3; ++channel) {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += w[size_t(k)] * line[size_t(at[size_t(k)] + channel)];
                    out[3 * x + channel] = sum;
                }
            }
        }
    };
    QImage result(outWidth, outHeight, QImage::Format_RGB32);
    uchar* const bits = result.bits();  // detached here, once, not from the strips
    const qsizetype stride = result.bytesPerLine();
    const auto downRows = [&](int top, int bottom) {
        std::vector<float> sums(rowFloats);
        for (int y = top; y < bottom; ++y) {
            const float* source[4];
            for (int k = 0; k < 4; ++k)
                source[k] = rows.data() + size_t(std::clamp(down.first[size_t(y)] + k, 0, inHeight - 1)) * rowFloats;
            const std::array<float, 4>& w = down.weights[size_t(y)];
            for (size_t i = 0; i < rowFloats; ++i)
                sums[i] = w[0] * source[0][i] + w[1] * source[1][i] + w[2] * source[2][i] + w[3] * source[3][i];
            auto* line = reinterpret_cast<QRgb*>(bits + stride * y);
            // The clamp in roundedLevel is needed here: samples 0, 255, 255, 0 at t = 0.5 give
            // 286.9, which becomes 255.
            for (int x = 0; x < outWidth; ++x)
                line[x] = qRgb(roundedLevel(sums[size_t(3 * x)]), roundedLevel(sums[size_t(3 * x + 1)]),
                               roundedLevel(sums[size_t(3 * x + 2)]));
        }
    };
    // Each pass after the other; every sample is worked out alone.
    inStrips(inHeight, acrossRows);
    // An output row reads up to four rows of the first pass, possibly written by different strips,
    // so this pass may start only after the first has returned.
    inStrips(outHeight, downRows);
    return result;
}

std::array<float, 256> ImageFilters::redHistogram(const QImage& image) {
    std::array<float, 256> bins{};
    if (image.isNull())
        return bins;
    // The bin of every 8-bit red sample, through its linear-light value.
    static const std::array<int, 256> binOf = [] {
        std::array<int, 256> table{};
        // Level 255 gives 256 and is brought back to bin 255; level 128 (about 0.216) goes to bin
        // 55. Levels 0 to 12 share bin 0, as linear light squeezes the dark end together.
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
    // Not zero, since a null image has already returned; multiplied as doubles so the product
    // cannot overflow an int.
    const double total = double(pixels.width()) * double(pixels.height());
    for (int i = 0; i < 256; ++i)
        bins[i] = float(double(counts[i]) / total);
    return bins;
}

}  // namespace lanternfold
