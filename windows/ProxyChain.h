#pragma once

// Walking an index through proxies stacked on a model: a list's view shows
// the top of the stack, and what acts on a row wants the model's own row.

#include <QModelIndex>

class QAbstractItemModel;

namespace trevolin {

// The index of `below` that `index` stands for, mapped down through every
// proxy between index's model and `below`; invalid when `below` is not under it.
[[nodiscard]] QModelIndex MapDown(QModelIndex index, const QAbstractItemModel* below);

// The index of `above` that `index` (of a model under `above`) is shown as;
// invalid when a proxy on the way hides it or `above` is not over it.
[[nodiscard]] QModelIndex MapUp(const QModelIndex& index, const QAbstractItemModel* above);

// The model at the bottom of a stack of proxies; `model` itself when it is no proxy.
[[nodiscard]] const QAbstractItemModel* BottomModel(const QAbstractItemModel* model);

}  // namespace trevolin
