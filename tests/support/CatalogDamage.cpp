/*
 * Damages a SQLite database in a chosen place, to test how its readers cope. SQLite itself is
 * asked where the root page lies; then, with the connection closed, plain file writes put noise
 * there. For a library in use, the second function closes it, damages its database and opens it
 * again.
 */
#include "tests/support/CatalogDamage.h"

#include <QFile>
#include <QRandomGenerator>

#include "platform/library/SqliteDatabase.h"

namespace lanternfold::test {

bool garbleRootPage(const QString& databasePath, const QString& tableOrIndex, PageDamage damage) {
    qint64 pageSize = 0;
    qint64 rootPage = 0;
    {
        auto database = SqliteDatabase::open(databasePath, SqliteDatabase::Mode::readWrite);
        // Pages still in the log would be read in place of the damaged ones in the file.
        if (!database || !database->execute("PRAGMA wal_checkpoint(TRUNCATE)"))
            return false;
        SqliteStatement size = database->prepare("PRAGMA page_size");
        SqliteStatement root = database->prepare("SELECT rootpage FROM sqlite_master WHERE name = ?1");
        root.bind(1, tableOrIndex);
        if (!size.step() || !root.step())
            return false;
        pageSize = size.int64(0);
        rootPage = root.int64(0);
    }
    if (pageSize <= 0 || rootPage <= 1)
        return false;  // page 1 holds the schema: damage there is a different case
    QByteArray noise(pageSize, Qt::Uninitialized);
    // Seeded by the page number, so a page gets the same noise on each run.
    QRandomGenerator generator(quint32(rootPage) * 7919u);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    QFile file(databasePath);
    // Pages count from 1: with 4096-byte pages, root page 5 starts at byte 16384.
    if (!file.open(QIODevice::ReadWrite) || !file.seek((rootPage - 1) * pageSize))
        return false;
    if (damage == PageDamage::cellsOnly) {
        // A b-tree page header is 8 bytes on leaf pages (types 10 and 13), 12 on interior ones.
        const QByteArray header = file.read(12);
        if (header.size() != 12 || !file.seek((rootPage - 1) * pageSize))
            return false;
        const qsizetype kept = header[0] == 10 || header[0] == 13 ? 8 : 12;
        noise.replace(0, kept, header.left(kept));
    }
    return file.write(noise) == noise.size() && file.flush();
}

bool garbleSharedLibrary(std::shared_ptr<PhotoLibrary>& library, const QString& tableOrIndex) {
    if (!library)
        return false;
    const QString folder = library->path();
    const AuthorizationStatus access = library->authorizationStatus();
    // The path and access are read first, as the caller's library is gone after the reset. From
    // here on a failure leaves library null and none shared.
    PhotoLibrary::setShared(nullptr);
    library.reset();
    if (!garbleRootPage(folder + QStringLiteral("/library.sqlite"), tableOrIndex))
        return false;
    library = PhotoLibrary::open(folder, false);
    if (!library)
        return false;
    library->setAuthorizationStatus(access);
    PhotoLibrary::setShared(library);
    return true;
}

}  // namespace lanternfold::test
