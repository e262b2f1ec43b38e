#pragma once

// What the window and the command line make alike of a search server's rows.

#include <QString>
#include <vector>

#include "shares/Clouds.h"
#include "sources/Source.h"

namespace trevolin {

// The net disk of a server's row: the cloud rules' own for a link they know,
// else the one the server filed it under, else "other".
[[nodiscard]] const Cloud& CloudOfServerRow(const SourceRow& row);

// A source's rows as they are listed: one row per item (a server's share
// link, a site's detail link), and with `newestFirst` newest first (rows
// without a time last, in the source's order).
void ListServerRows(std::vector<SourceRow>& rows, bool newestFirst = true);

// "2024-05-01T08:30:00Z": a row's time as the command line prints it; empty for none.
[[nodiscard]] QString ServerRowTime(qint64 timeMs);

}  // namespace trevolin
