#pragma once

// What a result list shows of its model, as a stack of proxies with one job
// each, built and owned here; the list is given this one, the top:
//
//   the model -> FilterBarProxy (the filter bar's list only)
//             -> DeadRowProxy -> SortProxy -> the state icons (this)
//
// The list maps every row the user acts on down through the whole stack, so
// none of them changes which row an action acts on.

#include "session/RowFilter.h"
#include "windows/StateIconProxy.h"

class QAbstractItemView;

namespace trevolin {

class DeadRowProxy;
class FilterBarProxy;
class SortProxy;

class ResultViewProxy final : public StateIconProxy {
  public:
    enum class Rows {
        Page,    // the page shown, in the site's order as it comes
        Loaded,  // every row loaded for the keyword, for the filter bar
    };
    explicit ResultViewProxy(Rows rows = Rows::Page, QObject* parent = nullptr);

    // Puts `source` at the bottom of the stack.
    void setSourceModel(QAbstractItemModel* source) override;

    // 隐藏失效资源; see DeadRowProxy.
    void SetHideDead(bool hide);
    [[nodiscard]] bool HideDead() const;
    void HoldRowsOf(QAbstractItemView* view);
    // How many rows of the model are not listed now.
    [[nodiscard]] int HiddenRows() const;

    // The filter bar's rules; the rows loaded only.
    void SetRowFilter(const RowFilter& filter);

    // Sorts by `column` (column 0 by state, then title), reversed when
    // `descending`; -1 for the site's order.
    void SetSort(int column, bool descending);
    [[nodiscard]] int SortColumn() const;

  private:
    SortProxy* sort_;
    DeadRowProxy* dead_;
    FilterBarProxy* filterBar_ = nullptr;  // the rows loaded only
};

}  // namespace trevolin
