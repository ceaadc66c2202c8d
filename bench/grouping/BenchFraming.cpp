// How the keeper choice's framing check places every ordered pair of copies of one scene of
// the grouping benchmark's corpora: for each pair of roles, how often the second shows only
// part of the first's scene, the first only part of the second's, both the same frame, or
// the fit tells nothing. Crops and turned copies cut to fill should be part of every copy of
// the whole frame; nothing should be part of one of its own same-frame copies.
//
//   bench-framing --cache DIR [--pairs FILE]   (FILE: one line per pair with its measures)
#include <cstdio>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtConcurrent>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "engine/scoring/Framing.h"
#include "engine/scoring/PhotoScorer.h"
#include "platform/imaging/ImageDecoder.h"

using namespace lanternfold;
using namespace lanternfold::bench;

namespace {

// Reads each corpus's truth table into Photo records, fills in their sizes and prints on worker
// threads, matches the ordered pairs within each scene, then tallies the verdicts by pair of
// roles. A photo's index in its corpus's list identifies it from scene to pair to match, so that
// list must not be reordered once the scenes are built. The tallies add up over all the corpora
// and are printed once, at the end.
struct Photo {
    QString file;
    int scene = 0;
    QString role;
    QSize pixels;
    // Stays null when the image cannot be loaded; main leaves such photos out of the scenes, so
    // the matching can dereference it unchecked.
    std::shared_ptr<const FramingPrint> print;
};

// A folder whose truth.csv cannot be opened gives an empty list, hence zero pairs, and the run
// goes on with the next corpus.
QList<Photo> readTruth(const QString& folder) {
    QList<Photo> photos;
    QFile file(QDir(folder).filePath(QStringLiteral("truth.csv")));
    if (!file.open(QIODevice::ReadOnly))
        return photos;
    // The first line is skipped unparsed, so the table must not begin with a photo.
    file.readLine();
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
        // The size test comes first because fields[3] is read next; a blank line splits into one
        // field and is dropped here.
        if (fields.size() < 4 || fields[3] == QLatin1String("distractor"))
            continue;
        photos.append({QDir(folder).filePath(fields[0]), fields[1].toInt(), fields[3], {}, nullptr});
    }
    return photos;
}

struct Counts {
    // Each verdict is counted by its own test, so the four need not add up to pairs.
    int pairs = 0, bPart = 0, aPart = 0, same = 0, unaligned = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    QString cache, pairsFile;
    if (!BenchArguments().text("--cache", "DIR", &cache).text("--pairs", "FILE", &pairsFile).parse(argc, argv))
        return 2;
    imaging::initialiseImageLibraries();
    QFile pairsOut(pairsFile);
    if (!pairsFile.isEmpty() && !pairsOut.open(QIODevice::WriteOnly))
        return 1;
    // The key is ordered: (original, crop) and (crop, original) are separate rows, sorted by role
    // when printed.
    std::map<std::pair<QString, QString>, Counts> table;
    for (const QString& corpus : QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QList<Photo> photos = readTruth(QDir(cache).filePath(corpus));
        // Each call writes only to its own photo, so no lock is needed, and the call returns once
        // all prints are made.
        QtConcurrent::blockingMap(photos, [](Photo& photo) {
            const PhotoItem item(QUrl::fromLocalFile(photo.file));
            // The size is the file's own, not that of the image loaded for photoTarget below.
            photo.pixels = QImageReader(photo.file).size();
            if (const std::optional<QImage> image = PhotoScorer::loadImage(item, PhotoScorer::photoTarget))
                photo.print = FramingPrint::of(*image);
        });
        std::map<int, QList<qsizetype>> scenes;
        for (qsizetype i = 0; i < photos.size(); ++i)
            if (photos[i].print)
                scenes[photos[i].scene].append(i);
        QList<std::pair<qsizetype, qsizetype>> pairs;
        // Both orders are kept, since the verdicts depend on direction: a scene of 3 photos gives
        // 6 pairs.
        for (const auto& [scene, members] : scenes)
            for (const qsizetype a : members)
                for (const qsizetype b : members)
                    if (a != b)
                        pairs.append({a, b});
        // Results come back in the order of pairs, so matches[p] belongs to pairs[p] whichever
        // thread finishes first.
        const QList<FramingMatch> matches = QtConcurrent::blockingMapped<QList<FramingMatch>>(
            pairs, [&](const std::pair<qsizetype, qsizetype>& pair) -> FramingMatch {
            return matchFraming(*photos[pair.first].print, *photos[pair.second].print, photos[pair.first].pixels,
                                    photos[pair.second].pixels);
        });
        for (qsizetype p = 0; p < pairs.size(); ++p) {
            const Photo& a = photos[pairs[p].first];
            const Photo& b = photos[pairs[p].second];
            const FramingMatch& m = matches[p];
            Counts& c = table[{a.role, b.role}];
            ++c.pairs;
            c.bPart += m.bIsPartOfA() ? 1 : 0;
            c.aPart += m.aIsPartOfB() ? 1 : 0;
            c.same += m.sameFrame() ? 1 : 0;
            c.unaligned += m.aligned ? 0 : 1;
            // The last column joins two flags: "P-" means only that b is part of a, "-Q" only the
            // reverse.
            if (pairsOut.isOpen())
                pairsOut.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15\n")
                                   .arg(corpus, QFileInfo(a.file).fileName(), a.role, QFileInfo(b.file).fileName(), b.role)
                                   .arg(a.pixels.width())
                                   .arg(b.pixels.width())
                                   .arg(m.aligned ? 1 : 0)
                                   .arg(m.correlation, 0, 'f', 5)
                                   .arg(m.nearby, 0, 'f', 5)
                                   .arg(m.scale, 0, 'f', 4)
                                   .arg(m.degrees, 0, 'f', 2)
                                   .arg(m.bInsideA, 0, 'f', 4)
                                   .arg(m.aCoveredByB, 0, 'f', 4)
                                   .arg(QStringLiteral("%1%2").arg(m.bIsPartOfA() ? "P" : "-", m.aIsPartOfB() ? "Q" : "-"))
                                   .toUtf8());
        }
        std::fprintf(stderr, "%s: %lld pairs\n", qPrintable(corpus), static_cast<long long>(pairs.size()));
    }
    std::printf("%-16s %-16s %6s %7s %7s %7s %9s\n", "a", "b", "pairs", "b in a", "a in b", "same", "unaligned");
    for (const auto& [roles, c] : table)
        std::printf("%-16s %-16s %6d %7d %7d %7d %9d\n", qPrintable(roles.first), qPrintable(roles.second), c.pairs,
                    c.bPart, c.aPart, c.same, c.unaligned);
    return 0;
}
