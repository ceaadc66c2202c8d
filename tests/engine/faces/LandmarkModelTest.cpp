#include <cmath>
#include <limits>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QList>
#include <QRect>

#include <dlib/image_processing/shape_predictor.h>
#include <gtest/gtest.h>

#include "engine/faces/FaceAnalyzer.h"
#include "engine/faces/LandmarkModel.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using Image = LandmarkModel::Image;
using Trees = std::vector<std::vector<dlib::impl::regression_tree>>;

std::span<const unsigned char> bytesOf(const std::string& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

std::string asString(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Image dlibImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Image pixels(rgb.height(), rgb.width());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            pixels[y][x] = dlib::rgb_pixel(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    return pixels;
}

std::vector<dlib::point> partsOf(const dlib::full_object_detection& detection) {
    std::vector<dlib::point> parts;
    for (unsigned long i = 0; i < detection.num_parts(); ++i)
        parts.push_back(detection.part(i));
    return parts;
}

// The pieces of a model as dlib serialises a shape_predictor, each written by dlib's own
// serialize, so that a test can also write what dlib's constructor would never make.
struct ModelPieces {
    int version = 1;
    dlib::matrix<float, 0, 1> shape;
    Trees forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;

    std::string written() const {
        std::ostringstream out;
        dlib::serialize(version, out);
        dlib::serialize(shape, out);
        dlib::serialize(forests, out);
        dlib::serialize(anchors, out);
        dlib::serialize(deltas, out);
        return out.str();
    }
};

// Three points, two cascades of three trees of three splits over five pixels each.
ModelPieces smallModel() {
    ModelPieces model;
    model.shape.set_size(6);
    model.shape = 0.2f, 0.3f, 0.7f, 0.3f, 0.5f, 0.8f;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> step(-0.05f, 0.05f);
    for (int c = 0; c < 2; ++c) {
        model.anchors.push_back({0, 1, 2, 0, 1});
        model.deltas.push_back({{0.01f, 0.02f}, {-0.03f, 0.0f}, {0.0f, 0.04f}, {0.05f, -0.05f}, {-0.02f, -0.01f}});
        std::vector<dlib::impl::regression_tree>& forest = model.forests.emplace_back();
        for (int t = 0; t < 3; ++t) {
            dlib::impl::regression_tree& tree = forest.emplace_back();
            for (unsigned long s = 0; s < 3; ++s)
                tree.splits.push_back({s, (s + t + 1) % 5, step(random) * 400});
            for (int l = 0; l < 4; ++l) {
                dlib::matrix<float, 0, 1> leaf(6);
                for (long k = 0; k < 6; ++k)
                    leaf(k) = step(random);
                tree.leaf_values.push_back(leaf);
            }
        }
    }
    return model;
}

dlib::shape_predictor dlibRead(const std::string& bytes) {
    std::istringstream in(bytes);
    dlib::shape_predictor predictor;
    dlib::deserialize(predictor, in);
    return predictor;
}

std::string dlibWritten(const dlib::shape_predictor& predictor) {
    std::ostringstream out;
    dlib::serialize(predictor, out);
    return out.str();
}

// A 64 x 48 ground with a pattern, and boxes on it, inside, astride and outside its edges.
const Image& smallImage() {
    static const Image image = dlibImage(test::photoLikeImage({64, 48}, 11));
    return image;
}
const std::vector<dlib::rectangle> kSmallBoxes = {{8, 6, 40, 38}, {-10, -10, 20, 20}, {50, 30, 90, 70}, {0, 0, 0, 0}};

// The model of the libdlib-data package, read once by dlib and once here.
class DebianLandmarkModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QFile file(QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat"));
        if (!file.open(QIODevice::ReadOnly)) {
            problem = "the landmark model of the libdlib-data package is not installed";
            return;
        }
        const QByteArray bytes = file.readAll();
        fileBytes = new std::string(bytes.constData(), std::size_t(bytes.size()));
        try {
            reference = new dlib::shape_predictor(dlibRead(*fileBytes));
            model = new LandmarkModel(LandmarkModel::read(bytesOf(*fileBytes)));
        } catch (const std::exception& e) {
            problem = std::string("the landmark model could not be read: ") + e.what();
        }
    }
    static void TearDownTestSuite() {
        delete model;
        delete reference;
        delete fileBytes;
    }
    void SetUp() override {
        if (!model)
            GTEST_FAIL() << problem;
    }

    static inline std::string problem;
    static inline std::string* fileBytes = nullptr;
    static inline dlib::shape_predictor* reference = nullptr;
    static inline LandmarkModel* model = nullptr;
};

TEST_F(DebianLandmarkModel, HoldsTheNumbersDlibReads) {
    EXPECT_EQ(model->partCount(), 68u);
    // Written back by dlib's own writer, each number as read: the file's own bytes.
    EXPECT_TRUE(asString(model->serialised()) == *fileBytes);
}

TEST_F(DebianLandmarkModel, PlacesTheLandmarksDlibPlaces) {
    if (!QFile::exists(test::graceHopperPath()))
        GTEST_FAIL() << "grace_hopper.jpg of the python-matplotlib-data package is not installed";
    const QImage photo(test::graceHopperPath());
    const Image portrait = dlibImage(photo);
    const QList<QRect> faces = FaceAnalyzer::detectFaces(photo, 0.25);
    ASSERT_EQ(faces.size(), 1);
    const dlib::rectangle face(faces[0].left(), faces[0].top(), faces[0].right(), faces[0].bottom());
    struct Row {
        const char* name;
        const Image* image;
        dlib::rectangle box;
    };
    const Image landscape = dlibImage(test::photoLikeImage({640, 480}, 4));
    const Row rows[] = {
        {"the face found", &portrait, face},
        {"moved by a fifth", &portrait, dlib::translate_rect(face, long(face.width() / 5), -long(face.height() / 5))},
        {"twice as large", &portrait, dlib::centered_rect(face, face.width() * 2, face.height() * 2)},
        {"half outside the image", &portrait, dlib::translate_rect(face, -long(face.left() + face.width() / 2), 0)},
        {"one pixel", &portrait, dlib::rectangle(100, 100, 100, 100)},
        {"a landscape without a face", &landscape, dlib::rectangle(200, 150, 400, 350)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(partsOf((*model)(*row.image, row.box)), partsOf((*reference)(*row.image, row.box))) << row.name;
}

// dlib's integer form: a head byte with the sign (0x80), `extra` reserved bits and the length,
// then the magnitude in `length` little-endian bytes.
void writeInteger(std::ostream& out, std::int64_t value, unsigned length, unsigned char extra = 0) {
    const std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
    out.put(char((value < 0 ? 0x80 : 0) | extra | length));
    for (unsigned i = 0; i < length; ++i)
        out.put(char((magnitude >> (8 * i)) & 0xff));
}

// A model of one tree without splits whose mean shape and only leaf hold `numbers` (an even
// count), each written as dlib writes float_details(mantissa, exponent); with `padded`, every
// integer in eight bytes (the exponents in two) and the counts' heads with reserved bits set.
std::string modelOfNumbers(const std::vector<dlib::float_details>& numbers, bool padded = false) {
    std::ostringstream out;
    const auto count = [&](std::uint64_t value) {
        if (padded)
            writeInteger(out, std::int64_t(value), 8, 0x70);
        else
            dlib::serialize(static_cast<unsigned long>(value), out);
    };
    const auto column = [&] {
        const auto size = std::uint64_t(numbers.size());
        if (padded) {
            writeInteger(out, -std::int64_t(size), 8, 0x70);
            writeInteger(out, -1, 8, 0x70);
        } else {
            dlib::serialize(-long(size), out);
            dlib::serialize(-1L, out);
        }
        for (const dlib::float_details& number : numbers) {
            if (padded) {
                writeInteger(out, number.mantissa, 8);
                writeInteger(out, number.exponent, 2);
            } else {
                dlib::serialize(number, out);
            }
        }
    };
    dlib::serialize(1, out);
    column();  // the mean shape
    count(1);  // one cascade
    count(1);  // of one tree
    count(0);  // without splits
    count(1);  // and one leaf
    column();
    count(1);  // the cascade's pixels: none
    count(0);
    count(1);
    count(0);
    return out.str();
}

// Numbers in every form dlib's reader takes, also forms its writer never makes: mantissas that
// round, exponents at both ends of the range and of the powers of two a float holds, the codes
// of infinities and NaN, integers longer than they need and heads with reserved bits set.
TEST(LandmarkModel, ReadsEveryNumberDlibWouldRead) {
    std::vector<dlib::float_details> numbers;
    const std::int64_t mantissas[] = {0, 1, -1, 3, 0xffffff, -0x1000001, 0x7fffffffffffffff,
                                      -0x7fffffffffffffff, 12345};
    const std::int16_t exponents[] = {-32768, -300, -150, -149, -128, -127, -126, -125, -24,
                                      0,      63,   100,  103,  104,  126,  127,  128,  31999};
    for (const std::int64_t mantissa : mantissas)
        for (const std::int16_t exponent : exponents)
            numbers.emplace_back(mantissa, exponent);
    for (const std::int16_t code : {32000, 32001, 32002, 32767})
        numbers.emplace_back(5, code);
    if (numbers.size() % 2)
        numbers.emplace_back(1, 0);
    for (const bool padded : {false, true}) {
        const std::string written = modelOfNumbers(numbers, padded);
        EXPECT_TRUE(asString(LandmarkModel::read(bytesOf(written)).serialised()) == dlibWritten(dlibRead(written)))
            << (padded ? "padded" : "as dlib writes them");
    }
}

TEST(LandmarkModel, ReadsEveryKindOfNumberAsDlibDoes) {
    ModelPieces pieces = smallModel();
    const float kinds[] = {0.0f,
                           -0.0f,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min() * 3,
                           std::numeric_limits<float>::min() / 2,
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           1e-30f,
                           -3.75f,
                           0.1f,
                           12345.678f,
                           std::ldexp(1.0f, 127),
                           std::ldexp(1.0f, -126),
                           std::ldexp(1.5f, -127),
                           std::ldexp(-1.25f, 100)};
    long k = 0;
    for (const float kind : kinds) {
        dlib::matrix<float, 0, 1>& leaf = pieces.forests[k % 2][(k / 2) % 3].leaf_values[(k / 6) % 4];
        leaf((k / 24) % 6) = kind;
        ++k;
    }
    const std::string written = pieces.written();
    EXPECT_TRUE(asString(LandmarkModel::read(bytesOf(written)).serialised()) == dlibWritten(dlibRead(written)));
}

TEST(LandmarkModel, PlacesTheLandmarksOfASmallModelAsDlibDoes) {
    const std::string written = smallModel().written();
    const LandmarkModel model = LandmarkModel::read(bytesOf(written));
    const dlib::shape_predictor reference = dlibRead(written);
    EXPECT_EQ(model.partCount(), 3u);
    for (const dlib::rectangle& box : kSmallBoxes)
        EXPECT_EQ(partsOf(model(smallImage(), box)), partsOf(reference(smallImage(), box))) << box;
}

// Files that are no model, or a model whose use would read past its own tables (which dlib's
// reader takes), are refused with a reason; none crashes or asks for more than it holds.
TEST(LandmarkModel, RefusesWhatIsNotAModelItCanApply) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    std::vector<Row> rows;
    const auto damaged = [&rows](const char* name, auto damage) {
        ModelPieces pieces = smallModel();
        damage(pieces);
        rows.push_back({name, pieces.written()});
    };
    rows.push_back({"empty", {}});
    damaged("another version", [](ModelPieces& m) { m.version = 2; });
    damaged("an odd mean shape", [](ModelPieces& m) { m.shape.set_size(5); });
    damaged("a leaf of another size", [](ModelPieces& m) { m.forests[1][2].leaf_values[3].set_size(4); });
    damaged("leaves that do not match the splits", [](ModelPieces& m) { m.forests[0][1].leaf_values.pop_back(); });
    damaged("a split's first pixel past its cascade's", [](ModelPieces& m) { m.forests[0][2].splits[1].idx1 = 9; });
    damaged("a split's second pixel past its cascade's", [](ModelPieces& m) { m.forests[1][0].splits[2].idx2 = 5; });
    damaged("a pixel anchored past the points", [](ModelPieces& m) { m.anchors[0][3] = 3; });
    damaged("fewer deltas than anchors", [](ModelPieces& m) { m.deltas[1].pop_back(); });
    damaged("a cascade without pixels", [](ModelPieces& m) { m.anchors.pop_back(); });
    {
        std::ostringstream out;
        dlib::serialize(1, out);
        dlib::serialize(-long(1) << 40, out);  // a mean shape of 2^40 numbers
        dlib::serialize(-1L, out);
        rows.push_back({"a length longer than the file", out.str()});
    }
    {
        // As dlib wrote numbers before its landmark models: text, each followed by a space.
        std::ostringstream out;
        dlib::serialize(1, out);
        dlib::serialize(-6L, out);
        dlib::serialize(-1L, out);
        out << "0.2 0.3 0.7 0.3 0.5 0.8 ";
        rows.push_back({"numbers written as text", out.str()});
    }
    {
        std::ostringstream out;
        dlib::serialize(1, out);
        dlib::serialize(dlib::matrix<float>(dlib::zeros_matrix<float>(3, 2)), out);
        rows.push_back({"a mean shape of two columns", out.str()});
    }
    for (const auto& [rowsSign, columnsSign] : {std::pair{-1L, 1L}, std::pair{1L, -1L}}) {
        std::ostringstream out;
        dlib::serialize(1, out);
        dlib::serialize(6 * rowsSign, out);
        dlib::serialize(columnsSign, out);
        for (int k = 0; k < 6; ++k)
            dlib::serialize(0.5f, out);
        rows.push_back({"sizes of a mean shape with one negated", out.str()});
    }
    {
        std::string signedCount = smallModel().written();
        // The first count after the mean shape: how many cascades, as an unsigned with the sign.
        const std::size_t at = ModelPieces{1, smallModel().shape, {}, {}, {}}.written().size() - 6;
        ASSERT_EQ(signedCount[at], '\x01');
        signedCount[at] = '\x81';
        rows.push_back({"a count with a sign", signedCount});
    }
    rows.push_back({"a number longer than its type", std::string("\x09\x01\x00\x00\x00\x00\x00\x00\x00\x00", 10)});
    const std::string whole = smallModel().written();
    for (std::size_t size = 0; size < whole.size(); size += 7)
        rows.push_back({"cut short", whole.substr(0, size)});
    for (const Row& row : rows)
        EXPECT_THROW(LandmarkModel::read(bytesOf(row.bytes)), std::runtime_error) << row.name;
}

// Bytes changed at random: each mutant is refused, or read as dlib reads it, as a model that
// applies without reading outside its tables (AddressSanitizer watches the suite).
TEST(LandmarkModel, MutantsAreRefusedOrApplySafely) {
    const std::string whole = smallModel().written();
    std::mt19937 random(17);
    std::uniform_int_distribution<std::size_t> at(0, whole.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int read = 0;
    for (int mutant = 0; mutant < 1500; ++mutant) {
        std::string bytes = whole;
        for (int change = 0; change <= mutant % 3; ++change)
            bytes[at(random)] = char(byte(random));
        std::optional<LandmarkModel> model;
        try {
            model = LandmarkModel::read(bytesOf(bytes));
        } catch (const std::runtime_error&) {
            continue;
        }
        ++read;
        // What is read is what dlib reads, and places the points dlib places.
        const dlib::shape_predictor reference = dlibRead(bytes);
        EXPECT_TRUE(asString(model->serialised()) == dlibWritten(reference)) << "mutant " << mutant;
        for (const dlib::rectangle& box : kSmallBoxes)
            EXPECT_EQ(partsOf((*model)(smallImage(), box)), partsOf(reference(smallImage(), box)))
                << "mutant " << mutant;
    }
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace lanternfold
