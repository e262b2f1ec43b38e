#include "windows/FilterBarProxy.h"

#include <vector>

#include "session/ResultTableModel.h"
#include "session/ShareState.h"
#include "session/SourceStatus.h"

namespace trevolin {

FilterBarProxy::FilterBarProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void FilterBarProxy::setSourceModel(QAbstractItemModel* source) {
    // Rows that stand for others are found again once per turn of the event
    // loop, however many rows changed in it: a page of rows turning 检查中 at
    // once costs one pass, not one per row. Until then the rows changed are
    // filtered with what was found before. A new list is found again at once,
    // before the base class filters it.
    for (const QMetaObject::Connection& change : sourceChanges_) disconnect(change);
    sourceChanges_.clear();
    if (source != nullptr) {
        sourceChanges_ << connect(source, &QAbstractItemModel::modelReset, this,
                                  &FilterBarProxy::FindSameShares);
    }
    table_ = dynamic_cast<const ResultTableModel*>(source);
    Q_ASSERT(source == nullptr || table_ != nullptr);
    QSortFilterProxyModel::setSourceModel(source);
    FindSameShares();
    sameFiltered_ = sameHidden_;
    invalidateRowsFilter();
    if (source != nullptr) {
        sourceChanges_ << connect(source, &QAbstractItemModel::dataChanged, this,
                                  &FilterBarProxy::RecheckSoon)
                       << connect(source, &QAbstractItemModel::rowsInserted, this,
                                  &FilterBarProxy::RecheckSoon)
                       << connect(source, &QAbstractItemModel::rowsRemoved, this,
                                  &FilterBarProxy::RecheckSoon);
    }
}

void FilterBarProxy::RecheckSoon() {
    if (recheckQueued_) return;
    recheckQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            recheckQueued_ = false;
            RecheckSameShares();
        },
        Qt::QueuedConnection);
}

void FilterBarProxy::SetRowFilter(const RowFilter& filter) {
    filter_ = filter;
    FindSameShares();
    sameFiltered_ = sameHidden_;
    invalidateRowsFilter();
}

QString FilterBarProxy::SameSharesText(int others) {
    return QStringLiteral("（另有 %1 条相同分享）").arg(others);
}

bool FilterBarProxy::PassesRules(const ResultEntry* row) const {
    if (row == nullptr || ResultTableModel::OrderOf(*row) == 0) return false;
    if (filter_.Empty()) return true;
    return filter_.Accepts(row->title, row->cloudId, row->state,
                           row->source == 0 ? QStringLiteral("site") : row->sourceName);
}

void FilterBarProxy::FindSameShares() {
    sameHidden_.clear();
    sameOthers_.clear();
    sameSources_.clear();
    if (table_ == nullptr) return;
    // The row listed for a share is the first of its rows in the site's order.
    struct First {
        int row;
        qlonglong order;
        int rows;  // how many rows have the share
    };
    // The keys point into the rows' links, which stay as they are during the pass.
    QHash<QByteArray, First> first;
    const int rows = table_->rowCount();
    std::vector<QByteArray> links(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const ResultEntry* entry = table_->Row(row);
        if (entry == nullptr || entry->openLink.empty() || !PassesRules(entry)) continue;
        QByteArray link = QByteArray::fromRawData(entry->openLink.data(),
                                                  static_cast<qsizetype>(entry->openLink.size()));
        const qlonglong order = ResultTableModel::OrderOf(*entry);
        const auto known = first.find(link);
        if (known == first.end()) {
            first.insert(link, {row, order, 1});
        } else {
            ++known->rows;
            if (order < known->order) {
                known->row = row;
                known->order = order;
            }
        }
        links[static_cast<std::size_t>(row)] = std::move(link);
    }
    for (int row = 0; row < rows; ++row) {
        const QByteArray& link = links[static_cast<std::size_t>(row)];
        if (link.isEmpty()) continue;
        const First& listed = *first.constFind(link);
        if (listed.rows == 1) continue;  // a share only one row has needs no word on it
        // Every source that has the share, in the order of its rows.
        const ResultEntry& entry = *table_->Row(row);
        QStringList& sources = sameSources_[listed.row];
        const QString shown =
            SourceShownName(entry.source == 0 ? QStringLiteral("site") : entry.sourceName);
        if (!sources.contains(shown)) sources.append(shown);
        if (listed.row == row) continue;
        sameHidden_.insert(row);
        ++sameOthers_[listed.row];
    }
    // A share only one source has needs no word on it.
    for (auto it = sameSources_.begin(); it != sameSources_.end();) {
        it = it->size() > 1 ? std::next(it) : sameSources_.erase(it);
    }
}

void FilterBarProxy::RecheckSameShares() {
    FindSameShares();
    if (sameHidden_ == sameFiltered_) return;
    sameFiltered_ = sameHidden_;
    invalidateRowsFilter();
}

QVariant FilterBarProxy::data(const QModelIndex& index, int role) const {
    if (role != Qt::ToolTipRole || sourceModel() == nullptr) {
        return QSortFilterProxyModel::data(index, role);
    }
    const QVariant tip = QSortFilterProxyModel::data(index, role);
    const int row = mapToSource(index).row();
    const int others = SameShares(row);
    if (others == 0) return tip;
    QString text = tip.toString();
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += SameSharesText(others);
    if (const auto sources = sameSources_.find(row); sources != sameSources_.end()) {
        text += QStringLiteral("\n来源：") + sources->join(QStringLiteral("、"));
    }
    return text;
}

bool FilterBarProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return PassesRules(table_ != nullptr ? table_->Row(sourceRow) : nullptr) &&
           !sameHidden_.contains(sourceRow);
}

}  // namespace trevolin
