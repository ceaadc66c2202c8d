// Entry point of every test program: an offscreen GUI application inside a private
// temporary HOME, so settings, the data folder and the Trash never touch the real ones.
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/AppStyle.h"
#include "platform/PhotoLibrary.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fernwick-test-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    lanternfold::test::useHome(home.path());
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    lanternfold::AppStyle::install(app);  // the look the application runs with
    const int result = RUN_ALL_TESTS();
    lanternfold::PhotoLibrary::finishPendingRequests();
    return result;
}
