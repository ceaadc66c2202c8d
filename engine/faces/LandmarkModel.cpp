#include "engine/faces/LandmarkModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include <dlib/image_processing/shape_predictor.h>

#include "platform/memory/HugePageMemory.h"

namespace lanternfold {

namespace {

// dlib's reader takes a number whose first byte has any of these bits as one written as text,
// which only dlib's versions from before its landmark models wrote.
constexpr unsigned char kTextNumberBits = 0x70;
// float_details' exponents that stand for infinities and NaN.
constexpr int kInfinity = 32000;
constexpr int kNegativeInfinity = 32001;

[[noreturn]] void refuse(const std::string& what) {
    throw std::runtime_error(what);
}

// float_details' value: mantissa * 2^exponent, rounded as std::ldexp((float)mantissa, exponent).
float fromDetails(std::int64_t mantissa, int exponent) {
    if (exponent >= kInfinity) {
        if (exponent == kInfinity)
            return std::numeric_limits<float>::infinity();
        return exponent == kNegativeInfinity ? -std::numeric_limits<float>::infinity()
                                             : std::numeric_limits<float>::quiet_NaN();
    }
    const float value = float(mantissa);
    // Times a power of two that is itself a normal float, the product is exactly ldexp's
    // value (both round once), without a libm call for each of 16 million numbers.
    if (exponent >= -126 && exponent <= 127) {
        const std::uint32_t bits = std::uint32_t(exponent + 127) << 23;
        float scale;
        std::memcpy(&scale, &bits, sizeof scale);
        return value * scale;
    }
    return std::ldexp(value, exponent);
}

}  // namespace

// Reads the serialised form front to back: the numbers as dlib's serialize writes them, every
// count bounded by the bytes left, so that what a file asks for stays within a small multiple
// (at most twelve) of its own size.
class LandmarkModel::Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    LandmarkModel model() {
        LandmarkModel model;
        if (signedNumber<int>() != 1)
            refuse("it is not a landmark model of a version this reads");
        readShape(model);
        readForests(model);
        readAnchors(model);
        validate(model);
        return model;
    }

private:
    void readShape(LandmarkModel& model) {
        const long rows = vectorRows();
        if (rows <= 0 || rows % 2 != 0)
            refuse("its mean shape does not hold whole points");
        model.initialShape_.set_size(rows);
        for (long r = 0; r < rows; ++r)
            model.initialShape_(r) = number();
    }

    void readForests(LandmarkModel& model) {
        const std::size_t shapeSize = std::size_t(model.initialShape_.size());
        // Every leaf number takes at least four bytes: the most the leaves can hold.
        const std::size_t mostNumbers = left() / 4;
        const std::shared_ptr<unsigned char> memory =
            hugePageMemory(std::max<std::size_t>(mostNumbers, 1) * sizeof(float));
        if (!memory)
            throw std::bad_alloc();
        auto* const leaves = reinterpret_cast<float*>(memory.get());
        model.leaves_ = std::shared_ptr<const float>(memory, leaves);
        std::size_t used = 0;
        model.forests_.resize(count(2));
        for (std::vector<Tree>& forest : model.forests_) {
            forest.resize(count(4));
            for (Tree& tree : forest) {
                tree.splits.resize(count(8));
                for (Split& split : tree.splits) {
                    split.first = unsignedNumber<unsigned long>();
                    split.second = unsignedNumber<unsigned long>();
                    split.threshold = number();
                }
                const std::size_t leafCount = count(4);
                if (leafCount != tree.splits.size() + 1)
                    refuse("a tree's leaves do not match its splits");
                tree.firstLeaf = used;
                for (std::size_t l = 0; l < leafCount; ++l) {
                    if (std::size_t(vectorRows()) != shapeSize)
                        refuse("a leaf is not the size of the shape");
                    if (shapeSize > mostNumbers - used)
                        refuse("the file ends inside the model");
                    for (std::size_t k = 0; k < shapeSize; ++k)
                        leaves[used++] = number();
                }
            }
        }
    }

    void readAnchors(LandmarkModel& model) {
        model.anchors_.resize(count(2));
        for (std::vector<unsigned long>& anchors : model.anchors_) {
            anchors.resize(count(2));
            for (unsigned long& anchor : anchors)
                anchor = unsignedNumber<unsigned long>();
        }
        model.deltas_.resize(count(2));
        for (std::vector<dlib::vector<float, 2>>& deltas : model.deltas_) {
            deltas.resize(count(8));
            for (dlib::vector<float, 2>& delta : deltas) {
                delta.x() = number();
                delta.y() = number();
            }
        }
    }

    // What applying the model takes for granted and dlib's reader does not look at.
    static void validate(const LandmarkModel& model) {
        const std::size_t cascades = model.forests_.size();
        if (model.anchors_.size() != cascades || model.deltas_.size() != cascades)
            refuse("its cascades do not match their pixels");
        for (std::size_t c = 0; c < cascades; ++c) {
            const std::vector<unsigned long>& anchors = model.anchors_[c];
            if (model.deltas_[c].size() != anchors.size())
                refuse("its cascades do not match their pixels");
            for (const unsigned long anchor : anchors)
                if (anchor >= model.partCount())
                    refuse("a pixel is anchored to a point the shape does not have");
            for (const Tree& tree : model.forests_[c])
                for (const Split& split : tree.splits)
                    if (split.first >= anchors.size() || split.second >= anchors.size())
                        refuse("a split compares a pixel its cascade does not have");
        }
    }

    std::size_t left() const { return std::size_t(end_ - at_); }

    unsigned char nextByte() {
        if (at_ == end_)
            refuse("the file ends inside the model");
        return *at_++;
    }

    // `size` little-endian bytes; read as one word where eight are left.
    std::uint64_t magnitude(unsigned size) {
        if (left() < size)
            refuse("the file ends inside the model");
        std::uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (left() >= sizeof value) {
                std::memcpy(&value, at_, sizeof value);
                if (size < sizeof value)
                    value &= (std::uint64_t(1) << (8 * size)) - 1;
                at_ += size;
                return value;
            }
        }
        for (unsigned i = size; i-- > 0;)
            value = (value << 8) | at_[i];
        at_ += size;
        return value;
    }

    // dlib's signed form: a byte with the sign (0x80) and the length (low four bits), then the
    // magnitude; taken modulo the type, as dlib's reader takes it.
    template <typename T>
    T signedNumber() {
        const unsigned char head = nextByte();
        const unsigned size = head & 0x0f;
        if (size == 0 || size > sizeof(T))
            refuse("a number is longer than its type");
        const std::uint64_t value = magnitude(size);
        return T((head & 0x80) ? std::uint64_t(0) - value : value);
    }

    // dlib's unsigned form: the length byte may not have the sign.
    template <typename T>
    T unsignedNumber() {
        const unsigned size = nextByte() & 0x8f;
        if (size == 0 || size > sizeof(T))
            refuse("a number is longer than its type");
        return T(magnitude(size));
    }

    float number() {
        if (at_ == end_)
            refuse("the file ends inside the model");
        if (*at_ & kTextNumberBits)
            refuse("its numbers are written as text, which only versions of dlib older than its landmark models wrote");
        const auto mantissa = signedNumber<std::int64_t>();
        return fromDetails(mantissa, signedNumber<std::int16_t>());
    }

    // A vector's length, of items that take at least `leastBytes` each.
    std::size_t count(std::size_t leastBytes) {
        const auto items = unsignedNumber<unsigned long>();
        if (items > left() / leastBytes)
            refuse("a length is longer than the file");
        return std::size_t(items);
    }

    // The rows of a column matrix: dlib writes its sizes negated.
    long vectorRows() {
        const auto rows = signedNumber<long>();
        const auto columns = signedNumber<long>();
        // Both sizes as written, or both negated.
        if (!(columns == 1 && rows >= 0) && !(columns == -1 && rows <= 0))
            refuse("a vector of the model is not a single column");
        if (rows < -long(left() / 4) || rows > long(left() / 4))
            refuse("a length is longer than the file");
        return rows < 0 ? -rows : rows;
    }

    const unsigned char* at_;
    const unsigned char* end_;
};

LandmarkModel LandmarkModel::read(std::span<const unsigned char> bytes) {
    return Reader(bytes).model();
}

const float* LandmarkModel::leaf(const Tree& tree, const std::vector<float>& pixels) const {
    std::size_t node = 0;
    while (node < tree.splits.size()) {
        const Split& split = tree.splits[node];
        node = pixels[split.first] - pixels[split.second] > split.threshold ? 2 * node + 1 : 2 * node + 2;
    }
    return leaves_.get() + tree.firstLeaf + (node - tree.splits.size()) * std::size_t(initialShape_.size());
}

// shape_predictor's own steps, on this model's tables.
dlib::full_object_detection LandmarkModel::operator()(const Image& image, const dlib::rectangle& box) const {
    dlib::matrix<float, 0, 1> shape = initialShape_;
    const long size = shape.size();
    std::vector<float> pixels;
    for (std::size_t c = 0; c < forests_.size(); ++c) {
        dlib::impl::extract_feature_pixel_values(image, box, shape, initialShape_, anchors_[c], deltas_[c], pixels);
        for (const Tree& tree : forests_[c]) {
            const float* values = leaf(tree, pixels);
            for (long k = 0; k < size; ++k)
                shape(k) += values[k];
        }
    }
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(box);
    std::vector<dlib::point> parts(std::size_t(size / 2));
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts[i] = toImage(dlib::impl::location(shape, i));
    return dlib::full_object_detection(box, parts);
}

std::vector<unsigned char> LandmarkModel::serialised() const {
    std::vector<std::vector<dlib::impl::regression_tree>> forests(forests_.size());
    for (std::size_t c = 0; c < forests_.size(); ++c) {
        for (const Tree& tree : forests_[c]) {
            dlib::impl::regression_tree& copy = forests[c].emplace_back();
            for (const Split& split : tree.splits)
                copy.splits.push_back({split.first, split.second, split.threshold});
            for (std::size_t l = 0; l <= tree.splits.size(); ++l) {
                const float* values = leaves_.get() + tree.firstLeaf + l * std::size_t(initialShape_.size());
                copy.leaf_values.emplace_back(dlib::mat(values, initialShape_.size()));
            }
        }
    }
    std::ostringstream out;
    dlib::serialize(1, out);
    dlib::serialize(initialShape_, out);
    dlib::serialize(forests, out);
    dlib::serialize(anchors_, out);
    dlib::serialize(deltas_, out);
    const std::string bytes = std::move(out).str();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace lanternfold
