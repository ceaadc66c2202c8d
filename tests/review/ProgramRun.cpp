/*
 * Runs the built command-line programs as child processes in a home folder chosen by the test, and
 * collects the exit code and both outputs. Two functions locate the programs beside the tests; the
 * third sets up the environment, starts the child and waits for it. With a callback, it waits for
 * the child's pause message, runs the callback and then sends a newline so that the child goes on.
 */
#include "tests/review/ProgramRun.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "tests/support/TestEnvironment.h"

namespace lanternfold::test {

QString driverPath() {
    return QDir(toolsDir()).filePath(QStringLiteral("fernwick-scan"));
}

QString libraryToolPath() {
    return QDir(toolsDir()).filePath(QStringLiteral("fernwick-library"));
}

ProcessRun runInHome(const QString& home, const QString& program, const QStringList& arguments,
                     const std::function<void()>& beforeRemoval) {
    QDir().mkpath(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    // Set besides HOME, because XDG values inherited from the user's session would take precedence
    // over the folders below HOME.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.remove(QStringLiteral("FERNWICK_LIBRARY"));
    if (beforeRemoval)
        environment.insert(QStringLiteral("FERNWICK_SCAN_PAUSE_BEFORE_REMOVAL"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessRun result;
    if (beforeRemoval) {
        QByteArray err;
        // waitForReadyRead reports data on the current read channel only, and the pause message
        // comes on standard error.
        process.setReadChannel(QProcess::StandardError);
        // The message can arrive in pieces, so the whole text gathered so far is searched. The
        // loop also ends when the child exits or is silent for five minutes, and the callback runs
        // then too.
        while (!err.contains("paused before removal") && process.state() != QProcess::NotRunning)
            if (process.waitForReadyRead(300000))
                err += process.readAllStandardError();
            else
                break;
        beforeRemoval();
        process.write("\n");
        process.closeWriteChannel();
        // On a timeout the result keeps its defaults: exit code -1 and empty outputs.
        if (!process.waitForFinished(300000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        // The loop has already taken part of standard error, so the full text is that part plus
        // the rest.
        result.err = QString::fromUtf8(err + process.readAllStandardError());
        return result;
    }
    if (!process.waitForFinished(300000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

}  // namespace lanternfold::test
