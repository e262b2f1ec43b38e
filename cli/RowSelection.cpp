/*
 * Filters rows and parses comma-separated id lists. In SelectRows a row must pass --match, then
 * the cloud and status lists, before it can claim its share link for --unique.
 */
#include "cli/RowSelection.h"

#include <QSet>

namespace trevolin {

std::vector<std::size_t> SelectRows(const RowSelection& selection,
                                    const std::vector<SelectableRow>& rows) {
    std::vector<std::size_t> kept;
    QSet<QString> sharesSeen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SelectableRow& row = rows[i];
        if (!selection.KeepsTitle(row.title)) continue;
        if (!selection.clouds.isEmpty() && !selection.clouds.contains(row.cloud)) continue;
        if (!selection.statuses.isEmpty() && !selection.statuses.contains(row.status)) continue;
        // A row with an empty share never enters sharesSeen, so rows without a known link are all
        // kept.
        if (selection.unique && !row.share.isEmpty()) {
            if (sharesSeen.contains(row.share)) continue;
            sharesSeen.insert(row.share);
        }
        kept.push_back(i);
    }
    return kept;
}

QStringList IdList(const QString& given) {
    QStringList ids;
    // SkipEmptyParts drops pieces like the one between ",,"; the trim below also drops pieces of
    // blanks only, such as " ".
    for (const QString& part : given.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (!id.isEmpty()) ids.append(id);
    }
    return ids;
}

QString FirstUnknownId(const QStringList& ids, const QStringList& known) {
    for (const QString& id : ids) {
        if (!known.contains(id)) return id;
    }
    return {};
}

}  // namespace trevolin
