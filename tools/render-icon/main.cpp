// fernwick-render-icon SVG SIZE PNG: draws the application icon's SVG as a SIZE x SIZE PNG, for
// the icon theme of an install (the build makes the usual sizes with it).
#include <cstdio>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool sized = false;
    const int size = arguments.size() == 4 ? arguments[2].toInt(&sized) : 0;
    if (!sized || size <= 0) {
        std::fprintf(stderr, "usage: fernwick-render-icon SVG SIZE PNG\n");
        return 2;
    }
    QImageReader reader(arguments[1], "svg");
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "fernwick-render-icon: %s: %s\n", qPrintable(arguments[1]), qPrintable(reader.errorString()));
        return 1;
    }
    if (!image.convertToFormat(QImage::Format_ARGB32).save(arguments[3], "png")) {
        std::fprintf(stderr, "fernwick-render-icon: cannot write %s\n", qPrintable(arguments[3]));
        return 1;
    }
    return 0;
}
