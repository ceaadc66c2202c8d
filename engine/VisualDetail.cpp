#include "engine/VisualDetail.h"

#include <algorithm>
#include <cmath>

namespace lanternfold {

// Why these measures and cuts. On the grouping benchmark's corpus (scenes with their edited
// copies among look-alikes that are not copies), the pairs the difference hash links were
// measured:
// - the correlation of the whole edge image, best over shifts, separates busy scenes but
//   not skies: one strong edge (a horizon) dominates it, and two skies with a horizon at the
//   same height correlate at 0.95 to 0.99 whatever their clouds;
// - the mean of the edge correlation over 4 x 4 blocks weighs the weak structure of every
//   part of the frame alike: copies score 0.5 to 1 (the lowest are turned or cropped
//   copies), look-alikes rarely above 0.5, except the same subject framed differently over a
//   shared smooth sky, whose blocks of sky correlate;
// - those reframed subjects differ in their grey levels (grey correlation 0.3 to 0.87),
//   while copies stay above 0.87.
// Edges are the square root of the gradient magnitude, which keeps faint structure. With the
// grouping that follows, cuts of grey 0.90 and edges 0.55 gave precision 1.000 and recall
// 0.799 on 2,000 photos; grey 0.88 and edges 0.50 give 0.995 and 0.813 (1.000 and 0.892 on
// 200). Most copies still missed are the ones the hash itself does not link.
namespace {

constexpr int kSide = VisualDetail::kSide;
constexpr int kCoarse = kSide / 2;
constexpr int kReach = 6;                  // the largest shift tried, in pixels of the 64 side
constexpr int kCoarseReach = kReach / 2;
constexpr int kWindow = kSide - 2 * kReach;  // 52: the compared part of a
constexpr int kBlocks = 4;
constexpr double kGreyCut = 0.88;
constexpr double kEdgesCut = 0.50;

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
Sums sumsOver(const quint8* a, const quint8* b, int side, int ax, int ay, int bx, int by, int width, int height) {
    Sums s;
    s.n = qint64(width) * height;
    for (int y = 0; y < height; ++y) {
        const quint8* rowA = a + (ay + y) * side + ax;
        const quint8* rowB = b + (by + y) * side + bx;
        int sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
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

// The shift of b, within reach, whose window best correlates with a's centre window.
std::pair<int, int> bestShift(const quint8* a, const quint8* b, int side, int reach, int centreX, int centreY,
                              int around) {
    const int window = side - 2 * reach;
    double best = -2;
    std::pair<int, int> at{centreX, centreY};
    for (int dy = centreY - around; dy <= centreY + around; ++dy) {
        for (int dx = centreX - around; dx <= centreX + around; ++dx) {
            if (std::abs(dx) > reach || std::abs(dy) > reach)
                continue;
            const double r = sumsOver(a, b, side, reach, reach, reach + dx, reach + dy, window, window).correlation();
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
    for (int y = 0; y < kSide; ++y)
        std::copy_n(grey.constScanLine(y), kSide, detail.grey_.begin() + y * kSide);
    const auto at = [&](int x, int y) {
        return int(detail.grey_[std::clamp(y, 0, kSide - 1) * kSide + std::clamp(x, 0, kSide - 1)]);
    };
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x - 1, y) -
                           at(x - 1, y + 1);
            const int gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x, y - 1) -
                           at(x + 1, y - 1);
            // The magnitude is at most 4 * 255 * sqrt(2); its square root at most about 38.
            const double edge = std::sqrt(std::hypot(double(gx), double(gy)));
            detail.edges_[y * kSide + x] = quint8(std::min(255L, std::lround(edge * 6.6)));
        }
    }
    return detail;
}

VisualDetail::Match VisualDetail::match(const VisualDetail& a, const VisualDetail& b) {
    // Coarse to fine: the best shift on halved edge images, then refined by one pixel.
    const auto coarseA = halved(a.edges_.data());
    const auto coarseB = halved(b.edges_.data());
    const auto [cx, cy] = bestShift(coarseA.data(), coarseB.data(), kCoarse, kCoarseReach, 0, 0, kCoarseReach);
    const auto [dx, dy] = bestShift(a.edges_.data(), b.edges_.data(), kSide, kReach, 2 * cx, 2 * cy, 1);

    Match result;
    result.grey = sumsOver(a.grey_.data(), b.grey_.data(), kSide, kReach, kReach, kReach + dx, kReach + dy, kWindow,
                           kWindow)
                      .correlation();
    double blocks = 0;
    for (int by = 0; by < kBlocks; ++by) {
        for (int bx = 0; bx < kBlocks; ++bx) {
            const int x0 = kReach + bx * kWindow / kBlocks, x1 = kReach + (bx + 1) * kWindow / kBlocks;
            const int y0 = kReach + by * kWindow / kBlocks, y1 = kReach + (by + 1) * kWindow / kBlocks;
            blocks += sumsOver(a.edges_.data(), b.edges_.data(), kSide, x0, y0, x0 + dx, y0 + dy, x1 - x0, y1 - y0)
                          .correlation();
        }
    }
    result.edges = blocks / (kBlocks * kBlocks);
    return result;
}

bool VisualDetail::confirms(const VisualDetail& a, const VisualDetail& b) {
    if (a.grey_ == b.grey_)
        return true;  // identical images, flat ones included
    const Match m = match(a, b);
    return m.grey >= kGreyCut && m.edges >= kEdgesCut;
}

}  // namespace lanternfold
