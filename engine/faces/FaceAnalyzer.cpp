// dlib's detector and landmark model; the detector's HOG steps are in FaceHogKernels.
#include "engine/faces/FaceAnalyzer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <streambuf>

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>

#include "engine/faces/FaceCaptureQuality.h"
#include "engine/faces/FaceHogKernels.h"
#include "engine/faces/FrontalDetectorBytes.h"
#include "platform/threads/HandedOver.h"
#include "platform/threads/TaskGroup.h"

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

// Bytes in memory (the built-in detector's), read through std::istream without a copy.
class BytesInMemory : public std::streambuf {
public:
    BytesInMemory(const uchar* bytes, qint64 size) {
        char* begin = reinterpret_cast<char*>(const_cast<uchar*>(bytes));
        setg(begin, begin, begin + size);
    }

protected:
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        const std::streamsize taken = std::min<std::streamsize>(count, egptr() - gptr());
        std::memcpy(out, gptr(), std::size_t(taken));
        setg(eback(), gptr() + taken, egptr());
        return taken;
    }
};

// An open file read through std::istream a chunk at a time. The landmark model file is about
// 95 MB: mapped whole, its pages would count in the process's memory while it is read, beside
// the model it becomes (about 65 MB) and whatever a scan started meanwhile holds.
class FileInChunks : public std::streambuf {
public:
    static constexpr qsizetype kChunkBytes = qsizetype(1) << 20;

    explicit FileInChunks(QFile& file) : file_(file), chunk_(std::make_unique<char[]>(std::size_t(kChunkBytes))) {}
    // Whether a read failed, rather than the file ended.
    bool failed() const { return failed_; }

protected:
    int_type underflow() override {
        if (gptr() == egptr()) {
            const qint64 read = failed_ ? -1 : file_.read(chunk_.get(), kChunkBytes);
            if (read <= 0) {
                failed_ = failed_ || read < 0;
                return traits_type::eof();
            }
            setg(chunk_.get(), chunk_.get(), chunk_.get() + read);
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    QFile& file_;
    std::unique_ptr<char[]> chunk_;
    bool failed_ = false;
};

// Reads a landmark model file with dlib's reader; throws what is wrong with a file it cannot read.
std::shared_ptr<const dlib::shape_predictor> readModelFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw std::runtime_error(file.errorString().toStdString());
    if (file.size() <= 0)
        throw std::runtime_error("the file is empty");
    FileInChunks buffer(file);
    std::istream in(&buffer);
    auto predictor = std::make_shared<dlib::shape_predictor>();
    try {
        dlib::deserialize(*predictor, in);
    } catch (const std::exception&) {
        if (buffer.failed())
            throw std::runtime_error(file.errorString().toStdString());
        throw;
    }
    return predictor;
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
                std::shared_ptr<const dlib::shape_predictor> predictor = readModelFile(path);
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

// The built-in detector, read once per process from its unpacked form (a few milliseconds) and
// then only read.
const dlib::frontal_face_detector& sharedDetector() {
    static const dlib::frontal_face_detector detector = [] {
        BytesInMemory buffer(faces::frontalDetectorBytes, qint64(faces::frontalDetectorByteCount));
        std::istream in(&buffer);
        dlib::frontal_face_detector unpacked;
        dlib::deserialize(unpacked, in);
        return unpacked;
    }();
    return detector;
}

using Detector = dlib::frontal_face_detector;
using Scanner = Detector::image_scanner_type;

// The detector's filters, made once by the HOG kernels the processor runs.
const std::vector<std::unique_ptr<hog::Filter>>& sharedFilters() {
    static const std::vector<std::unique_ptr<hog::Filter>> filters = [] {
        const Detector& detector = sharedDetector();
        std::vector<std::unique_ptr<hog::Filter>> made;
        for (unsigned long f = 0; f < detector.num_detectors(); ++f) {
            const auto& bank = detector.get_processed_w(f).get_detect_argument();
            hog::FilterWeights weights;
            for (std::size_t i = 0; i < bank.filters.size(); ++i) {
                hog::FilterWeights::Plane& plane = weights.planes.emplace_back();
                const dlib::matrix<float>& filter = bank.filters[i];
                plane.rows = filter.nr();
                plane.columns = filter.nc();
                for (long r = 0; r < filter.nr(); ++r)
                    for (long c = 0; c < filter.nc(); ++c)
                        plane.samples.push_back(filter(r, c));
                for (std::size_t j = 0; j < bank.row_filters[i].size(); ++j) {
                    const auto& row = bank.row_filters[i][j];
                    const auto& column = bank.col_filters[i][j];
                    plane.rowTerms.emplace_back(row.begin(), row.end());
                    plane.columnTerms.emplace_back(column.begin(), column.end());
                }
            }
            made.push_back(hog::kernels().filter(weights));
        }
        return made;
    }();
    return filters;
}

hog::RgbImage kernelImage(const dlib::array2d<dlib::rgb_pixel>& image) {
    return {static_cast<const unsigned char*>(dlib::image_data(image)), image.nr(), image.nc(), image.width_step()};
}

// The pyramid's next level, of the size dlib's pyramid_down<6> gives it, by the kernels' resize.
static_assert(std::is_same_v<Scanner::pyramid_type, dlib::pyramid_down<6>>);
void reduceLevel(const hog::Kernels& kernels, const dlib::array2d<dlib::rgb_pixel>& image,
                 dlib::array2d<dlib::rgb_pixel>& down) {
    dlib::set_image_size(down, long((5 * image.nr()) / 6 + 0.5), long((5 * image.nc()) / 6 + 0.5));
    kernels.pyramidDown(kernelImage(image), {static_cast<unsigned char*>(dlib::image_data(down)), down.nr(), down.nc(),
                                             down.width_step()});
}

// The levels of the detector's image pyramid for an image of `rect`.
unsigned long pyramidLevels(const Scanner& scanner, dlib::rectangle rect) {
    const Scanner::pyramid_type pyramid;
    unsigned long levels = 0;
    do {
        rect = pyramid.rect_down(rect);
        ++levels;
    } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
             rect.height() >= scanner.get_min_pyramid_layer_height() && levels < scanner.get_max_pyramid_levels());
    return levels;
}

// hits[filter][level]: the filter's windows at that level scoring at its threshold or above,
// with their scores.
using Scored = std::pair<double, dlib::rectangle>;
using FilterHits = std::vector<std::vector<std::vector<Scored>>>;

// Each filter's response at each level of the image's pyramid, as tasks: the pyramid is built
// on the calling thread, and a level's features, and then its responses, are worked on as soon
// as the level exists.
FilterHits scoreWindows(const dlib::array2d<dlib::rgb_pixel>& image, const std::vector<double>& thresholds) {
    const Detector& detector = sharedDetector();
    const std::vector<std::unique_ptr<hog::Filter>>& filterBank = sharedFilters();
    const hog::Kernels& kernels = hog::kernels();
    const Scanner& scanner = detector.get_scanner();
    const Scanner::feature_extractor_type& features = scanner.get_feature_extractor();
    const Scanner::pyramid_type pyramid;
    const int cellSize = int(scanner.get_cell_size());
    const unsigned long windowWidth = scanner.get_fhog_window_width();
    const unsigned long windowHeight = scanner.get_fhog_window_height();
    const unsigned long boxWidth = windowWidth - 2 * scanner.get_padding();
    const unsigned long boxHeight = windowHeight - 2 * scanner.get_padding();
    const unsigned long filters = detector.num_detectors();
    const unsigned long levels = pyramidLevels(scanner, dlib::get_rect(image));

    std::vector<dlib::array2d<dlib::rgb_pixel>> reduced(levels - 1);  // levels 1 and up
    std::vector<std::unique_ptr<hog::Features>> levelFeatures(levels);
    FilterHits hits(filters, std::vector<std::vector<Scored>>(levels));
    TaskGroup group;
    const auto respond = [&](unsigned long f, unsigned long level) {
        for (const hog::Hit& hit : levelFeatures[level]->respond(*filterBank[f], thresholds[f])) {
            const dlib::rectangle window =
                features.feats_to_image(dlib::centered_rect(dlib::point(hit.column, hit.row), boxWidth, boxHeight),
                                        cellSize, windowHeight, windowWidth);
            hits[f][level].emplace_back(hit.score, pyramid.rect_up(window, level));
        }
    };
    const auto describe = [&](unsigned long level) {
        const dlib::array2d<dlib::rgb_pixel>& pixels = level == 0 ? image : reduced[level - 1];
        levelFeatures[level] = kernels.features(kernelImage(pixels), cellSize, int(windowHeight), int(windowWidth));
        for (unsigned long f = 0; f < filters; ++f)
            group.add([&respond, f, level] { respond(f, level); });
    };
    // Should the pyramid fail, the tasks already added end before what they refer to goes.
    struct Settled {
        TaskGroup& group;
        ~Settled() {
            try {
                group.wait();
            } catch (...) {
                // The failure already unwinding is the one reported.
            }
        }
    } settled{group};
    group.add([&describe] { describe(0); });
    for (unsigned long level = 1; level < levels; ++level) {
        reduceLevel(kernels, level == 1 ? image : reduced[level - 2], reduced[level - 1]);
        group.add([&describe, level] { describe(level); });
    }
    group.wait();
    return hits;
}

// The filters' windows in descending order of score, each filter's then all together, and of
// those each that overlaps no stronger one kept.
std::vector<dlib::rectangle> strongestWindows(const FilterHits& hits, const std::vector<double>& bias) {
    const Detector& detector = sharedDetector();
    std::vector<dlib::rect_detection> accumulated;
    for (unsigned long f = 0; f < hits.size(); ++f) {
        std::vector<Scored> detections;
        for (const auto& atLevel : hits[f])
            detections.insert(detections.end(), atLevel.begin(), atLevel.end());
        std::sort(detections.rbegin(), detections.rend(), dlib::impl::compare_pair_rect);
        for (const auto& [score, box] : detections)
            accumulated.push_back(dlib::rect_detection{score - bias[f], f, box});
    }
    if (hits.size() > 1)
        std::sort(accumulated.rbegin(), accumulated.rend());
    const dlib::test_box_overlap& overlaps = detector.get_overlap_tester();
    std::vector<dlib::rectangle> kept;
    for (const dlib::rect_detection& candidate : accumulated) {
        if (std::none_of(kept.begin(), kept.end(), [&](const dlib::rectangle& k) { return overlaps(k, candidate.rect); }))
            kept.push_back(candidate.rect);
    }
    return kept;
}

// What dlib's object_detector::operator() does, step for step: the pyramid of the image, the
// HOG features of each level, each filter's response at each level, then the filters'
// detections in descending order of score and non-maximum suppression. The features and
// responses are dlib's own code (hog::kernels), so the boxes are those of the library's own
// detector, in its order.
std::vector<dlib::rectangle> detectFaceBoxes(const dlib::array2d<dlib::rgb_pixel>& image, double adjustThreshold) {
    const Detector& detector = sharedDetector();
    const unsigned long filters = detector.num_detectors();
    std::vector<double> bias(filters), thresholds(filters);
    for (unsigned long f = 0; f < filters; ++f) {
        bias[f] = detector.get_processed_w(f).w(detector.get_scanner().get_num_dimensions());
        thresholds[f] = bias[f] + adjustThreshold;
    }
    return strongestWindows(scoreWindows(image, thresholds), bias);
}

dlib::array2d<dlib::rgb_pixel> toDlib(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    dlib::array2d<dlib::rgb_pixel> pixels(rgb.height(), rgb.width());
    static_assert(sizeof(dlib::rgb_pixel) == 3);  // red, green, blue: RGB888's bytes
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(&pixels[y][0], rgb.constScanLine(y), std::size_t(3 * rgb.width()));
    return pixels;
}

struct AnalysisObserver {
    std::mutex mutex;
    std::shared_ptr<const std::function<void(const QImage&)>> observer;
};

AnalysisObserver& analysisObserver() {
    static AnalysisObserver instance;
    return instance;
}

void reportAnalysis(const QImage& image) {
    AnalysisObserver& reports = analysisObserver();
    std::shared_ptr<const std::function<void(const QImage&)>> observer;
    {
        const std::lock_guard lock(reports.mutex);
        observer = reports.observer;
    }
    if (observer)
        (*observer)(image);
}

QPointF toPoint(const dlib::dpoint& p) {
    return QPointF(p.x(), p.y());
}

}  // namespace

QString FaceAnalyzer::defaultModelPath() {
    return QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat");
}

QString FaceAnalyzer::modelPathForTests() {
    ModelStore& model = store();
    const std::lock_guard lock(model.mutex);
    return configuredPath(model);
}

void FaceAnalyzer::setModelPathForTests(const QString& path) {
    ModelStore& model = store();
    const std::lock_guard lock(model.mutex);
    model.pathOverride = path;
}

std::optional<QString> FaceAnalyzer::loadModel() {
    try {
        sharedDetector();
    } catch (...) {
        // Tried again, and then failed as a photo without faces, at the first analysis.
    }
    std::optional<QString> error;
    ensureModel(&error);
    return error;
}

QFuture<std::optional<QString>> FaceAnalyzer::loadModelInBackground() {
    ModelStore& model = store();
    const std::lock_guard lock(model.mutex);
    const QString path = configuredPath(model);
    if (!model.background || model.backgroundPath != path) {
        model.backgroundPath = path;
        model.background = QtConcurrent::run(handedOver([] { return loadModel(); }));
    }
    return *model.background;
}

void FaceAnalyzer::setAnalysisObserverForTests(std::function<void(const QImage&)> observer) {
    AnalysisObserver& reports = analysisObserver();
    const std::lock_guard lock(reports.mutex);
    reports.observer =
        observer ? std::make_shared<const std::function<void(const QImage&)>>(std::move(observer)) : nullptr;
}

FaceAnalyzer::Observations FaceAnalyzer::observe(const QImage& image) {
    Observations observations;
    if (image.isNull())
        return observations;
    reportAnalysis(image);
    try {
        // The image as given, without upsampling: faces from about 80 pixels across are
        // found (a sixth of a 512-pixel image), at a quarter of the cost of a doubled image,
        // which also finds face-like patches and emblems.
        const dlib::array2d<dlib::rgb_pixel> pixels = toDlib(image);
        const std::vector<dlib::rectangle> boxes = detectFaceBoxes(pixels, kDetectionThreshold);
        // Only a photo with a face waits for the landmark model while it loads.
        const std::shared_ptr<const dlib::shape_predictor> predictor =
            boxes.empty() ? nullptr : ensureModel(nullptr);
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

QList<QRect> FaceAnalyzer::detectFacesForTests(const QImage& image, double thresholdAdjustment) {
    QList<QRect> boxes;
    if (image.isNull())
        return boxes;
    for (const dlib::rectangle& box : detectFaceBoxes(toDlib(image), thresholdAdjustment))
        boxes.append(QRect(QPoint(int(box.left()), int(box.top())), QPoint(int(box.right()), int(box.bottom()))));
    return boxes;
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
