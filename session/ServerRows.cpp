#include "session/ServerRows.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <set>

namespace trevolin {

const Cloud& CloudOfServerRow(const SourceRow& row) {
    const Cloud& byLink = CloudOfLink(row.shareLink);
    if (byLink.id != "other" || row.cloud.empty()) return byLink;
    const CloudRule* filed = ProcessCloudRules().RuleById(row.cloud);
    return filed != nullptr ? filed->cloud : byLink;
}

void ListServerRows(std::vector<SourceRow>& rows, bool newestFirst) {
    if (newestFirst) {
        std::stable_sort(rows.begin(), rows.end(), [](const SourceRow& a, const SourceRow& b) {
            return a.timeMs > b.timeMs;
        });
    }
    std::set<Text> seen;
    std::erase_if(rows, [&seen](const SourceRow& row) {
        return row.item.empty() || !seen.insert(row.item).second;
    });
}

QString ServerRowTime(qint64 timeMs) {
    if (timeMs == 0) return {};
    // Qt's ISO form of a time in a zone ends in "+00:00"; the servers and
    // readers of this output expect the "Z" of UTC.
    return QDateTime::fromMSecsSinceEpoch(timeMs, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace trevolin
