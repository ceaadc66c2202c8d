#pragma once

#include <QHash>
#include <QString>

namespace lanternfold::test {

// Counts the opens of the files of one folder (not of its sub-folders), by any process, from
// the kernel's own notices (inotify), so nothing in the code under test is replaced.
class FileOpens {
public:
    explicit FileOpens(const QString& folder);
    ~FileOpens();
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    bool watching() const { return watch_ >= 0; }
    // The opens of each file name since the watch began, reading every notice queued so far;
    // files never opened are absent.
    QHash<QString, int> byName();

private:
    int descriptor_ = -1;
    int watch_ = -1;
    QHash<QString, int> counts_;
};

}  // namespace lanternfold::test
