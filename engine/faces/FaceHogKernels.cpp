// Compiled twice: as itself for any x86-64 processor, and included by FaceHogKernelsAvx2.cpp
// with FERNWICK_HOG_AVX2 defined and AVX2 code generation.
#ifdef FERNWICK_HOG_AVX2
// dlib's templates and inline functions built here for AVX2 would share their names with those
// of the baseline build (simd8f even has another layout), and the linker keeps one copy of each:
// here dlib's code lives in a namespace of its own. Only dlib's header code is used, so nothing
// refers to the library under that name.
#define dlib fernwick_dlib_avx2
#include <dlib/simd/simd_check.h>
// With SSE3 or SSE4.1, simd4f's horizontal sum adds its lanes in another order than with SSE2,
// so the HOG features would differ in their last bits; simd8f, which does the heavy part, keeps
// AVX. Every other operation gives the same floats lane by lane at any width.
#undef DLIB_HAVE_SSE3
#undef DLIB_HAVE_SSE41
#endif

#include "engine/faces/FaceHogKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <dlib/image_processing/scan_fhog_pyramid.h>

#ifdef FERNWICK_HOG_AVX2
#include <immintrin.h>
#endif

namespace {

// An RGB image in memory for dlib's generic image interface.
struct RgbView {
    const lanternfold::hog::RgbImage* image;
};

long num_rows(const RgbView& view) {
    return view.image->rows;
}
long num_columns(const RgbView& view) {
    return view.image->columns;
}
const void* image_data(const RgbView& view) {
    return view.image->pixels;
}
long width_step(const RgbView& view) {
    return view.image->rowBytes;
}

}  // namespace

namespace dlib {
template <>
struct image_traits<RgbView> {
    using pixel_type = rgb_pixel;
};
}  // namespace dlib

namespace lanternfold::hog {

namespace {

// What dlib::impl::apply_filters_to_fhog reads of a scanner's filter bank.
struct FilterBank final : Filter {
    std::vector<dlib::matrix<float>> filters;
    std::vector<std::vector<dlib::matrix<float, 0, 1>>> row_filters, col_filters;

    unsigned long num_separable_filters() const {
        unsigned long count = 0;
        for (const auto& terms : row_filters)
            count += terms.size();
        return count;
    }
};

std::unique_ptr<Filter> makeFilter(const FilterWeights& weights) {
    auto bank = std::make_unique<FilterBank>();
    auto vector = [](const std::vector<float>& values) {
        dlib::matrix<float, 0, 1> column(long(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            column(long(i)) = values[i];
        return column;
    };
    for (const FilterWeights::Plane& plane : weights.planes) {
        dlib::matrix<float> filter(plane.rows, plane.columns);
        for (long r = 0; r < plane.rows; ++r)
            for (long c = 0; c < plane.columns; ++c)
                filter(r, c) = plane.samples[std::size_t(r * plane.columns + c)];
        bank->filters.push_back(filter);
        auto& rows = bank->row_filters.emplace_back();
        auto& columns = bank->col_filters.emplace_back();
        for (const std::vector<float>& term : plane.rowTerms)
            rows.push_back(vector(term));
        for (const std::vector<float>& term : plane.columnTerms)
            columns.push_back(vector(term));
    }
    return bank;
}

struct LevelFeatures final : Features {
    dlib::array<dlib::array2d<float>> planes;

    std::vector<Hit> respond(const Filter& filter, double threshold) const override {
        dlib::array2d<float> saliency;
        const dlib::rectangle area =
            dlib::impl::apply_filters_to_fhog(static_cast<const FilterBank&>(filter), planes, saliency);
        std::vector<Hit> hits;
        for (long r = area.top(); r <= area.bottom(); ++r) {
            for (long c = area.left(); c <= area.right(); ++c) {
                if (saliency[r][c] >= threshold)
                    hits.push_back({saliency[r][c], r, c});
            }
        }
        return hits;
    }
};

std::unique_ptr<Features> makeFeatures(const RgbImage& image, int cellSize, int rowPadding, int columnPadding) {
    auto level = std::make_unique<LevelFeatures>();
    dlib::extract_fhog_features(RgbView{&image}, level->planes, cellSize, rowPadding, columnPadding);
    return level;
}

// The columns of dlib's bilinear resize of an RGB image: its loop takes four output columns at a
// time, at float positions stepped by float(4 x scale) from the first four, as long as the
// fourth one's right neighbour lies inside the image; the columns after it are worked in
// doubles. The positions are those of every row, so they are worked out once.
struct ResizeColumns {
    std::vector<std::int32_t> byteOffset;  // 3 x the left neighbour's column
    std::vector<float> fraction, rest;    // x - left, and 1 - that
    long laneEnd = 0;                     // the four-lane loop's columns end here
};

ResizeColumns resizeColumns(long inColumns, long outColumns, double xScale) {
    ResizeColumns columns;
    const double x = -4 * xScale;
    float lanes[4] = {float(x), float(x + xScale), float(x + 2 * xScale), float(x + 3 * xScale)};
    const float step = float(4 * xScale);
    for (long c = 0; c + 3 < outColumns; c += 4) {
        std::int32_t left[4];
        for (int k = 0; k < 4; ++k) {
            lanes[k] += step;
            left[k] = std::int32_t(lanes[k]);  // truncated, as _mm_cvttps_epi32
        }
        if (left[3] + 1 >= inColumns)
            break;
        for (int k = 0; k < 4; ++k) {
            const float fraction = lanes[k] - float(left[k]);
            columns.byteOffset.push_back(3 * left[k]);
            columns.fraction.push_back(fraction);
            columns.rest.push_back(1 - fraction);
        }
        columns.laneEnd = c + 4;
    }
    return columns;
}

#ifdef FERNWICK_HOG_AVX2
// Eight of the four-lane loop's columns at once: the same products and sums per lane. Each
// gather reads four bytes inside the row: the left pixel and the right one's red, then the left
// one's blue and the right pixel.
long resizeEightAtATime(const unsigned char* upper, const unsigned char* lower, unsigned char* line,
                        const ResizeColumns& columns, float upperWeight, float lowerWeight) {
    const __m256 up = _mm256_set1_ps(upperWeight), low = _mm256_set1_ps(lowerWeight);
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    long c = 0;
    for (; c + 8 <= columns.laneEnd; c += 8) {
        const __m256 fraction = _mm256_loadu_ps(&columns.fraction[std::size_t(c)]);
        const __m256 rest = _mm256_loadu_ps(&columns.rest[std::size_t(c)]);
        const __m256 topLeft = _mm256_mul_ps(up, rest), topRight = _mm256_mul_ps(up, fraction);
        const __m256 bottomLeft = _mm256_mul_ps(low, rest), bottomRight = _mm256_mul_ps(low, fraction);
        const __m256i offset = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&columns.byteOffset[std::size_t(c)]));
        const __m256i upperLeft = _mm256_i32gather_epi32(reinterpret_cast<const int*>(upper), offset, 1);
        const __m256i lowerLeft = _mm256_i32gather_epi32(reinterpret_cast<const int*>(lower), offset, 1);
        const __m256i offsetRight = _mm256_add_epi32(offset, _mm256_set1_epi32(2));
        const __m256i upperRight = _mm256_i32gather_epi32(reinterpret_cast<const int*>(upper), offsetRight, 1);
        const __m256i lowerRight = _mm256_i32gather_epi32(reinterpret_cast<const int*>(lower), offsetRight, 1);
        alignas(32) std::int32_t channels[3][8];
        for (int channel = 0; channel < 3; ++channel) {
            const __m128i leftShift = _mm_cvtsi32_si128(8 * channel);
            const __m128i rightShift = _mm_cvtsi32_si128(8 * channel + 8);
            const auto sample = [&](__m256i words, __m128i shift) {
                return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(words, shift), byteMask));
            };
            __m256 value = _mm256_add_ps(_mm256_mul_ps(topLeft, sample(upperLeft, leftShift)),
                                         _mm256_mul_ps(topRight, sample(upperRight, rightShift)));
            value = _mm256_add_ps(value, _mm256_mul_ps(bottomLeft, sample(lowerLeft, leftShift)));
            value = _mm256_add_ps(value, _mm256_mul_ps(bottomRight, sample(lowerRight, rightShift)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(channels[channel]), _mm256_cvttps_epi32(value));
        }
        for (int k = 0; k < 8; ++k)
            for (int channel = 0; channel < 3; ++channel)
                line[3 * (c + k) + channel] = static_cast<unsigned char>(channels[channel][k]);
    }
    return c;
}
#endif

// dlib's resize_image(in, out, interpolate_bilinear) of RGB images, pyramid_down's step.
void resizeDown(const RgbImage& in, const RgbPlane& out) {
    if (out.rows <= 0 || out.columns <= 0 || in.rows <= 0 || in.columns <= 0)
        return;
    const double xScale = (in.columns - 1) / double(std::max<long>(out.columns - 1, 1));
    const double yScale = (in.rows - 1) / double(std::max<long>(out.rows - 1, 1));
    const ResizeColumns columns = resizeColumns(in.columns, out.columns, xScale);
    double y = -yScale;
    for (long r = 0; r < out.rows; ++r) {
        y += yScale;
        const long top = long(std::floor(y));
        const long bottom = std::min(top + 1, in.rows - 1);
        const double lowerShare = y - top;
        const float lowerWeight = float(lowerShare), upperWeight = float(1 - lowerShare);
        const unsigned char* upper = in.pixels + top * in.rowBytes;
        const unsigned char* lower = in.pixels + bottom * in.rowBytes;
        unsigned char* line = out.pixels + r * out.rowBytes;
        long c = 0;
#ifdef FERNWICK_HOG_AVX2
        c = resizeEightAtATime(upper, lower, line, columns, upperWeight, lowerWeight);
#endif
        for (; c < columns.laneEnd; ++c) {
            const std::size_t i = std::size_t(c);
            const float topLeft = upperWeight * columns.rest[i], topRight = upperWeight * columns.fraction[i];
            const float bottomLeft = lowerWeight * columns.rest[i], bottomRight = lowerWeight * columns.fraction[i];
            const unsigned char* a = upper + columns.byteOffset[i];
            const unsigned char* b = lower + columns.byteOffset[i];
            for (int channel = 0; channel < 3; ++channel) {
                const float value = topLeft * float(a[channel]) + topRight * float(a[3 + channel]) +
                                    bottomLeft * float(b[channel]) + bottomRight * float(b[3 + channel]);
                line[3 * c + channel] = static_cast<unsigned char>(std::int32_t(value));
            }
        }
        double x = -xScale + double(c) * xScale;
        for (; c < out.columns; ++c) {
            x += xScale;
            const long left = long(std::floor(x));
            const long right = std::min(left + 1, in.columns - 1);
            const double rightShare = x - left;
            for (int channel = 0; channel < 3; ++channel) {
                const double value =
                    (1 - lowerShare) * ((1 - rightShare) * double(upper[3 * left + channel]) +
                                        rightShare * double(upper[3 * right + channel])) +
                    lowerShare * ((1 - rightShare) * double(lower[3 * left + channel]) +
                                  rightShare * double(lower[3 * right + channel]));
                line[3 * c + channel] = static_cast<unsigned char>(value);
            }
        }
    }
}

const Kernels kThisBuild{&makeFilter, &makeFeatures, &resizeDown};

}  // namespace

#ifdef FERNWICK_HOG_AVX2

const Kernels* avx2Kernels() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &kThisBuild : nullptr;
}

#else

const Kernels& baselineKernels() {
    return kThisBuild;
}

const Kernels& kernels() {
    static const Kernels& chosen = avx2Kernels() ? *avx2Kernels() : baselineKernels();
    return chosen;
}

#endif

}  // namespace lanternfold::hog
