/*
 * Starts djpeg through PATH with this process's environment, then collects its exit status and
 * resource use in one wait4 call.
 */
#include "bench/common/DjpegRun.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QFile>

extern char** environ;

namespace lanternfold::bench {

namespace {

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

}  // namespace

DjpegRun runDjpeg(const QString& path, const char* scale) {
    DjpegRun run;
    const QByteArray file = QFile::encodeName(path);
    const char* argv[] = {"djpeg", "-scale", scale, "-outfile", "/dev/null", file.constData(), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    // wait4 fills usage for this child alone, so other children of the process do not count.
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    // Both times are filled in even when djpeg exits with an error, so succeeded must be looked at
    // before using them.
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace lanternfold::bench
