// The folder scan of PhotoLibraryManager: a walk of a folder tree that takes only regular
// files with a supported extension, never follows a link and never opens anything else.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <QFile>
#include <QFileInfo>

#include "engine/scan/PhotoLibraryManager.h"
#include "platform/files/LocalPath.h"
#include "platform/files/SecurityScopedAccess.h"

namespace lanternfold {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Entry {
    QByteArray name;
    unsigned char type;
};

class FolderWalker {
public:
    FolderWalker(const QSet<QString>& extensions, const std::stop_token& stop, QList<PhotoItem>& items)
        : extensions_(extensions), stop_(stop), items_(items) {}

    bool stopped() const { return stopped_; }

    // Walks the folder opened as fd (which it takes over), depth first, names in byte order.
    void walk(int fd, const QByteArray& path) {
        DirHandle dir(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            return;
        }
        QList<Entry> entries;
        while (const dirent* e = ::readdir(dir.get())) {
            // Hidden entries (and "." and "..") are skipped, with everything inside them.
            if (e->d_name[0] == '.')
                continue;
            entries.append({QByteArray(e->d_name), e->d_type});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        for (const Entry& entry : entries) {
            if (stop_.stop_requested()) {
                stopped_ = true;
                return;
            }
            visit(::dirfd(dir.get()), path, entry);
            if (stopped_)
                return;
        }
    }

private:
    void visit(int parentFd, const QByteArray& parentPath, const Entry& entry) {
        const QByteArray path = parentPath + '/' + entry.name;
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(parentFd, entry.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            const int fd = ::openat(parentFd, entry.name.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                walk(fd, path);
            return;
        }
        // The extension test comes first, so other files cost no file-system query.
        const QString name = QFile::decodeName(entry.name);
        const QString extension = QFileInfo(name).suffix().toLower();
        if (!extensions_.contains(extension))
            return;
        if (type != DT_REG)
            return;  // links, FIFOs, sockets and devices are never taken
        items_.append(PhotoItem(LocalPath::toURL(path)));
    }

    const QSet<QString>& extensions_;
    const std::stop_token& stop_;
    QList<PhotoItem>& items_;
    bool stopped_ = false;
};

}  // namespace

QList<PhotoItem> PhotoLibraryManager::scanFolder(const QUrl& folder, MediaSelection selection, std::stop_token stop) {
    QList<PhotoItem> items;
    SecurityScopedAccess access(folder);
    if (!access.granted())
        return items;
    const QByteArray root = LocalPath::encode(QFileInfo(LocalPath::fromURL(folder)).absoluteFilePath());
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return items;
    FolderWalker walker(fileExtensions(selection), stop, items);
    walker.walk(fd, root == "/" ? QByteArray() : root);
    if (walker.stopped())
        return items;  // a cancelled scan gives what it found, unsorted
    std::stable_sort(items.begin(), items.end(), PhotoItem::creationDateAscending);
    return items;
}

}  // namespace lanternfold
