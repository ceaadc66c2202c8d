/*
 * Runs this same executable again with the gtest filter narrowed to one test. The parent passes
 * its choices through the environment, then waits with a limit or kills; in the child, the marker
 * variable tells the test its role, and isChild must run before the test reads its home folders.
 */
#include "tests/support/ChildTest.h"

#include <csignal>

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace lanternfold::test {

namespace {

const QString marker = QStringLiteral("FERNWICK_CHILD_TEST");
const QString keepPrefix = QStringLiteral("FERNWICK_CHILD_KEEP_");
const char* const homeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

}  // namespace

ChildTest::ChildTest(QString testName, std::map<QString, QString> environment)
    : testName_(std::move(testName)), environment_(std::move(environment)) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

ChildTest::~ChildTest() {
    if (process_.state() != QProcess::NotRunning) {
        kill();
        process_.waitForFinished(5000);
    }
}

bool ChildTest::start() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : homeVariables) {
        const QString key = QString::fromLatin1(name);
        const auto chosen = environment_.find(key);
        // Kept under a second name to outlast a home replaced at the child's start: HOME=/a also
        // travels as FERNWICK_CHILD_KEEP_HOME=/a, and isChild copies it back.
        environment.insert(keepPrefix + key,
                           chosen != environment_.end() ? chosen->second : qEnvironmentVariable(name));
    }
    for (const auto& [name, value] : environment_)
        environment.insert(name, value);
    environment.insert(marker, testName_);
    process_.setProcessEnvironment(environment);
    process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName_});
    return process_.waitForStarted(10000);
}

bool ChildTest::finish(int timeoutMs) {
    if (process_.waitForFinished(timeoutMs))
        return true;
    kill();
    // Collects the killed child, so the process object no longer counts it as running.
    process_.waitForFinished(5000);
    return false;
}

void ChildTest::kill() {
    // Without a running child processId is 0, and a signal to pid 0 would hit the caller's whole
    // process group.
    if (process_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
}

QString ChildTest::output() {
    return QString::fromUtf8(process_.readAll());
}

bool ChildTest::isChild() {
    if (!qEnvironmentVariableIsSet(marker.toLatin1().constData()))
        return false;
    for (const char* name : homeVariables)
        qputenv(name, qgetenv((keepPrefix + QString::fromLatin1(name)).toLatin1().constData()));
    return true;
}

QString ChildTest::value(const char* name) {
    return qEnvironmentVariable(name);
}

}  // namespace lanternfold::test
