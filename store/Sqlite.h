#pragma once

// Owners of SQLite's handles and the few calls the store makes through them.
// Every failure comes back as a value: the result code and SQLite's message.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trevolin {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// What went wrong, or nothing: `code` is SQLITE_OK on success.
struct SqliteStatus {
    int code = SQLITE_OK;
    std::string message;
    [[nodiscard]] bool ok() const { return code == SQLITE_OK; }
    // The file is no database, or a damaged one.
    [[nodiscard]] bool Damaged() const {
        const int primary = code & 0xff;
        return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
    }
    [[nodiscard]] bool DiskFull() const { return (code & 0xff) == SQLITE_FULL; }
    // Another process holds the file's write lock past the busy timeout.
    [[nodiscard]] bool Busy() const {
        const int primary = code & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }
};

// A full disk reads as SQLITE_FULL with the message "disk full", also where
// SQLite itself calls it an I/O error (growing the WAL index or a journal).
[[nodiscard]] SqliteStatus StatusOf(sqlite3* db, int code);

// Runs SQL that returns no rows (several statements allowed).
[[nodiscard]] SqliteStatus Exec(sqlite3* db, const char* sql);

// One prepared statement: bind, step through its rows, reset for the next use.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, std::string_view sql);

    [[nodiscard]] const SqliteStatus& Prepared() const { return prepared_; }
    // Parameters count from 1, as SQLite counts them.
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);        // TEXT, UTF-8
    SqliteStatement& BindBytes(int index, std::string_view bytes);  // BLOB
    // True while there is a row to read; `status` says why the rows ended.
    bool Step();
    [[nodiscard]] const SqliteStatus& Status() const { return status_; }
    // Runs the statement to its end; its status.
    SqliteStatus Run();

    [[nodiscard]] std::int64_t Int(int column) const;
    // TEXT or BLOB, byte for byte.
    [[nodiscard]] std::string Bytes(int column) const;
    [[nodiscard]] bool IsNull(int column) const;

  private:
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, SqliteFinalizer> statement_;
    SqliteStatus prepared_;
    SqliteStatus status_;
};

// The one value of a query such as "PRAGMA user_version"; nothing on failure.
[[nodiscard]] std::optional<std::int64_t> QueryInt(sqlite3* db, const char* sql);

}  // namespace trevolin
