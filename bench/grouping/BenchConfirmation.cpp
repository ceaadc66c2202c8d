// The measures that confirm a difference-hash link, on real photographs from Debian packages
// and their edited copies: for each kind of edit and each kind of look-alike, how many pairs
// the hash links and how many of those the detail confirms, with the lowest (copies) or
// highest (look-alikes) grey and edge measures. The figures behind the cuts in VisualDetail.
//
// Framings: when the scale search stopped at a 10 % crop's enlargement (1.11), a photo framed
// 15 to 25 % tighter matched there well enough: of the hash-linked pairs, 27 of 42 zooms of
// 15 %, 3 of 12 of 20 % and 2 of 16 wider framings were confirmed. With enlargements of 1.18
// to 1.33 (and 0.75 to 0.85) searched beside the crop's, and a pair refused when one of them
// fits best: 4 of the 15 % zooms, none of 20 % or 25 %, none wider, while crops and turns
// are confirmed as before. Rendered skies framed 20 % tighter passed by their shading (7 of
// 35); with the enlargements in the smooth pictures' farther fit, 3 (2 of them by their
// edges, at 1.11). A search step of 1.15 lost 2 of the 51 10 % crops, so it stays at 1.18.
//
//   bench-confirmation [--verbose]
#include <algorithm>
#include <cstdio>
#include <map>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "platform/imaging/ImageDecoder.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

using namespace lanternfold;
using namespace lanternfold::bench;

namespace {

struct Tally {
    int pairs = 0, linked = 0, confirmed = 0;
    std::vector<double> grey, edges;
};

// Photos of 70 % of the picture's sides, so that edits have room to move and turn.
QSize photoSizeOf(const QImage& canvas) { return QSize(canvas.width() * 7 / 10, canvas.height() * 7 / 10); }

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QGuiApplication app(argc, argv);
    bool verbose = false;
    if (!BenchArguments().toggle("--verbose", &verbose, true).parse(argc, argv))
        return 2;
    imaging::initialiseImageLibraries();
    const QList<test::DebianPhoto> photos = test::debianPhotos();
    if (photos.isEmpty()) {
        std::fprintf(stderr, "bench-confirmation: no photographs (python-matplotlib-data, gcompris-qt-data)\n");
        return 1;
    }
    QTemporaryDir dir;
    int written = 0;
    const auto sign = [&](const QImage& pixels, int quality) {
        test::JpegRecipe recipe;
        recipe.pixels = pixels;
        recipe.size = pixels.size();
        recipe.quality = quality;
        const QString path = test::writeJpeg(dir.path(), QStringLiteral("p%1.jpg").arg(written++), recipe);
        return SimilarityGrouper::signItem(PhotoItem(QUrl::fromLocalFile(path))).value();
    };
    std::map<std::string, Tally> tallies;
    const auto count = [&](const std::string& kind, const SimilarityGrouper::Signature& a,
                           const SimilarityGrouper::Signature& b, const QString& name) {
        Tally& t = tallies[kind];
        ++t.pairs;
        if (SimilarityGrouper::distance(a.hash, b.hash) >= 15)
            return;
        ++t.linked;
        const VisualDetail::Match m = VisualDetail::match(*a.detail, *b.detail);
        const bool confirmed = VisualDetail::confirms(*a.detail, *b.detail);
        t.confirmed += confirmed ? 1 : 0;
        t.grey.push_back(m.grey);
        t.edges.push_back(m.edges);
        if (verbose)
            std::printf("  %-22s %-24s grey %.4f edges %.3f local grey %.4f colour %.2f colour fit %.2f scale %.2f turn %.0f"
                        " shift %d,%d %s\n",
                        kind.c_str(), qPrintable(name), m.grey, m.edges, m.localGrey, m.colour, m.colourFit, m.scale,
                        m.degrees, m.shiftX, m.shiftY,
                        confirmed ? "confirmed" : "");
    };

    std::vector<SimilarityGrouper::Signature> originals;
    for (qsizetype p = 0; p < photos.size(); ++p) {
        const QImage& canvas = photos[p].pixels;
        const QSize size = photoSizeOf(canvas);
        const quint32 seed = quint32(p) * 7919u + 1;
        const SimilarityGrouper::Signature original = sign(test::editedPhoto(canvas, size, test::PhotoEdit::original, seed).pixels, 90);
        originals.push_back(original);
        for (const test::PhotoEdit edit :
             {test::PhotoEdit::requality, test::PhotoEdit::half, test::PhotoEdit::brighten, test::PhotoEdit::darken,
              test::PhotoEdit::saturate, test::PhotoEdit::crop, test::PhotoEdit::crop10, test::PhotoEdit::cropRequality,
              test::PhotoEdit::turn, test::PhotoEdit::shift}) {
            const test::ScenePhoto copy = test::editedPhoto(canvas, size, edit, seed);
            count(test::photoEditName(edit), original, sign(copy.pixels, copy.quality), photos[p].name);
        }
        // The next frames of a burst: 1 to 2 % moves and a quarter of a degree each.
        for (int frame = 1; frame <= 3; ++frame)
            count("burst frame " + std::to_string(frame), original,
                  sign(test::movedPhoto(canvas, size, 0.015 * frame, -0.01 * frame, 0.25 * frame), 90), photos[p].name);
        // Neighbouring crops of one picture, 20 to 30 % apart.
        for (const double apart : {0.2, 0.25, 0.3})
            count("neighbour " + std::to_string(int(apart * 100)) + " % apart", original,
                  sign(test::movedPhoto(canvas, size, apart, 0, 0), 90), photos[p].name);
        // The same picture framed tighter, from its centre and a little off it: a window of
        // 85 to 75 % of the photo's sides, enlarged to its size. And the wider framing beside it.
        for (const double zoom : {0.15, 0.2, 0.25}) {
            const QSize tight = size * (1 - zoom);
            const auto tighter = [&](double dx, double dy) {
                return test::movedPhoto(canvas, tight, dx, dy, 0).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            };
            const std::string name = "zoom " + std::to_string(int(zoom * 100)) + " %";
            count(name, original, sign(tighter(0, 0), 90), photos[p].name);
            count(name + " off centre", original, sign(tighter(0.06, -0.04), 90), photos[p].name);
        }
        const QSize wide = size * 1.25;
        count("wider 20 %", sign(test::movedPhoto(canvas, wide, 0, 0, 0).scaled(size, Qt::IgnoreAspectRatio,
                                                                                    Qt::SmoothTransformation), 90),
              original, photos[p].name);
    }
    for (std::size_t a = 0; a < originals.size(); ++a)
        for (std::size_t b = a + 1; b < originals.size(); ++b)
            count("two different photos", originals[a], originals[b], photos[int(a)].name + QLatin1Char('/') + photos[int(b)].name);

    // Rendered look-alikes that the hash links: skies, dunes and gradients of one kind,
    // neighbouring crops of one wide picture, one subject framed differently.
    const QSize rendered(800, 600);
    for (const test::SceneKind kind : {test::SceneKind::sky, test::SceneKind::dunes, test::SceneKind::gradient}) {
        std::vector<SimilarityGrouper::Signature> lone;
        for (quint32 seed = 1; seed <= 40; ++seed)
            lone.push_back(sign(test::renderScene(kind, rendered, seed * 101), 90));
        for (std::size_t a = 0; a < lone.size(); ++a)
            for (std::size_t b = a + 1; b < lone.size(); ++b)
                count(std::string("two ") + test::sceneKindName(kind), lone[a], lone[b], QStringLiteral("%1/%2").arg(a).arg(b));
    }
    for (quint32 seed = 1; seed <= 40; ++seed) {
        const test::SceneKind kind = seed % 2 ? test::SceneKind::landscape : test::SceneKind::busy;
        const QImage wide = test::renderScene(kind, QSize(rendered.width() * 2, rendered.height()), seed * 31);
        const auto first = sign(test::window(wide, rendered, 0, 0), 90);
        count("panorama 25 % apart", first, sign(test::window(wide, rendered, rendered.width() / 4, 0), 90), QString::number(seed));
        count("panorama 35 % apart", first, sign(test::window(wide, rendered, rendered.width() * 35 / 100, 0), 90), QString::number(seed));
        // The wide picture's left window framed 20 % tighter, and a sky's.
        const auto zoomed = [&](const QImage& canvas) {
            return sign(test::window(canvas, rendered * 0.8, rendered.width() / 10, rendered.height() / 10)
                            .scaled(rendered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                        90);
        };
        count("panorama zoom 20 %", first, zoomed(wide), QString::number(seed));
        const QImage sky = test::renderScene(test::SceneKind::sky, rendered, seed * 53);
        count("sky zoom 20 %", sign(sky, 90), zoomed(sky), QString::number(seed));
        const auto framed = sign(test::renderSubject(rendered, seed, 0.4, 0.5, 0.3), 90);
        count("subject moved", framed, sign(test::renderSubject(rendered, seed, 0.62, 0.5, 0.3), 90), QString::number(seed));
        count("subject enlarged", framed, sign(test::renderSubject(rendered, seed, 0.4, 0.55, 0.42), 90), QString::number(seed));
    }

    std::printf("%lld photographs; pairs linked by the hash (under 15 bits) and confirmed by the detail\n",
                static_cast<long long>(photos.size()));
    std::printf("  %-24s %6s %7s %10s   %-28s\n", "pair", "pairs", "linked", "confirmed", "grey / edges (5th pct, median)");
    for (auto& [kind, t] : tallies) {
        std::sort(t.grey.begin(), t.grey.end());
        std::sort(t.edges.begin(), t.edges.end());
        const auto at = [](const std::vector<double>& v, double q) { return v.empty() ? 0.0 : v[std::size_t(q * (v.size() - 1))]; };
        std::printf("  %-24s %6d %7d %6d %.2f   %.3f %.3f / %.3f %.3f\n", kind.c_str(), t.pairs, t.linked, t.confirmed,
                    t.linked ? double(t.confirmed) / t.linked : 0.0, at(t.grey, 0.05), at(t.grey, 0.5), at(t.edges, 0.05),
                    at(t.edges, 0.5));
    }
    return 0;
}
