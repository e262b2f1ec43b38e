#pragma once

// Between a model of shares (the result model, the member model) and its
// list: draws each row's share state (kShareStateRole) as an icon in column
// 0, and can hide the rows whose share is dead (隐藏失效资源, the result
// lists only). The result lists' proxies also sort by a column, and the
// filter bar's one filters by its rules and keeps one row per share. The
// list maps every row the user acts on back through it, so neither changes
// which row an action acts on.

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>

#include "session/RowFilter.h"

class QAbstractItemView;

namespace trevolin {

class ResultViewProxy final : public QSortFilterProxyModel {
  public:
    explicit ResultViewProxy(QObject* parent = nullptr);

    // Turning it on hides every dead row at once.
    void SetHideDead(bool hide);
    [[nodiscard]] bool HideDead() const { return hideDead_; }
    // How many rows of the source are hidden now.
    [[nodiscard]] int HiddenRows() const;

    // The filter bar's view of every row loaded: rows listed no more are
    // hidden, rows come in the site's order over all pages, `filter` decides
    // which are listed, and rows whose share link is the same are listed once
    // (the first in the site's order), their number in its tooltip.
    void SetLoadedRows(bool on);
    void SetRowFilter(const RowFilter& filter);
    // Sorts by `column` (column 0 by state, then title), reversed when
    // `descending`; -1 for the site's order.
    void SetSort(int column, bool descending);
    [[nodiscard]] int SortColumn() const { return sortColumn_; }
    // How many other rows with the same share link a listed row stands for.
    [[nodiscard]] int SameShares(int sourceRow) const;
    // "（另有 2 条相同分享）"
    [[nodiscard]] static QString SameSharesText(int others);

    void setSourceModel(QAbstractItemModel* source) override;

    // Keeps the rows the user is at in `view` (which shows this model) listed
    // when their verdict turns out dead: the selected row until the selection
    // moves to another row, the row under the pointer until the pointer
    // leaves the list. A row never vanishes from under the pointer or the
    // selection that way.
    void HoldRowsOf(QAbstractItemView* view);

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow,
                                        const QModelIndex& sourceParent) const override;
    [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    [[nodiscard]] bool PassesRules(int sourceRow) const;
    // Finds the rows that stand for others of the same share.
    void FindSameShares() const;
    // After a change in the source: rows whose sameness changed are filtered again.
    void RecheckSameShares();
    // The same, once the changes of this turn of the event loop are in.
    void RecheckSoon();
    void ApplySort();
    void FollowPointer();
    // Hides the kept rows the user has left.
    void Release();

    bool hideDead_ = false;
    bool loadedRows_ = false;
    RowFilter filter_;
    int sortColumn_ = -1;
    bool descending_ = false;
    // Rows hidden for another row of the same share, and how many others a
    // listed row stands for; found again after every change of the source.
    mutable QSet<int> sameHidden_;
    mutable QHash<int, int> sameOthers_;
    mutable bool sameStale_ = true;
    bool recheckQueued_ = false;
    QSet<int> sameFiltered_;  // sameHidden_ as the rows were last filtered with
    QPointer<QAbstractItemView> view_;
    // Compared with, never cast: its events still arrive while the view
    // around it is being destroyed and is no item view any more.
    const QObject* viewport_ = nullptr;
    int selected_ = -1;  // source rows; -1 for none
    int pointed_ = -1;
    QPoint pointer_;  // in the view's viewport, while the pointer is over it
    bool pointerInside_ = false;
    bool holding_ = true;  // false while hiding is turned on
    // Dead rows still listed because the user was at them when they turned
    // dead; the filter adds to it as it finds them.
    mutable QSet<int> kept_;
};

}  // namespace trevolin
