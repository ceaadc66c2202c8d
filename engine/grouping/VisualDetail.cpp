#include "engine/grouping/VisualDetail.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <span>
#include <thread>
#include <tuple>
#include <vector>

namespace lanternfold {

// A pair the difference hash links is confirmed as copies on their 64-pixel images when
// - grey levels and the edges of 4 x 4 blocks correlate, best over small shifts and, where
//   grey still agrees, over small enlargements and turns of b (crops, straightened copies),
//   and their colours agree once a change of saturation is taken out; and, for edges that
//   match only fairly, no strip of the frame lines up far better past a copy's reach (as two
//   crops of one wide picture share one);
// - or, for smooth pictures whose edges are grain, grey levels, the shading inside blocks and
//   colour (after a change of tone) agree closely, and no shift beyond a copy's reach fits
//   them far better (as it fits neighbouring crops of one landscape).
// Colours far apart even with b's chroma halved or doubled refuse a pair before any shift is
// tried: most pairs of a long hash chain are unrelated. The cuts, and the corpora they were
// measured on, are in bench/README.md.
namespace {

constexpr int kSide = VisualDetail::kSide;
constexpr int kCoarse = kSide / 2;
constexpr int kReach = 6;                  // the largest shift tried, in pixels of the 64 side
constexpr int kCoarseReach = kReach / 2;
constexpr int kWindow = kSide - 2 * kReach;  // 52: the compared part of a
constexpr int kBlocks = 4;
constexpr double kGreyCut = 0.88;
constexpr double kEdgesCut = 0.50;
// Smooth pictures: grey levels, the shading inside blocks and colour (after a change of tone
// of up to kToneGain) this close, and the misfit within a copy's reach this many times that
// of the best farther shift at most.
constexpr double kSmoothGreyCut = 0.98;
constexpr double kLocalGreyCut = 0.97;
constexpr double kColourCut = 3.0;
constexpr double kToneGain = 1.15;
constexpr double kFartherMargin = 3;
// For pairs whose edges match only fairly, the farthest shift so tried, in pixels of the halved
// side (3/4 of the frame: two crops of one wide picture sharing a strip of a quarter of it), and
// the correlation of the strip's edges at least.
constexpr int kStripFar = kCoarse * 3 / 4;
constexpr double kStripEdges = 0.80;
// Edges: colours this close once a change of saturation is taken out.
constexpr double kSaturationGain = 1.5;
constexpr double kColourFitCut = 6.5;
// Refused before any shift is tried: colours this far apart even with b's chroma halved or
// doubled.
constexpr double kFarGain = 2;
constexpr double kFarColour = 10;
// Flat frames: grey levels this close.
constexpr int kFlatLevels = 2;
// Below this grey correlation no scale or turn is searched.
constexpr double kSearchGrey = 0.50;
// b enlarged against a (a crop of up to 10 % of either from the other) and turned.
constexpr double kScales[] = {0.90, 0.93, 0.96, 1.04, 1.07, 1.11};
constexpr double kTurns[] = {-3, -2, -1, 1, 2, 3};
// Enlargements past a crop's: the same scene framed 15 to 25 % tighter or wider. Searched
// alongside kScales so that a zoom is measured as one, not as the nearest crop, and refused.
constexpr double kZooms[] = {0.75, 0.80, 0.85, 1.18, 1.25, 1.33};
constexpr double kCropReach = 1.12;
// Edges this well matched as b lies leave no room for a zoom to match them better.
constexpr double kClearEdges = 0.80;

struct Sums {
    qint64 n = 0, a = 0, b = 0, aa = 0, bb = 0, ab = 0;

    // Two windows without variation correlate fully when their levels are equal (two
    // identical flat frames are copies) and not at all otherwise, nor one flat window with
    // one that varies.
    double correlation() const {
        const double va = double(n) * aa - double(a) * a;
        const double vb = double(n) * bb - double(b) * b;
        if (va <= 0 && vb <= 0)
            return std::abs(a - b) < n ? 1 : 0;
        if (va <= 0 || vb <= 0)
            return 0;
        return (double(n) * ab - double(a) * b) / std::sqrt(va * vb);
    }
};

// Sums over the rectangle of a at (ax, ay) and the same-sized one of b at (bx, by), planes of
// the given side.
template <typename Level>
Sums sumsOver(const Level* a, const Level* b, int side, int ax, int ay, int bx, int by, int width, int height) {
    Sums s;
    s.n = qint64(width) * height;
    for (int y = 0; y < height; ++y) {
        const Level* rowA = a + (ay + y) * side + ax;
        const Level* rowB = b + (by + y) * side + bx;
        int sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;  // a row of 13 sums of 3 x 3 levels fits
        for (int x = 0; x < width; ++x) {
            const int va = rowA[x], vb = rowB[x];
            sa += va;
            sb += vb;
            saa += va * va;
            sbb += vb * vb;
            sab += va * vb;
        }
        s.a += sa, s.b += sb, s.aa += saa, s.bb += sbb, s.ab += sab;
    }
    return s;
}

// The centre window of a, Reach from each border of a plane of Side pixels, against the
// same-sized window of b at a shift within reach: the sums of sumsOver, with a's own made
// once, in one pass of fixed length over each window.
template <int Side, int Reach>
class CentreWindow {
public:
    static constexpr int kWidth = Side - 2 * Reach;

    explicit CentreWindow(const quint8* a) : a_(a) {
        qint32 sum = 0, squares = 0;  // at most 52 x 52 x 255 x 255, within 32 bits
        for (int y = 0; y < kWidth; ++y) {
            const quint8* row = a + (Reach + y) * Side + Reach;
            for (int x = 0; x < kWidth; ++x) {
                sum += row[x];
                squares += qint32(row[x]) * qint32(row[x]);
            }
        }
        sum_ = sum;
        squares_ = squares;
    }

    Sums against(const quint8* b, int dx, int dy) const {
        qint32 sum = 0, squares = 0, products = 0;
        for (int y = 0; y < kWidth; ++y) {
            const quint8* rowA = a_ + (Reach + y) * Side + Reach;
            const quint8* rowB = b + (Reach + dy + y) * Side + Reach + dx;
            for (int x = 0; x < kWidth; ++x) {
                sum += rowB[x];
                squares += qint32(rowB[x]) * qint32(rowB[x]);
                products += qint32(rowA[x]) * qint32(rowB[x]);
            }
        }
        Sums s;
        s.n = qint64(kWidth) * kWidth;
        s.a = sum_;
        s.aa = squares_;
        s.b = sum;
        s.bb = squares;
        s.ab = products;
        return s;
    }

private:
    const quint8* a_;
    qint64 sum_ = 0, squares_ = 0;
};

// The shift of b, within reach, whose window best correlates with a's centre window.
template <int Side, int Reach>
std::pair<int, int> bestShift(const CentreWindow<Side, Reach>& a, const quint8* b, int centreX, int centreY,
                              int around) {
    double best = -2;
    std::pair<int, int> at{centreX, centreY};
    for (int dy = centreY - around; dy <= centreY + around; ++dy) {
        for (int dx = centreX - around; dx <= centreX + around; ++dx) {
            if (std::abs(dx) > Reach || std::abs(dy) > Reach)
                continue;
            const double r = a.against(b, dx, dy).correlation();
            if (r > best) {
                best = r;
                at = {dx, dy};
            }
        }
    }
    return at;
}

std::array<quint8, kCoarse * kCoarse> halved(const quint8* plane) {
    std::array<quint8, kCoarse * kCoarse> out{};
    for (int y = 0; y < kCoarse; ++y)
        for (int x = 0; x < kCoarse; ++x) {
            const quint8* p = plane + 2 * y * kSide + 2 * x;
            out[y * kCoarse + x] = quint8((p[0] + p[1] + p[kSide] + p[kSide + 1] + 2) / 4);
        }
    return out;
}

}  // namespace

std::optional<VisualDetail> VisualDetail::of(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    const QImage grey = image.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return std::nullopt;
    VisualDetail detail;
    const QImage blocks = image.scaled(kColourBlocks, kColourBlocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < kColourBlocks; ++y) {
        for (int x = 0; x < kColourBlocks; ++x) {
            const QRgb rgb = blocks.pixel(x, y);
            const double luma = 0.299 * qRed(rgb) + 0.587 * qGreen(rgb) + 0.114 * qBlue(rgb);
            const auto level = [](double v) { return qint8(std::clamp(std::lround(v), -127L, 127L)); };
            detail.chroma_[y * kColourBlocks + x] = level(0.564 * (qBlue(rgb) - luma));
            detail.chroma_[kColourBlocks * kColourBlocks + y * kColourBlocks + x] = level(0.713 * (qRed(rgb) - luma));
        }
    }
    for (int y = 0; y < kSide; ++y)
        std::copy_n(grey.constScanLine(y), kSide, detail.grey_.begin() + y * kSide);
    return detail;
}

namespace {

using Plane = std::array<quint8, kSide * kSide>;
using CoarsePlane = std::array<quint8, kCoarse * kCoarse>;

// std::lround of a level from 0 to 255, without the library call: the fraction of a
// non-negative double is exact, and a half rounds up.
quint8 roundedLevel(double level) {
    const int whole = int(level);
    return quint8(whole + (level - whole >= 0.5 ? 1 : 0));
}

// The edge level of every sum of squares of two Sobel gradients, each at most 4 * 255: the
// square root of the magnitude (at most about 38), scaled by 6.6 and rounded. sqrt of the
// exact sum is std::hypot of the two gradients, rounded the same for every pair of them.
// Natural pictures are mostly smooth, so the low end of the table, the part looked up most,
// stays in the cache. 2 MB, made once.
constexpr int kLargestGradient = 4 * 255;
const std::vector<quint8>& edgeLevels() {
    static const std::vector<quint8> levels = [] {
        std::vector<quint8> out(std::size_t(2 * kLargestGradient * kLargestGradient + 1));
        for (std::size_t squares = 0; squares < out.size(); ++squares)
            out[squares] = roundedLevel(std::sqrt(std::sqrt(double(squares))) * 6.6);
        return out;
    }();
    return levels;
}

// The square root of the Sobel gradient magnitude of the grey levels (clamped at the
// borders), scaled to 0..255. The gradients of a row are worked out first, in a loop the
// compiler makes vector code of, and looked up after.
Plane sobelEdges(const Plane& grey) {
    constexpr int kPadded = kSide + 2;
    std::array<std::int16_t, kPadded * kPadded> at;  // the levels with a border of the nearest ones
    for (int y = 0; y < kPadded; ++y) {
        const quint8* from = grey.data() + std::clamp(y - 1, 0, kSide - 1) * kSide;
        std::int16_t* to = at.data() + y * kPadded;
        to[0] = from[0];
        for (int x = 0; x < kSide; ++x)
            to[x + 1] = from[x];
        to[kPadded - 1] = from[kSide - 1];
    }
    const quint8* const levels = edgeLevels().data();
    Plane edges;
    std::array<std::int32_t, kSide> squares;
    for (int y = 0; y < kSide; ++y) {
        const std::int16_t* above = at.data() + y * kPadded + 1;
        const std::int16_t* row = above + kPadded;
        const std::int16_t* below = row + kPadded;
        for (int x = 0; x < kSide; ++x) {
            const int gx = above[x + 1] + 2 * row[x + 1] + below[x + 1] - above[x - 1] - 2 * row[x - 1] - below[x - 1];
            const int gy = below[x - 1] + 2 * below[x] + below[x + 1] - above[x - 1] - 2 * above[x] - above[x + 1];
            squares[std::size_t(x)] = gx * gx + gy * gy;
        }
        quint8* out = edges.data() + y * kSide;
        for (int x = 0; x < kSide; ++x)
            out[x] = levels[squares[std::size_t(x)]];
    }
    return edges;
}

// What was made from the planes matched most recently, shared by every thread: the threads
// answering one wave of pairs all match the photo being placed, and each photo against many.
// Found by a key that stays with the plane's detail, and used only while isFor says the plane
// is still the one it was made from.
template <typename Made, std::size_t Kept>
class RecentlyMade {
public:
    template <typename IsFor, typename Make>
    std::shared_ptr<Made> of(const void* key, const IsFor& isFor, const Make& make) {
        std::shared_ptr<Made> found;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [kept, made] : entries_)
                if (kept == key) {
                    found = made;
                    break;
                }
        }
        if (found && isFor(*found))
            return found;
        found = make();
        const std::lock_guard lock(mutex_);
        std::size_t slot = Kept;
        for (std::size_t k = 0; k < Kept; ++k)
            if (entries_[k].first == key)
                slot = k;
        if (slot == Kept) {
            slot = next_;
            next_ = (next_ + 1) % Kept;
        }
        entries_[slot] = {key, found};
        return found;
    }

private:
    std::mutex mutex_;
    std::array<std::pair<const void*, std::shared_ptr<Made>>, Kept> entries_{};
    std::size_t next_ = 0;
};

// A grey plane and its edges.
struct KeptEdges {
    Plane grey{};
    Plane edges{};
};

// b's plane (of the given side) seen in a's frame, where b shows a's picture enlarged by
// `scale` and turned by `degrees` about the centre: bilinear, clamped at the borders.
template <int Side>
std::array<quint8, Side * Side> warped(const quint8* plane, double scale, double degrees) {
    std::array<quint8, Side * Side> out{};
    const double turn = degrees * std::numbers::pi / 180;
    const double c = (Side - 1) / 2.0;
    const double ux = scale * std::cos(turn), uy = scale * std::sin(turn);
    // The terms of u = c + ux (x - c) - uy (y - c) and v = c + uy (x - c) + ux (y - c) that
    // depend on one coordinate only, added in the same order as written out.
    std::array<double, Side> uOfX{}, vOfX{}, uOfY{}, vOfY{};
    for (int k = 0; k < Side; ++k) {
        uOfX[k] = c + ux * (k - c);
        vOfX[k] = c + uy * (k - c);
        uOfY[k] = uy * (k - c);
        vOfY[k] = ux * (k - c);
    }
    if (uy == 0) {
        // Not turned: u is the same down a column and v along a row.
        std::array<int, Side> u0{}, v0{};
        std::array<double, Side> fu{}, fv{};
        for (int k = 0; k < Side; ++k) {
            const double u = std::clamp(uOfX[k] - uOfY[0], 0.0, Side - 1.0);
            const double v = std::clamp(vOfX[0] + vOfY[k], 0.0, Side - 1.0);
            u0[k] = std::min(int(u), Side - 2);
            v0[k] = std::min(int(v), Side - 2);
            fu[k] = u - u0[k];
            fv[k] = v - v0[k];
        }
        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                const quint8* p = plane + v0[y] * Side + u0[x];
                const double top = p[0] + fu[x] * (p[1] - p[0]);
                const double bottom = p[Side] + fu[x] * (p[Side + 1] - p[Side]);
                out[y * Side + x] = roundedLevel(top + fv[y] * (bottom - top));
            }
        }
        return out;
    }
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            const double u = std::clamp(uOfX[x] - uOfY[y], 0.0, Side - 1.0);
            const double v = std::clamp(vOfX[x] + vOfY[y], 0.0, Side - 1.0);
            const int u0 = std::min(int(u), Side - 2), v0 = std::min(int(v), Side - 2);
            const double fu = u - u0, fv = v - v0;
            const quint8* p = plane + v0 * Side + u0;
            const double top = p[0] + fu * (p[1] - p[0]);
            const double bottom = p[Side] + fu * (p[Side + 1] - p[Side]);
            out[y * Side + x] = roundedLevel(top + fv * (bottom - top));
        }
    }
    return out;
}

constexpr int kChromaSide = VisualDetail::kColourBlocks;
constexpr int kQuarters = 2 * 4 * 4;

// Cb then Cr of 4 x 4 blocks, each the mean of four of the 8 x 8.
std::array<double, kQuarters> quartered(const qint8* chroma) {
    std::array<double, kQuarters> out{};
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < kChromaSide; ++y)
            for (int x = 0; x < kChromaSide; ++x)
                out[c * 16 + (y / 2) * 4 + x / 2] += chroma[(c * kChromaSide + y) * kChromaSide + x] / 4.0;
    return out;
}

// The mean of |b - g a|, g the gain within [1 / limit, limit] that fits b to a best: a
// global change of tone or saturation scales the chroma of every block alike.
template <std::size_t N>
double fittedMisfit(const std::array<double, N>& a, const std::array<double, N>& b, double limit) {
    double ab = 0, aa = 0;
    for (std::size_t k = 0; k < N; ++k) {
        ab += a[k] * b[k];
        aa += a[k] * a[k];
    }
    const double gain = aa > 0 ? std::clamp(ab / aa, 1 / limit, limit) : 1.0;
    double misfit = 0;
    for (std::size_t k = 0; k < N; ++k)
        misfit += std::abs(b[k] - gain * a[k]);
    return misfit / double(N);
}

// The misfit of the 8 x 8 blocks' chroma once b's is taken, bilinear, at the centres of a's
// inner 6 x 6 blocks through the shift, scale and turn of the match.
double shiftedMisfit(const qint8* a, const qint8* b, const VisualDetail::Match& m, double limit) {
    constexpr int n = kChromaSide, inner = 2 * (n - 2) * (n - 2);
    constexpr double block = double(kSide) / n, centre = (kSide - 1) / 2.0, first = (block - 1) / 2;
    const double turn = m.degrees * std::numbers::pi / 180;
    const double ux = m.scale * std::cos(turn), uy = m.scale * std::sin(turn);
    std::array<double, inner> va{}, vb{};
    int k = 0;
    for (int c = 0; c < 2; ++c) {
        for (int y = 1; y < n - 1; ++y) {
            for (int x = 1; x < n - 1; ++x, ++k) {
                // As warped() and measured() place b's planes against a's.
                const double qx = first + block * x + m.shiftX - centre, qy = first + block * y + m.shiftY - centre;
                const double u = std::clamp((centre + ux * qx - uy * qy - first) / block, 0.0, n - 1.0);
                const double v = std::clamp((centre + uy * qx + ux * qy - first) / block, 0.0, n - 1.0);
                const int u0 = std::min(int(u), n - 2), v0 = std::min(int(v), n - 2);
                const double fu = u - u0, fv = v - v0;
                const qint8* p = b + (c * n + v0) * n + u0;
                const double top = p[0] + fu * (p[1] - p[0]), bottom = p[n] + fu * (p[n + 1] - p[n]);
                va[k] = a[(c * n + y) * n + x];
                vb[k] = top + fv * (bottom - top);
            }
        }
    }
    return fittedMisfit(va, vb, limit);
}

// Every scale and turn the search tries, none (1, 0 degrees) first.
constexpr auto kSearchedScales = [] {
    std::array<double, 1 + std::size(kScales) + std::size(kZooms)> all{1};
    std::copy(std::begin(kScales), std::end(kScales), all.begin() + 1);
    std::copy(std::begin(kZooms), std::end(kZooms), all.begin() + 1 + std::size(kScales));
    return all;
}();
constexpr auto kSearchedTurns = [] {
    std::array<double, 1 + std::size(kTurns)> all{0};
    std::copy(std::begin(kTurns), std::end(kTurns), all.begin() + 1);
    return all;
}();

// One of b's planes halved, and warped by each scale and turn the searches try, made once for
// every thread that matches pairs of the same b: placing a photo asks it against many, often
// on several threads at once. A warp is made by the first thread that needs it; a thread
// that finds it being made scores the others first, then waits a moment, then makes its own
// copy.
class CoarseWarps {
public:
    explicit CoarseWarps(const Plane& plane) : plane_(plane), coarse_(halved(plane.data())) {}

    const Plane& plane() const { return plane_; }
    const CoarsePlane& coarse() const { return coarse_; }

    // The warp when made, or made now by this thread; null while another thread makes it.
    const CoarsePlane* ready(double scale, double degrees) {
        const int k = slotOf(scale, degrees);
        if (k < 0)
            return nullptr;
        quint8 state = states_[k].load(std::memory_order_acquire);
        if (state == kMade)
            return &warps_[k];
        if (state == kNone && states_[k].compare_exchange_strong(state, kMaking, std::memory_order_relaxed)) {
            warps_[k] = warped<kCoarse>(coarse_.data(), scale, degrees);
            states_[k].store(kMade, std::memory_order_release);
            return &warps_[k];
        }
        return nullptr;
    }

    // The warp, or one made into `own` while another thread makes it.
    const CoarsePlane& warpedBy(double scale, double degrees, CoarsePlane& own) {
        if (const CoarsePlane* made = ready(scale, degrees))
            return *made;
        if (const int k = slotOf(scale, degrees); k >= 0) {
            // Being made: a warp takes a microsecond or two, unless its thread was put aside.
            for (int tries = 0; tries < kWaits; ++tries) {
                pause();
                if (states_[k].load(std::memory_order_acquire) == kMade)
                    return warps_[k];
            }
        }
        own = warped<kCoarse>(coarse_.data(), scale, degrees);
        return own;
    }

private:
    static int indexOf(std::span<const double> values, double value) {
        const auto at = std::find(values.begin(), values.end(), value);
        return at == values.end() ? -1 : int(at - values.begin());
    }

    // The warp's place among those kept; -1 for a scale or turn never searched.
    static int slotOf(double scale, double degrees) {
        const int s = indexOf(std::span<const double>(scales_), scale);
        const int d = indexOf(std::span<const double>(turns_), degrees);
        return s >= 0 && d >= 0 ? s * int(turns_.size()) + d : -1;
    }

    static constexpr auto scales_ = kSearchedScales;
    static constexpr auto turns_ = kSearchedTurns;
    static constexpr std::size_t kWarps = scales_.size() * turns_.size();
    static constexpr quint8 kNone = 0, kMaking = 1, kMade = 2;
    static constexpr int kWaits = 256;

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    const Plane plane_;
    const CoarsePlane coarse_;
    std::array<CoarsePlane, kWarps> warps_;  // each written once, before its state says made
    std::array<std::atomic<quint8>, kWarps> states_{};
};

// The warps of the planes matched as b most recently, shared by every thread; found by a key
// that stays with the plane's detail (the plane's own address, or for edges made again, one
// of the detail's) and used only while its levels are the same. About 3 MB.
std::shared_ptr<CoarseWarps> coarseWarpsOf(const void* key, const Plane& plane) {
    static auto& kept = *new RecentlyMade<CoarseWarps, 32>;  // never destroyed: a match may run at exit
    return kept.of(
        key, [&](const CoarseWarps& warps) { return warps.plane() == plane; },
        [&] { return std::make_shared<CoarseWarps>(plane); });
}

// A number of this thread's own, for spreading the work of threads that do the same.
std::size_t searchTurn() {
    static std::atomic<std::size_t> threads{0};
    thread_local const std::size_t turn = threads.fetch_add(1, std::memory_order_relaxed);
    return turn;
}

// The best correlation of the coarse edges of b against a's over shifts of one pixel
// around (cx, cy).
using CoarseWindow = CentreWindow<kCoarse, kCoarseReach>;

double coarseScore(const CoarseWindow& a, const CoarsePlane& b, int cx, int cy) {
    double best = -1;
    for (int dy = cy - 1; dy <= cy + 1; ++dy)
        for (int dx = cx - 1; dx <= cx + 1; ++dx)
            if (std::abs(dx) <= kCoarseReach && std::abs(dy) <= kCoarseReach)
                best = std::max(best, a.against(b.data(), dx, dy).correlation());
    return best;
}

// The grey planes summed over 3 x 3 pixels, which keeps the shape of smooth shading and
// averages away most grain and compression noise.
std::array<quint16, kSide * kSide> boxed(const Plane& plane) {
    std::array<quint16, kSide * kSide> out{};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            int sum = 0;
            for (int v = -1; v <= 1; ++v)
                for (int u = -1; u <= 1; ++u)
                    sum += plane[std::clamp(y + v, 0, kSide - 1) * kSide + std::clamp(x + u, 0, kSide - 1)];
            out[y * kSide + x] = quint16(sum);
        }
    return out;
}

// The correlation of the smoothed grey levels of b, shifted by (dx, dy), with a's, each
// 4 x 4 block of the window taken about its own mean: how the shading runs inside every
// part of the frame, whatever the levels of the parts.
double localCorrelation(const Plane& aGrey, const Plane& bGrey, int dx, int dy) {
    const auto a = boxed(aGrey), b = boxed(bGrey);
    double covariance = 0, varianceA = 0, varianceB = 0;
    for (int by = 0; by < kBlocks; ++by) {
        for (int bx = 0; bx < kBlocks; ++bx) {
            const int x0 = kReach + bx * kWindow / kBlocks, x1 = kReach + (bx + 1) * kWindow / kBlocks;
            const int y0 = kReach + by * kWindow / kBlocks, y1 = kReach + (by + 1) * kWindow / kBlocks;
            const Sums s = sumsOver(a.data(), b.data(), kSide, x0, y0, x0 + dx, y0 + dy, x1 - x0, y1 - y0);
            const double n = double(s.n);
            covariance += double(s.ab) - double(s.a) * double(s.b) / n;
            varianceA += double(s.aa) - double(s.a) * double(s.a) / n;
            varianceB += double(s.bb) - double(s.b) * double(s.b) / n;
        }
    }
    return varianceA > 0 && varianceB > 0 ? covariance / std::sqrt(varianceA * varianceB) : 0;
}

// Whether b's grey levels line up with a's clearly better at a shift past the reach of a
// copy (up to 3/8 of the frame), or enlarged past a crop's, than within them: b is then a
// neighbouring crop or a tighter framing of one smooth picture, not a copy. Measured on the
// halved planes, over the part the two share for shifts.
bool fitsFarther(const Plane& aGrey, const Plane& bGrey) {
    const std::shared_ptr<CoarseWarps> warpsB = coarseWarpsOf(bGrey.data(), bGrey);
    const CoarsePlane a = halved(aGrey.data());
    const CoarsePlane& b = warpsB->coarse();
    const CoarseWindow centreA(a.data());
    CoarsePlane own;
    constexpr int kFar = kCoarse * 3 / 8;
    double nearest = -1, farthest = -1;
    for (int dy = -kFar; dy <= kFar; ++dy) {
        for (int dx = -kFar; dx <= kFar; ++dx) {
            const int width = kCoarse - std::abs(dx), height = kCoarse - std::abs(dy);
            const double r = sumsOver(a.data(), b.data(), kCoarse, std::max(0, -dx), std::max(0, -dy), std::max(0, dx),
                                      std::max(0, dy), width, height)
                                 .correlation();
            double& best = std::abs(dx) <= kCoarseReach && std::abs(dy) <= kCoarseReach ? nearest : farthest;
            best = std::max(best, r);
        }
    }
    // And b enlarged, within a crop's reach or past it as a tighter framing is.
    for (const auto& [scales, best] : {std::pair{std::span<const double>(kScales), &nearest},
                                       std::pair{std::span<const double>(kZooms), &farthest}})
        for (const double scale : scales) {
            const CoarsePlane& warpedB = warpsB->warpedBy(scale, 0, own);
            for (int dy = -kCoarseReach; dy <= kCoarseReach; ++dy)
                for (int dx = -kCoarseReach; dx <= kCoarseReach; ++dx)
                    *best = std::max(*best, centreA.against(warpedB.data(), dx, dy).correlation());
        }
    return 1 - farthest < (1 - nearest) / kFartherMargin;
}

// The correlation of the halved planes over the part the two share, b shifted by (dx, dy).
double sharedCorrelation(const CoarsePlane& a, const CoarsePlane& b, int dx, int dy) {
    return sumsOver(a.data(), b.data(), kCoarse, std::max(0, -dx), std::max(0, -dy), std::max(0, dx), std::max(0, dy),
                    kCoarse - std::abs(dx), kCoarse - std::abs(dy))
        .correlation();
}

// Whether b shares with a only a strip of one wider picture: its grey levels line up clearly
// better at a shift past a copy's reach (up to 3/4 of the frame) than within it or than the
// match's (`matched`), and its edges line up there too, as a strip of smooth sky's do not. The
// far shifts are tried every other pixel, the best then refined by one.
bool sharesAStripFarther(const Plane& aGrey, const Plane& aEdges, const Plane& bGrey, const Plane& bEdges,
                         double matched) {
    const CoarsePlane a = halved(aGrey.data()), b = halved(bGrey.data());
    double nearest = matched;
    for (int dy = -kCoarseReach; dy <= kCoarseReach; ++dy)
        for (int dx = -kCoarseReach; dx <= kCoarseReach; ++dx)
            nearest = std::max(nearest, sharedCorrelation(a, b, dx, dy));
    double farthest = -1;
    int fx = 0, fy = 0;
    const auto tryFar = [&](int dx, int dy) {
        if (std::abs(dx) > kStripFar || std::abs(dy) > kStripFar ||
            (std::abs(dx) <= kCoarseReach && std::abs(dy) <= kCoarseReach))
            return;
        if (const double r = sharedCorrelation(a, b, dx, dy); r > farthest) {
            farthest = r;
            fx = dx;
            fy = dy;
        }
    };
    for (int dy = -kStripFar; dy <= kStripFar; dy += 2)
        for (int dx = -kStripFar; dx <= kStripFar; dx += 2)
            tryFar(dx, dy);
    const int cx = fx, cy = fy;
    for (int dy = cy - 1; dy <= cy + 1; ++dy)
        for (int dx = cx - 1; dx <= cx + 1; ++dx)
            tryFar(dx, dy);
    return 1 - farthest < (1 - nearest) / kFartherMargin &&
           sharedCorrelation(halved(aEdges.data()), halved(bEdges.data()), fx, fy) >= kStripEdges;
}

// The measures of b's planes against a's at the shift that best matches their edges.
VisualDetail::Match measured(const Plane& aGrey, const Plane& aEdges, const CoarseWindow& aCoarse, const Plane& bGrey,
                             const Plane& bEdges) {
    // Coarse to fine: the best shift on halved edge images, then refined by one pixel.
    const CoarsePlane bCoarse = halved(bEdges.data());
    const auto [cx, cy] = bestShift(aCoarse, bCoarse.data(), 0, 0, kCoarseReach);
    const auto [dx, dy] = bestShift(CentreWindow<kSide, kReach>(aEdges.data()), bEdges.data(), 2 * cx, 2 * cy, 1);

    VisualDetail::Match result;
    result.grey = sumsOver(aGrey.data(), bGrey.data(), kSide, kReach, kReach, kReach + dx, kReach + dy, kWindow, kWindow)
                      .correlation();
    double blocks = 0;
    for (int by = 0; by < kBlocks; ++by) {
        for (int bx = 0; bx < kBlocks; ++bx) {
            const int x0 = kReach + bx * kWindow / kBlocks, x1 = kReach + (bx + 1) * kWindow / kBlocks;
            const int y0 = kReach + by * kWindow / kBlocks, y1 = kReach + (by + 1) * kWindow / kBlocks;
            blocks += sumsOver(aEdges.data(), bEdges.data(), kSide, x0, y0, x0 + dx, y0 + dy, x1 - x0, y1 - y0)
                          .correlation();
        }
    }
    result.edges = blocks / (kBlocks * kBlocks);
    result.shiftX = dx;
    result.shiftY = dy;
    if (result.grey >= kSmoothGreyCut && result.edges < kEdgesCut)
        result.localGrey = localCorrelation(aGrey, bGrey, dx, dy);
    return result;
}

bool withinCrop(double scale) { return scale <= kCropReach && scale >= 1 / kCropReach; }

bool passesEdges(const VisualDetail::Match& m) {
    return m.grey >= kGreyCut && m.edges >= kEdgesCut && m.colourFit <= kColourFitCut;
}

bool passesSmooth(const VisualDetail::Match& m) {
    return m.grey >= kSmoothGreyCut && m.localGrey >= kLocalGreyCut && m.colour <= kColourCut;
}

}  // namespace

std::shared_ptr<const VisualDetail::Plane> VisualDetail::edgesOf(const VisualDetail& detail) {
    static auto& kept = *new RecentlyMade<KeptEdges, 64>;  // never destroyed: a match may run at exit
    const Plane& grey = detail.grey_;
    const std::shared_ptr<KeptEdges> found = kept.of(
        grey.data(), [&](const KeptEdges& edges) { return edges.grey == grey; },
        [&] {
            auto made = std::make_shared<KeptEdges>();
            made->grey = grey;
            made->edges = sobelEdges(grey);
            return made;
        });
    return std::shared_ptr<const Plane>(found, &found->edges);
}

VisualDetail::Match VisualDetail::match(const VisualDetail& a, const VisualDetail& b) {
    return match(a, *edgesOf(a), b, *edgesOf(b));
}

VisualDetail::Match VisualDetail::match(const VisualDetail& a, const Plane& edgesA, const VisualDetail& b,
                                        const Plane& edgesB) {
    const auto quartersA = quartered(a.chroma_.data()), quartersB = quartered(b.chroma_.data());
    const double colour = fittedMisfit(quartersA, quartersB, kToneGain);
    const double quartersFit = fittedMisfit(quartersA, quartersB, kSaturationGain);
    const auto colourFitOf = [&](const Match& m) {
        return std::min(quartersFit, shiftedMisfit(a.chroma_.data(), b.chroma_.data(), m, kSaturationGain));
    };
    const CoarsePlane coarseEdgesA = halved(edgesA.data());
    const CoarseWindow coarseA(coarseEdgesA.data());
    Match plain = measured(a.grey_, edgesA, coarseA, b.grey_, edgesB);
    plain.colour = colour;
    plain.colourFit = colourFitOf(plain);
    // A pair that matches as it lies is still searched when its edges leave room for a zoom.
    const bool plainPasses = passesEdges(plain);
    if ((plainPasses && plain.edges >= kClearEdges) || passesSmooth(plain) || plain.grey < kSearchGrey)
        return plain;

    // The scale and turn that best line up the coarse edges, one axis at a time.
    const std::shared_ptr<CoarseWarps> warpsB = coarseWarpsOf(&b.chroma_, edgesB);
    CoarsePlane own;
    const int cx = plain.shiftX / 2, cy = plain.shiftY / 2;
    double bestScale = 1, bestDegrees = 0;
    double best = coarseScore(coarseA, warpsB->coarse(), cx, cy);
    // Tries each (scale, degrees) in turn, keeping the first best. The scores are worked out
    // from a place that differs between threads, so that threads matching pairs of one b at
    // once make different warps, and a warp another thread is making is scored last.
    std::vector<std::pair<double, double>> tries;
    std::vector<double> scores;
    std::vector<std::size_t> later;
    const auto tryAll = [&] {
        scores.resize(tries.size());
        later.clear();
        for (std::size_t k = 0; k < tries.size(); ++k) {
            const std::size_t at = (k + searchTurn()) % tries.size();
            if (const CoarsePlane* warp = warpsB->ready(tries[at].first, tries[at].second))
                scores[at] = coarseScore(coarseA, *warp, cx, cy);
            else
                later.push_back(at);
        }
        for (const std::size_t at : later)
            scores[at] = coarseScore(coarseA, warpsB->warpedBy(tries[at].first, tries[at].second, own), cx, cy);
        for (std::size_t k = 0; k < tries.size(); ++k)
            if (scores[k] > best) {
                best = scores[k];
                std::tie(bestScale, bestDegrees) = tries[k];
            }
        tries.clear();
    };
    const auto tryScales = [&](double degrees, double skipped) {
        for (const auto& scales : {std::span<const double>(kScales), std::span<const double>(kZooms)})
            for (const double scale : scales)
                if (scale != skipped)
                    tries.push_back({scale, degrees});
        tryAll();
    };
    tryScales(0, 1);
    const double scaleFound = bestScale;
    for (const double degrees : kTurns)
        tries.push_back({scaleFound, degrees});
    tryAll();
    tryScales(bestDegrees, scaleFound);
    const bool zoomed = !withinCrop(bestScale);
    if ((bestScale == 1 && bestDegrees == 0) || (plainPasses && !zoomed))
        return plain;

    Match searched = measured(a.grey_, edgesA, coarseA, warped<kSide>(b.grey_.data(), bestScale, bestDegrees),
                              warped<kSide>(edgesB.data(), bestScale, bestDegrees));
    searched.scale = bestScale;
    searched.degrees = bestDegrees;
    searched.colour = colour;
    searched.colourFit = colourFitOf(searched);
    return zoomed || searched.edges > plain.edges ? searched : plain;
}

// A pair that passes on its smooth shading alone passes both ways round: colours that a change
// of tone fits one way only are another picture's. Two lone skies, each of its own colour,
// passed one way at the farthest shift within reach (grouping benchmark, 2,000 photos, seed
// 2). Asking the same of pairs that pass on their edges lost 10 % crops and turned copies of
// the real photographs (recall 0.960 to 0.950); asking it of these, recall 0.919 to 0.918 and
// 0.935 to 0.932 on 2,000 rendered photos, unchanged on the photographs.
bool VisualDetail::confirms(const VisualDetail& a, const VisualDetail& b) {
    switch (confirmsOneWay(a, b)) {
    case Passes::no: return false;
    case Passes::byEdges: return true;
    case Passes::bySmoothShading: return confirmsOneWay(b, a) != Passes::no;
    }
    return false;
}

VisualDetail::Passes VisualDetail::confirmsOneWay(const VisualDetail& a, const VisualDetail& b) {
    const auto quartersA = quartered(a.chroma_.data()), quartersB = quartered(b.chroma_.data());
    const auto flat = [](const Plane& grey) {
        return std::all_of(grey.begin(), grey.end(), [&](quint8 level) { return level == grey[0]; });
    };
    const bool flatA = flat(a.grey_), flatB = flat(b.grey_);
    if (flatA || flatB) {
        // A flat frame has nothing to line up, and every colour of one grey level hashes and
        // correlates alike: it is a copy of a flat frame of its level and colour only, as
        // far as a re-save moves them.
        return flatA && flatB && std::abs(int(a.grey_[0]) - int(b.grey_[0])) <= kFlatLevels &&
                       fittedMisfit(quartersA, quartersB, 1.0) <= kColourCut
                   ? Passes::byEdges
                   : Passes::no;
    }
    if (a.grey_ == b.grey_ && fittedMisfit(quartersA, quartersB, kSaturationGain) <= kColourFitCut)
        return Passes::byEdges;  // identical grey levels and the colours an edit leaves
    if (fittedMisfit(quartersA, quartersB, kFarGain) > kFarColour)
        return Passes::no;
    const std::shared_ptr<const Plane> keptA = edgesOf(a), keptB = edgesOf(b);
    const Plane &edgesA = *keptA, &edgesB = *keptB;
    const Match m = match(a, edgesA, b, edgesB);
    if (!withinCrop(m.scale))
        return Passes::no;  // the same scene framed tighter: another photo
    if (passesEdges(m))
        return m.edges >= kClearEdges || !sharesAStripFarther(a.grey_, edgesA, b.grey_, edgesB, m.grey)
                   ? Passes::byEdges
                   : Passes::no;
    return passesSmooth(m) && !fitsFarther(a.grey_, b.grey_) ? Passes::bySmoothShading : Passes::no;
}

}  // namespace lanternfold
