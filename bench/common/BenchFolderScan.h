#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lanternfold::bench {

// One `fernwick-scan --folder DIR --json` of a build: its phase times and the photos it scored.
struct ScanRun {
    double wall = 0, hash = 0, verify = 0, score = 0;
    qint64 scored = 0;
    double peakMiB = 0;
    double cpu = 0;  // user and system seconds of the process
    double scoredPerSecond() const { return score > 0 ? scored / score : 0; }
};

// Standard output of program, or none (after its error output, prefixed by who) when it did
// not exit with 0. cpuSeconds, when given, receives the user and system time of the program
// and of the processes it waited for.
std::optional<QByteArray> runProgram(const char* who, const QString& program, const QStringList& arguments,
                                     double* cpuSeconds = nullptr);

// The build's fernwick-scan: under tools/, or under bench/ in builds of older commits.
QString scanDriver(const QString& build);

// `program --folder DIR --json`, program being fernwick-scan or a build of its command.
std::optional<ScanRun> folderScanBy(const char* who, const QString& program, const QString& folder);

std::optional<ScanRun> folderScan(const char* who, const QString& build, const QString& folder);

}  // namespace lanternfold::bench
