#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

#include <QMutex>
#include <QString>

#include "platform/library/SqliteDatabase.h"

namespace lanternfold {

// Hands each thread its own connection to one catalog file. A thread's connection is closed
// when that thread ends; all remaining ones close with this object.
class SqliteConnections : public std::enable_shared_from_this<SqliteConnections> {
public:
    // setUp runs once on every new connection (pragmas); a false result drops the connection.
    using SetUp = std::function<bool(SqliteDatabase&)>;
    static std::shared_ptr<SqliteConnections> create(QString path, SetUp setUp);
    ~SqliteConnections();

    // The calling thread's connection, opened on first use (read-write, never created:
    // a catalog that has vanished is not silently replaced). Null with *error on failure.
    SqliteDatabase* forCurrentThread(QString* error = nullptr);

    // Called when a thread ends.
    void release(std::thread::id thread);

private:
    SqliteConnections(QString path, SetUp setUp) : path_(std::move(path)), setUp_(std::move(setUp)) {}

    const QString path_;
    const SetUp setUp_;
    QMutex mutex_;
    std::unordered_map<std::thread::id, std::unique_ptr<SqliteDatabase>> connections_;
};

}  // namespace lanternfold
