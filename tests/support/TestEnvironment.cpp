/*
 * Creates a private home for a test program, points environment variables at it, and finds tools
 * and source files from the running program's folder. Lookups by that folder need a
 * QCoreApplication to exist, since Qt derives it from there.
 */
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lanternfold::test {

void useHome(const QString& home) {
    const auto set = [&](const char* name, const QString& relative) {
        const QString path = relative.isEmpty() ? home : home + QLatin1Char('/') + relative;
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    };
    set("HOME", QString());
    set("XDG_CONFIG_HOME", QStringLiteral(".config"));
    set("XDG_DATA_HOME", QStringLiteral(".local/share"));
    set("XDG_CACHE_HOME", QStringLiteral(".cache"));
    QDir().mkpath(home + QStringLiteral("/Pictures"));
    qunsetenv("FERNWICK_LIBRARY");
}

QString toolsDir() {
    const QString fromEnv = qEnvironmentVariable("FERNWICK_TOOLS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools");
}

QString besideSource(const char* sourceFile, const QString& relative) {
    // Test programs are built into <build>/tests.
    const QDir build(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    return QFileInfo(build.filePath(QString::fromUtf8(sourceFile))).dir().filePath(relative);
}

}  // namespace lanternfold::test
