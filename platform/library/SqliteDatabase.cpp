/*
 * Wraps SQLite's C interface in objects that free their handles and turn statement errors into
 * exceptions. A connection prepares statements, which keep a pointer back to it for error texts
 * and so must not outlive it. Failures in preparing or binding are held back until step(), which
 * throws, so calls can be chained without checks. The transaction guard works through execute(),
 * which reports failure by its result instead.
 */
#include "platform/library/SqliteDatabase.h"

#include <QFile>

#include <sqlite3.h>

namespace lanternfold {

// --- SqliteStatement ---

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : database_(other.database_), stmt_(other.stmt_), bindFailed_(other.bindFailed_) {
    // Otherwise both objects would finalize the same statement.
    other.stmt_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (stmt_)
        sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
    // The failure is remembered rather than reported, so the chain goes on and step() throws
    // before SQLite runs the statement.
    if (!stmt_ || sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    if (!stmt_ || sqlite3_bind_double(stmt_, index, value) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone when this
    // method returns.
    if (!stmt_ || sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (!stmt_ || sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

bool SqliteStatement::step() {
    if (!stmt_)  // the statement did not prepare: its error is the connection's last one
        throw SqliteError(database_->lastError().toStdString());
    if (bindFailed_)
        throw SqliteError("a value could not be bound to the statement");
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is copied at once, since a later call on the connection may replace it.
    database_->noteError();
    throw SqliteError(database_->lastError().toStdString());
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    if (stmt_) {
        // Resetting alone would keep the old values bound, so they are cleared too and every
        // parameter starts as NULL again.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    bindFailed_ = false;
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

QString SqliteStatement::text(int column) const {
    // The text is fetched before its length, so that the byte count refers to the UTF-8 form.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column)) : QString();
}

std::optional<qint64> SqliteStatement::optionalInt64(int column) const {
    // SQLite reads NULL as 0, so the type is checked first to tell a missing value from a stored
    // zero.
    return isNull(column) ? std::nullopt : std::optional<qint64>(int64(column));
}

std::optional<double> SqliteStatement::optionalReal(int column) const {
    return isNull(column) ? std::nullopt : std::optional<double>(real(column));
}

std::optional<QString> SqliteStatement::optionalText(int column) const {
    return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
}

// --- SqliteDatabase ---

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const QString& path, Mode mode, QString* error) {
    int flags = SQLITE_OPEN_NOMUTEX;  // one connection per thread: no connection is shared
    switch (mode) {
    case Mode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may fail without giving a handle, and then only the result code can supply a
        // message.
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open can still return a handle that has to be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // Several connections (threads, processes) write the same catalog: wait for locks.
    sqlite3_busy_timeout(db, 10000);
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db, path));
}

SqliteDatabase::~SqliteDatabase() {
    // With close_v2, a statement not yet finalized delays the actual close instead of making it
    // fail.
    sqlite3_close_v2(db_);
}

SqliteStatement SqliteDatabase::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        noteError();
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    // A statement is returned even when preparing failed; valid() tells, and step() throws.
    return SqliteStatement(this, stmt);
}

bool SqliteDatabase::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        lastError_ = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db_));
        // The message was allocated by SQLite and must be freed by it, after the text was copied.
        sqlite3_free(message);
        return false;
    }
    return true;
}

QString SqliteDatabase::lastError() const {
    return lastError_;
}

qint64 SqliteDatabase::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

int SqliteDatabase::changes() const {
    return sqlite3_changes(db_);
}

void SqliteDatabase::noteError() {
    lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
}

// --- SqliteTransaction ---

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database) {
    // IMMEDIATE takes the write lock now, so a batch never fails half-way on a lock upgrade.
    began_ = database_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // Skipped when BEGIN failed, because there is no transaction of this guard to undo.
    if (began_ && !done_)
        database_.execute("ROLLBACK");
}

bool SqliteTransaction::commit() {
    // A second commit returns false and runs nothing.
    if (!began_ || done_)
        return false;
    if (!database_.execute("COMMIT"))
        return false;  // the destructor rolls back
    done_ = true;
    return true;
}

}  // namespace lanternfold
