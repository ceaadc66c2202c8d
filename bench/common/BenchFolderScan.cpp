/*
 * Runs a scan program as a child process and turns the JSON it prints into a ScanRun. folderScan
 * picks the build's program with scanDriver, folderScanBy adds the arguments and reads the fields,
 * and runProgram does the waiting, the error report and the CPU timing.
 */
#include "bench/common/BenchFolderScan.h"

#include <sys/resource.h>

#include <cstdio>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace lanternfold::bench {

namespace {

// RUSAGE_CHILDREN sums over the children that have ended and been waited for, so one program's
// share is the difference between two readings.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

std::optional<QByteArray> runProgram(const char* who, const QString& program, const QStringList& arguments,
                                     double* cpuSeconds) {
    // Another child reaped between this reading and the second would be counted too, so programs
    // are to run one at a time when cpuSeconds matters.
    const double cpuBefore = childrenCpuSeconds();
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s failed: %s\n", who, qPrintable(program),
                     process.readAllStandardError().right(400).constData());
        return std::nullopt;
    }
    if (cpuSeconds)
        *cpuSeconds = childrenCpuSeconds() - cpuBefore;
    return process.readAllStandardOutput();
}

QString scanDriver(const QString& build) {
    const QString driver = build + QStringLiteral("/tools/fernwick-scan");
    return QFileInfo(driver).isExecutable() ? driver : build + QStringLiteral("/bench/fernwick-scan/fernwick-scan");
}

std::optional<ScanRun> folderScanBy(const char* who, const QString& program, const QString& folder) {
    double cpu = 0;
    const auto output = runProgram(who, program, {QStringLiteral("--folder"), folder, QStringLiteral("--json")}, &cpu);
    if (!output)
        return std::nullopt;
    // Output that is not a JSON object gives an empty root, and a missing field reads as 0, so the
    // result is then a ScanRun of zeros, not none.
    const QJsonObject root = QJsonDocument::fromJson(*output).object();
    const QJsonObject timings = root.value(QStringLiteral("timings")).toObject();
    ScanRun scan;
    scan.cpu = cpu;
    scan.wall = timings.value(QStringLiteral("wall")).toDouble();
    scan.hash = timings.value(QStringLiteral("hash")).toDouble();
    scan.verify = timings.value(QStringLiteral("verify")).toDouble();
    scan.score = timings.value(QStringLiteral("score")).toDouble();
    scan.peakMiB = root.value(QStringLiteral("peakRssMiB")).toDouble();
    for (const QJsonValue& group : root.value(QStringLiteral("groups")).toArray())
        scan.scored += group.toObject().value(QStringLiteral("items")).toArray().size();
    return scan;
}

std::optional<ScanRun> folderScan(const char* who, const QString& build, const QString& folder) {
    return folderScanBy(who, scanDriver(build), folder);
}

}  // namespace lanternfold::bench
