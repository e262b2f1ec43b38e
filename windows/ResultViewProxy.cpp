#include "windows/ResultViewProxy.h"

#include "windows/DeadRowProxy.h"
#include "windows/FilterBarProxy.h"
#include "windows/ProxyChain.h"
#include "windows/SortProxy.h"

namespace trevolin {

ResultViewProxy::ResultViewProxy(Rows rows, QObject* parent)
    : StateIconProxy(parent), sort_(new SortProxy(this)), dead_(new DeadRowProxy(this)) {
    // Made from the top down, so that they are deleted in that order too:
    // none is left showing a level that is gone.
    if (rows == Rows::Loaded) {
        filterBar_ = new FilterBarProxy(this);
        dead_->setSourceModel(filterBar_);
    }
    sort_->setSourceModel(dead_);
    StateIconProxy::setSourceModel(sort_);
    // The rows loaded come in the order their pages arrived.
    if (rows == Rows::Loaded) sort_->SetSortsSiteOrder(true);
}

void ResultViewProxy::setSourceModel(QAbstractItemModel* source) {
    if (filterBar_ != nullptr) {
        filterBar_->setSourceModel(source);
    } else {
        dead_->setSourceModel(source);
    }
}

void ResultViewProxy::SetHideDead(bool hide) { dead_->SetHideDead(hide); }

bool ResultViewProxy::HideDead() const { return dead_->HideDead(); }

void ResultViewProxy::HoldRowsOf(QAbstractItemView* view) { dead_->HoldRowsOf(view); }

int ResultViewProxy::HiddenRows() const {
    const QAbstractItemModel* model = BottomModel(this);
    return model != this ? model->rowCount() - rowCount() : 0;
}

void ResultViewProxy::SetRowFilter(const RowFilter& filter) {
    if (filterBar_ != nullptr) filterBar_->SetRowFilter(filter);
}

void ResultViewProxy::SetSort(int column, bool descending) { sort_->SetSort(column, descending); }

int ResultViewProxy::SortColumn() const { return sort_->SortColumn(); }

}  // namespace trevolin
