#pragma once

#include <memory>
#include <vector>

namespace lanternfold::hog {

// The three steps of dlib's frontal face detector that take most of its time, the HOG features
// of a pyramid level, each filter's response to them and the next level of the pyramid, behind
// an interface without dlib's types: one build for any x86-64 processor, and one for processors
// with AVX2, chosen at run time. The features and responses are dlib's own code; the pyramid
// step is ours, giving dlib's bytes. Both builds give the same floats bit for bit: the AVX2
// build changes only how many lanes each step works on, never the order of its additions (see
// FaceHogKernels.cpp).

// 8-bit RGB pixels, rows of rowBytes bytes (dlib::array2d<rgb_pixel>'s layout).
struct RgbImage {
    const unsigned char* pixels = nullptr;
    long rows = 0, columns = 0, rowBytes = 0;
};

// Writable RGB pixels of the same layout.
struct RgbPlane {
    unsigned char* pixels = nullptr;
    long rows = 0, columns = 0, rowBytes = 0;
};

// One of the detector's filters as dlib's filter bank holds it: per HOG plane, the whole
// filter (rows x columns, row by row) and its separable terms.
struct FilterWeights {
    struct Plane {
        long rows = 0, columns = 0;
        std::vector<float> samples;
        std::vector<std::vector<float>> rowTerms, columnTerms;
    };
    std::vector<Plane> planes;
};

// A window whose filter response reached the threshold: feature row and column.
struct Hit {
    double score;
    long row, column;
};

class Filter {
public:
    virtual ~Filter() = default;
};

// The HOG planes of one pyramid level.
class Features {
public:
    virtual ~Features() = default;
    // The windows of the filter (made by the same kernels) scoring at threshold or above,
    // row by row, as dlib's scan of the response image finds them.
    virtual std::vector<Hit> respond(const Filter& filter, double threshold) const = 0;
};

struct Kernels {
    std::unique_ptr<Filter> (*filter)(const FilterWeights& weights);
    // dlib's extract_fhog_features of the image.
    std::unique_ptr<Features> (*features)(const RgbImage& image, int cellSize, int rowPadding, int columnPadding);
    // The next level of dlib's pyramid_down<6>: its bilinear resize of the image to `down`, whose
    // size the caller sets as the pyramid does, byte for byte.
    void (*pyramidDown)(const RgbImage& image, const RgbPlane& down);
};

// The AVX2 build when the processor has AVX2, else the baseline one.
const Kernels& kernels();
const Kernels& baselineKernels();
// None without AVX2 (or on another architecture).
const Kernels* avx2Kernels();

}  // namespace lanternfold::hog
