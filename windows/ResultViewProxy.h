#pragma once

// Between a model of shares (the result model, the member model) and its
// list: draws each row's share state (kShareStateRole) as an icon in column
// 0, and can hide the rows whose share is dead (隐藏失效资源, the result list
// only). It never reorders rows; the list maps every row the user acts on
// back through it.

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>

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
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FollowPointer();
    // Hides the kept rows the user has left.
    void Release();

    bool hideDead_ = false;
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
