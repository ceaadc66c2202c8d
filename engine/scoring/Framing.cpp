#include "engine/scoring/Framing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include <QDebug>

#include "platform/files/ScratchFile.h"

namespace lanternfold {

namespace {

// A grey plane of one size.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> levels;

    float at(int x, int y) const { return levels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Every 2 x 2 pixels averaged into one.
Plane halved(const Plane& plane) {
    Plane out;
    out.width = std::max(2, plane.width / 2);
    out.height = std::max(2, plane.height / 2);
    out.levels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int x0 = std::min(2 * x, plane.width - 1), x1 = std::min(2 * x + 1, plane.width - 1);
            const int y0 = std::min(2 * y, plane.height - 1), y1 = std::min(2 * y + 1, plane.height - 1);
            out.levels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] =
                (plane.at(x0, y0) + plane.at(x1, y0) + plane.at(x0, y1) + plane.at(x1, y1)) / 4;
        }
    return out;
}

// b placed in a: b's pixel q (from b's centre) lies at a's centre + scale * turn(q) + shift.
struct Fit {
    double scale = 1;
    double degrees = 0;
    double shiftX = 0;
    double shiftY = 0;
};

// The correlation of b's grey levels with a's where b's pixels land within a, b placed by fit
// (its shift in pixels of these planes); -1 when less than a quarter of b lands in a.
// Row by row: first each pixel's pair of levels, then the sums over them in pixel order, so
// the sums' chains are all the second loop waits on.
double correlationAt(const Plane& a, const Plane& b, const Fit& fit) {
    const double turn = fit.degrees * std::numbers::pi / 180;
    const double ux = fit.scale * std::cos(turn), uy = fit.scale * std::sin(turn);
    const double acx = a.width / 2.0 + fit.shiftX, acy = a.height / 2.0 + fit.shiftY;
    const double bcx = b.width / 2.0, bcy = b.height / 2.0;
    const std::size_t columns = std::size_t(b.width);
    // A column's part of the placement is the same in every row. The fit calls this thousands
    // of times a pair, on planes of a few hundred pixels: the rows' room is the thread's own.
    thread_local std::vector<double> room;
    room.resize(4 * columns);
    double* const alongX = room.data();
    double* const alongY = alongX + columns;
    double* const levelsA = alongY + columns;
    double* const levelsB = levelsA + columns;
    for (std::size_t x = 0; x < columns; ++x) {
        const double qx = double(x) + 0.5 - bcx;
        alongX[x] = ux * qx;
        alongY[x] = uy * qx;
    }
    const float* const levels = a.levels.data();
    const auto at = [levels, width = std::size_t(a.width)](int x, int y) {
        return levels[std::size_t(y) * width + std::size_t(x)];
    };
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int y = 0; y < b.height; ++y) {
        const double qy = y + 0.5 - bcy;
        const double acrossX = uy * qy, acrossY = ux * qy;
        const float* const rowB = b.levels.data() + std::size_t(y) * columns;
        std::size_t landed = 0;
        for (std::size_t x = 0; x < columns; ++x) {
            const double px = acx + alongX[x] - acrossX - 0.5, py = acy + alongY[x] + acrossY - 0.5;
            if (px < 0 || py < 0 || px > a.width - 1 || py > a.height - 1)
                continue;
            const int x0 = std::min(int(px), a.width - 2), y0 = std::min(int(py), a.height - 2);
            const double fx = px - x0, fy = py - y0;
            const double top = at(x0, y0) + fx * (at(x0 + 1, y0) - at(x0, y0));
            const double bottom = at(x0, y0 + 1) + fx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
            levelsA[landed] = top + fy * (bottom - top);
            levelsB[landed] = rowB[x];
            ++landed;
        }
        for (std::size_t i = 0; i < landed; ++i) {
            const double va = levelsA[i], vb = levelsB[i];
            n += 1;
            sa += va;
            sb += vb;
            saa += va * va;
            sbb += vb * vb;
            sab += va * vb;
        }
    }
    if (n < 0.25 * b.width * b.height)
        return -1;
    const double varianceA = n * saa - sa * sa, varianceB = n * sbb - sb * sb;
    if (varianceA <= 0 || varianceB <= 0)
        return -1;
    return (n * sab - sa * sb) / std::sqrt(varianceA * varianceB);
}

// The fit improved by steps along each of its measures from firstAxis on (0 the scale, 1 the
// turn, 2 and 3 the shift), the steps halved when none helps, until that first axis's step is
// below minStep.
Fit refined(const Plane& a, const Plane& b, Fit fit, std::array<double, 4> steps, double minStep, double& best,
            std::size_t firstAxis = 0) {
    best = correlationAt(a, b, fit);
    for (int round = 0; round < 80 && steps[firstAxis] >= minStep; ++round) {
        Fit bestFit = fit;
        double bestHere = best;
        for (std::size_t axis = firstAxis; axis < 4; ++axis) {
            for (const double sign : {-1.0, 1.0}) {
                Fit trial = fit;
                double* value[] = {&trial.scale, &trial.degrees, &trial.shiftX, &trial.shiftY};
                *value[axis] += sign * steps[axis];
                const double r = correlationAt(a, b, trial);
                if (r > bestHere) {
                    bestHere = r;
                    bestFit = trial;
                }
            }
        }
        if (bestHere > best) {
            best = bestHere;
            fit = bestFit;
        } else {
            for (double& step : steps)
                step /= 2;
        }
    }
    return fit;
}

using Point = std::array<double, 2>;

// The part of a convex polygon on the inner side of one edge of a rectangle.
std::vector<Point> clipped(const std::vector<Point>& polygon, std::size_t axis, double bound, bool keepBelow) {
    std::vector<Point> out;
    const auto inside = [&](const Point& p) { return keepBelow ? p[axis] <= bound : p[axis] >= bound; };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        if (inside(p))
            out.push_back(p);
        if (inside(p) != inside(q)) {
            const double t = (bound - p[axis]) / (q[axis] - p[axis]);
            out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
    }
    return out;
}

double area(const std::vector<Point>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    return std::abs(twice) / 2;
}

// A fit this good lines two copies up; a frame this much within another lies inside it; a
// share of the other's frame this small is a clear part of it (a crop of 1 % of each side
// leaves 0.98).
constexpr double kAlignedCut = 0.90;
constexpr double kInsideCut = 0.99;
constexpr double kPartCut = 0.985;
constexpr double kSameCut = 0.99;
// The fit is clearly the best when scaling b by this much more or less, or moving it by this
// many pixels, lowers the correlation by this much at least; or, where a busy picture lines up
// so well (0.995 and more) that a pixel's move costs less, when it leaves kDistinctMisfit times
// the fit's misfit (1 - correlation) and kLeastDrop at least.
constexpr double kDistinctScale = 0.015;
constexpr double kDistinctShift = 1.5;
constexpr double kDistinctDrop = 0.003;
constexpr double kDistinctMisfit = 1.5;
constexpr double kLeastDrop = 0.0005;
// Where the fit tells nothing, pixel sizes whose sides differ by this ratio at most tell a
// crop from its original.
constexpr double kDensityReach = 0.80;

}  // namespace

namespace {

// The scratch file of every print; never destroyed, as a print may outlive main.
ScratchFile& parkedPrints() {
    static ScratchFile* const file = [] {
        auto* made = new ScratchFile;
        if (!made->isOpen())
            qWarning().noquote() << "No scratch file for the photos' framing prints, which are held in memory:"
                                 << made->error();
        return made;
    }();
    return *file;
}

// The bytes a print of this size takes in the scratch file: its levels, to a whole block.
std::size_t parkedBytesOf(int width, int height) {
    constexpr std::size_t kBlock = 4096;
    return (std::size_t(width) * std::size_t(height) + kBlock - 1) / kBlock * kBlock;
}

}  // namespace

std::shared_ptr<const FramingPrint> FramingPrint::of(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return nullptr;
    const QSize size = image.size().scaled(kSide, kSide, Qt::KeepAspectRatio).expandedTo(QSize(8, 8));
    const QImage grey = image.convertToFormat(QImage::Format_RGB32)
                            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return nullptr;
    auto print = std::make_shared<FramingPrint>();
    print->width_ = grey.width();
    print->height_ = grey.height();
    // Whole blocks of the file each, so that letting go of a print frees its space.
    std::vector<quint8> levels(parkedBytesOf(grey.width(), grey.height()));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            levels[std::size_t(y) * std::size_t(grey.width()) + std::size_t(x)] = line[x];
    }
    if (const std::optional<qint64> offset = parkedPrints().append(levels.data(), qint64(levels.size()))) {
        print->parkedAt_ = *offset;
    } else {
        levels.resize(std::size_t(grey.width()) * std::size_t(grey.height()));
        print->levels_ = std::move(levels);
    }
    return print;
}

FramingPrint::~FramingPrint() {
    if (parkedAt_ >= 0)
        parkedPrints().release(parkedAt_, qint64(parkedBytesOf(width_, height_)));
}

std::vector<quint8> FramingPrint::levels() const {
    if (parkedAt_ < 0)
        return levels_;
    std::vector<quint8> levels(parkedBytesOf(width_, height_));
    if (!parkedPrints().read(parkedAt_, levels.data(), qint64(levels.size()))) {
        qWarning().noquote() << "A photo's framing print could not be read back from its scratch file:"
                             << parkedPrints().error();
        std::fill(levels.begin(), levels.end(), quint8(128));
    }
    levels.resize(std::size_t(width_) * std::size_t(height_));
    return levels;
}

bool FramingMatch::bIsPartOfA() const { return aligned && bInsideA >= kInsideCut && aCoveredByB <= kPartCut; }

bool FramingMatch::aIsPartOfB() const { return aligned && aCoveredByB >= kInsideCut && bInsideA <= kPartCut; }

bool FramingMatch::sameFrame() const { return aligned && bInsideA >= kSameCut && aCoveredByB >= kSameCut; }

namespace {

// The three sizes of a print the fit works on, each half the last.
struct Pyramid {
    Plane fine, middle, coarse;

    explicit Pyramid(const FramingPrint& print)
        : fine{print.width(), print.height(), floatsOf(print.levels())}, middle(halved(fine)), coarse(halved(middle)) {}

    static std::vector<float> floatsOf(const std::vector<quint8>& levels) {
        return std::vector<float>(levels.begin(), levels.end());
    }
};

// The best fit of b into a, coarse to fine: b scaled by each of scales, turned by up to 2.5
// degrees, moved by up to 3 coarse pixels (about an eighth of the frame); then refined, the
// scale only when there are several. best is its correlation.
Fit bestFit(const Pyramid& a, const Pyramid& b, std::span<const double> scales, double& best) {
    Fit fit;
    best = -2;
    for (const double scale : scales)
        for (const double degrees : {-2.5, 0.0, 2.5})
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const Fit trial{scale, degrees, double(dx), double(dy)};
                    const double r = correlationAt(a.coarse, b.coarse, trial);
                    if (r > best) {
                        best = r;
                        fit = trial;
                    }
                }
    // Each size halves both prints, so the scale carries over and the shift doubles.
    const auto doubled = [](Fit f) {
        f.shiftX *= 2;
        f.shiftY *= 2;
        return f;
    };
    if (scales.size() > 1) {
        fit = refined(a.middle, b.middle, doubled(fit), {0.02, 1.0, 1.0, 1.0}, 0.004, best);
        return refined(a.fine, b.fine, doubled(fit), {0.008, 0.4, 0.5, 0.5}, 0.001, best);
    }
    fit = refined(a.middle, b.middle, doubled(fit), {0, 1.0, 1.0, 1.0}, 0.25, best, 1);
    return refined(a.fine, b.fine, doubled(fit), {0, 0.4, 0.5, 0.5}, 0.05, best, 1);
}

// The shares of b's frame within a's and of a's frame that b covers, b placed by fit.
std::pair<double, double> overlapOf(const FramingPrint& a, const FramingPrint& b, const Fit& fit) {
    const double turn = fit.degrees * std::numbers::pi / 180;
    const double ux = fit.scale * std::cos(turn), uy = fit.scale * std::sin(turn);
    std::vector<Point> frame;
    for (const Point& corner : {Point{-1, -1}, Point{1, -1}, Point{1, 1}, Point{-1, 1}}) {
        const double qx = corner[0] * b.width() / 2.0, qy = corner[1] * b.height() / 2.0;
        frame.push_back(
            {a.width() / 2.0 + fit.shiftX + ux * qx - uy * qy, a.height() / 2.0 + fit.shiftY + uy * qx + ux * qy});
    }
    const double frameArea = area(frame);
    std::vector<Point> inside = clipped(frame, 0, 0, false);
    inside = clipped(inside, 0, a.width(), true);
    inside = clipped(inside, 1, 0, false);
    inside = clipped(inside, 1, a.height(), true);
    const double shared = area(inside);
    return {frameArea > 0 ? shared / frameArea : 0, shared / (double(a.width()) * a.height())};
}

// The scale at which b's print lies in a's when both photos have one density of pixels, as a
// crop or a copy turned and cut to fill keeps its original's: none unless one photo is
// smaller than the other on a side and no larger on the other, within kDensityReach.
// bSmaller says which.
std::optional<double> scaleOfEqualDensity(const FramingPrint& a, const FramingPrint& b, QSize aPixels, QSize bPixels,
                                          bool& bSmaller) {
    if (aPixels.isEmpty() || bPixels.isEmpty())
        return std::nullopt;
    // Pixel sizes stored before a turn by the orientation tag: as the prints lie.
    if ((aPixels.width() > aPixels.height()) != (a.width() > a.height()))
        aPixels.transpose();
    if ((bPixels.width() > bPixels.height()) != (b.width() > b.height()))
        bPixels.transpose();
    const double rx = double(bPixels.width()) / aPixels.width(), ry = double(bPixels.height()) / aPixels.height();
    bSmaller = rx <= 1 && ry <= 1;
    const bool larger = rx >= 1 && ry >= 1;
    if ((rx == 1 && ry == 1) || !(bSmaller || larger) || std::min(rx, ry) < kDensityReach ||
        std::max(rx, ry) > 1 / kDensityReach)
        return std::nullopt;
    const double sx = double(a.width()) / aPixels.width() * bPixels.width() / b.width();
    const double sy = double(a.height()) / aPixels.height() * bPixels.height() / b.height();
    return (sx + sy) / 2;
}

// The fit placing a in b of the fit placing b in a.
Fit inverted(const Fit& fit) {
    const double turn = -fit.degrees * std::numbers::pi / 180;
    const double c = std::cos(turn) / fit.scale, s = std::sin(turn) / fit.scale;
    return {1 / fit.scale, -fit.degrees, -(c * fit.shiftX - s * fit.shiftY), -(s * fit.shiftX + c * fit.shiftY)};
}

// The fit moved the least that puts small's frame wholly within large's: none when it cannot.
std::optional<Fit> movedInside(const FramingPrint& large, const FramingPrint& small, Fit fit) {
    const double turn = fit.degrees * std::numbers::pi / 180;
    const double c = std::abs(std::cos(turn)), s = std::abs(std::sin(turn));
    const double reachX = large.width() / 2.0 - fit.scale * (c * small.width() + s * small.height()) / 2;
    const double reachY = large.height() / 2.0 - fit.scale * (s * small.width() + c * small.height()) / 2;
    // A copy turned and cut to fill touches its original's sides: a pixel over is within it.
    if (reachX < -1 || reachY < -1)
        return std::nullopt;
    fit.shiftX = std::clamp(fit.shiftX, -std::max(0.0, reachX), std::max(0.0, reachX));
    fit.shiftY = std::clamp(fit.shiftY, -std::max(0.0, reachY), std::max(0.0, reachY));
    return fit;
}

// Where the fit tells nothing, the fit of b's print into a's at the scale of one density of
// pixels, moved so that the smaller frame lies within the larger where that fits as well: the
// fit and its correlation when it places one frame inside the other and fits within
// `tolerance` of best.
std::optional<std::pair<Fit, double>> nestedAtOneDensity(const FramingPrint& a, const FramingPrint& b,
                                                         const Pyramid& pa, const Pyramid& pb, QSize aPixels,
                                                         QSize bPixels, double best, double tolerance) {
    bool bSmaller = true;
    const std::optional<double> scale = scaleOfEqualDensity(a, b, aPixels, bPixels, bSmaller);
    if (!scale)
        return std::nullopt;
    const double scales[] = {*scale};
    double r = -2;
    Fit fit = bestFit(pa, pb, scales, r);
    const auto [inside, covered] = overlapOf(a, b, fit);
    if (bSmaller ? inside < kInsideCut : covered < kInsideCut) {
        const std::optional<Fit> moved = bSmaller ? movedInside(a, b, fit) : movedInside(b, a, inverted(fit));
        if (!moved)
            return std::nullopt;
        fit = bSmaller ? *moved : inverted(*moved);
        r = correlationAt(pa.fine, pb.fine, fit);
    }
    const auto [nowInside, nowCovered] = overlapOf(a, b, fit);
    if (best - r > tolerance || (bSmaller ? nowCovered : nowInside) > kPartCut)
        return std::nullopt;
    return std::pair(fit, r);
}

}  // namespace

FramingMatch matchFraming(const FramingPrint& a, const FramingPrint& b, QSize aPixels, QSize bPixels) {
    const Pyramid pa(a), pb(b);
    double best = -2;
    static constexpr double kScales[] = {0.80, 0.85, 0.90, 0.95, 1.0, 1.05, 1.11, 1.18, 1.25};
    Fit fit = bestFit(pa, pb, kScales, best);

    // A smooth picture (a clear sky, a gradient) lines up about as well at any nearby fit:
    // where the fit is not clearly the best, it tells nothing.
    double nearby = -2;
    for (const double sign : {-1.0, 1.0}) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            Fit trial = fit;
            double* value[] = {&trial.scale, &trial.shiftX, &trial.shiftY};
            *value[axis] += sign * (axis == 0 ? kDistinctScale : kDistinctShift);
            nearby = std::max(nearby, correlationAt(pa.fine, pb.fine, trial));
        }
    }

    FramingMatch match;
    match.correlation = best;
    match.nearby = nearby;
    match.aligned = best >= kAlignedCut && (best - nearby >= kDistinctDrop ||
                                            (best - nearby >= kLeastDrop && 1 - nearby >= kDistinctMisfit * (1 - best)));
    // There the pixel sizes tell which frame holds the other: a fit as good as those a little
    // off the best, at the scale of one density of pixels, that places one inside the other.
    if (!match.aligned && best >= kAlignedCut)
        if (const auto nested =
                nestedAtOneDensity(a, b, pa, pb, aPixels, bPixels, best, std::max(kLeastDrop, best - nearby))) {
            fit = nested->first;
            match.aligned = true;
            match.correlation = nested->second;
        }
    std::tie(match.bInsideA, match.aCoveredByB) = overlapOf(a, b, fit);
    match.scale = fit.scale;
    match.degrees = fit.degrees;
    match.shiftX = fit.shiftX;
    match.shiftY = fit.shiftY;
    return match;
}

}  // namespace lanternfold
