#include "windows/DeadRowProxy.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>

#include "session/ShareState.h"
#include "windows/ProxyChain.h"

namespace trevolin {
namespace {

bool IsDead(const QModelIndex& cell) {
    return static_cast<ShareState>(cell.siblingAtColumn(0).data(kShareStateRole).toInt()) ==
           ShareState::Dead;
}

}  // namespace

DeadRowProxy::DeadRowProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // A row whose state turns to dead leaves the view as soon as it does.
    setDynamicSortFilter(true);
    // A new list: the rows the user was at are other rows now.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        kept_.clear();
        selected_ = -1;
        pointed_ = -1;
    });
}

void DeadRowProxy::SetHideDead(bool hide) {
    if (hide == hideDead_) return;
    hideDead_ = hide;
    kept_.clear();
    invalidateRowsFilter();
}

void DeadRowProxy::setSourceModel(QAbstractItemModel* source) {
    // Before the base class filters the changed rows again, so that it finds
    // the rows the user is at already kept.
    disconnect(turnedDead_);
    if (source != nullptr) {
        turnedDead_ =
            connect(source, &QAbstractItemModel::dataChanged, this, &DeadRowProxy::HoldTurnedDead);
    }
    QSortFilterProxyModel::setSourceModel(source);
}

int DeadRowProxy::BaseRow(const QModelIndex& index) const {
    return MapDown(index, BottomModel(this)).row();
}

void DeadRowProxy::HoldTurnedDead(const QModelIndex& first, const QModelIndex& last) {
    if (!hideDead_) return;
    const QAbstractItemModel* bottom = BottomModel(this);
    for (const int row : {selected_, pointed_}) {
        if (row < 0 || kept_.contains(row)) continue;
        const QModelIndex cell = MapUp(bottom->index(row, 0), sourceModel());
        if (cell.isValid() && cell.row() >= first.row() && cell.row() <= last.row() &&
            IsDead(cell)) {
            kept_.insert(row);
        }
    }
}

void DeadRowProxy::HoldRowsOf(QAbstractItemView* view) {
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
                selected_ = current.isValid() ? BaseRow(current) : -1;
                Release();
            });
    // Rows coming and going move other rows under the pointer.
    QAbstractItemModel* shown = view->model();
    connect(shown, &QAbstractItemModel::rowsInserted, this, &DeadRowProxy::FollowPointer);
    connect(shown, &QAbstractItemModel::rowsRemoved, this, &DeadRowProxy::FollowPointer);
    connect(shown, &QAbstractItemModel::modelReset, this, &DeadRowProxy::FollowPointer);
    connect(shown, &QAbstractItemModel::layoutChanged, this, &DeadRowProxy::FollowPointer);
}

bool DeadRowProxy::eventFilter(QObject* watched, QEvent* event) {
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

void DeadRowProxy::FollowPointer() {
    if (!pointerInside_ || view_.isNull()) return;
    const QModelIndex under = view_->indexAt(pointer_);
    pointed_ = under.isValid() ? BaseRow(under) : -1;
}

void DeadRowProxy::Release() {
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

bool DeadRowProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!hideDead_) return true;
    const QModelIndex cell = sourceModel()->index(sourceRow, 0, sourceParent);
    return !IsDead(cell) || kept_.contains(BaseRow(cell));
}

}  // namespace trevolin
