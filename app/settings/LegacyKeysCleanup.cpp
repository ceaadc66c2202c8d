#include "app/settings/LegacyKeysCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <QFile>
#include <QtConcurrent>

#include "platform/files/AppPaths.h"

namespace lanternfold {

namespace {

constexpr off_t overwriteLimit = 1024 * 1024;  // files of 1 MiB and more are removed unwritten
constexpr int maxDepth = 64;                    // deeper trees are left for a later launch

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The names of a directory's entries, read through a duplicate of dirFd.
std::vector<std::string> entryNames(int dirFd) {
    std::vector<std::string> names;
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Overwrites a small regular file with zeros. The file is opened without following a link
// and checked against the entry seen before, so a swapped entry is never written.
void zeroFile(int dirFd, const char* name, const struct stat& seen) {
    const int fd = ::openat(dirFd, name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 && sameFile(opened, seen) &&
        opened.st_size == seen.st_size) {
        const std::vector<char> zeros(static_cast<std::size_t>(opened.st_size), 0);
        std::size_t written = 0;
        while (written < zeros.size()) {
            const ssize_t n = ::pwrite(fd, zeros.data() + written, zeros.size() - written, off_t(written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += std::size_t(n);
        }
        ::fsync(fd);
    }
    ::close(fd);
}

// Removes a folder's contents and the folder, relative to dirFd, never following a link.
void removeTree(int parentFd, const char* name, int depth) {
    if (depth < maxDepth) {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            for (const std::string& child : entryNames(fd)) {
                struct stat info {};
                if (::fstatat(fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(info.st_mode))
                    removeTree(fd, child.c_str(), depth + 1);
                else
                    ::unlinkat(fd, child.c_str(), 0);
            }
            ::close(fd);
        }
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// One direct entry of the Keys folder: zeroed when it is a small regular file with one link,
// then removed; a subfolder is removed with its contents; anything else is only unlinked.
void secureDeleteEntry(int keysFd, const char* name) {
    struct stat info {};
    if (::fstatat(keysFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        removeTree(keysFd, name, 1);
        return;
    }
    if (S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_size >= 1 && info.st_size < overwriteLimit)
        zeroFile(keysFd, name, info);
    ::unlinkat(keysFd, name, 0);
}

}  // namespace

void wipeLegacyKeysFolder(const QString& parentFolder, const QString& name) {
    if (parentFolder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return;
    const QByteArray parentPath = QFile::encodeName(parentFolder);
    const QByteArray keysName = QFile::encodeName(name);
    const int parentFd = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    struct stat seen {};
    if (::fstatat(parentFd, keysName.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        ::close(parentFd);
        return;  // no Keys folder: nothing to do
    }
    if (!S_ISDIR(seen.st_mode)) {
        // A link or a file in its place is removed itself; what a link points at stays.
        ::unlinkat(parentFd, keysName.constData(), 0);
        ::close(parentFd);
        return;
    }
    const int keysFd = ::openat(parentFd, keysName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (keysFd >= 0) {
        struct stat opened {};
        if (::fstat(keysFd, &opened) == 0 && sameFile(opened, seen))
            for (const std::string& entry : entryNames(keysFd))
                secureDeleteEntry(keysFd, entry.c_str());
        ::close(keysFd);
    }
    removeTree(parentFd, keysName.constData(), 0);
    ::close(parentFd);
}

void wipeLegacyKeysFolder() {
    const QString dataDir = AppPaths::dataDir();
    if (!dataDir.isEmpty())
        wipeLegacyKeysFolder(dataDir);
}

QFuture<void> wipeLegacyKeysFolderInBackground() {
    return QtConcurrent::run([] { wipeLegacyKeysFolder(); });
}

}  // namespace lanternfold
