/*
 * Turns symbol names into tinted icons, pixmaps and inline HTML images. A fixed table leads each
 * known name to a file of the Adwaita theme or to an SVG in the application's resources, and that
 * path goes with a size and a colour through one cached drawing function. Icons reach it by way of
 * an icon engine that picks the colour when it paints; pixmaps and HTML pass the caller's colour
 * straight on. The list of theme files and both caches are static, and the caches take no lock, so
 * drawing belongs to the GUI thread.
 */
#include "platform/look/SymbolIcons.h"

#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QStandardPaths>

namespace lanternfold {

namespace {

// The one icon theme the symbols come from, whatever theme the desktop uses, so every desktop
// shows the same shapes.
const QString themeName = QStringLiteral("Adwaita");

// Symbol name -> Adwaita symbolic icon (without "-symbolic"), or empty where our own drawing in
// resources/symbols/<symbol>.svg stands in. One row per name the screens use.
const QHash<QString, QString>& symbolTable() {
    // An empty value and a missing row mean different things: symbolSourcePath turns the first
    // into a resource path and the second into an empty string, which makes the callers fall back
    // to the missing-image symbol.
    static const QHash<QString, QString> table = {
        {QStringLiteral("house"), QStringLiteral("go-home")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system")},
        {QStringLiteral("gear"), QStringLiteral("emblem-system")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("trash.fill"), QStringLiteral("user-trash")},
        {QStringLiteral("trash.circle.fill"), QString()},
        {QStringLiteral("questionmark.circle"), QString()},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("document-save")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("tray"), QString()},
        {QStringLiteral("tray.full"), QString()},
        {QStringLiteral("tray.full.fill"), QString()},
        {QStringLiteral("eye.fill"), QStringLiteral("view-reveal")},
        {QStringLiteral("square.stack.3d.up.fill"), QString()},
        {QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("view-refresh")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("selection-mode")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default")},
        {QStringLiteral("checkmark.seal.fill"), QString()},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("checkbox-checked")},
        {QStringLiteral("square"), QStringLiteral("checkbox")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("xmark.circle"), QString()},
        {QStringLiteral("xmark.circle.fill"), QString()},
        {QStringLiteral("lock.fill"), QStringLiteral("changes-prevent")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high")},
        {QStringLiteral("star.fill"), QStringLiteral("starred")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("image-x-generic")},
        {QStringLiteral("photo.stack"), QString()},
        {QStringLiteral("photo.stack.fill"), QString()},
        {QStringLiteral("photo.badge.checkmark"), QString()},
        {QStringLiteral("rectangle.stack"), QStringLiteral("view-paged")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("video"), QStringLiteral("camera-video")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("play.rectangle"), QStringLiteral("video-x-generic")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about")},
        {QStringLiteral("info.circle.fill"), QString()},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.left.circle.fill"), QString()},
        {QStringLiteral("chevron.right.circle.fill"), QString()},
        {QStringLiteral("camera.fill"), QStringLiteral("camera-photo")},
        {QStringLiteral("doc.fill"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc.text.magnifyingglass"), QString()},
        {QStringLiteral("location.fill"), QStringLiteral("mark-location")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
        {QStringLiteral("arrow.counterclockwise.circle"), QStringLiteral("object-rotate-left")},
        {QStringLiteral("minus.magnifyingglass"), QString()},
        {QStringLiteral("plus.magnifyingglass"), QString()},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("view-dual")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("send-to")},
        {QStringLiteral("percent"), QString()},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("slider.horizontal.3"), QString()},
        {QStringLiteral("switch.2"), QString()},
        {QStringLiteral("minus.circle.fill"), QString()},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
    };
    return table;
}

// Looked up through themeFile, which adds "-symbolic", so the ending must not be part of this
// name.
const QString missingSymbolIcon = QStringLiteral("image-missing");

// Base name ("user-trash-symbolic") -> file, over the scalable folders of the theme in Qt's icon
// search paths and the XDG data folders (Qt lists those only on some platforms); the first
// folder that has a name wins.
const QHash<QString, QString>& themeFiles() {
    // The folders are scanned once, at the first call; a theme installed or a search path added
    // after that is not seen until the next start.
    static const QHash<QString, QString> files = [] {
        QStringList roots = QIcon::themeSearchPaths();
        // Added after Qt's own paths, so those win. A root that appears twice does no harm, since
        // names already found are skipped.
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            roots.append(data + QStringLiteral("/icons"));
        QHash<QString, QString> found;
        for (const QString& root : roots) {
            const QDir scalable(root + QLatin1Char('/') + themeName + QStringLiteral("/scalable"));
            // A root without this theme lists no folders here and adds nothing.
            for (const QString& context : scalable.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QDir folder(scalable.filePath(context));
                // Only the last suffix is cut from the file name: "user-trash-symbolic.svg" is
                // kept under "user-trash-symbolic", the form themeFile asks for.
                for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*-symbolic.svg")}, QDir::Files))
                    if (!found.contains(file.completeBaseName()))
                        found.insert(file.completeBaseName(), file.absoluteFilePath());
            }
        }
        return found;
    }();
    return files;
}

QString themeFile(const QString& iconName) {
    // A name that was not found gives an empty string, which tintedPixmap answers with a null
    // pixmap.
    return themeFiles().value(iconName + QStringLiteral("-symbolic"));
}

// The fallback is for names without a table row. A known name whose theme file is not installed
// keeps its empty path and draws nothing, not the missing-image symbol.
QString sourcePathOrFallback(const QString& symbolName) {
    return hasSymbol(symbolName) ? symbolSourcePath(symbolName) : themeFile(missingSymbolIcon);
}

// The SVG's shape at size device pixels, filled with colour; null when the SVG cannot be drawn.
QPixmap drawTinted(const QString& path, const QSize& size, const QColor& colour) {
    // Rendered at exactly that size: without a ratio QIcon renders at the application's, and
    // scaling that back down blurs and jags the edges at ratios such as 1.5.
    const QPixmap shape = QIcon(path).pixmap(size, 1.0);
    if (shape.isNull())
        return {};
    // Premultiplied, so the pixels written at the end of this function must be premultiplied too.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The icon may come back smaller than asked or not square, so it is fitted and centred without
    // distortion: a 16x8 shape in a 32x32 image is drawn 32x16, starting at y = (32 - 16) / 2 = 8.
    const QSize drawn = shape.size().scaled(size, Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
                       shape);
    // The painter has to be finished before the loops below read and write the image's memory
    // directly.
    painter.end();
    // Some theme files draw their whole shape faded (an empty check box); a symbol shows at full
    // strength, with the parts of two-tone shapes kept in proportion.
    int strongest = 0;
    // The first pass only finds the highest alpha; the second needs it before it can rescale a
    // single pixel.
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) strongest = qMax(strongest, qAlpha(line[x]));
    }
    const QColor opaque(colour.red(), colour.green(), colour.blue());
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only the alpha of the drawing survives; its own colours are dropped. With a
            // strongest alpha of 128, a pixel of 128 becomes 255 and one of 64 becomes 64 * 255 /
            // 128 = 127. The check for zero avoids a division by zero on a fully clear image. The
            // colour's own alpha is applied afterwards, so a faded colour still fades the whole
            // shape.
            const int alpha = strongest ? qAlpha(line[x]) * 255 / strongest : 0;
            line[x] = qPremultiply(qRgba(opaque.red(), opaque.green(), opaque.blue(), alpha * colour.alpha() / 255));
        }
    }
    return QPixmap::fromImage(image);
}

// Drawing parses the SVG, which costs a hundred times more than drawing a kept pixmap, and
// buttons, cards and placeholders draw their symbols at every repaint: each tinted shape is
// kept once per file, size and colour (pixmaps live on the GUI thread only).
QPixmap tintedPixmap(const QString& path, const QSize& size, const QColor& colour) {
    // Covers a symbol without a file and a size with no area; neither gets a cache entry.
    if (path.isEmpty() || size.isEmpty())
        return {};
    // The limit is counted in bytes, at four per pixel: a 32x32 pixmap costs 4096, so 2048 of them
    // fit before the least recently used are dropped.
    static QCache<QString, QPixmap> kept(8 * 1024 * 1024);
    // The colour goes in with its alpha, so the faded shape of a disabled icon gets an entry apart
    // from the full one.
    const QString key = path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height()) + QLatin1Char('|') + QString::number(colour.rgba(), 16);
    // Handed out as a copy, which shares its pixels, because a later insert may delete the cached
    // object.
    if (const QPixmap* found = kept.object(key))
        return *found;
    const QPixmap drawn = drawTinted(path, size, colour);
    // A failed drawing is not kept, so the next call tries the file again. The cache owns the new
    // pixmap and deletes it at once when its cost is over the limit (1500x1500 takes 9,000,000
    // bytes), which is why the local copy is returned.
    if (!drawn.isNull())
        kept.insert(key, new QPixmap(drawn), qMax<qsizetype>(1, qsizetype(size.width()) * size.height() * 4));
    return drawn;
}

// Draws one SVG in a fixed colour, or in the palette's text colour when none is given.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString path, std::optional<QColor> colour, QColor disabledColour = QColor())
        : path_(std::move(path)), colour_(colour), disabledColour_(disabledColour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The rectangle is in device-independent pixels and the pixmap in device pixels: a 16x16
        // rectangle at ratio 1.5 asks for 24x24, which then lands on the screen one to one unless
        // the painter is scaled.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = this->pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        painter->drawPixmap(rect, pixmap);
    }

    // The on/off state is ignored, so a checked button shows the same shape as an unchecked one.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return tintedPixmap(path_, size, colourFor(mode));
    }

    // QIcon clones its engine when a shared icon is about to be changed, so a new field must be
    // passed on here as well.
    QIconEngine* clone() const override { return new SymbolIconEngine(path_, colour_, disabledColour_); }

    QString key() const override { return QStringLiteral("SymbolIconEngine"); }

    // Makes QIcon::isNull true for a symbol that has no file.
    bool isNull() override { return path_.isEmpty(); }

private:
    // Runs at each drawing, so an icon without a colour of its own follows a palette change at its
    // next repaint. With a fixed colour, a valid disabled colour is used as it stands; otherwise
    // the alpha is multiplied by 0.35, so an opaque colour ends at 0.35 and one at 0.5 ends at
    // 0.175.
    QColor colourFor(QIcon::Mode mode) const {
        const bool disabled = mode == QIcon::Disabled;
        if (!colour_)
            return QGuiApplication::palette().color(disabled ? QPalette::Disabled : QPalette::Active,
                                                    QPalette::WindowText);
        if (disabled && disabledColour_.isValid())
            return disabledColour_;
        QColor colour = *colour_;
        if (disabled)
            colour.setAlphaF(colour.alphaF() * 0.35f);
        return colour;
    }

    QString path_;
    std::optional<QColor> colour_;
    QColor disabledColour_;
};

}  // namespace

// True says only that the name has a row, not that its file is installed.
bool hasSymbol(const QString& symbolName) { return symbolTable().contains(symbolName); }

// "trash" leads to the theme's "user-trash-symbolic" file, "tray" has an empty row and gives
// ":/symbols/tray.svg", and a name without a row gives an empty string.
QString symbolSourcePath(const QString& symbolName) {
    const auto row = symbolTable().constFind(symbolName);
    if (row == symbolTable().constEnd())
        return {};
    if (!row->isEmpty())
        return themeFile(*row);
    return QStringLiteral(":/symbols/%1.svg").arg(symbolName);
}

QStringList knownSymbolsForTests() { return symbolTable().keys(); }

// The path is settled here, once, while the colour is left open until painting. The QIcon owns the
// engine.
QIcon symbolIcon(const QString& symbolName) {
    return QIcon(new SymbolIconEngine(sourcePathOrFallback(symbolName), std::nullopt));
}

QIcon symbolIcon(const QString& symbolName, const QColor& colour, const QColor& disabledColour) {
    return QIcon(new SymbolIconEngine(sourcePathOrFallback(symbolName), colour, disabledColour));
}

QPixmap symbolPixmap(const QString& symbolName, const QColor& colour, int pixelSize, qreal devicePixelRatio) {
    // Eleven pixels at ratio 1.5 make 16.5, rounded to 17 device pixels. The lower bound of one
    // keeps a tiny size from counting as empty.
    const int side = qMax(1, qRound(pixelSize * devicePixelRatio));
    QPixmap pixmap = tintedPixmap(sourcePathOrFallback(symbolName), QSize(side, side), colour);
    // Setting the ratio detaches this copy, so the cached pixmap keeps its own and can serve other
    // ratios: 12 pixels at 2 and 24 at 1 share one entry.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QString symbolHtml(const QString& symbolName, const QColor& colour, int pixelSize, qreal devicePixelRatio) {
    // Settled before the key is built, so a call without a ratio and a call naming the
    // application's ratio find the same entry.
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    static QHash<QString, QString> made;  // GUI thread only, like every pixmap
    const QString key = symbolName + QLatin1Char('|') + colour.name(QColor::HexArgb) + QLatin1Char('|') +
                        QString::number(pixelSize) + QLatin1Char('@') + QString::number(devicePixelRatio);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    symbolPixmap(symbolName, colour, pixelSize, devicePixelRatio).save(&buffer, "PNG");
    // The width and height are in device-independent pixels, so an image drawn for ratio 2 shows
    // at the same size, only sharper. Base64 text has no percent sign, so the second arg cannot
    // replace anything inside the image data.
    const QString html = QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%2\">")
                             .arg(QString::fromLatin1(png.toBase64()))
                             .arg(pixelSize);
    made.insert(key, html);
    return html;
}

// The text goes in as HTML, so plain text that may contain "<" or "&" has to be escaped by the
// caller.
QString symbolWithTextHtml(const QString& symbolName, const QColor& colour, int pixelSize, const QString& textHtml) {
    // The gap is a clear image of its width: a space's width depends on the font.
    static const QString gap = [] {
        // One clear pixel is enough, since the width attribute stretches it to iconLabelGap.
        QImage clear(1, 1, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        clear.save(&buffer, "PNG");
        return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"1\">")
            .arg(QString::fromLatin1(png.toBase64()))
            .arg(iconLabelGap);
    }();
    return symbolHtml(symbolName, colour, pixelSize) + gap + textHtml;
}

// Only the property is recorded; the icon itself has to be set separately. A null object is
// ignored.
void setSymbol(QObject* object, const QString& symbolName) {
    if (object)
        object->setProperty("symbol", symbolName);
}

}  // namespace lanternfold
