#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Rendered photo-like scenes and the edits a user's copies of a photo go through, for the
// grouping tests and the grouping benchmark's corpus. Everything is deterministic from its
// seed.
namespace lanternfold::test {

enum class SceneKind {
    busy,       // many shapes with hard and soft edges over a sky-to-ground gradient
    landscape,  // sky, sun and layered hills with a few trees
    sky,        // a smooth sky with soft clouds
    dunes,      // soft bands of sand colours with wavy edges
    gradient,   // one smooth gradient at an angle, nothing else
    subject,    // one house-like subject on a plain sky and ground (see renderSubject)
};

const char* sceneKindName(SceneKind kind);

// A scene on a canvas of the given size, grain included.
QImage renderScene(SceneKind kind, QSize canvas, quint32 seed);
// The subject of `seed` in its place, centred at (cx, cy) in canvas fractions, its height
// `scale` of the canvas height: one subject framed differently for each framing.
QImage renderSubject(QSize canvas, quint32 seed, double cx, double cy, double scale);

enum class PhotoEdit {
    original,   // the centre window of the canvas
    requality,  // the same pixels, saved at quality 70
    half,       // scaled to half the width and height
    crop,       // a window of 95 to 99 % of the original, kept at its own size
    rotate,     // turned by 2 degrees either way
    shift,      // the window moved by 3 to 8 % of the photo, like the next shot of a burst
    brighten,   // 10 % brighter
    crop10,         // a window of 90 % of the original, kept at its own size
    cropRequality,  // cropped by 1 to 5 % and saved at quality 70
    turn,           // turned by 1 to 3 degrees either way
    darken,         // 15 % darker
    saturate,       // colours 35 % stronger, the grey levels kept
    straighten,     // the original turned by 2 degrees either way and cropped to fill, at its own size
    blur,           // the original blurred by about 2 pixels, as a soft lens or a smoothing filter
};

const char* photoEditName(PhotoEdit edit);

// One photo of a scene: the pixels and the JPEG quality to save them at.
struct ScenePhoto {
    QImage pixels;
    int quality = 90;
};

// The photo of `photoSize` that an edit makes from a canvas larger than it (the margins
// give room to shift and turn). `seed` chooses the edit's amount and direction.
ScenePhoto editedPhoto(const QImage& canvas, QSize photoSize, PhotoEdit edit, quint32 seed);

// The photo of `photoSize` that a camera moved from the original's place takes: the window
// centred (dx, dy) photo widths and heights away from the canvas centre, turned by `degrees`.
QImage movedPhoto(const QImage& canvas, QSize photoSize, double dx, double dy, double degrees);

// The window of `size` whose top-left corner is at `left`, `top` of the canvas.
QImage window(const QImage& canvas, QSize size, int left, int top);

}  // namespace lanternfold::test
