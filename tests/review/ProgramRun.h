#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lanternfold::test {

// The headless driver and the library tool, as built beside the tests.
QString driverPath();
QString libraryToolPath();

struct ProcessRun {
    int exitCode = -1;  // -1 when the program crashed or did not end
    QByteArray out;
    QString err;
};

// Runs a program of ours in home (made when missing) as a user of that home would: its own
// settings, data folder, Trash and Pictures, and no FERNWICK_LIBRARY.
// With beforeRemoval, fernwick-scan pauses just before its removal while beforeRemoval runs.
ProcessRun runInHome(const QString& home, const QString& program, const QStringList& arguments,
                     const std::function<void()>& beforeRemoval = {});

}  // namespace lanternfold::test
