#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

namespace lanternfold::bench {

// One photo of the corpus and what it is: photos of one scene are copies of one photo (an
// original and its edits) and belong in one group; every other pair belongs apart.
struct CorpusPhoto {
    QString fileName;
    int scene = 0;
    QString kind;  // the scene's kind ("sky", "panorama crop", ...)
    QString role;  // "original", an edit's name, or "distractor"
};

// A folder of photo-like 12-megapixel JPEGs with EXIF dates and its truth table
// ("truth.csv": file, scene, kind, role).
//
// About 45 % of the photos are scenes with copies: an original and one to six of its
// edits (re-saved at quality 70, half size, cropped by 1 to 5 %, turned 2 degrees and cut to
// fill, shifted 3 to 8 %, brightened 10 %; beside them, by dice of their own, blurred by about
// 2 pixels and darkened 15 %), a quarter of them smooth (skies, dunes, gradients). The rest
// look alike without being copies: lone smooth skies and gradients, neighbouring crops of
// one large picture (25 % or more apart), one subject framed differently, and busy photos.
struct GroupingCorpus {
    QString folder;
    QList<CorpusPhoto> photos;
    bool madeNow = false;
};

// The corpus of `count` photos made from `seed` below cacheRoot, made first (by `threads`
// writers) when it is missing; the same count and seed always give the same photos. An empty
// folder when it cannot be made.
GroupingCorpus groupingCorpus(const QString& cacheRoot, int count, quint32 seed, int threads);

// The corpus of the real photographs that Debian packages ship (tests/support/DebianPhotos),
// about 250 photos: half of the photographs become a scene (an original and its edits,
// among them 10 % crops, crops re-saved at quality 70, turns of 1 to 3 degrees either way,
// copies turned 2 degrees and cut to fill, and blurred copies), a fifth a burst of 3 to 8 frames with small moves and turns, the rest look-alikes
// that are no copies (one lone photo, or two crops of it 25 to 35 % apart). Made from
// `seed` below cacheRoot; an empty folder when no photograph is installed.
GroupingCorpus photographCorpus(const QString& cacheRoot, quint32 seed, int threads);

// A folder like a user's photo collection of `count` photos, JPEGs of 2 to 12 megapixels
// from `seed`: most photos unique (rendered scenes of every kind, a fifth of them smooth), about
// 15 % in photos with one to seven copies (the edits above; a third of these photos are the
// real photographs of Debian packages, each used once, enlarged to camera size), and one
// burst of 20 to 200 frames with small moves for every 2,000 photos. Made once below cacheRoot
// by `threads` writers; an empty folder when it cannot be made. With `small`, every photo is a
// quarter of its camera size each way (0.1 to 0.75 megapixels), so that 100,000 fit a disk.
GroupingCorpus photoFolderCorpus(const QString& cacheRoot, int count, quint32 seed, int threads, bool small = false);

// Writes one photo of a corpus as a JPEG at the given quality, dated `date` in its EXIF.
bool writeCorpusPhoto(const QString& folder, const QString& fileName, const QImage& pixels, int quality,
                      const QDateTime& date);

// Writes the truth table ("truth.csv") of photos into folder.
bool writeTruth(const QString& folder, const QList<CorpusPhoto>& photos);

}  // namespace lanternfold::bench
