#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

namespace lanternfold::test {

// Sets or clears the immutable attribute of a file or folder (root only): nothing can then be
// renamed, removed or created in it, whoever asks.
bool setImmutable(const QString& path, bool on);

// A folder nothing can be moved out of or into while the guard lives: mode 0555, and when the
// tests run as root (who ignores modes) also the immutable attribute.
class LockedFolder {
public:
    explicit LockedFolder(QString path);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return locked_; }

private:
    QString path_;
    bool locked_ = false;
    bool immutable_ = false;
};

// A file that cannot be replaced, renamed or written while the guard lives: immutable when the
// tests run as root, else kept by locking its folder (a rename over it needs the folder).
// A file holding contents is made first when none is there.
class LockedFile {
public:
    explicit LockedFile(QString path, const QByteArray& contents = {});
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    bool locked() const { return locked_; }

private:
    QString path_;
    std::unique_ptr<LockedFolder> folder_;
    bool locked_ = false;
};

}  // namespace lanternfold::test
