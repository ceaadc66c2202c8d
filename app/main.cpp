#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include "app/shell/AppStyle.h"
#include "app/window/MainWindow.h"
#include "engine/faces/FaceAnalyzer.h"
#include "platform/settings/AppSettings.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/library/PhotoLibrary.h"

int main(int argc, char** argv) {
    // File dialogs through the XDG desktop portal where one answers; the desktop's own theme
    // does the rest, and without a portal (or its theme plugin) Qt's own choice stands.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fernwick"));
    // The desktop entry an install puts in the application menu, and its icon (the theme's once
    // installed, else the drawing built in).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lanternfold.Fernwick"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("org.lanternfold.Fernwick"), QIcon(QStringLiteral(":/app/org.lanternfold.Fernwick.svg"))));
    QApplication::setQuitOnLastWindowClosed(true);
    lanternfold::AppStyle::install(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption libraryOption(QStringLiteral("library"),
                                           QStringLiteral("Use the photo library in <path>."), QStringLiteral("path"));
    parser.addOption(libraryOption);
    parser.process(app);
    if (parser.isSet(libraryOption))
        lanternfold::PhotoLibrary::setDefaultLocation(parser.value(libraryOption));

    lanternfold::registerAppDefaults();
    lanternfold::imaging::initialiseImageLibraries();
    // The face model loads while the window is built and the user picks what to scan.
    lanternfold::FaceAnalyzer::loadModelInBackground();

    lanternfold::MainWindow window;
    window.show();
    const int result = app.exec();
    lanternfold::PhotoLibrary::finishPendingRequests();
    return result;
}
