/*
 * Checks face analysis from hand-made landmarks up to whole photos. The first tests feed eye and
 * lip points straight to summarize(), eyeOpenness() and isSmiling(), so their expected numbers can
 * be worked out by hand. Then detection is compared with dlib, and later tests follow a real image
 * through observe() and analyze() into the photo scorer. The landmark model path is state shared
 * by the whole process, so a test that changes it holds a ModelPathGuard. Tests that need the
 * portrait fail, not skip, when it is absent.
 */
#include <sstream>
#include <string>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QPainter>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <gtest/gtest.h>

#include "engine/faces/FaceAnalyzer.h"
#include "engine/faces/FrontalDetectorBytes.h"
#include "engine/scoring/PhotoScorer.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using Points = QList<QPointF>;
using Face = FaceAnalyzer::Face;
using Observations = FaceAnalyzer::Observations;

// A real picture without a face, 128 x 128 with transparency, of the portrait's package.
const QString kGiftBox = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/Minduka_Present_Blue_Pack.png");
const char* const kPortraitMissing = "grace_hopper.jpg of the python-matplotlib-data package is not installed";

// Six points of an eye whose bounding box has the given height-to-width ratio.
Points eyeWithRatio(double ratio) {
    // The width is fixed and the height follows from it: ratio 0.55 gives a height of 0.11, so the
    // points lie at y 0.6 and 0.71. Six points stay above the four that eyeOpenness() needs.
    const double width = 0.2, height = width * ratio;
    return {{0.1, 0.6}, {0.15, 0.6 + height}, {0.25, 0.6 + height}, {0.3, 0.6}, {0.25, 0.6}, {0.15, 0.6}};
}

// Gives both eyes the same ratio, so the face's mean openness is that ratio. Without lips the face
// cannot earn the smile bonus, which keeps the expected scores to quality and eyes.
Face faceWithEyes(double ratio, std::optional<Points> lips = std::nullopt) {
    Face face;
    face.leftEye = eyeWithRatio(ratio);
    face.rightEye = eyeWithRatio(ratio);
    face.outerLips = std::move(lips);
    return face;
}

// The corners, at x 0.2 and 0.7, sit 0.1 above the other points, as y grows upwards here.
const Points kSmile = {{0.2, 0.6}, {0.3, 0.5}, {0.4, 0.5}, {0.5, 0.5}, {0.6, 0.5}, {0.7, 0.6}};
// Has the same x values as kSmile, so the height of the corners is the one thing that tells the
// two apart.
const Points kFlat = {{0.2, 0.5}, {0.3, 0.5}, {0.4, 0.5}, {0.5, 0.5}, {0.6, 0.5}, {0.7, 0.5}};

// The expected scores are 0.65 times the mean quality plus 0.35 times the eye score, plus 0.05 for
// a smile, capped at 1. The eye scores in the rows rise in a straight line from openness 0.05:
// 0.15 gives 0.4, 0.175 gives 0.5, and 0.55 has reached the full 1.
TEST(FaceAnalyzer, SummaryCombinesCaptureQualityEyesAndSmile) {
    struct Row {
        const char* name;
        Observations observations;
        double score;
        qint64 faceCount;
        double eyes;
    };
    // The left eye has too few points and counts as 0, so the mean openness is (0 + 0.3) / 2 =
    // 0.15 and the eye score 0.4. Eyes are therefore averaged first and scored afterwards.
    Face threePointEye = faceWithEyes(0.3);
    threePointEye.leftEye = Points{{0.1, 0.6}, {0.2, 0.7}, {0.3, 0.6}};
    // The mean quality is taken over the list of qualities, not over the faces: 0.8 and a missing
    // value give 0.4, while a single 0.6 for two faces stays 0.6. An empty list stands for 0.5.
    // The capped row would otherwise reach 0.65 + 0.35 + 0.05 = 1.05.
    const Row rows[] = {
        {"no face, whatever the quality measure found", {{}, {0.9}}, 0, 0, 0},
        {"open eyes without a quality value: quality 0.5", {{faceWithEyes(0.55)}, {}}, 0.675, 1, 0.55},
        {"ratio 0.175: eye score 0.5", {{faceWithEyes(0.175)}, {}}, 0.325 + 0.175, 1, 0.175},
        {"ratio 0.05: eye score 0", {{faceWithEyes(0.05)}, {}}, 0.325, 1, 0.05},
        {"a quality without a value counts as 0", {{faceWithEyes(0.55)}, {0.8, std::nullopt}}, 0.65 * 0.4 + 0.35, 1,
         0.55},
        {"full marks and a smile are capped at 1", {{faceWithEyes(0.55, kSmile)}, {1.0}}, 1, 1, 0.55},
        {"a three-point eye counts as 0", {{threePointEye}, {}}, 0.325 + 0.35 * 0.4, 1, 0.15},
        {"the smile bonus is added once", {{faceWithEyes(0.55, kSmile), faceWithEyes(0.55, kSmile)}, {0.6, 0.6}},
         0.65 * 0.6 + 0.35 + 0.05, 2, 0.55},
        {"no smile, no bonus", {{faceWithEyes(0.55, kFlat)}, {0.6}}, 0.65 * 0.6 + 0.35, 1, 0.55},
        {"faces are counted from the landmark faces", {{faceWithEyes(0.55), faceWithEyes(0.55)}, {0.6}},
         0.65 * 0.6 + 0.35, 2, 0.55},
        {"a face without landmarks adds no eye region", {{Face{}}, {0.6}}, 0.65 * 0.6, 1, 0},
    };
    for (const Row& row : rows) {
        // summarize() works on plain observations, so this test needs neither a picture nor the
        // landmark model.
        const FaceAnalyzer::Result result = FaceAnalyzer::summarize(row.observations);
        EXPECT_NEAR(result.score, row.score, 1e-9) << row.name;
        EXPECT_EQ(result.faceCount, row.faceCount) << row.name;
        EXPECT_NEAR(result.meanEyeOpenness, row.eyes, 1e-9) << row.name;
    }
}

TEST(FaceAnalyzer, EyeOpennessIsTheBoundingBoxRatio) {
    struct Row {
        Points points;
        double openness;
    };
    // The last row spans 0.8 in x and 0.4 in y, hence 0.5, with its points in no particular order.
    // The row without width must give 0 instead of a division by zero.
    const Row rows[] = {
        {eyeWithRatio(0.3), 0.3},
        {{{0, 0}, {1, 0.5}, {0.5, 0.25}}, 0},               // fewer than 4 points
        {{{0.5, 0}, {0.5, 0.1}, {0.5, 0.2}, {0.5, 0.3}}, 0},  // no width
        {{{0.9, 0.4}, {0.1, 0.2}, {0.5, 0.5}, {0.3, 0.1}}, 0.5},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(FaceAnalyzer::eyeOpenness(row.points), row.openness, 1e-12);
}

TEST(FaceAnalyzer, SmileNeedsCornersAboveTheRestOfTheLips) {
    // A corner at 0.505 over a middle height of 0.5 must not count as a smile: the margin has to
    // be exceeded, not just met.
    const double edge = 0.5 + 0.005;  // corner height exactly the middle height + 0.005
    struct Row {
        const char* name;
        Points points;
        bool smiling;
    };
    // The five-point row has the raised corners of kSmile and still expects false, because the
    // lips need at least six points. The shuffled row holds exactly the points of kSmile, so it
    // must give the same answer.
    const Row rows[] = {
        {"corners 0.1 above", kSmile, true},
        {"five points", {{0.2, 0.6}, {0.3, 0.5}, {0.4, 0.5}, {0.5, 0.5}, {0.7, 0.6}}, false},
        {"flat", kFlat, false},
        {"corners below", {{0.2, 0.4}, {0.3, 0.5}, {0.4, 0.5}, {0.5, 0.5}, {0.6, 0.5}, {0.7, 0.4}}, false},
        {"exactly at the margin", {{0.2, edge}, {0.3, 0.5}, {0.4, 0.5}, {0.5, 0.5}, {0.6, 0.5}, {0.7, edge}}, false},
        {"corners found by x, not by position",
         {{0.4, 0.5}, {0.7, 0.6}, {0.3, 0.5}, {0.2, 0.6}, {0.5, 0.5}, {0.6, 0.5}},
         true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FaceAnalyzer::isSmiling(row.points), row.smiling) << row.name;
}

// The detector's steps run as tasks on several threads; what it finds must be exactly what
// dlib's own detector finds, box for box and in the same order, including at thresholds
// low enough to give many overlapping candidates from all five filters.
TEST(FaceDetection, SpreadDetectorFindsWhatDlibsOwnFinds) {
    // Checked first because QImage turns a missing file into a null image, which would fail later
    // with a less helpful message.
    if (!QFile::exists(test::graceHopperPath()) || !QFile::exists(kGiftBox))
        GTEST_FAIL() << "the pictures of the python-matplotlib-data package are not installed";
    const QImage portrait = QImage(test::graceHopperPath()).convertToFormat(QImage::Format_RGB32);
    // Faces of several sizes, one mirrored and one turned a little, on a photo-like ground.
    QImage collage = test::photoLikeImage({1024, 640}, 3);
    {
        // The enclosing braces end the painter before the collage is copied into the rows below,
        // so the drawing is finished by then.
        QPainter painter(&collage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 512, 600), portrait);
        painter.drawImage(QRect(540, 40, 256, 300), portrait.mirrored(true, false));
        // Moves the origin to the middle of the last portrait, whose rectangle is centred on 0,0.
        // The rotation then turns it about its own centre, and the portraits drawn earlier are not
        // affected.
        painter.translate(900, 420);
        painter.rotate(12);
        painter.drawImage(QRect(-100, -117, 200, 234), portrait);
    }
    struct Row {
        const char* name;
        QImage image;
    };
    const Row rows[] = {
        {"portrait at 512", portrait},
        {"portrait at 384", portrait.scaledToWidth(384, Qt::SmoothTransformation)},
        {"collage of faces", collage},
        {"grey portrait", portrait.convertToFormat(QImage::Format_Grayscale8)},
        {"gift box without a face", QImage(kGiftBox)},
        {"photo-like landscape", test::photoLikeImage({512, 384}, 7)},
        {"smaller than one window", portrait.scaled(60, 50)},
    };
    // Not const, because dlib's detector loads each image into its own scanner when it is called.
    dlib::frontal_face_detector reference = dlib::get_frontal_face_detector();
    for (const Row& row : rows) {
        ASSERT_FALSE(row.image.isNull()) << row.name;
        // RGB888 gives the three bytes a pixel that the copy below reads. Its scan lines may be
        // padded at the end, so each row is fetched by constScanLine() and not by stepping through
        // one block.
        const QImage rgb = row.image.convertToFormat(QImage::Format_RGB888);
        dlib::array2d<dlib::rgb_pixel> pixels(rgb.height(), rgb.width());
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar* line = rgb.constScanLine(y);
            for (int x = 0; x < rgb.width(); ++x)
                pixels[y][x] = dlib::rgb_pixel(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
        }
        // The adjustment moves the score a window must reach: 0.25 is stricter than the default,
        // and the negative values let weaker candidates through, which puts more load on the
        // removal of overlapping boxes.
        for (const double adjustment : {0.25, 0.0, -0.6, -1.2}) {
            QList<QRect> expected;
            // Both dlib::rectangle and a QRect built from two points include their right and
            // bottom edges, so the corners carry over without adding or subtracting 1.
            for (const dlib::rectangle& box : reference(pixels, adjustment))
                expected.append(QRect(QPoint(int(box.left()), int(box.top())), QPoint(int(box.right()), int(box.bottom()))));
            EXPECT_EQ(FaceAnalyzer::detectFacesForTests(row.image, adjustment), expected)
                << row.name << ", threshold moved by " << adjustment;
        }
    }
}

// The portrait, copied into the test's own folder.
class PortraitPhoto : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so the tests below can
    // rely on the copied file, the decoded image and a loaded model.
    void SetUp() override {
        if (!QFile::exists(test::graceHopperPath()))
            GTEST_FAIL() << kPortraitMissing;
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("portrait.jpg"));
        ASSERT_TRUE(QFile::copy(test::graceHopperPath(), path));
        ASSERT_TRUE(image.load(path));
        // loadModel() returns the error text, so an empty optional means success. The same reading
        // applies wherever its result is tested below.
        const std::optional<QString> error = FaceAnalyzer::loadModel();
        ASSERT_FALSE(error) << error->toStdString();
    }

    // Each test gets a new fixture object and so a folder of its own, which QTemporaryDir removes
    // along with the copy when the test ends.
    QTemporaryDir folder;
    QString path;
    QImage image;
};

// Uses ranges, not exact values, because the result depends on a real photo and the installed
// model. The bounds still exclude an eye measured as closed and a score outside 0 to 1.
TEST_F(PortraitPhoto, FindsOneFaceWithOpenEyes) {
    const FaceAnalyzer::Result result = FaceAnalyzer::analyze(image);
    EXPECT_EQ(result.faceCount, 1);
    EXPECT_GE(result.meanEyeOpenness, 0.25);
    EXPECT_LE(result.meanEyeOpenness, 0.5);
    EXPECT_GT(result.score, 0.5);
    EXPECT_LE(result.score, 1);
}

TEST_F(PortraitPhoto, LandmarksAreNormalisedToTheBoxWithYUp) {
    const Observations observations = FaceAnalyzer::observe(image);
    ASSERT_EQ(observations.faces.size(), 1);
    ASSERT_EQ(observations.captureQualities.size(), 1);
    const Face& face = observations.faces.first();
    EXPECT_TRUE(QRectF(image.rect()).contains(face.box));
    // Must be fatal: the optionals are dereferenced from here on.
    ASSERT_TRUE(face.leftEye && face.rightEye && face.outerLips);
    EXPECT_EQ(face.leftEye->size(), 6);
    EXPECT_EQ(face.rightEye->size(), 6);
    EXPECT_EQ(face.outerLips->size(), 12);
    // The checks inside use EXPECT because googletest's ASSERT macros return without a value and
    // would not compile in a lambda that returns a double. The limits leave 0.1 on each side, as a
    // landmark may fall slightly outside the detected box.
    auto meanY = [](const Points& points) {
        double sum = 0;
        for (const QPointF& p : points) {
            EXPECT_GT(p.x(), -0.1);
            EXPECT_LT(p.x(), 1.1);
            EXPECT_GT(p.y(), -0.1);
            EXPECT_LT(p.y(), 1.1);
            sum += p.y();
        }
        return sum / points.size();
    };
    // Upwards: the eyes sit above the mouth, in the upper half of the box.
    EXPECT_GT(meanY(*face.leftEye), 0.5);
    EXPECT_GT(meanY(*face.rightEye), 0.5);
    EXPECT_LT(meanY(*face.outerLips), 0.5);
    // The subject's right eye is on the image's left.
    EXPECT_LT(face.rightEye->first().x(), face.leftEye->first().x());
    // A missing quality becomes -1 and fails the next check, where dereferencing an empty optional
    // would be undefined.
    const double quality = observations.captureQualities.first().value_or(-1);
    EXPECT_GT(quality, 0);
    EXPECT_LE(quality, 1);
}

TEST_F(PortraitPhoto, BlurLowersTheCaptureQuality) {
    // The portrait is a soft scan already: over 8 pixels is a plain blur for its 200-pixel face.
    const QImage soft = image.scaled(image.size() / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const Observations sharp = FaceAnalyzer::observe(image);
    const Observations blurred = FaceAnalyzer::observe(soft);
    ASSERT_EQ(sharp.captureQualities.size(), 1);
    ASSERT_EQ(blurred.captureQualities.size(), 1);
    // The blurred copy is back at full size, so the face covers about as many pixels as before and
    // the drop comes from lost detail. The 0.05 keeps a tiny numerical difference from passing.
    EXPECT_GT(*sharp.captureQualities.first(), *blurred.captureQualities.first() + 0.05);
}

TEST_F(PortraitPhoto, ScoredFromItsFileWithTheFaceWeights) {
    const PhotoScorer scorer;
    const PhotoQuality quality = scorer.score(PhotoItem(QUrl::fromLocalFile(path)));
    ASSERT_FALSE(quality.isUndecodable);
    EXPECT_EQ(quality.faceCount, 1);
    ASSERT_TRUE(quality.faceScore);
    EXPECT_GE(quality.eyesOpen, 0.25);
    EXPECT_LE(quality.eyesOpen, 0.5);
    EXPECT_FALSE(quality.aesthetics);
    // The three weights add up to 1. Without a face the total uses 0.65 and 0.35 for sharpness and
    // exposure instead, as the next tests check.
    EXPECT_DOUBLE_EQ(quality.total, 0.35 * quality.sharpness + 0.20 * quality.exposure + 0.45 * *quality.faceScore);
}

// A caller that measures a photo before it knows whether its faces are wanted adds them later
// from the same image: the two steps give the record score() gives, with and without a face.
TEST_F(PortraitPhoto, MeasuredFirstAndFacedLaterGivesTheScoredRecord) {
    const QString landscape = test::writePhotoLikeJpeg(folder.path(), QStringLiteral("landscape.jpg"), {1600, 1200}, 9);
    ASSERT_FALSE(landscape.isEmpty());
    const struct {
        const char* name;
        QString path;
        qint64 faces;
    } rows[] = {{"portrait", path, 1}, {"landscape", landscape, 0}};
    const PhotoScorer scorer;
    for (const auto& row : rows) {
        const PhotoItem item(QUrl::fromLocalFile(row.path));
        // Hides the fixture's image on purpose of this test: each row is loaded from its own file
        // at the scorer's photo target.
        const std::optional<QImage> image = PhotoScorer::loadImage(item, PhotoScorer::photoTarget);
        ASSERT_TRUE(image) << row.name;
        const PhotoQuality measured = PhotoScorer::measureWithoutFaces(*image);
        EXPECT_EQ(measured.faceCount, 0) << row.name;
        EXPECT_FALSE(measured.faceScore) << row.name;
        EXPECT_DOUBLE_EQ(measured.total, 0.65 * measured.sharpness + 0.35 * measured.exposure) << row.name;

        // score() loads and measures the file by itself, so it serves as the reference for the
        // two-step result. Values are compared exactly, since both ways should do the same
        // arithmetic on the same pixels.
        const PhotoQuality whole = scorer.score(item);
        const PhotoQuality faced = PhotoScorer::withFaces(measured, *image);
        EXPECT_EQ(faced.faceCount, row.faces) << row.name;
        EXPECT_EQ(faced.faceCount, whole.faceCount) << row.name;
        EXPECT_EQ(faced.faceScore, whole.faceScore) << row.name;
        EXPECT_EQ(faced.eyesOpen, whole.eyesOpen) << row.name;
        EXPECT_EQ(faced.total, whole.total) << row.name;
        EXPECT_EQ(faced.sharpness, whole.sharpness) << row.name;
        EXPECT_EQ(faced.exposure, whole.exposure) << row.name;
        EXPECT_EQ(faced.meanLevel, whole.meanLevel) << row.name;
        EXPECT_EQ(faced.sharpnessAtSide, whole.sharpnessAtSide) << row.name;
        EXPECT_EQ(faced.highlightClip, whole.highlightClip) << row.name;
        EXPECT_EQ(faced.shadowClip, whole.shadowClip) << row.name;
        EXPECT_FALSE(faced.isUndecodable) << row.name;
    }
    // A null image is marked undecodable, and adding faces to such a record must keep the mark.
    EXPECT_TRUE(PhotoScorer::measureWithoutFaces(QImage()).isUndecodable);
    EXPECT_TRUE(PhotoScorer::withFaces(PhotoQuality::undecodable(), QImage()).isUndecodable);
}

TEST(FaceAnalyzer, PhotoWithoutFacesHasNoFaceScore) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = test::writePhotoLikeJpeg(folder.path(), QStringLiteral("landscape.jpg"), {1600, 1200}, 9);
    ASSERT_FALSE(path.isEmpty());
    const FaceAnalyzer::Result result = FaceAnalyzer::analyze(test::photoLikeImage({512, 384}, 9));
    EXPECT_EQ(result.faceCount, 0);
    EXPECT_EQ(result.score, 0);
    EXPECT_EQ(result.meanEyeOpenness, 0);
    // The face score must be absent, not 0: a 0 weighted with 0.45 would pull down a photo merely
    // for showing nobody.
    const PhotoQuality quality = PhotoScorer().score(PhotoItem(QUrl::fromLocalFile(path)));
    EXPECT_FALSE(quality.isUndecodable);
    EXPECT_EQ(quality.faceCount, 0);
    EXPECT_FALSE(quality.faceScore);
    EXPECT_EQ(quality.eyesOpen, 0);
    EXPECT_DOUBLE_EQ(quality.total, 0.65 * quality.sharpness + 0.35 * quality.exposure);
}

// Restores the model path however the test ends.
struct ModelPathGuard {
    // Runs even when a failed ASSERT leaves the test early. Without it, later tests in the process
    // would look for the model at a path in a deleted folder.
    ~ModelPathGuard() {
        FaceAnalyzer::setModelPathForTests({});
        qunsetenv("FERNWICK_FACE_MODEL");
    }
};

TEST(FaceAnalyzerModel, MissingOrBrokenModelIsAClearError) {
    const ModelPathGuard guard;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(QStringLiteral("nowhere/shape_predictor.dat"));
    const QString broken = test::writeFile(folder.path(), QStringLiteral("broken.dat"), QByteArray(2048, '\x07'));
    std::ostringstream emptyModel;
    // A default-constructed predictor is written in valid form but has no landmarks, so it passes
    // the reading step and must be caught by the check on the landmark count.
    dlib::serialize(dlib::shape_predictor(), emptyModel);
    const QString empty = test::writeFile(folder.path(), QStringLiteral("empty.dat"),
                                          QByteArray::fromStdString(emptyModel.str()));
    struct Row {
        QString path;
        QString says;
    };
    QList<Row> rows = {{missing, QStringLiteral("was not found")},
                       {broken, QStringLiteral("could not be read")},
                       {empty, QStringLiteral("does not hold 68 landmarks")}};
    QFile installed(FaceAnalyzer::defaultModelPath());
    // Without an installed model there is nothing to cut, and the three rows above are tested
    // alone.
    if (installed.open(QIODevice::ReadOnly)) {
        // Cut at, just past and well past the reader's chunks of 1 MiB.
        const QByteArray start = installed.read((5 << 20) + 123);
        for (const qsizetype cut : {qsizetype(1) << 20, (qsizetype(1) << 20) + 1, start.size()})
            rows.append({test::writeFile(folder.path(), QStringLiteral("truncated-%1.dat").arg(cut), start.left(cut)),
                         QStringLiteral("could not be read")});
    }
    for (const Row& row : rows) {
        FaceAnalyzer::setModelPathForTests(row.path);
        EXPECT_EQ(FaceAnalyzer::modelPathForTests(), row.path);
        // The path changes with each row, so an error kept from the previous path would show up as
        // the wrong file name or reason.
        const std::optional<QString> error = FaceAnalyzer::loadModel();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(row.path)) << error->toStdString();
        EXPECT_TRUE(error->contains(row.says)) << error->toStdString();
    }
    FaceAnalyzer::setModelPathForTests({});
    // With the override cleared, the environment variable names the model; once that is unset too,
    // the default path applies.
    qputenv("FERNWICK_FACE_MODEL", missing.toUtf8());
    EXPECT_EQ(FaceAnalyzer::modelPathForTests(), missing);
    EXPECT_TRUE(FaceAnalyzer::loadModel());
    qunsetenv("FERNWICK_FACE_MODEL");
    EXPECT_EQ(FaceAnalyzer::modelPathForTests(), FaceAnalyzer::defaultModelPath());
    if (QFile::exists(FaceAnalyzer::defaultModelPath())) {
        // The installed model must load even after the failures above: an error belongs to its
        // path and must not stick.
        EXPECT_FALSE(FaceAnalyzer::loadModel());
    }
}

// The detector read at run time is dlib's own, written out by the build.
TEST(FaceAnalyzerModel, TheBuiltInDetectorIsDlibsOwn) {
    std::ostringstream serialised;
    dlib::serialize(dlib::get_frontal_face_detector(), serialised);
    // The length is passed explicitly because the data is binary and may contain zero bytes, at
    // which a string built from the pointer alone would end.
    EXPECT_EQ(serialised.str(), std::string(reinterpret_cast<const char*>(faces::frontalDetectorBytes),
                                            faces::frontalDetectorByteCount));
}

// The start-up load reports what loadModel() reports, once per model path, and what it loaded
// is what the analysis then uses.
TEST(FaceAnalyzerModel, BackgroundLoadReportsTheModelItLoaded) {
    const ModelPathGuard guard;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(QStringLiteral("absent.dat"));
    FaceAnalyzer::setModelPathForTests(missing);
    // Both calls come before either result is read, so the second may arrive while the first load
    // is still running. It must report the same error.
    QFuture<std::optional<QString>> first = FaceAnalyzer::loadModelInBackground();
    QFuture<std::optional<QString>> again = FaceAnalyzer::loadModelInBackground();
    const std::optional<QString> error = first.result();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(missing)) << error->toStdString();
    EXPECT_EQ(again.result(), error);

    FaceAnalyzer::setModelPathForTests({});
    if (!QFile::exists(FaceAnalyzer::defaultModelPath()) || !QFile::exists(test::graceHopperPath()))
        GTEST_FAIL() << "the landmark model (libdlib-data) or grace_hopper.jpg (python-matplotlib-data) is not "
                        "installed";
    // result() waits for the load to finish. No error here also shows that the failure stored for
    // the missing path was not reused.
    EXPECT_FALSE(FaceAnalyzer::loadModelInBackground().result());
    const Observations observations = FaceAnalyzer::observe(QImage(test::graceHopperPath()));
    ASSERT_EQ(observations.faces.size(), 1);
    // Eyes come from the landmark model, so their presence shows that observe() uses what the
    // background load read.
    EXPECT_TRUE(observations.faces.first().leftEye);
}

TEST(FaceAnalyzerModel, WithoutTheModelFacesAreStillFoundButHaveNoEyes) {
    if (!QFile::exists(test::graceHopperPath()))
        GTEST_FAIL() << kPortraitMissing;
    const ModelPathGuard guard;
    QTemporaryDir folder;
    FaceAnalyzer::setModelPathForTests(folder.filePath(QStringLiteral("absent.dat")));
    // Confirms that the load really fails; otherwise the missing eyes below would prove nothing.
    ASSERT_TRUE(FaceAnalyzer::loadModel());
    const Observations observations = FaceAnalyzer::observe(QImage(test::graceHopperPath()));
    ASSERT_EQ(observations.faces.size(), 1);
    EXPECT_FALSE(observations.faces.first().leftEye);
    EXPECT_FALSE(observations.faces.first().outerLips);
    // The face still counts although it has no landmarks, so an absent model lowers the detail of
    // the result but does not hide the face.
    const FaceAnalyzer::Result result = FaceAnalyzer::summarize(observations);
    EXPECT_EQ(result.faceCount, 1);
    EXPECT_EQ(result.meanEyeOpenness, 0);
}

}  // namespace
}  // namespace lanternfold
