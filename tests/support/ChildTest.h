#pragma once

#include <map>

#include <QProcess>
#include <QString>

namespace lanternfold::test {

// One test of this same program run in a child process: how a test gives an operation that
// might hang its own time limit, or kills a process part-way through its work. The child's
// environment is the parent's, with HOME and the XDG folders as the parent chose (the test
// program's start would otherwise give the child a home of its own).
class ChildTest {
public:
    ChildTest(QString testName, std::map<QString, QString> environment);
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool start();
    // False when the child was still running after timeoutMs; it is then killed.
    bool finish(int timeoutMs);
    void kill();
    qint64 pid() const { return process_.processId(); }
    bool exitedCleanly() const { return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0; }
    // The child's standard output and error, once it has ended.
    QString output();

    // In the child: whether this test runs as a ChildTest's child. Puts back the environment
    // the parent chose before the test reads any of it.
    static bool isChild();
    // In the child: a variable the parent passed.
    static QString value(const char* name);

private:
    QString testName_;
    std::map<QString, QString> environment_;
    QProcess process_;
};

}  // namespace lanternfold::test
