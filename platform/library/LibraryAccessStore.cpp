/*
 * Keeps a JSON file that maps each library folder to an access status and a list of selected asset
 * ids. A read takes the process mutex, parses the whole file and picks out one entry. A write
 * takes the mutex and then a lock file, reads the document again, replaces one entry and commits
 * the whole through QSaveFile. Statuses are stored by name, not by number.
 */
#include "platform/library/LibraryAccessStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include "platform/files/AppPaths.h"

namespace lanternfold {

namespace {

// Serialises this process's writers; QLockFile serialises processes.
QMutex storeMutex;

struct StatusName {
    AuthorizationStatus status;
    const char* name;
};

// These names are what the file holds: changing one makes entries already stored under it read as
// not determined.
constexpr StatusName statusNames[] = {
    {AuthorizationStatus::notDetermined, "notDetermined"},
    {AuthorizationStatus::restricted, "restricted"},
    {AuthorizationStatus::denied, "denied"},
    {AuthorizationStatus::authorized, "authorized"},
    {AuthorizationStatus::limited, "limited"},
};

// The canonical path resolves symbolic links, so different routes to one folder share an entry. It
// is empty for a folder that does not exist, hence the fallback to the cleaned absolute path.
QString keyFor(const QString& libraryFolder) {
    const QString canonical = QFileInfo(libraryFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(libraryFolder).absoluteFilePath()) : canonical;
}

// Callers hold storeMutex. A file that cannot be opened or parsed, or whose top level is not an
// object, gives an empty object.
QJsonObject readDocument() {
    QFile file(LibraryAccessStore::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

}  // namespace

QString LibraryAccessStore::filePath() {
    return AppPaths::configDir() + QStringLiteral("/library-access.json");
}

LibraryAccessStore::Entry LibraryAccessStore::read(const QString& libraryFolder) {
    QMutexLocker lock(&storeMutex);
    const QJsonObject libraries = readDocument().value(QStringLiteral("libraries")).toObject();
    const QJsonObject stored = libraries.value(keyFor(libraryFolder)).toObject();
    Entry entry;
    // A missing entry gives an empty string here, which matches no name, so it ends as not
    // determined just like an unknown name.
    entry.status = statusFromName(stored.value(QStringLiteral("status")).toString())
                       .value_or(AuthorizationStatus::notDetermined);
    for (const QJsonValue& id : stored.value(QStringLiteral("limitedSelection")).toArray())
        if (id.isString())
            entry.limitedSelection.insert(id.toString());
    return entry;
}

bool LibraryAccessStore::write(const QString& libraryFolder, const Entry& entry, QString* error) {
    QMutexLocker lock(&storeMutex);
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder of %1.").arg(path);
        return false;
    }
    // The lock is a file of its own because commit replaces the JSON file by a rename. It is
    // created beside it, so the folder has to exist first, and it is held until the function
    // returns.
    QLockFile fileLock(path + QStringLiteral(".lock"));
    if (!fileLock.lock()) {
        if (error)
            *error = QStringLiteral("Cannot lock %1.").arg(path);
        return false;
    }
    // Read only once the lock is held, so an entry another process has just written is carried
    // over.
    QJsonObject document = readDocument();
    QJsonObject libraries = document.value(QStringLiteral("libraries")).toObject();
    QStringList selection(entry.limitedSelection.begin(), entry.limitedSelection.end());
    // A QSet has no stable order; sorting makes equal selections give equal files.
    selection.sort();
    QJsonObject stored;
    stored.insert(QStringLiteral("status"), statusName(entry.status));
    stored.insert(QStringLiteral("limitedSelection"), QJsonArray::fromStringList(selection));
    libraries.insert(keyFor(libraryFolder), stored);
    document.insert(QStringLiteral("libraries"), libraries);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Limits access to the owner before any content goes in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(document).toJson());
    // commit also fails when an earlier write failed, so the write above needs no check of its
    // own; the previous file then stays in place.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString LibraryAccessStore::statusName(AuthorizationStatus status) {
    for (const StatusName& entry : statusNames)
        if (entry.status == status)
            return QString::fromLatin1(entry.name);
    return QStringLiteral("notDetermined");
}

std::optional<AuthorizationStatus> LibraryAccessStore::statusFromName(const QString& name) {
    for (const StatusName& entry : statusNames)
        if (name == QLatin1String(entry.name))
            return entry.status;
    return std::nullopt;
}

}  // namespace lanternfold
