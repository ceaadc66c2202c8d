/*
 * Draws named symbols as text glyphs from a font, so no image files are loaded. symbolIcon looks
 * the name up in a table and wraps the glyph in an icon engine, which draws it later, when the
 * icon is asked for a size and mode. Colour and size are therefore settled at paint time, not when
 * the icon is made. The table is the one shared state: it is built on first use and only read
 * afterwards, so no set-up call is needed.
 */
#include "platform/SymbolIcons.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace lanternfold {

namespace {

// Symbol name -> glyph. Add rows here for new symbols; keep one row per name.
const QHash<QString, QString>& symbolTable() {
    // A function-local static is built once, on the first call, and C++ makes that safe when two
    // threads arrive together. If a name had two rows, the later one would replace the earlier
    // without a warning. Several names may share a glyph, as "gear" and "gearshape" do.
    static const QHash<QString, QString> table = {
        {QStringLiteral("house"), QStringLiteral("\u2302")},
        {QStringLiteral("house.fill"), QStringLiteral("\u2302")},
        {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
        {QStringLiteral("gear"), QStringLiteral("\u2699")},
        {QStringLiteral("trash"), QStringLiteral("\u2612")},
        {QStringLiteral("trash.fill"), QStringLiteral("\u2612")},
        {QStringLiteral("trash.circle.fill"), QStringLiteral("\u2612")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("?")},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("\u21E9")},
        {QStringLiteral("tray.and.arrow.up"), QStringLiteral("\u21E7")},
        {QStringLiteral("tray.full"), QStringLiteral("\u2630")},
        {QStringLiteral("tray"), QStringLiteral("\u2610")},
        {QStringLiteral("tray.full.fill"), QStringLiteral("\u2630")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("\u21E9")},
        {QStringLiteral("eye.fill"), QStringLiteral("\u25C9")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("\u2750")},
        {QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("\u21BB")},
        {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("\u2716")},
        {QStringLiteral("lock.fill"), QStringLiteral("\u25C8")},
        {QStringLiteral("star.fill"), QStringLiteral("\u2605")},
        {QStringLiteral("heart.fill"), QStringLiteral("\u2665")},
        {QStringLiteral("photo"), QStringLiteral("\u25A3")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("\u25A3")},
        {QStringLiteral("photo.stack"), QStringLiteral("\u25A4")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("\u25A4")},
        {QStringLiteral("folder"), QStringLiteral("\u25B1")},
        {QStringLiteral("folder.fill"), QStringLiteral("\u25B1")},
        {QStringLiteral("video"), QStringLiteral("\u25B6")},
        {QStringLiteral("video.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("info.circle"), QStringLiteral("\u2139")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("\u2139")},
        {QStringLiteral("chevron.left.circle.fill"), QStringLiteral("\u25C0")},
        {QStringLiteral("chevron.right.circle.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("camera.fill"), QStringLiteral("\u25D8")},
        {QStringLiteral("doc.fill"), QStringLiteral("\u25A0")},
        {QStringLiteral("location.fill"), QStringLiteral("\u27A4")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("\u26A0")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21B6")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("\u21BB")},
        {QStringLiteral("arrow.left"), QStringLiteral("\u2190")},
        {QStringLiteral("arrow.right"), QStringLiteral("\u2192")},
        {QStringLiteral("chevron.left"), QStringLiteral("\u2039")},
        {QStringLiteral("chevron.right"), QStringLiteral("\u203A")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("\u2296")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("\u2295")},
        {QStringLiteral("arrow.counterclockwise.circle"), QStringLiteral("\u21BA")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("\u2713")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("\u2922")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("\u2921")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("\u25EB")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("\u2B06")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("\u263A")},
        {QStringLiteral("eye"), QStringLiteral("\u25C9")},
        {QStringLiteral("hand.raised"), QStringLiteral("\u261D")},
        {QStringLiteral("percent"), QStringLiteral("%")},
        {QStringLiteral("clock"), QStringLiteral("\u25F7")},
        {QStringLiteral("xmark.circle"), QStringLiteral("\u2297")},
        {QStringLiteral("photo.stack.fill"), QStringLiteral("\u25A4")},
        {QStringLiteral("photo.badge.checkmark"), QStringLiteral("\u2611")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("\u26C1")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("\u2261")},
        {QStringLiteral("switch.2"), QStringLiteral("\u21C4")},
        {QStringLiteral("play.rectangle"), QStringLiteral("\u25B7")},
        {QStringLiteral("lock.shield"), QStringLiteral("\u2756")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("\u2296")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("\u2637")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("\u2611")},
        {QStringLiteral("square"), QStringLiteral("\u2610")},
    };
    return table;
}

// Paints one glyph to fill the requested size; disabled icons use the disabled text colour.
class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(QString glyph) : glyph_(std::move(glyph)) {}

    // Qt calls this to draw straight onto a widget's painter, and pixmap() calls it for off-screen
    // images, so both routes give the same picture. The on/off state is ignored.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Read at each paint instead of being stored, so an icon made before a palette change
        // takes the new colour the next time it is painted.
        const QPalette palette = QGuiApplication::palette();
        // Only the disabled mode is told apart; the normal, active and selected modes all use the
        // active group's colour.
        const QColor colour = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                            QPalette::WindowText);
        // If this family is not installed, Qt substitutes another, so the glyph's shape can differ
        // between systems.
        QFont font(QStringLiteral("DejaVu Sans"));
        // Four fifths of the height leaves a margin round the glyph: a 20 pixel rect gives a 16
        // pixel font. At height 1 the integer division gives 0, which setPixelSize does not
        // accept, hence the lower bound of 1.
        font.setPixelSize(qMax(1, rect.height() * 4 / 5));
        // The painter may belong to the caller, so its font, pen and hints are put back by the
        // matching restore() below.
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(rect, Qt::AlignCenter, glyph_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap has undefined contents, so it must be cleared before drawing; the
        // transparent fill lets the background show round the glyph.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // Qt calls this when a shared QIcon has to detach and needs an engine of its own; the caller
    // owns the result. The glyph is all there is to copy.
    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_); }

private:
    // The engine's only state, set in the constructor and not changed afterwards.
    QString glyph_;
};

}  // namespace

// The match is exact and case-sensitive. An unknown name gives an empty string, which symbolIcon
// takes to mean "no row", so a row must not hold an empty glyph.
QString symbolGlyph(const QString& symbolName) { return symbolTable().value(symbolName); }

// QHash keeps no order, so the names come back in an arbitrary one; sort them where order matters.
QStringList knownSymbols() { return symbolTable().keys(); }

// For example, "trash" yields U+2612, while a misspelt "trsh" finds no row and yields the
// fallback, so the icon is still visible.
QIcon symbolIcon(const QString& symbolName) {
    QString glyph = symbolGlyph(symbolName);
    if (glyph.isEmpty()) glyph = QStringLiteral("\u2047");  // double question mark
    // QIcon takes ownership of the engine and deletes it, so it must come from new and not be
    // shared by hand.
    return QIcon(new GlyphIconEngine(glyph));
}

// A null object is ignored. The name is stored as given, without a look-up in the table, and no
// icon is set here: the caller does that separately.
void setSymbol(QObject* object, const QString& symbolName) {
    if (object) object->setProperty("symbol", symbolName);
}

}  // namespace lanternfold
