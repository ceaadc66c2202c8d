#pragma once

#include <QString>

namespace lanternfold::test {

// A small tmpfs mounted at path while the guard lives (root only): a real file system whose
// space and inodes a test can use up. Detached again on destruction, whatever it holds.
class TmpfsMount {
public:
    // options as for mount -o, e.g. "size=512k,nr_inodes=64".
    TmpfsMount(QString path, const QString& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted: the reason a test states when it skips.
    QString whyNot() const { return whyNot_; }
    const QString& path() const { return path_; }

private:
    QString path_;
    bool mounted_ = false;
    QString whyNot_;
};

// Use up the space, or the inodes, of the file system that holds folder (with files named
// .fill-N in it). False when the file system did not end up refusing with ENOSPC.
bool fillSpace(const QString& folder);
bool fillInodes(const QString& folder);

}  // namespace lanternfold::test
