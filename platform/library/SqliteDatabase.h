#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace lanternfold {

class SqliteDatabase;

// An error SQLite reported on a statement (a damaged page, a value that could not be bound,
// a lock held too long), with SQLite's message. Never the end of the rows.
class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// One prepared statement. Values go in through bind() only: statement texts are fixed
// literals of our own, so no outside text ever becomes SQL.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    ~SqliteStatement();

    bool valid() const { return stmt_ != nullptr; }

    // Parameters are numbered from 1, as in SQLite.
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, int value) { return bind(index, qint64(value)); }
    SqliteStatement& bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, const QString& value);
    SqliteStatement& bind(int index, const char* value) = delete;  // would bind as a bool
    SqliteStatement& bindNull(int index);
    template <typename T>
    SqliteStatement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // Advances to the next row: true while there is one, false at the end of the rows. An
    // error throws SqliteError, so it never reads as the end of the rows.
    bool step();
    // Runs a statement that returns no rows; throws SqliteError on an error.
    void run();
    void reset();

    // Columns are numbered from 0.
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    std::optional<qint64> optionalInt64(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<QString> optionalText(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(SqliteDatabase* database, sqlite3_stmt* stmt) : database_(database), stmt_(stmt) {}

    SqliteDatabase* database_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool bindFailed_ = false;
};

// An open SQLite connection, closed with the object. Used by one thread at a time.
class SqliteDatabase {
public:
    enum class Mode { readOnly, readWrite, readWriteCreate };

    // Empty with *error set when the file cannot be opened in that mode.
    static std::unique_ptr<SqliteDatabase> open(const QString& path, Mode mode, QString* error = nullptr);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // sql must be a literal of ours; values are bound on the statement.
    SqliteStatement prepare(const char* sql);
    // Runs one or more literal statements without parameters (schema, pragmas).
    bool execute(const char* sql);

    QString lastError() const;
    qint64 lastInsertRowId() const;
    int changes() const;
    QString pathForTests() const { return path_; }

private:
    friend class SqliteStatement;
    SqliteDatabase(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    void noteError();

    sqlite3* db_ = nullptr;
    QString path_;
    QString lastError_;
};

// Runs the enclosed statements as one write transaction: rolled back unless commit()
// succeeds before the guard goes out of scope.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool began() const { return began_; }
    bool commit();

private:
    SqliteDatabase& database_;
    bool began_ = false;
    bool done_ = false;
};

}  // namespace lanternfold
