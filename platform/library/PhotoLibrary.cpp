// Opening a photo library folder, the process-wide library and the folder layout.
#include "platform/library/PhotoLibrary.h"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include "platform/files/ErrnoText.h"
#include "platform/library/PhotoLibraryCore.h"

namespace lanternfold {

using namespace library;

namespace {

// Guards the two variables below. It is not recursive, so code that holds it must call
// defaultLocationLocked, not defaultLocation.
QMutex sharedMutex;
std::shared_ptr<PhotoLibrary> sharedInstance;
QString defaultLocationOverride;

// Returns a null pointer constant, which converts to an empty shared_ptr, so a caller can set the
// message and return in one statement.
std::nullptr_t fail(LibraryError* error, const QString& message) {
    if (error)
        error->message = message;
    return nullptr;
}

// Claims the catalog file with O_EXCL, so two processes creating a library at once never
// both write a schema, and an existing file is never truncated.
bool createCatalog(const QString& catalogPath, QString* why) {
    const QByteArray native = QFile::encodeName(catalogPath);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = errnoText(errno);
        return false;
    }
    ::close(fd);
    auto database = SqliteDatabase::open(catalogPath, SqliteDatabase::Mode::readWrite, why);
    // WAL mode is recorded in the database file itself, so connections opened later find it
    // already set.
    if (database && database->execute("PRAGMA journal_mode = WAL") && createSchema(*database, why))
        return true;
    if (database && why->isEmpty())
        *why = database->lastError();
    // Closes the connection before its file is removed.
    database.reset();
    // The file is the empty one made above: removing it leaves the folder as it was.
    QFile::remove(catalogPath);
    return false;
}

// Callers hold sharedMutex.
QString defaultLocationLocked() {
    if (!defaultLocationOverride.isEmpty())
        return defaultLocationOverride;
    const QString fromEnvironment = qEnvironmentVariable("FERNWICK_LIBRARY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures + QStringLiteral("/Fernwick Library");
}

// Why the library's folder or its catalog cannot be written, or none: such a library would
// fail at its first write, and SQLite cannot even read it as a catalog without its own files.
std::optional<QString> readOnlyReason(const QString& folder, const QString& catalogPath) {
    // The folder is tested as well as the catalog, because SQLite creates its -wal and -shm files
    // beside the database.
    for (const QString& path : {folder, catalogPath}) {
        // Asking the kernel also reveals a read-only mount, which permission bits do not show.
        // Other errors, such as ENOENT for a dangling link, give no reason here and are left to
        // checkCatalog.
        if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
            continue;
        if (errno == EROFS)
            return QStringLiteral("it lies on a read-only file system");
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("%1 is not writable by you").arg(quoted(path));
    }
    return std::nullopt;
}

}  // namespace

void FetchResult::enumerate(const std::function<void(const LibraryAsset&, qsizetype, bool*)>& body) const {
    bool stop = false;
    // stop is tested after each call, so the asset for which body sets it is the last one visited.
    for (qsizetype index = 0; index < assets_.size() && !stop; ++index)
        body(assets_.at(index), index, &stop);
}

PhotoLibrary::PhotoLibrary(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

PhotoLibrary::~PhotoLibrary() = default;

// Settles the folder first, then checks the existing catalog or creates a new one, and only then
// makes the subfolders and connections. Each failure returns null with a message, and the library
// object is built last, so a caller never receives a half-opened one.
std::shared_ptr<PhotoLibrary> PhotoLibrary::open(const QString& folder, bool create, LibraryError* error) {
    if (folder.trimmed().isEmpty())
        return fail(error, QStringLiteral("No photo library folder was given."));
    // Made absolute once, so a later change of the working directory does not move the library's
    // paths.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo folderInfo(absolute);
    if (!folderInfo.exists()) {
        if (!create)
            return fail(error, QStringLiteral("The photo library folder %1 does not exist.").arg(quoted(absolute)));
        if (!QDir().mkpath(absolute))
            return fail(error, QStringLiteral("The photo library folder %1 cannot be created.").arg(quoted(absolute)));
    } else if (!folderInfo.isDir()) {
        return fail(error, QStringLiteral("%1 is not a folder and cannot hold a photo library.").arg(quoted(absolute)));
    }

    const QString catalogPath = absolute + QStringLiteral("/library.sqlite");
    const QFileInfo catalogInfo(catalogPath);
    // exists() follows links and is false for a dangling one. The second test sends such a link to
    // the checks below instead of treating it as a library that is yet to be created.
    if (catalogInfo.exists() || catalogInfo.isSymLink()) {
        if (const auto why = readOnlyReason(absolute, catalogPath))
            return fail(error, QStringLiteral("The photo library catalog %1 cannot be used: it is read-only (%2). "
                                              "It was left unchanged.")
                                   .arg(quoted(catalogPath), *why));
        if (const auto why = checkCatalog(catalogPath))
            return fail(error, QStringLiteral("The photo library catalog %1 cannot be used: %2. It was left unchanged.")
                                   .arg(quoted(catalogPath), *why));
    } else {
        if (!create)
            return fail(error, QStringLiteral("There is no photo library in %1 (no library.sqlite).").arg(quoted(absolute)));
        QString why;
        if (!createCatalog(catalogPath, &why))
            return fail(error, QStringLiteral("The photo library catalog %1 cannot be created: %2.")
                                   .arg(quoted(catalogPath), why));
    }

    auto core = std::make_shared<LibraryCore>();
    core->folder = absolute;
    core->catalogPath = catalogPath;
    // mkpath also succeeds for a folder that already exists, so each open restores any of these
    // that has gone missing.
    for (const QString& sub : {core->originalsFolder(), core->derivativesFolder(), core->cloudFolder()}) {
        if (!QDir().mkpath(sub))
            return fail(error, QStringLiteral("The photo library folder %1 cannot be created.").arg(quoted(sub)));
    }
    core->connections = SqliteConnections::create(catalogPath, setUpConnection);
    // catalog() throws when it gets no connection, and a schema_version table without a row is
    // turned into the same exception, so both end in the one message below.
    try {
        // A first read on the writable connection also lets it tidy up the WAL files the
        // read-only check may have left.
        if (!core->catalog().prepare("SELECT version FROM schema_version").step())
            throw SqliteError("it records no schema version");
    } catch (const SqliteError& failure) {
        return fail(error, QStringLiteral("The photo library catalog %1 cannot be opened: %2.")
                               .arg(quoted(catalogPath), failure.message()));
    }

    auto impl = std::make_unique<Impl>();
    impl->core = std::move(core);
    // The constructor is private, so std::make_shared cannot be used here.
    return std::shared_ptr<PhotoLibrary>(new PhotoLibrary(std::move(impl)));
}

// The lock is held while the library opens, so threads that ask at the same time wait and get the
// same instance. A failure is not remembered: sharedInstance stays null and the next call tries
// again.
std::shared_ptr<PhotoLibrary> PhotoLibrary::shared(LibraryError* error) {
    QMutexLocker lock(&sharedMutex);
    if (!sharedInstance)
        sharedInstance = open(defaultLocationLocked(), false, error);
    return sharedInstance;
}

// Works even after shared() has failed for want of a library, and later calls of shared() then
// return the instance made here.
std::shared_ptr<PhotoLibrary> PhotoLibrary::sharedCreatingIfMissing(LibraryError* error) {
    QMutexLocker lock(&sharedMutex);
    if (!sharedInstance)
        sharedInstance = open(defaultLocationLocked(), true, error);
    return sharedInstance;
}

// Whoever already holds the previous library keeps it alive through their own pointer. Setting
// null makes the next shared() open the default location again.
void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library) {
    QMutexLocker lock(&sharedMutex);
    sharedInstance = std::move(library);
}

QString PhotoLibrary::defaultLocation() {
    QMutexLocker lock(&sharedMutex);
    return defaultLocationLocked();
}

// Affects only a later opening: an instance that is already shared stays as it is. An empty folder
// removes the override, so the environment variable and then the Pictures folder count again.
void PhotoLibrary::setDefaultLocation(const QString& folder) {
    QMutexLocker lock(&sharedMutex);
    defaultLocationOverride = folder;
}

QString PhotoLibrary::path() const {
    return d_->core->folder;
}

void PhotoLibrary::setFullAccess(bool fullAccess) {
    d_->core->fullAccess = fullAccess;
}

int PhotoLibrary::downloadCountForTests() const {
    return d_->core->downloads;
}

}  // namespace lanternfold

namespace lanternfold::library {

// Turns a missing connection into a SqliteError, so callers handle it together with failed
// statements. The connection is looked up on each call and should not be kept for use on another
// thread.
SqliteDatabase& LibraryCore::catalog() const {
    QString why;
    SqliteDatabase* database = connections->forCurrentThread(&why);
    if (!database)
        throw SqliteError(why.toStdString());
    return *database;
}

QString LibraryCore::catalogError(const QString& why) const {
    return QStringLiteral("The photo library catalog %1 cannot be used: %2. It was left unchanged.")
        .arg(quoted(catalogPath), why);
}

// Gives an empty path when the stored name is rejected, so callers must test for that before using
// it. The check comes before the name is joined to the folder.
QString LibraryCore::originalPath(const StoredAsset& stored) const {
    return isSafeStoredName(stored.storedName) ? originalsFolder() + QLatin1Char('/') + stored.storedName : QString();
}

// The same stored name serves in both folders; only the folder tells a cloud original from a local
// one.
QString LibraryCore::cloudPath(const StoredAsset& stored) const {
    return isSafeStoredName(stored.storedName) ? cloudFolder() + QLatin1Char('/') + stored.storedName : QString();
}

QString LibraryCore::derivativePath(const StoredAsset& stored, int side) const {
    if (!isSafeStoredName(stored.storedName))
        return {};
    // Cuts at the first dot, not the last: a stored name of ab.cd.png with side 256 gives
    // ab_256.jpg.
    const QString base = stored.storedName.section(QLatin1Char('.'), 0, 0);
    return derivativesFolder() + QLatin1Char('/') + base + QStringLiteral("_%1.jpg").arg(side);
}

}  // namespace lanternfold::library
