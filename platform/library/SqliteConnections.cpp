/*
 * Keeps one SQLite connection per thread in a map keyed by thread id. The first request on a
 * thread opens and sets up the connection, and later ones find it in the map. A thread-local hook
 * holds weak references to the registries used, and at thread exit asks those still alive to
 * release that thread's entry.
 */
#include "platform/library/SqliteConnections.h"

#include <vector>

#include <QMutexLocker>

namespace lanternfold {

namespace {

// Per-thread list of the registries that opened a connection for this thread; on thread
// exit each still-living registry closes that thread's connection.
struct ThreadExitHook {
    std::vector<std::weak_ptr<SqliteConnections>> owners;

    void add(const std::weak_ptr<SqliteConnections>& owner) {
        // Drops registries that are gone, so a long-lived thread does not collect dead entries.
        std::erase_if(owners, [](const auto& weak) { return weak.expired(); });
        owners.push_back(owner);
    }

    ~ThreadExitHook() {
        const auto self = std::this_thread::get_id();
        for (const auto& weak : owners)
            if (const auto owner = weak.lock())
                owner->release(self);
    }
};

thread_local ThreadExitHook threadExitHook;

}  // namespace

std::shared_ptr<SqliteConnections> SqliteConnections::create(QString path, SetUp setUp) {
    return std::shared_ptr<SqliteConnections>(new SqliteConnections(std::move(path), std::move(setUp)));
}

SqliteConnections::~SqliteConnections() = default;

SqliteDatabase* SqliteConnections::forCurrentThread(QString* error) {
    const auto self = std::this_thread::get_id();
    {
        QMutexLocker lock(&mutex_);
        const auto found = connections_.find(self);
        if (found != connections_.end())
            return found->second.get();
    }
    QString openError;
    auto database = SqliteDatabase::open(path_, SqliteDatabase::Mode::readWrite, &openError);
    if (!database || (setUp_ && !setUp_(*database))) {
        if (error)
            *error = database ? database->lastError() : openError;
        return nullptr;
    }
    SqliteDatabase* raw = database.get();
    {
        // The lock was released while opening; no other thread inserts under this id, so the entry
        // is still absent.
        QMutexLocker lock(&mutex_);
        connections_.emplace(self, std::move(database));
    }
    threadExitHook.add(weak_from_this());
    return raw;
}

void SqliteConnections::release(std::thread::id thread) {
    // Declared before the lock so that it is destroyed after it: the connection closes with the
    // mutex already free.
    std::unique_ptr<SqliteDatabase> closing;
    QMutexLocker lock(&mutex_);
    const auto found = connections_.find(thread);
    if (found == connections_.end())
        return;
    closing = std::move(found->second);
    connections_.erase(found);
}

}  // namespace lanternfold
