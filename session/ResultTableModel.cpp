/*
 * Keeps the session's result rows in a vector and shows them as a four-column Qt table: column 0
 * of every row shows one shared name, the others show each row's own text. Replace, Append,
 * ChangeRow and SetRowName change that vector or name, each wrapped in the reset, insert or change
 * signal its edit needs so attached views and proxies stay in step. data answers the display and
 * tooltip roles plus several custom roles that carry a row's state, order, source, link and net
 * disk id as plain values. Tooltips build on the file-local StateName and ShareLines helpers.
 */
#include "session/ResultTableModel.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

#include "session/QtText.h"

namespace trevolin {

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultTableModel::Replace(std::vector<ResultEntry> rows, const QString& rowName) {
    // A reset, not a per-row signal, because every row and the shared column 0 text may change at
    // once.
    beginResetModel();
    rows_ = std::move(rows);
    rowName_ = rowName;
    endResetModel();
}

void ResultTableModel::Append(std::vector<ResultEntry> rows) {
    // Returning early matters: with no rows, beginInsertRows would be handed a last row one below
    // the first, which Qt does not accept.
    if (rows.empty()) return;
    // The new rows take the indexes from the current count on, e.g. 10 existing plus 3 appended
    // gives rows 10 to 12.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void ResultTableModel::SetRowName(const QString& rowName) {
    if (rowName == rowName_) return;
    rowName_ = rowName;
    // Only column 0 shows rowName_, so only that column of each row is reported changed.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void ResultTableModel::ChangeRow(int row, const ResultEntry& entry) {
    if (row < 0 || row >= rowCount()) return;
    rows_[static_cast<std::size_t>(row)] = entry;
    // Every column is reported, not just the changed text, because each cell's tooltip also
    // carries the row's share lines.
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

const ResultEntry* ResultTableModel::Row(int row) const {
    // The pointer points into rows_ and stops being valid after Replace or Append, which can
    // reallocate the vector.
    return row >= 0 && row < rowCount() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

namespace {

// A failed detail page says why in its own words.
QString StateName(const ResultEntry& row) {
    // Only for these two states does a non-empty note replace the generic state name.
    const bool failed = row.state == ShareState::NoLink || row.state == ShareState::DetailFailed;
    return failed && !row.stateNote.isEmpty() ? row.stateNote : ShareStateName(row.state);
}

// The lines a row's tooltip adds to its cell's text: what is known of its share.
QString ShareLines(const ResultEntry& row) {
    QStringList lines;
    if (!row.openLink.empty()) lines << QStringLiteral("分享链接：") + ToQString(row.openLink);
    if (!row.cloudName.isEmpty()) lines << QStringLiteral("网盘：") + row.cloudName;
    if (!row.code.empty()) lines << QStringLiteral("提取码：") + ToQString(row.code);
    // A time of 0 or less is treated as unknown and leaves the line out.
    if (row.sharedAtMs > 0) {
        lines << QStringLiteral("分享时间：") +
                     QDateTime::fromMSecsSinceEpoch(row.sharedAtMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    if (row.page == kServerRowPage) lines << QStringLiteral("来源：") + row.sourceName;
    // Reads the clock on every tooltip request, so relative times stay current whenever the
    // tooltip is shown again.
    const QString state = StateTipLines(row.state, StateName(row), row.stateNote, row.checkedAtMs,
                                        QDateTime::currentMSecsSinceEpoch());
    if (!state.isEmpty()) lines << state;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString ResultTableModel::Ago(qint64 thenMs, qint64 nowMs) { return AgoText(thenMs, nowMs); }

qlonglong ResultTableModel::OrderOf(const ResultEntry& row) {
    // A server's rows after the site's, each server's after the one before.
    if (row.page == kServerRowPage) {
        // Server rows start at 2^40, above any site row whose page is below about eleven million,
        // and the source number shifted by 24 keeps servers apart. Source 2, place 0 gives 2^40 +
        // 2^25 + 1.
        return (qlonglong(1) << 40) + (qlonglong(row.source) << 24) + row.placeOnPage + 1;
    }
    // Page 3, place 7 gives 300008. The +1 keeps the first row of a page above 0, which is
    // reserved for rows with no page above 0.
    return row.page > 0 ? qlonglong(row.page) * 100000 + row.placeOnPage + 1 : qlonglong(0);
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    const ResultEntry* row = index.isValid() ? Row(index.row()) : nullptr;
    // Invalid indexes and rows out of range give an empty QVariant for every role.
    if (row == nullptr) return {};
    if (role == kShareStateRole) return static_cast<int>(row->state);
    if (role == kSiteOrderRole) return OrderOf(*row);
    if (role == kSourceRole) return row->source == 0 ? QStringLiteral("site") : row->sourceName;
    if (role == kOpenLinkRole) {
        return QByteArray(row->openLink.data(), static_cast<qsizetype>(row->openLink.size()));
    }
    if (role == kCloudRole) return row->cloudId;
    // Custom roles are answered before this point, so any role other than display or tooltip gets
    // nothing.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const QString* cells[kColumns] = {&rowName_, &row->title, &row->detailShown, &row->memberShown};
    const QString& text = *cells[index.column()];
    if (role == Qt::DisplayRole) return text;
    // The whole text, however narrow the column, and what is known of the share.
    QString tip = text;
    if (const QString share = ShareLines(*row); !share.isEmpty()) {
        if (!tip.isEmpty()) tip += QLatin1Char('\n');
        tip += share;
    }
    // An empty tooltip is returned as a null QVariant, so the view shows no tooltip box at all.
    return tip.isEmpty() ? QVariant() : QVariant(tip);
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString kHeadings[kColumns] = {
        QStringLiteral("资源名称"), QStringLiteral("会员名称"), QStringLiteral("资源分享地址"),
        QStringLiteral("资源所属会员网盘全部资源")};
    // Headings exist only for the horizontal header; row numbers and other roles fall back to Qt's
    // defaults.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumns) {
        return {};
    }
    return kHeadings[section];
}

}  // namespace trevolin
