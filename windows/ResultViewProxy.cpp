#include "windows/ResultViewProxy.h"

#include "session/ShareState.h"
#include "windows/ShareStateIcons.h"

namespace trevolin {
namespace {

ShareState StateAt(const QAbstractItemModel& model, int row) {
    return static_cast<ShareState>(
        model.data(model.index(row, 0), kShareStateRole).toInt());
}

}  // namespace

ResultViewProxy::ResultViewProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // A row whose state turns to dead leaves the view as soon as it does.
    setDynamicSortFilter(true);
}

void ResultViewProxy::SetHideDead(bool hide) {
    if (hide == hideDead_) return;
    hideDead_ = hide;
    invalidateFilter();
}

QVariant ResultViewProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == 0 && sourceModel() != nullptr) {
        const QIcon icon = ShareStateIcon(StateAt(*sourceModel(), mapToSource(index).row()));
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return QSortFilterProxyModel::data(index, role);
}

bool ResultViewProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return !hideDead_ || sourceModel() == nullptr ||
           StateAt(*sourceModel(), sourceRow) != ShareState::Dead;
}

}  // namespace trevolin
