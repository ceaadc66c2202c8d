// Entry point of every test program: an offscreen GUI application inside a private
// temporary HOME, so settings, the data folder and the Trash never touch the real ones. The
// programs of the widget layers (built with FERNWICK_TEST_WIDGETS) run a widget application in
// the application's own look; those of the core a GUI application with its palette.
#include <cstdlib>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/library/PhotoLibrary.h"
#include "tests/support/TestEnvironment.h"

#ifdef FERNWICK_TEST_WIDGETS
#include <QApplication>

#include "app/shell/AppStyle.h"
#else
#include <QGuiApplication>

#include "platform/look/SystemPalette.h"
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fernwick-test-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    lanternfold::test::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
#ifdef FERNWICK_TEST_WIDGETS
    QApplication app(argc, argv);
    lanternfold::AppStyle::install(app);  // the look the application runs with
#else
    QGuiApplication app(argc, argv);
    QGuiApplication::setPalette(lanternfold::systempalette::applicationPalette());
#endif
    const int result = RUN_ALL_TESTS();
    lanternfold::PhotoLibrary::finishPendingRequests();
    return result;
}
