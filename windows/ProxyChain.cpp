#include "windows/ProxyChain.h"

#include <QAbstractProxyModel>
#include <QVarLengthArray>

namespace trevolin {

QModelIndex MapDown(QModelIndex index, const QAbstractItemModel* below) {
    while (index.isValid() && index.model() != below) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
        if (proxy == nullptr) return {};
        index = proxy->mapToSource(index);
    }
    return index;
}

QModelIndex MapUp(const QModelIndex& index, const QAbstractItemModel* above) {
    // The proxies from `above` down to the index's model, mapped through bottom first.
    QVarLengthArray<const QAbstractProxyModel*, 4> proxies;
    for (const QAbstractItemModel* model = above; model != index.model();) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
        if (proxy == nullptr) return {};
        proxies.push_back(proxy);
        model = proxy->sourceModel();
    }
    QModelIndex mapped = index;
    for (auto proxy = proxies.crbegin(); proxy != proxies.crend() && mapped.isValid(); ++proxy) {
        mapped = (*proxy)->mapFromSource(mapped);
    }
    return mapped;
}

const QAbstractItemModel* BottomModel(const QAbstractItemModel* model) {
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        if (proxy->sourceModel() == nullptr) break;
        model = proxy->sourceModel();
    }
    return model;
}

}  // namespace trevolin
