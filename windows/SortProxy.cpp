#include "windows/SortProxy.h"

#include <QLocale>

#include "session/ResultTableModel.h"
#include "session/RowFilter.h"
#include "session/ShareState.h"

namespace trevolin {
namespace {

// The user's locale orders the texts; where the environment names none (C,
// POSIX), whose collation is by character code, the titles' own Chinese does.
QLocale CollationLocale() {
    const QLocale user;
    return user.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : user;
}

}  // namespace

SortProxy::SortProxy(QObject* parent)
    : QSortFilterProxyModel(parent), collator_(CollationLocale()) {
    collator_.setNumericMode(true);
    // A row whose state changes moves to its place as soon as it does.
    setDynamicSortFilter(true);
}

void SortProxy::SetSort(int column, bool descending) {
    sortColumn_ = column;
    descending_ = descending;
    ApplySort();
}

void SortProxy::SetSortsSiteOrder(bool on) {
    sortsSiteOrder_ = on;
    ApplySort();
}

void SortProxy::ApplySort() {
    if (sortColumn_ < 0 && !sortsSiteOrder_) {
        sort(-1);
        return;
    }
    // Column 0 stands for whatever lessThan compares; Qt only reverses it, and
    // sorts again by itself only when the column or the order changes.
    const Qt::SortOrder order =
        descending_ && sortColumn_ >= 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
    if (sortColumn() == 0 && sortOrder() == order) {
        invalidate();
    } else {
        sort(0, order);
    }
}

bool SortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QAbstractItemModel& source = *sourceModel();
    const auto cell = [&source](const QModelIndex& index, int column) {
        return source.index(index.row(), column);
    };
    const auto order = [&](const QModelIndex& index) {
        return cell(index, 0).data(ResultTableModel::kSiteOrderRole).toLongLong();
    };
    if (sortColumn_ == 0) {
        const auto rank = [&](const QModelIndex& index) {
            return StateSortRank(
                static_cast<ShareState>(cell(index, 0).data(kShareStateRole).toInt()));
        };
        const int leftRank = rank(left);
        const int rightRank = rank(right);
        if (leftRank != rightRank) return leftRank < rightRank;
    }
    // Column 0 says the same on every row; its ties go by title.
    const int column = sortColumn_ == 0 ? 1 : sortColumn_;
    if (column > 0) {
        const int compared = collator_.compare(cell(left, column).data().toString(),
                                               cell(right, column).data().toString());
        if (compared != 0) return compared < 0;
    }
    return order(left) < order(right);
}

}  // namespace trevolin
