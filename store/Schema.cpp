#include "store/Schema.h"

#include <string>

namespace trevolin {
namespace {

// Step i takes a file from version i to i + 1.
constexpr const char* kSteps[] = {
    // 0 -> 1
    "CREATE TABLE history("
    "  keyword BLOB PRIMARY KEY,"  // code page 936 bytes, as the search box sends them
    "  last_used_ms INTEGER NOT NULL,"
    "  uses INTEGER NOT NULL);",
    // 1 -> 2
    "CREATE INDEX history_by_time ON history(last_used_ms);"
    "CREATE TABLE shares("
    "  detail_url BLOB PRIMARY KEY,"
    "  link BLOB NOT NULL,"
    "  open_link BLOB NOT NULL,"
    "  code BLOB NOT NULL,"
    "  cloud TEXT NOT NULL,"
    "  resolved_at_ms INTEGER NOT NULL);"
    "CREATE TABLE verdicts("
    "  link BLOB PRIMARY KEY,"
    "  verdict TEXT NOT NULL,"
    "  why TEXT NOT NULL,"
    "  checked_at_ms INTEGER NOT NULL);"
    "CREATE TABLE settings("
    "  name TEXT PRIMARY KEY,"
    "  value TEXT NOT NULL);",
    // 2 -> 3: a verdict kept before has no print, matches no rule and so is
    // checked again once.
    "ALTER TABLE verdicts ADD COLUMN rule_fingerprint TEXT NOT NULL DEFAULT '';",
};
static_assert(std::size(kSteps) == kSchemaVersion);

}  // namespace

SqliteStatus Migrate(sqlite3* db) {
    const std::optional<std::int64_t> before = QueryInt(db, "PRAGMA user_version");
    if (!before) return StatusOf(db, sqlite3_errcode(db));
    if (*before >= kSchemaVersion) return {};
    // Another process may be migrating too: the write lock is taken first and
    // the version read again under it.
    if (SqliteStatus begun = Exec(db, "BEGIN IMMEDIATE"); !begun.ok()) return begun;
    const std::optional<std::int64_t> version = QueryInt(db, "PRAGMA user_version");
    SqliteStatus status = version ? SqliteStatus{} : StatusOf(db, sqlite3_errcode(db));
    const std::int64_t from = version.value_or(kSchemaVersion);
    for (std::int64_t step = from; status.ok() && step < kSchemaVersion; ++step) {
        status = Exec(db, kSteps[step]);
    }
    if (status.ok() && from < kSchemaVersion) {
        status = Exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    }
    if (status.ok()) status = Exec(db, "COMMIT");
    if (!status.ok()) (void)Exec(db, "ROLLBACK");
    return status;
}

}  // namespace trevolin
