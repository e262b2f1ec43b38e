#pragma once

// The store's tables and the steps that bring a file of any earlier version
// up to the current one. The version lives in the file's user_version.

#include <cstdint>

#include "store/Sqlite.h"

namespace trevolin {

// 1: the keyword history. 2: resolved shares, verdicts and settings.
// 3: the print of the rule each verdict was made under.
// 4: keywords as UTF-8 text, readable by any SQLite tool.
inline constexpr int kSchemaVersion = 4;

// What this program makes of a file's user_version.
enum class SchemaAge {
    Known,    // 0 (a new file) up to kSchemaVersion: used, upgraded where older
    Newer,    // written by a later program: left as it is
    Unknown,  // no version this program ever wrote: as good as damaged
};
[[nodiscard]] SchemaAge AgeOf(std::int64_t version);

// The version in the file's header; nothing when it cannot be read.
[[nodiscard]] std::optional<std::int64_t> VersionOf(sqlite3* db);

// Brings a file of a known version to kSchemaVersion in one transaction. A
// version found unknown under the write lock fails as damage does
// (SQLITE_CORRUPT); a newer one fails with SQLITE_SCHEMA and is not touched.
[[nodiscard]] SqliteStatus Migrate(sqlite3* db);

}  // namespace trevolin
