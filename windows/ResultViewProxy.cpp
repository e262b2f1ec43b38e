#include "windows/ResultViewProxy.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>

#include "session/ResultTableModel.h"
#include "session/ShareState.h"
#include "windows/ShareStateIcons.h"

namespace trevolin {
namespace {

ShareState StateAt(const QAbstractItemModel& model, int row) {
    return static_cast<ShareState>(model.data(model.index(row, 0), kShareStateRole).toInt());
}

}  // namespace

ResultViewProxy::ResultViewProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // Titles sort as people read them, not by their character codes.
    setSortLocaleAware(true);
    // A row whose state turns to dead leaves the view as soon as it does.
    setDynamicSortFilter(true);
    // A new list: the rows the user was at are other rows now.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        kept_.clear();
        selected_ = -1;
        pointed_ = -1;
    });
}

void ResultViewProxy::SetHideDead(bool hide) {
    if (hide == hideDead_) return;
    hideDead_ = hide;
    kept_.clear();
    holding_ = false;
    invalidateFilter();
    holding_ = true;
}

void ResultViewProxy::setSourceModel(QAbstractItemModel* source) {
    // Rows that stand for others are found again once per turn of the event
    // loop, however many rows changed in it: a page of rows turning
    // 检查中 at once costs one pass, not one per row. Until then the rows
    // changed are filtered with what was found before. A new list is found
    // again at once, before the base class filters it.
    if (source != nullptr) {
        connect(source, &QAbstractItemModel::modelReset, this, [this] { sameStale_ = true; });
    }
    QSortFilterProxyModel::setSourceModel(source);
    if (source != nullptr) {
        connect(source, &QAbstractItemModel::dataChanged, this, &ResultViewProxy::RecheckSoon);
        connect(source, &QAbstractItemModel::rowsInserted, this, &ResultViewProxy::RecheckSoon);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &ResultViewProxy::RecheckSoon);
    }
}

void ResultViewProxy::RecheckSoon() {
    if (!loadedRows_ || recheckQueued_) return;
    recheckQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            recheckQueued_ = false;
            sameStale_ = true;
            RecheckSameShares();
        },
        Qt::QueuedConnection);
}

void ResultViewProxy::SetLoadedRows(bool on) {
    loadedRows_ = on;
    sameStale_ = true;
    invalidateRowsFilter();
    sameFiltered_ = sameHidden_;
    ApplySort();
}

void ResultViewProxy::SetRowFilter(const RowFilter& filter) {
    filter_ = filter;
    sameStale_ = true;
    invalidateRowsFilter();
    sameFiltered_ = sameHidden_;
}

void ResultViewProxy::SetSort(int column, bool descending) {
    sortColumn_ = column;
    descending_ = descending;
    ApplySort();
}

void ResultViewProxy::ApplySort() {
    // The page shown is in the site's order as it comes; the rows loaded are
    // in the order their pages arrived, so they are always sorted.
    if (sortColumn_ < 0 && !loadedRows_) {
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

int ResultViewProxy::SameShares(int sourceRow) const {
    if (!loadedRows_) return 0;
    if (sameStale_) FindSameShares();
    return sameOthers_.value(sourceRow, 0);
}

QString ResultViewProxy::SameSharesText(int others) {
    return QStringLiteral("（另有 %1 条相同分享）").arg(others);
}

bool ResultViewProxy::PassesRules(int sourceRow) const {
    const QAbstractItemModel& source = *sourceModel();
    const QModelIndex cell = source.index(sourceRow, 0);
    if (source.data(cell, ResultTableModel::kSiteOrderRole).toLongLong() == 0) return false;
    if (filter_.Empty()) return true;
    return filter_.Accepts(source.index(sourceRow, 1).data().toString(),
                           source.data(cell, ResultTableModel::kCloudRole).toString(),
                           StateAt(source, sourceRow));
}

void ResultViewProxy::FindSameShares() const {
    sameStale_ = false;
    sameHidden_.clear();
    sameOthers_.clear();
    if (!loadedRows_ || sourceModel() == nullptr) return;
    const QAbstractItemModel& source = *sourceModel();
    // The row listed for a share is the first of its rows in the site's order.
    struct First {
        int row;
        qlonglong order;
    };
    QHash<QByteArray, First> first;
    const int rows = source.rowCount();
    std::vector<QByteArray> links(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const QModelIndex cell = source.index(row, 0);
        QByteArray link = source.data(cell, ResultTableModel::kOpenLinkRole).toByteArray();
        if (link.isEmpty() || !PassesRules(row)) continue;
        const qlonglong order = source.data(cell, ResultTableModel::kSiteOrderRole).toLongLong();
        const auto known = first.find(link);
        if (known == first.end()) {
            first.insert(link, {row, order});
        } else if (order < known->order) {
            *known = {row, order};
        }
        links[static_cast<std::size_t>(row)] = std::move(link);
    }
    for (int row = 0; row < rows; ++row) {
        const QByteArray& link = links[static_cast<std::size_t>(row)];
        if (link.isEmpty()) continue;
        const int listed = first.value(link).row;
        if (listed == row) continue;
        sameHidden_.insert(row);
        ++sameOthers_[listed];
    }
}

void ResultViewProxy::RecheckSameShares() {
    if (!loadedRows_) return;
    if (sameStale_) FindSameShares();
    if (sameHidden_ == sameFiltered_) return;
    sameFiltered_ = sameHidden_;
    invalidateRowsFilter();
}

bool ResultViewProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QAbstractItemModel& source = *sourceModel();
    const auto order = [&source](const QModelIndex& index) {
        return source.data(source.index(index.row(), 0), ResultTableModel::kSiteOrderRole)
            .toLongLong();
    };
    const auto text = [&source](const QModelIndex& index, int column) {
        return source.index(index.row(), column).data().toString();
    };
    if (sortColumn_ == 0) {
        const int leftRank = StateSortRank(StateAt(source, left.row()));
        const int rightRank = StateSortRank(StateAt(source, right.row()));
        if (leftRank != rightRank) return leftRank < rightRank;
    }
    // Column 0 says the same on every row; its ties go by title.
    const int column = sortColumn_ == 0 ? 1 : sortColumn_;
    if (column > 0) {
        const int compared = text(left, column).localeAwareCompare(text(right, column));
        if (compared != 0) return compared < 0;
    }
    return order(left) < order(right);
}

int ResultViewProxy::HiddenRows() const {
    return sourceModel() != nullptr ? sourceModel()->rowCount() - rowCount() : 0;
}

void ResultViewProxy::HoldRowsOf(QAbstractItemView* view) {
    view_ = view;
    viewport_ = view->viewport();
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    connect(view->viewport(), &QObject::destroyed, this, [this] {
        viewport_ = nullptr;
        pointerInside_ = false;
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                selected_ = current.isValid() ? mapToSource(current).row() : -1;
                Release();
            });
    // Rows coming and going move other rows under the pointer.
    connect(this, &QAbstractItemModel::rowsInserted, this, &ResultViewProxy::FollowPointer);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ResultViewProxy::FollowPointer);
    connect(this, &QAbstractItemModel::modelReset, this, &ResultViewProxy::FollowPointer);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ResultViewProxy::FollowPointer);
}

bool ResultViewProxy::eventFilter(QObject* watched, QEvent* event) {
    if (viewport_ != nullptr && watched == viewport_) {
        if (event->type() == QEvent::MouseMove) {
            pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            pointerInside_ = true;
            FollowPointer();
        } else if (event->type() == QEvent::Leave) {
            pointerInside_ = false;
            pointed_ = -1;
            Release();
        }
    }
    return QSortFilterProxyModel::eventFilter(watched, event);
}

void ResultViewProxy::FollowPointer() {
    if (!pointerInside_ || view_.isNull()) return;
    const QModelIndex under = view_->indexAt(pointer_);
    pointed_ = under.isValid() ? mapToSource(under).row() : -1;
}

void ResultViewProxy::Release() {
    bool released = false;
    for (auto row = kept_.begin(); row != kept_.end();) {
        if (*row == selected_ || *row == pointed_) {
            ++row;
        } else {
            row = kept_.erase(row);
            released = true;
        }
    }
    // After the click or key that moved the selection is done with the rows.
    if (released) {
        QMetaObject::invokeMethod(
            this, [this] { invalidateRowsFilter(); }, Qt::QueuedConnection);
    }
}

QVariant ResultViewProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole && loadedRows_ && sourceModel() != nullptr) {
        const QVariant tip = QSortFilterProxyModel::data(index, role);
        const int others = SameShares(mapToSource(index).row());
        if (others == 0) return tip;
        const QString text = tip.toString();
        return text.isEmpty() ? SameSharesText(others)
                              : text + QLatin1Char('\n') + SameSharesText(others);
    }
    if (role == Qt::DecorationRole && index.column() == 0 && sourceModel() != nullptr) {
        const QIcon icon = ShareStateIcon(StateAt(*sourceModel(), mapToSource(index).row()));
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return QSortFilterProxyModel::data(index, role);
}

bool ResultViewProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (loadedRows_ && sourceModel() != nullptr) {
        if (!PassesRules(sourceRow)) return false;
        if (sameStale_) FindSameShares();
        if (sameHidden_.contains(sourceRow)) return false;
    }
    if (!hideDead_ || sourceModel() == nullptr ||
        StateAt(*sourceModel(), sourceRow) != ShareState::Dead) {
        return true;
    }
    if (kept_.contains(sourceRow)) return true;
    if (holding_ && (sourceRow == selected_ || sourceRow == pointed_)) {
        kept_.insert(sourceRow);
        return true;
    }
    return false;
}

}  // namespace trevolin
