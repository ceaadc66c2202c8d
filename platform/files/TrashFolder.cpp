#include "platform/files/TrashFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include "platform/files/ErrnoText.h"
#include "platform/files/LocalPath.h"

namespace lanternfold {

namespace {

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The mount an entry lies on: its mount id where the kernel reports one (which tells bind
// mounts of one file system apart), else its device.
struct Mount {
    quint64 device = 0;
    std::optional<quint64> id;
    bool operator==(const Mount& other) const {
        return device == other.device && (!id || !other.id || *id == *other.id);
    }
};

std::optional<Mount> mountOf(const QByteArray& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    Mount mount{(quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor, std::nullopt};
    if (sx.stx_mask & STATX_MNT_ID)
        mount.id = sx.stx_mnt_id;
    return mount;
}

// Makes path a folder of mode 0700 when missing; true when a real folder (not a link) is
// there, owned by this user when ownedByUs.
bool ensureFolder(const QByteArray& path, bool ownedByUs, int* code) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *code = errno;
        return false;
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        *code = errno;
        return false;
    }
    *code = ENOTDIR;
    return S_ISDIR(st.st_mode) && (!ownedByUs || st.st_uid == ::geteuid());
}

bool ensureTrash(const QByteArray& trash, bool ownedByUs, int* code) {
    return ensureFolder(trash, ownedByUs, code) && ensureFolder(trash + "/files", true, code) &&
           ensureFolder(trash + "/info", true, code);
}

// The folder path names after every link in it is followed; empty when it cannot be resolved.
QByteArray resolved(const QByteArray& path) {
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return {};
    const QByteArray result(real);
    ::free(real);
    return result;
}

// The home Trash where it really lies: a link the user put in its place is followed. Its data
// folder is made when missing, unless only looking.
QByteArray homeTrashPath(bool make = true) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || (make && !QDir().mkpath(base)))
        return {};
    const QByteArray trash = LocalPath::encode(base) + "/Trash";
    const QByteArray real = resolved(trash);
    return real.isEmpty() ? trash : real;
}

// The highest folder from folder upwards that lies on mount.
QByteArray topOfMount(QByteArray folder, const Mount& mount) {
    while (folder != "/") {
        const QByteArray up = parentOf(folder);
        if (mountOf(up) != mount)
            break;
        folder = up;
    }
    return folder;
}

}  // namespace

QByteArray TrashFolder::realLocation(const QByteArray& nativePath) {
    const qsizetype slash = nativePath.lastIndexOf('/');
    if (slash < 0 || slash == nativePath.size() - 1)
        return {};
    const QByteArray folder = resolved(slash == 0 ? QByteArray("/") : nativePath.left(slash));
    if (folder.isEmpty())
        return {};
    return (folder == "/" ? QByteArray() : folder) + nativePath.mid(slash);
}

std::optional<TrashFolder> TrashFolder::forFile(const QByteArray& nativePath, QString* error) {
    const auto fail = [error](const QString& message) -> std::optional<TrashFolder> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    const auto fileMount = mountOf(nativePath);
    if (!fileMount)
        return fail(errnoText(errno));
    int code = 0;
    if (const QByteArray home = homeTrashPath(); !home.isEmpty()) {
        const bool ready = ensureTrash(home, false, &code);
        if (ready && mountOf(home + "/files") == fileMount)
            return TrashFolder{home, {}};
    }
    // The top of the file's mount: the highest folder above it on the same mount.
    if (mountOf(parentOf(nativePath)) != fileMount)
        return fail(QStringLiteral("it is a mount point of its own."));
    const QByteArray topdir = topOfMount(parentOf(nativePath), *fileMount);
    const QByteArray base = topdir == "/" ? QByteArray() : topdir;
    const QByteArray uid = QByteArray::number(::geteuid());
    std::optional<TrashFolder> chosen;
    // The administrator's shared Trash counts only as a real sticky folder.
    struct stat shared {};
    if (::lstat((base + "/.Trash").constData(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) && ensureTrash(base + "/.Trash/" + uid, true, &code))
        chosen = TrashFolder{base + "/.Trash/" + uid, topdir};
    else if (ensureTrash(base + "/.Trash-" + uid, true, &code))
        chosen = TrashFolder{base + "/.Trash-" + uid, topdir};
    if (!chosen)
        return fail(QStringLiteral("no Trash on its drive can take it (%1).").arg(errnoText(code)));
    if (mountOf(chosen->filesDir()) != fileMount)
        return fail(QStringLiteral("the Trash on its drive lies on another drive."));
    return chosen;
}

QList<QByteArray> TrashFolder::candidatesFor(const QByteArray& nativePath) {
    QList<QByteArray> trashes;
    if (const QByteArray home = homeTrashPath(false); !home.isEmpty())
        trashes.append(home);
    const QByteArray folder = parentOf(nativePath);
    const auto mount = mountOf(folder);
    if (!mount)
        return {};
    const QByteArray top = topOfMount(folder, *mount);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::geteuid());
    trashes.append({base + "/.Trash/" + uid, base + "/.Trash-" + uid});
    return trashes;
}

QByteArray TrashFolder::relativeBase(const QByteArray& trashPath) {
    QByteArray base = parentOf(trashPath);
    if (base.endsWith("/.Trash"))
        base = parentOf(base);
    return base;
}

}  // namespace lanternfold
