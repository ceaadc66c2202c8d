#include "platform/files/FreedesktopTrash.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "platform/files/ErrnoText.h"
#include "platform/files/LocalPath.h"
#include "platform/files/PrivateFile.h"
#include "platform/files/TrashFolder.h"

namespace lanternfold::FreedesktopTrash {

namespace {

// A record's name is the trashed file's name and ".trashinfo"; both must fit NAME_MAX.
constexpr qsizetype nameMax = 255;
constexpr qsizetype maxTrashedName = nameMax - qsizetype(sizeof ".trashinfo" - 1);
constexpr int maxNameAttempts = 1000;
constexpr qsizetype maxRecordBytes = 64 * 1024;

Result failed(const QString& message) { return Result{Outcome::failed, {}, message}; }

Result notTheExpectedFile() {
    return Result{Outcome::notTheExpectedFile, {}, QStringLiteral("another file has taken its place.")};
}

// rename that never replaces the target: renameat2 with RENAME_NOREPLACE, or, on a file system
// without it, a hard link (which also refuses an existing target) followed by unlinking the
// source. 0 or the errno.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int code = errno;
        ::unlink(to.constData());
        return code;
    }
    return 0;
}

// Cuts bytes from the end of stem until it is at most size bytes, never inside a UTF-8 sequence.
QByteArray shortened(QByteArray stem, qsizetype size) {
    if (stem.size() <= size)
        return stem;
    stem.truncate(std::max<qsizetype>(size, 0));
    qsizetype next = stem.size();  // just past the last lead byte's position
    while (next > 0 && stem.size() - next < 4 && (static_cast<unsigned char>(stem[next - 1]) & 0xc0) == 0x80)
        --next;
    if (next == 0)
        return stem;
    const unsigned char lead = static_cast<unsigned char>(stem[next - 1]);
    const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (length > 1 && next - 1 + length > stem.size())
        stem.truncate(next - 1);  // the cut fell inside this character
    return stem;
}

// Where the extension a trashed name keeps starts: at the last dot, unless the name starts
// with it or what follows is longer than an extension; else the end.
qsizetype extensionAt(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot <= 0 || name.size() - dot > 16 ? name.size() : dot;
}

// The name for the attempt-th try: NAME, then STEM.2.EXT, STEM.3.EXT…, each short enough for
// its record's name.
QByteArray candidateName(const QByteArray& name, int attempt) {
    const qsizetype dot = extensionAt(name);
    const QByteArray extension = name.mid(dot);
    const QByteArray tag = attempt == 1 ? QByteArray() : '.' + QByteArray::number(attempt);
    return shortened(name.left(dot), maxTrashedName - tag.size() - extension.size()) + tag + extension;
}

// Whether trashedName is a name candidateName gives name at some attempt.
bool isCandidateNameOf(const QByteArray& trashedName, const QByteArray& name) {
    if (trashedName == candidateName(name, 1))
        return true;
    const QByteArray extension = name.mid(extensionAt(name));
    if (!trashedName.endsWith(extension))
        return false;
    const QByteArray body = trashedName.chopped(extension.size());
    const qsizetype tagDot = body.lastIndexOf('.');
    bool ok = false;
    const int attempt = tagDot < 0 ? 0 : body.mid(tagDot + 1).toInt(&ok);
    return ok && attempt >= 2 && attempt <= maxNameAttempts && candidateName(name, attempt) == trashedName;
}

QByteArray readSmallFile(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxRecordBytes) {
        bytes.resize(st.st_size);
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        bytes.resize(n > 0 ? n : 0);
    }
    ::close(fd);
    return bytes;
}

QByteArray absoluteNative(const QString& path) {
    return LocalPath::encode(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

}  // namespace

Result moveToTrash(const QString& path, const std::optional<FileStamp>& expected, const QByteArray& run) {
    // Where the file really lies: its mount, its Trash and its record follow from that.
    const QByteArray file = TrashFolder::realLocation(absoluteNative(path));
    if (file.isEmpty())
        return failed(QStringLiteral("its folder cannot be found (%1).").arg(errnoText(errno)));
    if (expected && FileStamp::ofNative(file) != expected)
        return notTheExpectedFile();
    QString error;
    const auto trash = TrashFolder::forFile(file, &error);
    if (!trash)
        return failed(error);
    const TrashRecord record{file, QDateTime::currentDateTime(), run};
    const QByteArray text = record.text(trash->topdir);
    const QByteArray name = file.mid(file.lastIndexOf('/') + 1);
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const QByteArray trashedName = candidateName(name, attempt);
        const QByteArray recordPath = trash->infoDir() + '/' + trashedName + ".trashinfo";
        // Created exclusively and synced before anything moves.
        if (const int code = PrivateFile::writeNewFile(recordPath, text); code == EEXIST)
            continue;
        else if (code != 0)
            return failed(QStringLiteral("its place could not be recorded in the Trash (%1).").arg(errnoText(code)));
        // Checked again at the last moment: the record took time to sync.
        if (expected && FileStamp::ofNative(file) != expected) {
            ::unlink(recordPath.constData());
            return notTheExpectedFile();
        }
        const QByteArray trashedPath = trash->filesDir() + '/' + trashedName;
        const int code = renameNoReplace(file, trashedPath);
        if (code == 0)
            return Result{Outcome::moved, LocalPath::decode(trashedPath), {}};
        ::unlink(recordPath.constData());
        if (code != EEXIST)  // EEXIST: a file without a record holds the name; try the next
            return failed(errnoText(code));
    }
    return failed(QStringLiteral("the Trash has no free name for it."));
}

QString infoPathFor(const QString& trashedPath) {
    const QByteArray trashed = LocalPath::encode(trashedPath);
    const qsizetype slash = trashed.lastIndexOf('/');
    if (slash < 0 || !trashed.left(slash).endsWith("/files"))
        return {};
    const QByteArray trash = trashed.left(slash - 6);
    return LocalPath::decode(trash + "/info/" + trashed.mid(slash + 1) + ".trashinfo");
}

std::optional<TrashRecord> recordFor(const QString& trashedPath) {
    const QString info = infoPathFor(trashedPath);
    if (info.isEmpty())
        return std::nullopt;
    const QByteArray infoPath = LocalPath::encode(info);
    const QByteArray trash = infoPath.left(infoPath.lastIndexOf("/info/"));
    return TrashRecord::parse(readSmallFile(infoPath), TrashFolder::relativeBase(trash));
}

TrashContents::TrashContents(const QStringList& originalPaths) {
    for (const QString& path : originalPaths)
        placeOf(path);
}

TrashContents::Place TrashContents::placeOf(const QString& originalPath) {
    Place place;
    place.given = absoluteNative(originalPath);
    const qsizetype slash = place.given.lastIndexOf('/');
    const QByteArray folder = place.given.left(slash);
    auto known = folders_.find(folder);
    if (known == folders_.end()) {
        // Resolved once per folder: the files of one removal share a few folders.
        const QByteArray real = TrashFolder::realLocation(place.given);
        const QByteArray realFolder = real.isEmpty() ? folder : real.left(real.lastIndexOf('/'));
        QList<qsizetype> trashes;
        for (const QByteArray& trash : TrashFolder::candidatesFor(real.isEmpty() ? place.given : real))
            trashes.append(trashAt(trash));
        known = folders_.insert(folder, {realFolder, trashes});
    }
    place.real = known->first + place.given.mid(slash);
    place.trashes = known->second;
    return place;
}

qsizetype TrashContents::trashAt(const QByteArray& path) {
    if (const auto known = trashIndex_.constFind(path); known != trashIndex_.cend())
        return *known;
    Trash trash{path, true, {}};
    const QByteArray info = path + "/info";
    if (DIR* records = ::opendir(info.constData())) {
        const QByteArray base = TrashFolder::relativeBase(path);
        while (const dirent* entry = ::readdir(records)) {
            const QByteArray recordName(entry->d_name);
            if (!recordName.endsWith(".trashinfo"))
                continue;
            const auto record = TrashRecord::parse(readSmallFile(info + '/' + recordName), base);
            if (!record)
                continue;
            // Records keep whole seconds.
            trash.byPlace[record->originalPath].append(
                Record{recordName.chopped(qsizetype(sizeof ".trashinfo" - 1)),
                       record->deletionDate.toSecsSinceEpoch(), record->run});
        }
        ::closedir(records);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        trash.readable = false;
    }
    trashes_.push_back(std::move(trash));
    trashIndex_.insert(path, qsizetype(trashes_.size()) - 1);
    return qsizetype(trashes_.size()) - 1;
}

std::optional<bool> TrashContents::holdsFileTrashedSince(const QString& originalPath, const QDateTime& since) {
    const Place place = placeOf(originalPath);
    const QByteArray name = place.real.mid(place.real.lastIndexOf('/') + 1);
    const qint64 sinceSeconds = since.toSecsSinceEpoch();
    for (const qsizetype index : place.trashes) {
        const Trash& trash = trashes_[size_t(index)];
        if (!trash.readable)
            return std::nullopt;
        for (const QByteArray& recorded : {place.real, place.given}) {
            const auto records = trash.byPlace.constFind(recorded);
            if (records == trash.byPlace.cend())
                continue;
            for (const Record& record : *records) {
                struct stat st {};
                if (record.deletedAt >= sinceSeconds && isCandidateNameOf(record.trashedName, name) &&
                    ::lstat((trash.path + "/files/" + record.trashedName).constData(), &st) == 0)
                    return true;
            }
            if (place.real == place.given)
                break;
        }
    }
    return false;
}

qsizetype TrashContents::removeRecordsWithoutFile(const QByteArray& run) {
    if (run.isEmpty())
        return 0;
    qsizetype removed = 0;
    for (Trash& trash : trashes_)
        for (QList<Record>& records : trash.byPlace)
            records.removeIf([&](const Record& record) {
                struct stat st {};
                if (record.run != run || ::lstat((trash.path + "/files/" + record.trashedName).constData(), &st) == 0 ||
                    errno != ENOENT)
                    return false;
                const QByteArray recordPath = trash.path + "/info/" + record.trashedName + ".trashinfo";
                if (::unlink(recordPath.constData()) != 0)
                    return false;
                ++removed;
                return true;
            });
    return removed;
}

Restored restore(const QString& trashedPath, const QString& originalPath, const std::optional<FileStamp>& expected) {
    const auto refused = [](RestoreOutcome outcome, const QString& message) { return Restored{outcome, message}; };
    const QByteArray from = LocalPath::encode(trashedPath);
    const QByteArray given = absoluteNative(originalPath);
    const QByteArray real = TrashFolder::realLocation(given);
    const QByteArray to = real.isEmpty() ? given : real;
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return refused(RestoreOutcome::notInTrash, QStringLiteral("The file is no longer in the Trash."));
    // Whatever lies under that name in the Trash now came from the place its record names,
    // as the file really lay or, in an older record, as it was named.
    const auto record = recordFor(trashedPath);
    if (!record)
        return refused(RestoreOutcome::unrecorded, QStringLiteral("The Trash no longer records where the file came from."));
    if (record->originalPath != to && record->originalPath != given)
        return refused(RestoreOutcome::unrecorded, QStringLiteral("The Trash records another place for the file."));
    // Another program may have put other bytes under the name: only the file that went in
    // comes out. The change time is left out, as the move into the Trash set it.
    if (expected) {
        const auto now = FileStamp::ofNative(from);
        if (!now || now->device != expected->device || now->inode != expected->inode || now->size != expected->size ||
            now->modifiedNs != expected->modifiedNs)
            return refused(RestoreOutcome::changedInTrash,
                           QStringLiteral("The file in the Trash has changed since it was put there."));
    }
    if (const int code = renameNoReplace(from, to); code != 0) {
        switch (code) {
        case EEXIST:
            return refused(RestoreOutcome::placeTaken, QStringLiteral("Another file has taken its place."));
        case EXDEV:
            return refused(RestoreOutcome::folderOnAnotherDrive, QStringLiteral("Its folder is now on another drive."));
        case ENOENT:
        case ENOTDIR:
            return refused(RestoreOutcome::folderMissing, QStringLiteral("Its folder no longer exists."));
        default:
            return refused(RestoreOutcome::failed, errnoText(code));
        }
    }
    ::unlink(LocalPath::encode(infoPathFor(trashedPath)).constData());
    return Restored{RestoreOutcome::restored, {}};
}

}  // namespace lanternfold::FreedesktopTrash
