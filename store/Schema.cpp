#include "store/Schema.h"

#include <string>

#include "text/CodePage.h"

namespace trevolin {
namespace {

// Step i takes a file from version i to i + 1.
constexpr const char* kSteps[] = {
    // 0 -> 1
    "CREATE TABLE history("
    "  keyword BLOB PRIMARY KEY,"  // code page 936 bytes, as the search box sent them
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
    // 3 -> 4: keywords become UTF-8 text. Keywords that decode alike (bytes
    // that are no code page 936 all read as U+FFFD) become one, used as
    // often as they were together and last when the latest was. Each count
    // is capped so that the sum cannot overflow.
    "CREATE TABLE history_text("
    "  keyword TEXT PRIMARY KEY NOT NULL,"
    "  last_used_ms INTEGER NOT NULL,"
    "  uses INTEGER NOT NULL);"
    "INSERT INTO history_text(keyword, last_used_ms, uses)"
    "  SELECT trevolin_cp936_to_utf8(keyword) AS utf8, max(last_used_ms),"
    "         sum(min(max(uses, 0), 1000000000))"
    "  FROM history WHERE keyword IS NOT NULL GROUP BY utf8;"
    "DROP TABLE history;"
    "ALTER TABLE history_text RENAME TO history;"
    "CREATE INDEX history_by_time ON history(last_used_ms);",
};
static_assert(std::size(kSteps) == kSchemaVersion);

// trevolin_cp936_to_utf8(bytes): the text that code page 936 bytes spell,
// invalid bytes read as U+FFFD, so that no keyword is lost.
void Cp936ToUtf8Function(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
    const int size = sqlite3_value_bytes(arguments[0]);
    const std::string utf8 =
        Cp936ToUtf8(bytes != nullptr ? std::string_view(bytes, static_cast<std::size_t>(size))
                                     : std::string_view());
    sqlite3_result_text64(context, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

SqliteStatus VersionProblem(std::int64_t version) {
    if (AgeOf(version) == SchemaAge::Newer) {
        return {SQLITE_SCHEMA, "its version " + std::to_string(version) +
                                   " is newer than this program's " +
                                   std::to_string(kSchemaVersion)};
    }
    return {SQLITE_CORRUPT,
            "its version " + std::to_string(version) + " is none this program knows"};
}

}  // namespace

SchemaAge AgeOf(std::int64_t version) {
    if (version > kSchemaVersion) return SchemaAge::Newer;
    return version >= 0 ? SchemaAge::Known : SchemaAge::Unknown;
}

std::optional<std::int64_t> VersionOf(sqlite3* db) { return QueryInt(db, "PRAGMA user_version"); }

SqliteStatus Migrate(sqlite3* db) {
    const std::optional<std::int64_t> before = VersionOf(db);
    if (!before) return StatusOf(db, sqlite3_errcode(db));
    if (AgeOf(*before) != SchemaAge::Known) return VersionProblem(*before);
    if (*before == kSchemaVersion) return {};
    const int registered = sqlite3_create_function_v2(
        db, "trevolin_cp936_to_utf8", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        Cp936ToUtf8Function, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK) return StatusOf(db, registered);
    // Another process may be migrating too: the write lock is taken first and
    // the version read again under it.
    if (SqliteStatus begun = Exec(db, "BEGIN IMMEDIATE"); !begun.ok()) return begun;
    const std::optional<std::int64_t> version = VersionOf(db);
    SqliteStatus status = version ? SqliteStatus{} : StatusOf(db, sqlite3_errcode(db));
    const std::int64_t from = version.value_or(kSchemaVersion);
    if (status.ok() && AgeOf(from) != SchemaAge::Known) status = VersionProblem(from);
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
