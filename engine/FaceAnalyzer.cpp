// The one translation unit that includes dlib.
#include "engine/FaceAnalyzer.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>

#include "engine/FaceCaptureQuality.h"

namespace lanternfold {

namespace {

// Detections scoring within a quarter of the detector's own threshold come and go between
// near-identical copies of a photo (emblems, patterns); a face count that differs between
// two copies of one scene would put them on different weight rows, so only clear faces count.
constexpr double kDetectionThreshold = 0.25;

// The landmark model, loaded once per path and shared read-only by every thread.
struct ModelStore {
    std::mutex mutex;
    QString pathOverride;
    bool attempted = false;
    QString attemptedPath;
    std::shared_ptr<const dlib::shape_predictor> predictor;
    std::optional<QString> error;
    QString backgroundPath;
    std::optional<QFuture<std::optional<QString>>> background;
};

ModelStore& store() {
    static ModelStore instance;
    return instance;
}

QString configuredPath(const ModelStore& model) {
    if (!model.pathOverride.isEmpty())
        return model.pathOverride;
    const QString fromEnvironment = qEnvironmentVariable("FERNWICK_FACE_MODEL");
    return fromEnvironment.isEmpty() ? FaceAnalyzer::defaultModelPath() : fromEnvironment;
}

// Loads the configured model unless the last attempt was for the same path.
std::shared_ptr<const dlib::shape_predictor> ensureModel(std::optional<QString>* error) {
    ModelStore& model = store();
    const std::lock_guard lock(model.mutex);
    const QString path = configuredPath(model);
    if (!model.attempted || model.attemptedPath != path) {
        model.attempted = true;
        model.attemptedPath = path;
        model.predictor.reset();
        model.error.reset();
        const QFileInfo file(path);
        if (!file.isFile()) {
            model.error = QStringLiteral("The face landmark model was not found at %1. Faces are found without "
                                         "eyes or smiles until it is installed (Debian package libdlib-data).")
                              .arg(path);
        } else {
            try {
                auto predictor = std::make_shared<dlib::shape_predictor>();
                dlib::deserialize(QFile::encodeName(path).toStdString()) >> *predictor;
                if (predictor->num_parts() != 68)
                    throw std::runtime_error("it does not hold 68 landmarks");
                model.predictor = std::move(predictor);
            } catch (const std::exception& e) {
                model.error = QStringLiteral("The face landmark model at %1 could not be read: %2")
                                  .arg(path, QString::fromLocal8Bit(e.what()).trimmed());
            }
        }
    }
    if (error)
        *error = model.error;
    return model.predictor;
}

// The built-in detector, unpacked once per process (about half a second).
const dlib::frontal_face_detector& detectorPrototype() {
    static const dlib::frontal_face_detector prototype = dlib::get_frontal_face_detector();
    return prototype;
}

// dlib's detectors keep scratch state, so every thread has its own copy of the prototype
// (copying is far cheaper than unpacking it again).
dlib::frontal_face_detector& threadDetector() {
    thread_local dlib::frontal_face_detector detector = detectorPrototype();
    return detector;
}

dlib::array2d<dlib::rgb_pixel> toDlib(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    dlib::array2d<dlib::rgb_pixel> pixels(rgb.height(), rgb.width());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            pixels[y][x] = dlib::rgb_pixel(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    return pixels;
}

QPointF toPoint(const dlib::dpoint& p) {
    return QPointF(p.x(), p.y());
}

}  // namespace

QString FaceAnalyzer::defaultModelPath() {
    return QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat");
}

QString FaceAnalyzer::modelPath() {
    ModelStore& model = store();
    const std::lock_guard lock(model.mutex);
    return configuredPath(model);
}

void FaceAnalyzer::setModelPath(const QString& path) {
    ModelStore& model = store();
    const std::lock_guard lock(model.mutex);
    model.pathOverride = path;
}

std::optional<QString> FaceAnalyzer::loadModel() {
    // The detector unpacks on a thread of its own while the model file is read: the two take
    // about as long as each other.
    std::future<void> detector = std::async(std::launch::async, [] {
        try {
            detectorPrototype();
        } catch (...) {
            // Tried again, and then failed as a photo without faces, at the first analysis.
        }
    });
    std::optional<QString> error;
    ensureModel(&error);
    detector.get();
    return error;
}

QFuture<std::optional<QString>> FaceAnalyzer::loadModelInBackground() {
    ModelStore& model = store();
    const std::lock_guard lock(model.mutex);
    const QString path = configuredPath(model);
    if (!model.background || model.backgroundPath != path) {
        model.backgroundPath = path;
        model.background = QtConcurrent::run([] { return loadModel(); });
    }
    return *model.background;
}

FaceAnalyzer::Observations FaceAnalyzer::observe(const QImage& image) {
    Observations observations;
    if (image.isNull())
        return observations;
    try {
        const std::shared_ptr<const dlib::shape_predictor> predictor = ensureModel(nullptr);
        // The image as given, without upsampling: faces from about 80 pixels across are
        // found (a sixth of a 512-pixel image), at a quarter of the cost of a doubled image,
        // which also finds face-like patches and emblems.
        const dlib::array2d<dlib::rgb_pixel> pixels = toDlib(image);
        const std::vector<dlib::rectangle> boxes = threadDetector()(pixels, kDetectionThreshold);
        for (const dlib::rectangle& found : boxes) {
            const dlib::drectangle box(found);
            Face face;
            face.box = QRectF(QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom()));
            std::optional<FaceCaptureQuality::Pose> pose;
            if (predictor) {
                const dlib::full_object_detection shape = (*predictor)(pixels, found);
                std::vector<QPointF> points(shape.num_parts());
                for (unsigned long i = 0; i < shape.num_parts(); ++i)
                    points[i] = toPoint(dlib::dpoint(shape.part(i)));
                // Normalised to the box, y growing upwards.
                auto region = [&](int first, int last) {
                    QList<QPointF> normalised;
                    for (int i = first; i <= last; ++i)
                        normalised.append(QPointF((points[i].x() - face.box.left()) / face.box.width(),
                                                  (face.box.bottom() - points[i].y()) / face.box.height()));
                    return normalised;
                };
                auto centre = [&](int first, int last) {
                    QPointF sum;
                    for (int i = first; i <= last; ++i)
                        sum += points[i];
                    return sum / (last - first + 1);
                };
                face.rightEye = region(36, 41);  // the subject's right eye, on the image's left
                face.leftEye = region(42, 47);
                face.outerLips = region(48, 59);
                pose = FaceCaptureQuality::Pose{points[0], points[16], points[30], centre(36, 41), centre(42, 47)};
            }
            observations.faces.append(face);
            observations.captureQualities.append(FaceCaptureQuality::measure(image, face.box, pose).quality());
        }
    } catch (...) {
        // A detector failure (dlib error, allocation) is a photo without faces.
        return {};
    }
    return observations;
}

FaceAnalyzer::Result FaceAnalyzer::summarize(const Observations& observations) {
    if (observations.faces.isEmpty())
        return {};
    double eyeSum = 0;
    int eyeRegions = 0;
    bool smiling = false;
    for (const Face& face : observations.faces) {
        for (const auto* eye : {&face.leftEye, &face.rightEye}) {
            if (*eye) {
                eyeSum += eyeOpenness(**eye);
                ++eyeRegions;
            }
        }
        if (face.outerLips && !smiling)
            smiling = isSmiling(*face.outerLips);
    }
    const double meanEye = eyeRegions > 0 ? eyeSum / eyeRegions : 0;
    const double eyeScore = std::clamp((meanEye - 0.05) * 4, 0.0, 1.0);
    double capture = 0.5;
    if (!observations.captureQualities.isEmpty()) {
        double sum = 0;
        for (const std::optional<double>& quality : observations.captureQualities)
            sum += quality.value_or(0);
        capture = sum / observations.captureQualities.size();
    }
    Result result;
    result.score = std::min(1.0, 0.65 * capture + 0.35 * eyeScore + (smiling ? 0.05 : 0));
    result.faceCount = observations.faces.size();
    result.meanEyeOpenness = meanEye;
    return result;
}

FaceAnalyzer::Result FaceAnalyzer::analyze(const QImage& image) {
    return summarize(observe(image));
}

double FaceAnalyzer::eyeOpenness(const QList<QPointF>& points) {
    if (points.size() < 4)
        return 0;
    const auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                                  [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                  [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    const double width = maxX->x() - minX->x();
    return width > 0 ? (maxY->y() - minY->y()) / width : 0;
}

bool FaceAnalyzer::isSmiling(const QList<QPointF>& points) {
    if (points.size() < 6)
        return false;
    QList<QPointF> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const double corners = (sorted.first().y() + sorted.last().y()) * 0.5;
    double middle = 0;
    for (qsizetype i = 1; i + 1 < sorted.size(); ++i)
        middle += sorted[i].y();
    middle /= double(sorted.size() - 2);
    return corners > middle + 0.005;
}

}  // namespace lanternfold
