/*
 * Builds a chain of folders nested in one another under the same name, writes files into it and
 * takes it down again. Below the top, each folder is reached through its parent's descriptor and
 * one short name, so the full path may be longer than system calls accept. The constructor makes
 * the chain, and the destructor shortens it from the top, one level at a time.
 */
#include "tests/support/DeepFolderChain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace lanternfold::test {

namespace {

int openFolderAt(int parent, const char* name) {
    // O_NOFOLLOW keeps the walk inside the chain: a symbolic link of that name is refused.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes every entry of the folder fd but the one named keep (none when null).
void emptyFolderBut(int fd, const char* keep) {
    // fdopendir takes over its descriptor and closedir closes it, so a duplicate is used and fd
    // stays open for the caller.
    const int readFd = ::dup(fd);
    DIR* dir = readFd >= 0 ? ::fdopendir(readFd) : nullptr;
    if (!dir) {
        if (readFd >= 0)
            ::close(readFd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == ".." || (keep && name == keep))
            continue;
        // A plain unlink fails on a folder; the second call then removes it if it is empty.
        if (::unlinkat(fd, e->d_name, 0) != 0)
            ::unlinkat(fd, e->d_name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

}  // namespace

DeepFolderChain::DeepFolderChain(const QString& top, int levels, const QByteArray& name)
    : top_(top), levels_(levels), name_(name) {
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; fd >= 0 && level <= levels; ++level) {
        // mkdirat fails on a folder that exists already, which ends the loop and leaves made_
        // false.
        const int next = ::mkdirat(fd, name.constData(), 0755) == 0 ? openFolderAt(fd, name.constData()) : -1;
        ::close(fd);
        fd = next;
    }
    made_ = fd >= 0;
    if (fd >= 0)
        ::close(fd);
}

DeepFolderChain::~DeepFolderChain() {
    // Each round empties the first level but its child, moves the child up in its place.
    const int top = ::open(QFile::encodeName(top_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return;
    const QByteArray moving = name_ + ".next";
    for (;;) {
        // With the name "a", top/a/a/a becomes top/a/a, then top/a, then nothing: the last level
        // has no child to rename, which ends the loop.
        const int first = openFolderAt(top, name_.constData());
        if (first < 0)
            break;
        emptyFolderBut(first, name_.constData());
        const bool deeper = ::renameat(first, name_.constData(), top, moving.constData()) == 0;
        ::close(first);
        ::unlinkat(top, name_.constData(), AT_REMOVEDIR);
        if (!deeper || ::renameat(top, moving.constData(), top, name_.constData()) != 0)
            break;
    }
    ::close(top);
}

bool DeepFolderChain::writeFile(int level, const QByteArray& fileName, const QByteArray& bytes) const {
    int fd = ::open(QFile::encodeName(top_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 1; fd >= 0 && i <= level; ++i) {
        const int next = openFolderAt(fd, name_.constData());
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return false;
    const bool written = ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The close comes first in the test, so the file is closed even after a short write.
    return ::close(file) == 0 && written;
}

QByteArray DeepFolderChain::path(int level) const {
    QByteArray path = QFile::encodeName(top_);
    for (int i = 0; i < level; ++i)
        path += '/' + name_;
    return path;
}

}  // namespace lanternfold::test
