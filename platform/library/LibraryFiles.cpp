/*
 * Hashes, copies, renames and dates files, reporting failure through an empty or false result. The
 * copy hashes the bytes as it writes them, so it yields the same hex digest as hashing the file
 * separately, without a second pass. The rename and the birth time use Linux system calls
 * directly.
 */
#include "platform/library/LibraryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <QCryptographicHash>
#include <QFile>

#include "platform/files/ErrnoText.h"

namespace lanternfold::library {

namespace {

// 1 MiB, the most that copyToNewFile reads at a time.
constexpr qint64 chunkSize = 1 << 20;

}  // namespace

QString sha256OfFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> copyToNewFile(const QString& source, const QString& target, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return std::nullopt;
    }
    QFile out(target);
    // NewOnly: O_EXCL, so an existing file is never replaced, not even by a race.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = out.errorString();
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer;
    bool ok = true;
    // A failed read and a short write both end the loop. A chunk enters the hash only after it has
    // been written in full.
    while (ok && !in.atEnd()) {
        buffer = in.read(chunkSize);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError)
            ok = false;
        else if (out.write(buffer) != buffer.size())
            ok = false;
        else
            hash.addData(buffer);
    }
    // Pushes out what QFile still buffers, so that a full disk is noticed here, while the copy can
    // still be reported as failed.
    if (ok)
        ok = out.flush();
    if (!ok) {
        if (error)
            *error = out.error() != QFileDevice::NoError ? out.errorString() : in.errorString();
        // Reached only after the NewOnly open succeeded, so the file removed is the one this call
        // created.
        out.close();
        out.remove();
        return std::nullopt;
    }
    out.close();
    return QString::fromLatin1(hash.result().toHex());
}

bool renameWithoutReplacing(const QString& from, const QString& to, QString* error) {
    const QByteArray nativeFrom = QFile::encodeName(from);
    const QByteArray nativeTo = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the check and the rename one atomic step; testing for the target
    // first would leave a gap in which another process could create it.
    if (::renameat2(AT_FDCWD, nativeFrom.constData(), AT_FDCWD, nativeTo.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (error)
        *error = errnoText(errno);
    return false;
}

std::optional<QDateTime> fileBirthTime(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statx info {};
    // statx can succeed without supplying a birth time, so the returned mask has to be checked as
    // well.
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    // Seconds and nanoseconds become milliseconds: 5 s and 250,000,000 ns give 5250.
    const qint64 ms = qint64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace lanternfold::library
