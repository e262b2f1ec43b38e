/*
 * Overrides only column 0's decoration, drawing it from the row's kShareStateRole value in the
 * source model. Every other role and column passes through the identity proxy unchanged.
 */
#include "windows/StateIconProxy.h"

#include "session/ShareState.h"
#include "windows/ShareStateIcons.h"

namespace trevolin {

StateIconProxy::StateIconProxy(QObject* parent) : QIdentityProxyModel(parent) {}

QVariant StateIconProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == 0 && sourceModel() != nullptr) {
        const auto state = static_cast<ShareState>(
            sourceModel()->data(mapToSource(index), kShareStateRole).toInt());
        const QIcon icon = ShareStateIcon(state);
        // A null icon becomes an empty variant, so the view draws nothing there.
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return QIdentityProxyModel::data(index, role);
}

}  // namespace trevolin
