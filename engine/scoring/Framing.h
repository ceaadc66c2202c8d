#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QtGlobal>

namespace lanternfold {

// A small grey picture of a scored photo (longest side kSide, aspect kept), from which the
// keeper choice tells how the framing of one copy lies within another's: a crop, a turned
// copy cut to fill, a copy enlarged from a part, or the same frame. Its levels (about 7 KB)
// wait outside the process's memory, in a scratch file, for the group's keeper choice; they
// are held in memory where no scratch file takes them.
class FramingPrint {
public:
    static constexpr int kSide = 96;

    // None for a null image.
    static std::shared_ptr<const FramingPrint> of(const QImage& image);
    // Made by of.
    FramingPrint() = default;
    ~FramingPrint();
    FramingPrint(const FramingPrint&) = delete;
    FramingPrint& operator=(const FramingPrint&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Grey, rows from the top, read back where parked; a flat grey (with a warning) should the
    // scratch file no longer give them.
    std::vector<quint8> levels() const;
    bool isParked() const { return parkedAt_ >= 0; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<quint8> levels_;  // where not parked
    qint64 parkedAt_ = -1;
};

// Where b's frame lies in a's, as the best fit of b's picture into a's (b scaled, turned and
// moved) finds it.
struct FramingMatch {
    bool aligned = false;  // the fit lines the two pictures up
    double correlation = -1;  // of the grey levels where b lies in a, at the fit
    double nearby = -1;       // the best at a fit a little off it (the scale or the shift)
    double scale = 1;         // a's print pixels per pixel of b's print
    double degrees = 0;       // b turned against a
    double shiftX = 0, shiftY = 0;  // b's centre from a's, in a's print pixels
    double bInsideA = 0;    // the share of b's frame that lies within a's
    double aCoveredByB = 0;  // the share of a's frame that b's covers

    // b shows only part of a's scene: it lies within a's frame and leaves a clear part of it
    // out (a crop of 1 % of each side, or more).
    bool bIsPartOfA() const;
    // a lies within b's frame and leaves a clear part of it out.
    bool aIsPartOfB() const;
    // The two show the same scene: each covers nearly all of the other.
    bool sameFrame() const;
};

// aPixels and bPixels, the photos' own sizes where known, decide between fits that line the
// prints up about equally well.
FramingMatch matchFraming(const FramingPrint& a, const FramingPrint& b, QSize aPixels = {}, QSize bPixels = {});

}  // namespace lanternfold
