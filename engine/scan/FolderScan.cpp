// The folder scan of PhotoLibraryManager: a walk of a folder tree that takes only regular
// files with a supported extension, never follows a link and never opens anything else. It
// runs as a loop over a stack of folders, so no depth of tree can exhaust the thread's stack.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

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

// One folder on the walk's way down: its entries, sorted, and the next one to visit.
struct Frame {
    int fd = -1;  // -1 while the walk is deeper than the folders it holds open
    dev_t device = 0;
    ino_t inode = 0;
    QList<Entry> entries;
    qsizetype next = 0;
    qsizetype pathLength = 0;  // of the path up to this folder's parent
};

// Folders held open on the way down; a deeper tree opens the others again through "..", checked
// to be the same folder, so any depth a file system holds takes a bounded number of descriptors.
constexpr qsizetype kHeldFolders = 64;

class FolderWalker {
public:
    FolderWalker(const QSet<QString>& extensions, FileHeaders headers, const std::stop_token& stop,
                 QList<PhotoItem>& items, QList<SkippedEntry>* skipped)
        : extensions_(extensions), headers_(headers), stop_(stop), items_(items), skipped_(skipped) {}
    ~FolderWalker() {
        for (const Frame& frame : stack_)
            if (frame.fd >= 0)
                ::close(frame.fd);
    }

    bool stopped() const { return stopped_; }

    // Walks the folder opened as fd (which it takes over) without recursion, depth first, names
    // in byte order.
    void walk(int fd, const QByteArray& path) {
        path_ = path;
        if (!push(fd, {}))
            return;
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            if (top.next == top.entries.size()) {
                pop();
                continue;
            }
            if (stop_.stop_requested()) {
                stopped_ = true;
                return;
            }
            const Entry entry = top.entries[top.next++];
            visit(top.fd, entry);
        }
    }

private:
    // Reads the folder opened as fd (taken over) and makes it the deepest; false when unreadable.
    bool push(int fd, const QByteArray& name) {
        Frame frame;
        frame.fd = fd;
        frame.pathLength = path_.size();
        struct stat st {};
        DirHandle dir;
        if (::fstat(fd, &st) == 0) {
            const int readFd = ::dup(fd);  // fdopendir takes its descriptor; the frame keeps fd
            if (readFd >= 0) {
                dir.reset(::fdopendir(readFd));
                if (!dir)
                    ::close(readFd);
            }
        }
        if (!name.isEmpty())
            path_ += '/' + name;
        if (!dir) {
            if (!name.isEmpty())  // the top folder has a message of its own
                skip(QStringLiteral("the folder cannot be read"));
            path_.truncate(frame.pathLength);
            ::close(fd);
            return false;
        }
        frame.device = st.st_dev;
        frame.inode = st.st_ino;
        while (const dirent* e = ::readdir(dir.get())) {
            // Hidden entries (and "." and "..") are skipped, with everything inside them.
            if (e->d_name[0] == '.')
                continue;
            frame.entries.append({QByteArray(e->d_name), e->d_type});
        }
        std::sort(frame.entries.begin(), frame.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        stack_.push_back(std::move(frame));
        // The root stays open; the folders far above the deepest are let go.
        const qsizetype released = qsizetype(stack_.size()) - 1 - kHeldFolders;
        if (released > 0 && stack_[released].fd >= 0) {
            ::close(stack_[released].fd);
            stack_[released].fd = -1;
        }
        return true;
    }

    // Leaves the deepest folder for its parent, opening the parent again when it was let go.
    void pop() {
        Frame child = std::move(stack_.back());
        stack_.pop_back();
        path_.truncate(child.pathLength);
        if (!stack_.empty() && stack_.back().fd < 0) {
            Frame& parent = stack_.back();
            const int fd = ::openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == parent.device && st.st_ino == parent.inode) {
                parent.fd = fd;
            } else {
                // Moved away while walked: what the folders above hold from here on is not reached.
                if (fd >= 0)
                    ::close(fd);
                abandonReleasedFolders();
            }
        }
        ::close(child.fd);
    }

    // Ends the walk of every folder let go above the deepest, up to the nearest one still open.
    void abandonReleasedFolders() {
        skip(QStringLiteral("the folder moved while it was scanned"));
        while (!stack_.empty() && stack_.back().fd < 0) {
            path_.truncate(stack_.back().pathLength);
            stack_.pop_back();
        }
    }

    void skip(const QString& reason) {
        if (skipped_)
            skipped_->append({LocalPath::decode(path_), reason});
    }

    void visit(int parentFd, const Entry& entry) {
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
            if (fd >= 0) {
                push(fd, entry.name);
            } else {
                const qsizetype length = path_.size();
                path_ += '/' + entry.name;
                skip(QStringLiteral("the folder cannot be read"));
                path_.truncate(length);
            }
            return;
        }
        // The extension test comes first, so other files cost no file-system query.
        const QString name = QFile::decodeName(entry.name);
        const QString extension = QFileInfo(name).suffix().toLower();
        if (!extensions_.contains(extension))
            return;
        if (type != DT_REG)
            return;  // links, FIFOs, sockets and devices are never taken
        const QByteArray path = path_ + '/' + entry.name;
        if (path.size() >= PATH_MAX) {
            // No later step could open it by its path.
            if (skipped_)
                skipped_->append({LocalPath::decode(path), QStringLiteral("its path is longer than %1 bytes")
                                                               .arg(PATH_MAX - 1)});
            return;
        }
        const QUrl url = LocalPath::toURL(path);
        items_.append(headers_ == FileHeaders::read ? PhotoItem(url) : PhotoItem::withoutHeader(url));
    }

    const QSet<QString>& extensions_;
    const FileHeaders headers_;
    const std::stop_token& stop_;
    QList<PhotoItem>& items_;
    QList<SkippedEntry>* skipped_;
    std::vector<Frame> stack_;
    QByteArray path_;  // of the deepest folder
    bool stopped_ = false;
};

// Sorts the items whose dates are known by date among the places they hold; those whose header
// is pending stay where the walk put them.
void sortDatedItems(QList<PhotoItem>& items) {
    QList<qsizetype> places;
    QList<PhotoItem> dated;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].headerPending) {
            places.append(i);
            dated.append(items[i]);
        }
    }
    std::stable_sort(dated.begin(), dated.end(), PhotoItem::creationDateAscending);
    for (qsizetype i = 0; i < places.size(); ++i)
        items[places[i]] = std::move(dated[i]);
}

}  // namespace

QList<PhotoItem> PhotoLibraryManager::scanFolder(const QUrl& folder, MediaSelection selection, std::stop_token stop,
                                                 QList<SkippedEntry>* skipped, FileHeaders headers) {
    QList<PhotoItem> items;
    SecurityScopedAccess access(folder);
    if (!access.granted())
        return items;
    const QByteArray root = LocalPath::encode(QFileInfo(LocalPath::fromURL(folder)).absoluteFilePath());
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return items;
    FolderWalker walker(fileExtensions(selection), headers, stop, items, skipped);
    walker.walk(fd, root == "/" ? QByteArray() : root);
    if (walker.stopped())
        return items;  // a cancelled scan gives what it found, unsorted
    if (headers == FileHeaders::read)
        std::stable_sort(items.begin(), items.end(), PhotoItem::creationDateAscending);
    else
        sortDatedItems(items);
    return items;
}

}  // namespace lanternfold
