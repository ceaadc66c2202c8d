/*
 * Joins each relative path to home, makes the folder and sets the variable for this process and
 * the children it starts later; an empty relative path stands for home itself.
 */
#include "bench/common/BenchHome.h"

#include <QDir>
#include <QFile>

namespace lanternfold::bench {

void useHome(const QString& home) {
    const auto set = [&](const char* name, const QString& relative) {
        const QString path = home + relative;
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", QString());
    set("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    set("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    set("XDG_CACHE_HOME", QStringLiteral("/.cache"));
}

}  // namespace lanternfold::bench
