#pragma once

#include <cstdio>
#include <cstdlib>

#include <QTemporaryDir>
#include <QtGlobal>

namespace lanternfold::bench {

// A positive whole number given as text (a flag's value, an environment variable), else fallback.
inline int positiveIntArgument(const char* text, int fallback) {
    char* end = nullptr;
    const long value = text ? std::strtol(text, &end, 10) : 0;
    return text && *end == '\0' && value > 0 ? int(value) : fallback;
}

// Before the application object: the offscreen platform unless another is chosen, a home of
// the run's own (so the user's settings and library never change what is measured), and
// standard output line by line, also into a file.
inline void prepareBenchProcess(const QTemporaryDir& home) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

}  // namespace lanternfold::bench
