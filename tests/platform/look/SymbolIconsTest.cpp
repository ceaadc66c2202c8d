#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QVariant>

#include <gtest/gtest.h>

#include "platform/look/SymbolIcons.h"

namespace lanternfold {
namespace {

struct Coverage {
    int opaque = 0;      // pixels drawn at all
    int offColour = 0;   // drawn pixels whose colour is not the requested one
};

Coverage coverage(const QImage& image, const QColor& colour) {
    Coverage result;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = pixels.pixel(x, y);
            if (qAlpha(pixel) < 128)
                continue;
            ++result.opaque;
            if (qAbs(qRed(pixel) - colour.red()) > 8 || qAbs(qGreen(pixel) - colour.green()) > 8 ||
                qAbs(qBlue(pixel) - colour.blue()) > 8)
                ++result.offColour;
        }
    return result;
}

class EverySymbol : public ::testing::TestWithParam<QString> {};

// Every symbol the screens show draws a real shape at the sizes they use, in the colour asked
// for; a missing icon theme or SVG plugin fails here rather than leaving blanks on screen.
TEST_P(EverySymbol, DrawsItsShapeInTheRequestedColourAt16And32Pixels) {
    const QString symbol = GetParam();
    const QString source = symbolSourcePath(symbol);
    ASSERT_FALSE(source.isEmpty()) << "no installed file for " << symbol.toStdString();
    EXPECT_TRUE(QFileInfo::exists(source)) << source.toStdString();
    const QColor red(0xff, 0x3b, 0x30);
    for (const int side : {16, 32}) {
        const QPixmap pixmap = symbolPixmap(symbol, red, side);
        ASSERT_FALSE(pixmap.isNull()) << side;
        EXPECT_EQ(pixmap.size(), QSize(side, side));
        const Coverage drawn = coverage(pixmap.toImage(), red);
        EXPECT_GT(drawn.opaque, side * side / 40) << side << " px draws almost nothing";
        EXPECT_EQ(drawn.offColour, 0) << side;

        const QIcon icon = symbolIcon(symbol, red);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(coverage(icon.pixmap(side, side).toImage(), red).opaque, drawn.opaque) << side;
        EXPECT_GT(coverage(symbolIcon(symbol).pixmap(side, side).toImage(), Qt::black).opaque, 0) << side;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EverySymbol, ::testing::ValuesIn(knownSymbolsForTests()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString name = info.param;
                             return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

TEST(SymbolIcons, ThemeSymbolsComeFromTheOneThemeAndTheRestFromOurDrawings) {
    for (const QString& symbol : knownSymbolsForTests()) {
        const QString source = symbolSourcePath(symbol);
        EXPECT_TRUE(source.startsWith(QStringLiteral(":/symbols/")) || source.contains(QStringLiteral("/Adwaita/")))
            << symbol.toStdString() << " -> " << source.toStdString();
    }
    EXPECT_EQ(symbolSourcePath(QStringLiteral("trash.circle.fill")), QStringLiteral(":/symbols/trash.circle.fill.svg"));
    EXPECT_TRUE(symbolSourcePath(QStringLiteral("trash")).endsWith(QStringLiteral("/user-trash-symbolic.svg")));
}

TEST(SymbolIcons, UnknownNamesStillShowAndWidgetsRecordTheirSymbol) {
    EXPECT_FALSE(hasSymbol(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(symbolSourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_GT(coverage(symbolPixmap(QStringLiteral("no.such.symbol"), Qt::black, 32).toImage(), Qt::black).opaque, 0);

    QObject object;
    setSymbol(&object, QStringLiteral("trash"));
    EXPECT_EQ(object.property("symbol").toString(), QStringLiteral("trash"));
}

TEST(SymbolIcons, DisabledIconsDrawFadedAndSharpAtTwiceTheDensity) {
    const QColor green(0x34, 0xc7, 0x59);
    const QIcon icon = symbolIcon(QStringLiteral("checkmark.circle.fill"), green);
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    int strongest = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x) strongest = qMax(strongest, qAlpha(disabled.pixel(x, y)));
    EXPECT_GT(strongest, 0);
    EXPECT_LT(strongest, 128);

    const QPixmap dense = symbolPixmap(QStringLiteral("trash"), green, 16, 2.0);
    EXPECT_EQ(dense.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(dense.devicePixelRatio(), 2.0);
}

// A symbol is drawn from its SVG once per size and colour; repaints reuse that drawing.
TEST(SymbolIcons, EachTintedShapeIsDrawnOncePerSizeAndColour) {
    const QColor blue(0x00, 0x7a, 0xff);
    const QPixmap first = symbolPixmap(QStringLiteral("gear"), blue, 20);
    EXPECT_EQ(symbolPixmap(QStringLiteral("gear"), blue, 20).cacheKey(), first.cacheKey());
    const QIcon icon = symbolIcon(QStringLiteral("gear"), blue);
    EXPECT_EQ(icon.pixmap(20, 20).toImage(), first.toImage());
    EXPECT_NE(symbolPixmap(QStringLiteral("gear"), Qt::white, 20).cacheKey(), first.cacheKey());
    EXPECT_NE(symbolPixmap(QStringLiteral("gear"), blue, 24).cacheKey(), first.cacheKey());
    EXPECT_NE(symbolPixmap(QStringLiteral("house"), blue, 20).cacheKey(), first.cacheKey());
}

// Icons are drawn at the device's pixel size, never a logical-size drawing scaled up: at a ratio
// of 2 a kept icon is a pixmap of twice the logical size, painted pixel for pixel, holding the
// SVG's own shape at that size.
TEST(SymbolIcons, KeptIconsAreDrawnAtTheDevicePixelSize) {
    struct Row {
        qreal ratio;
        int side;
    };
    const QString gear = QStringLiteral("gear");
    for (const Row row : {Row{1.0, 16}, Row{1.5, 24}, Row{2.0, 32}}) {
        SCOPED_TRACE(row.ratio);
        const QIcon icon = symbolIcon(gear, Qt::black);
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), row.ratio);
        ASSERT_EQ(pixmap.size(), QSize(row.side, row.side));
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), row.ratio);
        const QImage kept = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

        QImage canvas(row.side, row.side, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(row.ratio);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, 16, 16));
        painter.end();
        canvas.setDevicePixelRatio(1.0);
        EXPECT_EQ(canvas, kept.copy());

        const QImage shape = QIcon(symbolSourcePath(gear)).pixmap(QSize(row.side, row.side), 1.0).toImage();
        int strongest = 0;
        for (int y = 0; y < shape.height(); ++y)
            for (int x = 0; x < shape.width(); ++x) strongest = qMax(strongest, qAlpha(shape.pixel(x, y)));
        int largest = 0;
        for (int y = 0; y < row.side; ++y)
            for (int x = 0; x < row.side; ++x)
                largest = qMax(largest, std::abs(qAlpha(kept.pixel(x, y)) - qAlpha(shape.pixel(x, y)) * 255 / strongest));
        EXPECT_LE(largest, 1);
    }
    // Rich-text symbols too: at 1.5 the image holds 1.5 times the pixels it is shown at.
    const QString html = symbolHtml(gear, Qt::black, 12, 1.5);
    const QByteArray png = QByteArray::fromBase64(html.section(QStringLiteral("base64,"), 1).section(QLatin1Char('"'), 0, 0).toLatin1());
    EXPECT_EQ(QImage::fromData(png).size(), QSize(18, 18));
    EXPECT_TRUE(html.contains(QStringLiteral("width=\"12\"")));
}

// One action, one shape, wherever its button stands (Set Aside All in the toolbar, Set Aside in
// the group's action bar).
TEST(SymbolIcons, OneActionShowsOneShape) {
    EXPECT_EQ(symbolSourcePath(QStringLiteral("tray.and.arrow.down.fill")),
              symbolSourcePath(QStringLiteral("tray.and.arrow.down")));
    EXPECT_EQ(symbolSourcePath(QStringLiteral("gearshape")), symbolSourcePath(QStringLiteral("gear")));
}

}  // namespace
}  // namespace lanternfold
