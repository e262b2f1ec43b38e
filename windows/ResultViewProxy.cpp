#include "windows/ResultViewProxy.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>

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
    if (role == Qt::DecorationRole && index.column() == 0 && sourceModel() != nullptr) {
        const QIcon icon = ShareStateIcon(StateAt(*sourceModel(), mapToSource(index).row()));
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return QSortFilterProxyModel::data(index, role);
}

bool ResultViewProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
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
