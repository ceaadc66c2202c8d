#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include <dlib/array2d.h>
#include <dlib/geometry.h>
#include <dlib/image_processing/full_object_detection.h>
#include <dlib/matrix.h>
#include <dlib/pixel.h>

namespace lanternfold {

// dlib's landmark model (a cascade of regression trees over pixel differences), read from the
// form dlib serialises a shape_predictor in and applied as shape_predictor applies it: the same
// points, to the bit. dlib's own reader reads the 68-point model's 16 million numbers a few
// bytes at a time through a stream into 120,000 small matrices (0.7-0.8 s); this one reads
// them straight from the bytes into one block of huge pages (0.1-0.3 s).
// Read-only once made, so it may be shared by any number of threads.
class LandmarkModel {
public:
    using Image = dlib::array2d<dlib::rgb_pixel>;

    // The model serialised in `bytes`; throws std::runtime_error saying what is wrong with
    // bytes that are not one, also where dlib's own reader would take them but applying the
    // model would read past its own tables.
    static LandmarkModel read(std::span<const unsigned char> bytes);

    unsigned long partCount() const { return static_cast<unsigned long>(initialShape_.size() / 2); }

    // The landmarks of the face in `box` of `image`, as shape_predictor gives them.
    dlib::full_object_detection operator()(const Image& image, const dlib::rectangle& box) const;

    // The same model in the form it was read from (for tests that compare it with dlib's).
    std::vector<unsigned char> serialised() const;

private:
    class Reader;

    struct Split {
        unsigned long first = 0;
        unsigned long second = 0;
        float threshold = 0;
    };
    // A tree of splits.size() + 1 leaves, the first at leaves_ + firstLeaf, each a shape's
    // size of numbers.
    struct Tree {
        std::vector<Split> splits;
        std::size_t firstLeaf = 0;
    };

    const float* leaf(const Tree& tree, const std::vector<float>& pixels) const;

    dlib::matrix<float, 0, 1> initialShape_;
    std::vector<std::vector<Tree>> forests_;
    std::vector<std::vector<unsigned long>> anchors_;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas_;
    std::shared_ptr<const float> leaves_;
};

}  // namespace lanternfold
