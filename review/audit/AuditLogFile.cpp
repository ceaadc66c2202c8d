/*
 * Turns the log file into entries plus the raw bytes they came from, and keeps a damaged file
 * under a new name before a writer replaces it. The status left by read decides whether setAside
 * is needed, and the bytes decide how it works: a copy when there are some, a rename when there
 * are none.
 */
#include "review/audit/AuditLogFile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "platform/files/ErrnoText.h"
#include "platform/files/PrivateFile.h"

namespace lanternfold {

AuditLogFile AuditLogFile::read(const QString& path) {
    AuditLogFile file;
    QFile source(path);
    if (!source.exists())
        return file;
    // Set before the open so that the early returns below report unreadable. An existing file of
    // zero bytes ends here too, as it holds no array, and is later renamed rather than copied.
    file.status = Status::unreadable;
    if (!source.open(QIODevice::ReadOnly))
        return file;
    file.bytes = source.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return file;
    const QJsonArray array = document.array();
    file.entries.reserve(array.size());
    bool complete = true;
    for (const QJsonValue& value : array) {
        if (const auto entry = value.isObject() ? AuditEntry::fromJson(value.toObject()) : std::nullopt)
            file.entries.append(*entry);
        else
            complete = false;
    }
    file.status = complete ? Status::ok : Status::partial;
    return file;
}

bool AuditLogFile::setAside(const QString& path, QString* error) const {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QByteArray from = QFile::encodeName(path);
    const bool copy = !bytes.isEmpty();
    // Starting as EEXIST lets the loop run once. Only a name already taken leads to another try: a
    // second file in the same second gets "-1" after its stamp, and any other error ends the loop
    // at once.
    int code = EEXIST;
    for (int attempt = 0; attempt < 1000 && code == EEXIST; ++attempt) {
        QString target = path + QStringLiteral(".corrupt-") + stamp;
        if (attempt > 0)
            target += QLatin1Char('-') + QString::number(attempt);
        const QByteArray to = QFile::encodeName(target);
        if (copy)
            code = PrivateFile::writeNewFile(to, bytes);
        else
            code = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    }
    if (code != 0 && error)
        *error = QStringLiteral("a copy of the file as it was cannot be kept aside (%1).")
                     .arg(errnoText(code));
    return code == 0;
}

}  // namespace lanternfold
