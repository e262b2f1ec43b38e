#pragma once

// Sorts a result list by a column: column 0 by the share's state (有效 first,
// 已失效 last) and then by title, the other columns by their text; texts
// compare as people read them, numbers in them as numbers (第2份 before
// 第10份). Rows that compare equal keep the site's order.

#include <QCollator>
#include <QSortFilterProxyModel>

namespace trevolin {

class SortProxy final : public QSortFilterProxyModel {
  public:
    explicit SortProxy(QObject* parent = nullptr);

    // Sorts by `column`, reversed when `descending`; -1 for the site's order.
    void SetSort(int column, bool descending);
    [[nodiscard]] int SortColumn() const { return sortColumn_; }
    // For rows that do not come in the site's order (the rows loaded come in
    // the order their pages arrived): with no column they are put in it.
    void SetSortsSiteOrder(bool on);

  protected:
    [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    void ApplySort();

    QCollator collator_;
    int sortColumn_ = -1;
    bool descending_ = false;
    bool sortsSiteOrder_ = false;
};

}  // namespace trevolin
