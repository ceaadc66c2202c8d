/*
 * Paints synthetic scenes with QPainter from a seeded random sequence and derives edited photos
 * from them. A scene starts in renderScene or renderSubject, goes through paintCanvas, which hands
 * one Dice and one painter to a scene painter, and gets its grain last. The Dice is shared along
 * that whole path, so adding, removing or reordering a draw changes everything drawn after it for
 * the same seed. editedPhoto then takes the finished canvas, cuts or resamples a photo out of it
 * and pairs the pixels with a JPEG quality, using a Dice of its own.
 */
#include "tests/support/SceneFixtures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace lanternfold::test {

namespace {

// Seeded draws; QRandomGenerator's sequence is fixed for a given seed.
class Dice {
public:
    explicit Dice(quint32 seed) : random_(seed) {}
    // generateDouble is at least 0 and below 1, so low can come up and high is the open end of the
    // range.
    double uniform(double low, double high) { return low + (high - low) * random_.generateDouble(); }
    // Both ends can come up: between(3, 5) asks bounded for a value below 3, gets 0 to 2 and
    // returns 3 to 5.
    int between(int low, int high) { return low + int(random_.bounded(quint32(high - low + 1))); }
    bool chance(double p) { return random_.generateDouble() < p; }
    // Hue is in degrees and wraps at 360; saturation, value and alpha must stay within 0 to 255,
    // or QColor::fromHsv returns an invalid colour.
    QColor colour(int hueLow, int hueHigh, int satLow, int satHigh, int valLow, int valHigh, int alpha = 255) {
        return QColor::fromHsv(between(hueLow, hueHigh) % 360, between(satLow, satHigh), between(valLow, valHigh),
                               alpha);
    }

private:
    QRandomGenerator random_;
};

// Sensor-like grain: small triangular noise on every channel.
void addGrain(QImage& image, quint32 seed) {
    // The added constant makes seed 0 start from 12345. A state of zero would stay zero through
    // the shifts below and give no noise.
    quint32 state = seed * 2654435761u + 12345u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = image.scanLine(y);
        for (int x = 0; x < image.width() * 4; ++x) {
            // The fourth byte of a 32-bit pixel is not a colour channel here. It is skipped before
            // the state advances, so each pixel uses exactly three steps of the sequence.
            if (x % 4 == 3)
                continue;
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The difference of two values from 0 to 7 lies between -7 and 7, with 0 the likeliest
            // result.
            const int noise = int(state & 7) - int((state >> 3) & 7);
            line[x] = uchar(std::clamp(line[x] + noise, 0, 255));
        }
    }
}

// Stops are fractions of the area's own height, 0 at its top and 1 at its bottom. fillRect takes
// the gradient directly, so the painter's current brush is left alone.
void fillVertical(QPainter& painter, const QRectF& area, const QList<QPair<double, QColor>>& stops) {
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    for (const auto& [at, colour] : stops)
        gradient.setColorAt(at, colour);
    painter.fillRect(area, gradient);
}

// A closed band under a wavy edge: sum of sines around `base` (fractions of the height).
QPainterPath wavyBand(Dice& dice, QSizeF size, double base, double amplitude, int waves) {
    QPainterPath path;
    std::vector<std::array<double, 3>> sines;
    // Each further sine is lower, so the edge stays near its base: three waves of amplitude 0.08
    // add at most 0.08 + 0.04 + 0.027, about 0.147 of the height. The frequency counts cycles
    // across the full width.
    for (int k = 0; k < waves; ++k)
        sines.push_back({dice.uniform(0.3, 5.0), dice.uniform(0, 2 * std::numbers::pi), amplitude / (k + 1)});
    const int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        const double x = size.width() * i / steps;
        double y = base;
        for (const auto& [frequency, phase, height] : sines)
            y += height * std::sin(2 * std::numbers::pi * frequency * i / steps + phase);
        i == 0 ? path.moveTo(x, y * size.height()) : path.lineTo(x, y * size.height());
    }
    // The outline runs down to the canvas's bottom corners, so a band covers everything below its
    // edge. Callers therefore draw their bands from back to front.
    path.lineTo(size.width(), size.height());
    path.lineTo(0, size.height());
    path.closeSubpath();
    return path;
}

void softBlob(QPainter& painter, QPointF centre, double rx, double ry, const QColor& colour) {
    painter.save();
    painter.translate(centre);
    // An ellipse is drawn as a circle of radius rx under a squashed y axis, so that the radial
    // gradient is squashed with it: rx 40 and ry 10 scale y by 0.25. rx must not be zero.
    painter.scale(1.0, ry / rx);
    QRadialGradient glow(QPointF(0, 0), rx);
    glow.setColorAt(0, colour);
    QColor clear = colour;
    // Only the alpha falls to zero towards the rim, so the blob melts into what lies beneath it
    // without an outline.
    clear.setAlpha(0);
    glow.setColorAt(1, clear);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), rx, rx);
    painter.restore();
}

// Fills only the part above the horizon, given as a fraction of the height. A caller passing less
// than 1.0 has to cover the rest itself, because the canvas starts with undefined pixels.
void paintSky(QPainter& painter, Dice& dice, QSizeF size, double horizon) {
    const QColor top = dice.colour(190, 230, 80, 200, 120, 230);
    const QColor low = dice.chance(0.4) ? dice.colour(10, 40, 60, 160, 200, 255) : dice.colour(180, 220, 20, 90, 200, 250);
    fillVertical(painter, QRectF(QPointF(0, 0), QSizeF(size.width(), size.height() * horizon)), {{0, top}, {1, low}});
}

void paintBusy(QPainter& painter, Dice& dice, QSizeF size) {
    fillVertical(painter, QRectF(QPointF(0, 0), size),
                 {{0, dice.colour(190, 230, 60, 180, 150, 240)}, {0.6, QColor(200, 190, 170)},
                  {1, dice.colour(60, 120, 80, 200, 50, 110)}});
    const double extent = std::max(size.width(), size.height());
    for (int i = 0; i < 70; ++i) {
        const QColor colour = dice.colour(0, 359, 40, 255, 40, 255, dice.between(90, 240));
        const double w = extent * dice.uniform(0.01, 0.22), h = extent * dice.uniform(0.01, 0.22);
        // Centres may fall up to a tenth of the canvas outside it, so some shapes are cut by the
        // border.
        const QRectF box(dice.uniform(-0.1, 1.1) * size.width() - w / 2, dice.uniform(-0.1, 1.1) * size.height() - h / 2,
                         w, h);
        // Every third shape is a soft blob; among the others even indices give ellipses and odd
        // ones rectangles. The 70 rounds make 24 blobs, 23 ellipses and 23 rectangles.
        if (i % 3 == 0) {
            softBlob(painter, box.center(), w / 2, h / 2, colour);
            continue;
        }
        painter.setBrush(colour);
        (i % 2 == 0) ? painter.drawEllipse(box) : painter.drawRect(box);
    }
}

void paintLandscape(QPainter& painter, Dice& dice, QSizeF size) {
    paintSky(painter, dice, size, 1.0);
    // The sun goes in before the hills, so a hill reaching that high hides part of it.
    softBlob(painter, QPointF(dice.uniform(0.1, 0.9) * size.width(), dice.uniform(0.08, 0.35) * size.height()),
             size.height() * dice.uniform(0.04, 0.12), size.height() * dice.uniform(0.04, 0.12),
             dice.colour(30, 55, 30, 120, 240, 255));
    const int layers = dice.between(3, 5);
    for (int layer = 0; layer < layers; ++layer) {
        // Layers step down the canvas as they come nearer: with four of them the bases are about
        // 0.42, 0.53, 0.65 and 0.76, each moved by up to 0.04. The colour range below also darkens
        // by 30 per layer.
        const double base = 0.42 + 0.45 * layer / layers + dice.uniform(-0.04, 0.04);
        const QColor colour = dice.colour(70, 150, 60, 200, 170 - 30 * layer, 210 - 30 * layer);
        QLinearGradient shade(0, base * size.height(), 0, size.height());
        shade.setColorAt(0, colour);
        shade.setColorAt(1, colour.darker(160));
        painter.setBrush(shade);
        painter.drawPath(wavyBand(dice, size, base, dice.uniform(0.02, 0.08), 3));
        // Trees stand only on the two nearest layers. Those on the second nearest are drawn before
        // the front hill, which can cover their feet.
        if (layer >= layers - 2) {
            for (int t = dice.between(2, 6); t > 0; --t) {
                const double x = dice.uniform(0, 1) * size.width(), h = size.height() * dice.uniform(0.06, 0.16);
                const double y = (base + dice.uniform(0.02, 0.08)) * size.height();
                painter.setBrush(QColor(70, 50, 30));
                // The trunk is the lowest 0.4 of the tree's height and the crown spans 0.3 to 1.0
                // of it, so they overlap by a tenth and no gap shows between them.
                painter.drawRect(QRectF(x - h * 0.05, y - h * 0.4, h * 0.1, h * 0.4));
                painter.setBrush(dice.colour(80, 140, 100, 220, 50, 120));
                painter.drawEllipse(QRectF(x - h * 0.3, y - h, h * 0.6, h * 0.7));
            }
        }
    }
}

void paintSkyScene(QPainter& painter, Dice& dice, QSizeF size) {
    // A horizon of 1.0 stands for no ground at all, which happens in about four scenes out of ten.
    const double horizon = dice.chance(0.6) ? dice.uniform(0.75, 0.95) : 1.0;
    paintSky(painter, dice, size, 1.0);
    for (int c = dice.between(4, 10); c > 0; --c)
        softBlob(painter, QPointF(dice.uniform(0, 1) * size.width(), dice.uniform(0, horizon) * size.height()),
                 size.width() * dice.uniform(0.08, 0.3), size.width() * dice.uniform(0.03, 0.12),
                 QColor(255, 255, 255, dice.between(30, 110)));
    // Painted after the clouds, so the ground cuts off those that hang below the horizon. The
    // rectangle is taller than needed and is clipped at the canvas edge.
    if (horizon < 1.0)
        painter.fillRect(QRectF(0, horizon * size.height(), size.width(), size.height()),
                         dice.colour(180, 240, 20, 80, 30, 90));
}

void paintDunes(QPainter& painter, Dice& dice, QSizeF size) {
    // Half a sky is enough: the first band's edge lies no lower than 0.25 + 0.03 + 0.07 + 0.035 =
    // 0.385 of the height, so the sand covers all that the sky leaves unpainted.
    paintSky(painter, dice, size, 0.5);
    const int bands = dice.between(4, 7);
    for (int band = 0; band < bands; ++band) {
        const double base = 0.25 + 0.6 * band / bands + dice.uniform(-0.03, 0.03);
        // The product is taken before the remainder, so the lowest value climbs from 150 to 200
        // over six bands and is back at 150 for a seventh.
        const QColor sand = dice.colour(25, 45, 90, 170, 150 + 10 * band % 60, 230);
        // The two ends get separate random x positions, so the shading runs at a slant that
        // differs from band to band.
        QLinearGradient shade(dice.uniform(0, 1) * size.width(), base * size.height(), dice.uniform(0, 1) * size.width(),
                              size.height());
        shade.setColorAt(0, sand.lighter(dice.between(100, 125)));
        shade.setColorAt(1, sand.darker(dice.between(110, 150)));
        painter.setBrush(shade);
        painter.drawPath(wavyBand(dice, size, base, dice.uniform(0.02, 0.07), 2));
    }
}

void paintGradient(QPainter& painter, Dice& dice, QSizeF size) {
    const double angle = dice.uniform(0, 2 * std::numbers::pi);
    const QPointF centre(size.width() / 2, size.height() / 2);
    // The gradient's ends lie on the ellipse that fits the canvas: at angle 0 it runs from the
    // left edge to the right. Corners beyond the ends take the nearest end's colour.
    const QPointF reach(std::cos(angle) * size.width() / 2, std::sin(angle) * size.height() / 2);
    QLinearGradient gradient(centre - reach, centre + reach);
    gradient.setColorAt(0, dice.colour(0, 359, 30, 200, 60, 250));
    if (dice.chance(0.5))
        gradient.setColorAt(dice.uniform(0.3, 0.7), dice.colour(0, 359, 30, 200, 60, 250));
    gradient.setColorAt(1, dice.colour(0, 359, 30, 200, 60, 250));
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

// No draw here depends on cx, cy or scale, so one seed gives the same house, trees and colours in
// every framing. Keep it so when adding draws, or framings of one seed would stop showing the same
// subject.
void paintSubject(QPainter& painter, Dice& dice, QSizeF size, double cx, double cy, double scale) {
    // The background belongs to the subject's place, so it moves and scales with the framing
    // too: drawn in the subject's own coordinates around its centre.
    const double h = scale * size.height();
    const QPointF c(cx * size.width(), cy * size.height());
    const double horizon = dice.uniform(0.2, 0.5);  // below the subject's centre, in subject heights
    // Painted before the transform below, so the sky spans the canvas itself, whatever the
    // framing.
    paintSky(painter, dice, size, 1.0);
    painter.save();
    painter.translate(c);
    // From here one unit is the subject's height in pixels, 350 for a scale of 0.35 on a canvas
    // 1000 pixels high, and the origin is the subject's centre.
    painter.scale(h, h);
    const QRectF ground(-20, horizon, 40, 40);
    // The soil darkens over the first two units below the horizon and keeps the darker colour from
    // there down.
    QLinearGradient soil(0, horizon, 0, horizon + 2);
    soil.setColorAt(0, dice.colour(60, 130, 60, 180, 90, 170));
    soil.setColorAt(1, dice.colour(60, 130, 60, 180, 30, 90));
    painter.fillRect(ground, soil);
    for (int t = dice.between(1, 4); t > 0; --t) {
        // Trees stand 0.9 to 2.2 units to either side. The house is at most 0.8 wide on each side
        // of its centre and is drawn later, so it covers any crown that reaches it.
        const double x = dice.uniform(0.9, 2.2) * (dice.chance(0.5) ? 1 : -1), th = dice.uniform(0.4, 1.1);
        painter.setBrush(QColor(70, 50, 30));
        painter.drawRect(QRectF(x - 0.04 * th, horizon - 0.4 * th, 0.08 * th, 0.4 * th));
        painter.setBrush(dice.colour(80, 140, 100, 220, 50, 130));
        painter.drawEllipse(QRectF(x - 0.3 * th, horizon - th, 0.6 * th, 0.7 * th));
    }
    // The house: body, roof, door and windows in the subject's own proportions and colours.
    const double width = dice.uniform(0.8, 1.6), height = dice.uniform(0.45, 0.8), roof = dice.uniform(0.25, 0.6);
    const QRectF body(-width / 2, horizon - height, width, height);
    painter.setBrush(dice.colour(0, 359, 60, 200, 150, 230));
    painter.drawRect(body);
    QPainterPath roofPath;
    roofPath.moveTo(body.left() - 0.08, body.top());
    roofPath.lineTo(dice.uniform(-0.2, 0.2) * width, body.top() - roof);
    roofPath.lineTo(body.right() + 0.08, body.top());
    roofPath.closeSubpath();
    painter.setBrush(dice.colour(0, 30, 120, 220, 80, 160));
    painter.drawPath(roofPath);
    const double door = dice.uniform(-0.3, 0.3) * width;
    painter.setBrush(QColor(60, 40, 30));
    painter.drawRect(QRectF(door - 0.08, horizon - 0.3, 0.16, 0.3));
    painter.setBrush(dice.colour(190, 220, 40, 120, 200, 255));
    const int windows = dice.between(1, 4);
    for (int w = 0; w < windows; ++w) {
        const double x = body.left() + (w + 0.5) * width / windows;
        // Windows sit at even spacing, and one too near the door is left out. On a low house they
        // would collide: at height 0.45 a window spans 0.21 to 0.35 above the ground and the door
        // reaches 0.3.
        if (std::abs(x - door) > 0.15)
            painter.drawRect(QRectF(x - 0.08, body.top() + 0.1, 0.16, 0.14));
    }
    painter.restore();
}


// A canvas painted by paint(painter, dice, size) with antialiasing and no outlines, then grained.
template <typename Paint>
QImage paintCanvas(QSize canvas, quint32 seed, const Paint& paint) {
    // The new image's pixels are undefined, so paint has to cover the whole canvas.
    QImage image(canvas, QImage::Format_RGB32);
    Dice dice(seed);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    paint(painter, dice, QSizeF(canvas));
    // Painting must be finished before addGrain edits the image's bytes directly.
    painter.end();
    // Grain comes from the seed alone and not from the Dice, so it is tied to canvas positions:
    // two framings of one subject on canvases of equal size get the same noise at the same pixel.
    addGrain(image, seed);
    return image;
}

}  // namespace

const char* sceneKindName(SceneKind kind) {
    switch (kind) {
    case SceneKind::busy: return "busy";
    case SceneKind::landscape: return "landscape";
    case SceneKind::sky: return "sky";
    case SceneKind::dunes: return "dunes";
    case SceneKind::gradient: return "gradient";
    case SceneKind::subject: return "subject";
    }
    return "";
}

// The names describe the result and need not match the enumerators, as with straighten and
// "turned-cropped". A value outside the enum gives an empty string.
const char* photoEditName(PhotoEdit edit) {
    switch (edit) {
    case PhotoEdit::original: return "original";
    case PhotoEdit::requality: return "quality-70";
    case PhotoEdit::half: return "half-size";
    case PhotoEdit::crop: return "crop";
    case PhotoEdit::rotate: return "rotate";
    case PhotoEdit::shift: return "shift";
    case PhotoEdit::brighten: return "brighten";
    case PhotoEdit::crop10: return "crop-10";
    case PhotoEdit::cropRequality: return "crop-quality-70";
    case PhotoEdit::turn: return "turn";
    case PhotoEdit::darken: return "darken";
    case PhotoEdit::saturate: return "saturate";
    case PhotoEdit::straighten: return "turned-cropped";
    case PhotoEdit::blur: return "blurred";
    }
    return "";
}


QImage renderScene(SceneKind kind, QSize canvas, quint32 seed) {
    // The subject scene has a fixed framing: centred across, slightly below the middle, and 0.35
    // of the canvas high. Its case in the switch below is therefore never reached.
    if (kind == SceneKind::subject)
        return renderSubject(canvas, seed, 0.5, 0.6, 0.35);
    return paintCanvas(canvas, seed, [kind](QPainter& painter, Dice& dice, QSizeF size) {
        switch (kind) {
        case SceneKind::busy: paintBusy(painter, dice, size); break;
        case SceneKind::landscape: paintLandscape(painter, dice, size); break;
        case SceneKind::sky: paintSkyScene(painter, dice, size); break;
        case SceneKind::dunes: paintDunes(painter, dice, size); break;
        case SceneKind::gradient: paintGradient(painter, dice, size); break;
        case SceneKind::subject: break;
        }
    });
}

QImage renderSubject(QSize canvas, quint32 seed, double cx, double cy, double scale) {
    // Capturing by reference is sound because paintCanvas calls the function before it returns and
    // does not keep it.
    return paintCanvas(canvas, seed, [&](QPainter& painter, Dice& dice, QSizeF size) {
        paintSubject(painter, dice, size, cx, cy, scale);
    });
}

QImage window(const QImage& canvas, QSize size, int left, int top) {
    // The copy has its own pixels. Any part of the window outside the canvas is filled with zero
    // pixels, which are black in RGB32.
    return canvas.copy(QRect(QPoint(left, top), size));
}

namespace {

// The image turned by `degrees` about its centre and cut to the largest centred window of its
// own aspect that the turned picture fills.
QImage straightened(const QImage& image, double degrees) {
    const double turn = std::abs(degrees) * std::numbers::pi / 180;
    const double w = image.width(), h = image.height();
    // The window, turned back, must fit inside the image, so its bounding box limits each axis.
    // For 400 x 300 at 2 degrees the ratios are 400 / 410.2 = 0.975 and 300 / 313.8 = 0.956; the
    // smaller wins and gives 382 x 286.
    const double keep = std::min(w / (w * std::cos(turn) + h * std::sin(turn)), h / (w * std::sin(turn) + h * std::cos(turn)));
    const QSize size(int(w * keep), int(h * keep));
    QImage out(size, QImage::Format_RGB32);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Both centres are brought to the origin around the rotation. The output starts undefined and
    // is fully covered only because of the window size chosen above.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(degrees);
    painter.drawImage(QPointF(-w / 2, -h / 2), image);
    painter.end();
    return out;
}

// Three passes of a box of 2 * radius + 1 pixels along each axis: close to a Gaussian blur of
// about `radius` pixels.
QImage blurred(const QImage& image, int radius) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    const int width = out.width(), height = out.height();
    std::vector<QRgb> line;
    const auto pass = [&](auto read, auto write, int count) {
        // The line is copied out first because write overwrites the pixels that later positions
        // still have to average.
        line.resize(std::size_t(count));
        for (int i = 0; i < count; ++i)
            line[std::size_t(i)] = read(i);
        for (int i = 0; i < count; ++i) {
            int r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                // Positions past either end repeat the edge pixel, so the divisor stays the same
                // and borders do not darken.
                const QRgb p = line[std::size_t(std::clamp(i + k, 0, count - 1))];
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
            const int n = 2 * radius + 1;
            // Adding half the divisor rounds to the nearest level: at radius 2 a sum of 13 gives
            // (13 + 2) / 5 = 3, where plain division would give 2.
            write(i, qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            pass([row](int x) { return row[x]; }, [row](int x, QRgb p) { row[x] = p; }, width);
        }
        for (int x = 0; x < width; ++x)
            pass([&out, x](int y) { return reinterpret_cast<const QRgb*>(out.constScanLine(y))[x]; },
                 [&out, x](int y, QRgb p) { reinterpret_cast<QRgb*>(out.scanLine(y))[x] = p; }, height);
    }
    return out;
}

}  // namespace

QImage movedPhoto(const QImage& canvas, QSize photoSize, double dx, double dy, double degrees) {
    QImage moved(photoSize, QImage::Format_RGB32);
    QPainter painter(&moved);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(photoSize.width() / 2.0, photoSize.height() / 2.0);
    painter.rotate(degrees);
    // This shift acts before the rotation, so dx and dy are measured along the canvas's axes. At
    // dx 0.05 a 400 pixel wide photo looks 20 pixels further right and its content moves left. The
    // canvas must reach past the turned corners, since pixels it does not cover stay undefined:
    // 400 x 300 at 3 degrees needs about 416 x 321.
    painter.translate(-dx * photoSize.width(), -dy * photoSize.height());
    painter.drawImage(QPointF(-canvas.width() / 2.0, -canvas.height() / 2.0), canvas);
    painter.end();
    return moved;
}

ScenePhoto editedPhoto(const QImage& canvas, QSize photoSize, PhotoEdit edit, quint32 seed) {
    // The seed is altered so that an edit given the canvas's own seed does not repeat the draws
    // that painted the scene.
    Dice dice(seed ^ 0x9e3779b9u);
    const int left = (canvas.width() - photoSize.width()) / 2;
    const int top = (canvas.height() - photoSize.height()) / 2;
    const QImage original = window(canvas, photoSize, left, top);
    switch (edit) {
    case PhotoEdit::original: return {original, 90};
    case PhotoEdit::requality: return {original, 70};
    case PhotoEdit::half:
        return {original.scaled(photoSize / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 90};
    case PhotoEdit::crop:
    case PhotoEdit::crop10:
    case PhotoEdit::cropRequality: {
        // With equal seeds crop and cropRequality make the same draws and cut the same window, so
        // they differ only in quality. crop10 draws no size: 400 pixels become 360, placed 0 to 40
        // from the left.
        const double keep = edit == PhotoEdit::crop10 ? 0.90 : dice.uniform(0.95, 0.99);
        const QSize size(int(photoSize.width() * keep), int(photoSize.height() * keep));
        return {window(original, size, dice.between(0, photoSize.width() - size.width()),
                       dice.between(0, photoSize.height() - size.height())),
                edit == PhotoEdit::cropRequality ? 70 : 90};
    }
    // Turning the canvas rather than the cut photo fills the corners with real scene content. The
    // straighten edit has only the original's pixels and has to shrink instead.
    case PhotoEdit::rotate: return {movedPhoto(canvas, photoSize, 0, 0, dice.chance(0.5) ? 2.0 : -2.0), 90};
    case PhotoEdit::turn: {
        const double degrees = dice.uniform(1.0, 3.0);
        return {movedPhoto(canvas, photoSize, 0, 0, dice.chance(0.5) ? degrees : -degrees), 90};
    }
    case PhotoEdit::shift: {
        const double amount = dice.uniform(0.03, 0.08);
        const double angle = dice.uniform(0, 2 * std::numbers::pi);
        const int dx = int(std::lround(std::cos(angle) * amount * photoSize.width()));
        const int dy = int(std::lround(std::sin(angle) * amount * photoSize.height()));
        // The clamp keeps the window on the canvas, so narrow margins shorten the shift: with 50
        // pixels on each side, a shift of 80 becomes 50. The canvas must be at least as large as
        // the photo.
        return {window(canvas, photoSize, std::clamp(left + dx, 0, canvas.width() - photoSize.width()),
                       std::clamp(top + dy, 0, canvas.height() - photoSize.height())),
                90};
    }
    case PhotoEdit::brighten:
    case PhotoEdit::darken: {
        const double gain = edit == PhotoEdit::brighten ? 1.1 : 0.85;
        QImage toned = original.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < toned.height(); ++y) {
            auto* line = toned.scanLine(y);
            for (int x = 0; x < toned.width() * 4; ++x)
                if (x % 4 != 3)
                    line[x] = uchar(std::min(255, int(line[x] * gain + 0.5)));
        }
        return {toned, 90};
    }
    case PhotoEdit::straighten: return {straightened(original, dice.chance(0.5) ? 2.0 : -2.0), 90};
    case PhotoEdit::blur: return {blurred(original, 2), 90};
    case PhotoEdit::saturate: {
        QImage stronger = original.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < stronger.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(stronger.scanLine(y));
            for (int x = 0; x < stronger.width(); ++x) {
                const QRgb p = line[x];
                const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
                const auto level = [&](int c) {
                    // Each channel's distance from the luma grows by 1.35. For (200, 100, 100) the
                    // luma is 129.9 and the result (225, 90, 90); a grey has no distance and stays
                    // as it is.
                    return std::clamp(int(std::lround(luma + 1.35 * (c - luma))), 0, 255);
                };
                line[x] = qRgb(level(qRed(p)), level(qGreen(p)), level(qBlue(p)));
            }
        }
        return {stronger, 90};
    }
    }
    // Reached only by a value outside the enum, since every case above returns.
    return {original, 90};
}

}  // namespace lanternfold::test
