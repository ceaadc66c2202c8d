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

#include <dlib/image_processing/scan_fhog_pyramid.h>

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

const Kernels kThisBuild{&makeFilter, &makeFeatures};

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
