/*
 * Turns each search source's status into the filter bar's choice text and the list's notice line;
 * the site, by the flag or the name "site", is shown as 搜索站点.
 */
#include "session/SourceStatus.h"

#include <QStringList>

namespace trevolin {

QString SourceShownName(const QString& name) {
    return name == QLatin1String("site") ? QStringLiteral("搜索站点") : name;
}

QString SourceShownName(const SourceStatus& status) {
    return status.site ? QStringLiteral("搜索站点") : status.name;
}

QString SourceChoiceText(const SourceStatus& status) {
    // Name, a space and the row count; Loading and Failed get a suffix, for example "搜索站点
    // 12（正在搜索）".
    QString text = SourceShownName(status) + QLatin1Char(' ') + QString::number(status.rows);
    switch (status.state) {
        case SourceStatus::State::Loading:
            return text + QStringLiteral("（正在搜索）");
        case SourceStatus::State::Failed:
            return text + QStringLiteral("（失败）");
        case SourceStatus::State::Idle:
        case SourceStatus::State::Answered:
            break;
    }
    return text;
}

QString SourceNoticeText(const std::vector<SourceStatus>& statuses) {
    QStringList parts;
    int dropped = 0;
    for (const SourceStatus& status : statuses) {
        if (status.site) continue;  // the site's failures are the count label's
        dropped += status.dropped;
        // A failure is said instead of a cut answer, so a failed source's cut is never reported.
        if (status.state == SourceStatus::State::Failed) {
            parts << QStringLiteral("%1 失败：%2").arg(status.name, status.error);
        } else if (status.cut) {
            parts << QStringLiteral("%1 的回答太大，只读了前 %2 条").arg(status.name).arg(status.rows);
        }
    }
    // Dropped links are summed over all servers and said once, after every server's own part.
    if (dropped > 0) {
        parts << QStringLiteral("略去了 %1 条不是网页、磁力或电驴地址的链接").arg(dropped);
    }
    // No parts give an empty text, so nothing is shown.
    return parts.join(QStringLiteral("；"));
}

}  // namespace trevolin
