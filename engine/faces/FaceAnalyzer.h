#pragma once

#include <functional>
#include <optional>

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

namespace lanternfold {

// Finds the faces of one image (dlib's HOG frontal face detector and 68-point landmark
// model) and reduces them to a face score, the number of faces and the mean eye openness.
// Stateless apart from the landmark model, which is loaded once and shared read-only.
class FaceAnalyzer {
public:
    struct Result {
        double score = 0;            // 0..1
        qint64 faceCount = 0;
        double meanEyeOpenness = 0;  // mean height-to-width ratio over all eye regions
    };

    // One detected face. Landmark points are normalised to the face box: x from its left
    // edge, y from its bottom edge upwards, 1 at the opposite edges. The regions are absent
    // when the landmark model is not available.
    struct Face {
        QRectF box;  // image pixels
        std::optional<QList<QPointF>> leftEye;
        std::optional<QList<QPointF>> rightEye;
        std::optional<QList<QPointF>> outerLips;
    };

    // What the detectors report for an image: the faces, and a capture quality (0..1) per face
    // found by the quality measure, empty when that measure had no value for it.
    struct Observations {
        QList<Face> faces;
        QList<std::optional<double>> captureQualities;
    };

    // Blocking (meant for a worker thread); never fails: a failure gives the empty result.
    // Faces from about 80 pixels across are found (a sixth of a 512-pixel image).
    static Result analyze(const QImage& image);
    static Observations observe(const QImage& image);
    // Face score, count and eye mean from the observations; the empty result without faces.
    static Result summarize(const Observations& observations);
    // The boxes of dlib's frontal face detector in its own order, with its threshold moved by
    // thresholdAdjustment (observe() moves it by 0.25). Blocking; throws when detection fails.
    static QList<QRect> detectFacesForTests(const QImage& image, double thresholdAdjustment);

    // Called with every image the detector is given, on the thread that analyses it; none by
    // default. For tests that check which photos a scan analyses.
    static void setAnalysisObserverForTests(std::function<void(const QImage&)> observer);

    // Height over width of the points' bounding box; 0 for fewer than 4 points or no width.
    static double eyeOpenness(const QList<QPointF>& points);
    // Whether the mouth corners (leftmost and rightmost points) sit more than 0.005 above the
    // mean height of the other points; false for fewer than 6 points.
    static bool isSmiling(const QList<QPointF>& points);

    // The landmark model file: the path a test set, else $FERNWICK_FACE_MODEL, else the file
    // of the libdlib-data package. Setting an empty path restores that order.
    static QString modelPathForTests();
    static void setModelPathForTests(const QString& path);
    static QString defaultModelPath();

    // Loads the model of that file unless it is already loaded, and reads the built-in
    // face detector once per process; blocking, thread-safe (the first caller loads,
    // concurrent callers wait). None when the model is ready, else a message naming the file,
    // for the application to show at start. Without the model faces are still found, but
    // without landmarks, so no eye openness and no smile.
    static std::optional<QString> loadModel();
    // loadModel() on the global thread pool, started once per model path: further calls for
    // the same path return the same future. Meant for start-up, so the first analysis does
    // not wait for the load (about half a second); the application's exit waits for it.
    static QFuture<std::optional<QString>> loadModelInBackground();
};

}  // namespace lanternfold
