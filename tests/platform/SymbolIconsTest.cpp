/*
 * Checks that each known symbol maps to characters the bundled font contains, that icons draw
 * visible pixels even for an unknown name, and that setSymbol records the name on an object.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QVariant>

#include "platform/SymbolIcons.h"

namespace lanternfold {
namespace {

// Every symbol the screens use must draw a real glyph of the bundled font, not a missing-glyph box.
TEST(SymbolIcons, EveryTableGlyphExistsInTheFont) {
    const QStringList symbols = knownSymbols();
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans")));
    for (const QString& symbol : symbols) {
        const QString glyph = symbolGlyph(symbol);
        ASSERT_FALSE(glyph.isEmpty()) << symbol.toStdString();
        // toUcs4() joins surrogate pairs, so a glyph outside the basic plane is tested as one code
        // point, and each code point of a longer glyph is tested.
        for (const char32_t ucs4 : glyph.toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(ucs4)) << symbol.toStdString() << " U+" << std::hex << unsigned(ucs4);
    }
}

TEST(SymbolIcons, IconsPaintSomethingAndUnknownNamesStillShow) {
    for (const QString& symbol : {QStringLiteral("trash"), QStringLiteral("no.such.symbol")}) {
        const QImage image = symbolIcon(symbol).pixmap(32, 32).toImage();
        bool painted = false;
        // Both loops stop at the first pixel that is not fully transparent.
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x) painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << symbol.toStdString();
    }
    // A plain QObject has no icon to set, yet the name must still be readable as its "symbol"
    // property.
    QObject object;
    setSymbol(&object, QStringLiteral("trash"));
    EXPECT_EQ(object.property("symbol").toString(), QStringLiteral("trash"));
}

}  // namespace
}  // namespace lanternfold
