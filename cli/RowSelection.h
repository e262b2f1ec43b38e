#pragma once

// Which printed rows --match, --cloud, --status and --unique keep. Pure
// functions over plain values, in the rows' own order.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

#include "session/RowFilter.h"

namespace trevolin {

// A row as the selection sees it; the share fields are empty until its
// detail page was resolved.
struct SelectableRow {
    QString title;
    QString share;   // the link as it opens; empty when none is known
    QString cloud;   // the net disk's id
    QString status;  // a verdict id: "alive", "dead", ...
};

struct RowSelection {
    TitleWords words;      // --match; empty for any title
    QStringList clouds;    // --cloud; empty for any net disk
    QStringList statuses;  // --status; empty for any state
    bool unique = false;   // --unique: the first row of each share link

    [[nodiscard]] bool Empty() const {
        return words.Empty() && clouds.isEmpty() && statuses.isEmpty() && !unique;
    }
    // Whether the rows' shares must be known to choose among them.
    [[nodiscard]] bool NeedsShares() const {
        return !clouds.isEmpty() || !statuses.isEmpty() || unique;
    }
    // Whether a title passes --match, which needs nothing loaded.
    [[nodiscard]] bool KeepsTitle(const QString& title) const { return TitleMatches(words, title); }
};

// The places of the rows kept, in order. Of the rows every filter keeps,
// --unique keeps the first of each share link; rows without a known link are
// never taken for one another.
[[nodiscard]] std::vector<std::size_t> SelectRows(const RowSelection& selection,
                                                  const std::vector<SelectableRow>& rows);

// The ids of a comma-separated list: blanks around each dropped, empty ones
// skipped ("baidu, quark" gives baidu and quark).
[[nodiscard]] QStringList IdList(const QString& given);

// The first of `ids` not among `known`; empty when all are.
[[nodiscard]] QString FirstUnknownId(const QStringList& ids, const QStringList& known);

}  // namespace trevolin
