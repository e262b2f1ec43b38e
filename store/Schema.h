#pragma once

// The store's tables and the steps that bring a file of any earlier version
// up to the current one. The version lives in the file's user_version.

#include "store/Sqlite.h"

namespace trevolin {

// 1: the keyword history. 2: resolved shares, verdicts and settings.
// 3: the print of the rule each verdict was made under.
inline constexpr int kSchemaVersion = 3;

// Brings the file to kSchemaVersion in one transaction; a file of a newer
// version is left as it is.
[[nodiscard]] SqliteStatus Migrate(sqlite3* db);

}  // namespace trevolin
