/*
 * Turns SQLite result codes into SqliteStatus values and wraps one prepared statement. StatusOf
 * and Exec both pass failures through Worded, so a full disk always reads the same way.
 * SqliteStatement keeps the status of its preparation and that of its last step apart. Once a step
 * fails, status_ keeps that error and every later Step returns false. QueryInt prepares a query,
 * steps once and reads column 0.
 */
#include "store/Sqlite.h"

#include <cerrno>

namespace trevolin {
namespace {

// SQLite answers SQLITE_FULL only where a write to the database or its WAL
// comes up short; a full disk met while growing the WAL index, making a
// journal or syncing is SQLITE_IOERR, told apart by the system's errno.
SqliteStatus Worded(sqlite3* db, int code, std::string message) {
    // The low byte is the primary code of an extended one: SQLITE_IOERR_WRITE masks to
    // SQLITE_IOERR.
    const int primary = code & 0xff;
    const int systemErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_FULL ||
        (primary == SQLITE_IOERR && (systemErrno == ENOSPC || systemErrno == EDQUOT))) {
        return {SQLITE_FULL, "disk full"};
    }
    return {code, std::move(message)};
}

}  // namespace

SqliteStatus StatusOf(sqlite3* db, int code) {
    // DONE and ROW count as success, so step results can be passed in directly.
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return {};
    // Without a handle, only the generic text for the code is available.
    return Worded(db, code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

SqliteStatus Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    SqliteStatus status;
    if (code != SQLITE_OK) {
        // sqlite3_exec's own message is preferred; it is freed afterwards, and sqlite3_free of
        // null does nothing.
        status = Worded(db, code, error != nullptr ? error : sqlite3_errstr(code));
    }
    sqlite3_free(error);
    return status;
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* statement = nullptr;
    const int code =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    statement_.reset(statement);
    // A failed prepare leaves statement_ null, so binds are skipped and Step returns false with
    // this status. SQL holding no statement also prepares to null, but with an ok status.
    prepared_ = StatusOf(db, code);
    status_ = prepared_;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    if (statement_) sqlite3_bind_int64(statement_.get(), index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    if (statement_) {
        // With SQLITE_TRANSIENT SQLite copies the text, so the view need not outlive the call.
        sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindBytes(int index, std::string_view bytes) {
    // A zero-length blob bound from a null pointer would read as NULL.
    static const char kNothing = 0;
    if (statement_) {
        sqlite3_bind_blob64(statement_.get(), index, bytes.empty() ? &kNothing : bytes.data(),
                            bytes.size(), SQLITE_TRANSIENT);
    }
    return *this;
}

bool SqliteStatement::Step() {
    if (!statement_ || !status_.ok()) return false;
    const int code = sqlite3_step(statement_.get());
    // SQLITE_DONE becomes an ok status through StatusOf; any other code is kept as the error that
    // ended the rows.
    if (code == SQLITE_ROW) return true;
    status_ = StatusOf(db_, code);
    return false;
}

SqliteStatus SqliteStatement::Run() {
    // Rows are stepped through and discarded; the loop ends at DONE or at the first error.
    while (Step()) {
    }
    return status_;
}

std::int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

std::string SqliteStatement::Bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    // A NULL column, or SQLite's null pointer for a zero-length value, gives an empty string.
    return data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                           : std::string();
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::optional<std::int64_t> QueryInt(sqlite3* db, const char* sql) {
    SqliteStatement statement(db, sql);
    // No row, or a failed prepare or step, gives nothing.
    if (!statement.Step()) return std::nullopt;
    return statement.Int(0);
}

}  // namespace trevolin
