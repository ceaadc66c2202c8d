#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QImage>
#include <QtGlobal>

namespace lanternfold {

// The finer picture of a photo that confirms a difference-hash link: 64 x 64 grey levels and
// the colour of 8 x 8 blocks, taken from the same decoded image as the hash (the aspect ratio
// is not kept, as for the hash). About 4 KB; the edges of the grey levels are found again
// where a match needs them.
class VisualDetail {
public:
    static constexpr int kSide = 64;
    static constexpr int kColourBlocks = 8;

    // None for a null image.
    static std::optional<VisualDetail> of(const QImage& image);

    // Whether the two photos are copies of one photo: re-saved, resized, cropped by a few
    // per cent, slightly turned, shifted like the next shot of a burst, brightened, darkened
    // or more saturated. Two flat frames only when of one grey level and colour. Never the
    // same scene framed tighter or wider (b enlarged against a past a 10 % crop's reach), nor
    // two crops of one wide picture that share a strip of it.
    // Symmetric in practice, and thread-safe.
    static bool confirms(const VisualDetail& a, const VisualDetail& b);

    // The measures behind confirms, from -1 to 1, at the shift (and, where b does not match
    // as it is, the scale and turn) of b that best matches a's edges.
    struct Match {
        double grey = -1;   // correlation of the grey levels over the compared window
        double edges = -1;  // mean over 4 x 4 blocks of the window of the edge correlation
        int shiftX = 0, shiftY = 0;  // in pixels of the 64 side
        double scale = 1;            // b's picture enlarged by this against a's (0.75 to 1.33)
        double degrees = 0;          // and turned by this
        double localGrey = -1;  // of the smoothed grey inside 4 x 4 blocks; only where grey and edges call for it
        // Mean differences of the chroma of blocks, in levels, once b's chroma is scaled by the
        // gain that fits a's best: within 15 % (a change of tone) for the 4 x 4 blocks as they
        // lie, and within 2/3 to 3/2 (of saturation) for colourFit, the lower of the 4 x 4
        // blocks and the 8 x 8 ones at the shift, scale and turn above.
        double colour = 0;
        double colourFit = 0;
    };
    static Match match(const VisualDetail& a, const VisualDetail& b);

    bool operator==(const VisualDetail&) const = default;

private:
    friend class VisualDetailStore;  // parks the levels as they are

    // How b passes as a copy of a, looked at from a: on its edges (or as a flat frame or the
    // same grey levels), on its smooth shading alone, or not.
    enum class Passes { no, byEdges, bySmoothShading };
    static Passes confirmsOneWay(const VisualDetail& a, const VisualDetail& b);

    using Plane = std::array<quint8, kSide * kSide>;
    static Match match(const VisualDetail& a, const Plane& edgesA, const VisualDetail& b, const Plane& edgesB);
    // The square root of the Sobel gradient magnitude of the grey levels, scaled to 0..255:
    // those kept of a detail matched lately, or made now.
    static std::shared_ptr<const Plane> edgesOf(const VisualDetail& detail);

    Plane grey_{};
    // Cb then Cr of each of 8 x 8 blocks, rows from the top.
    std::array<qint8, 2 * kColourBlocks * kColourBlocks> chroma_{};
};

}  // namespace lanternfold
