#pragma once

// Hides the rows whose share is dead (隐藏失效资源) - except the rows the user
// is at in the list that shows it: a row that turns dead under the pointer or
// the selection stays listed until the user leaves it, so a row never
// vanishes from under either.

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>

class QAbstractItemView;

namespace trevolin {

class DeadRowProxy final : public QSortFilterProxyModel {
  public:
    explicit DeadRowProxy(QObject* parent = nullptr);

    // Turning it on hides every dead row at once, the rows the user is at too.
    void SetHideDead(bool hide);
    [[nodiscard]] bool HideDead() const { return hideDead_; }

    void setSourceModel(QAbstractItemModel* source) override;

    // Keeps the rows the user is at in `view` (which shows this model, or a
    // proxy over it) listed when their verdict turns out dead: the selected
    // row until the selection moves to another row, the row under the
    // pointer until the pointer leaves the list.
    void HoldRowsOf(QAbstractItemView* view);

  protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow,
                                        const QModelIndex& sourceParent) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The row of the model at the bottom of the stack that `index` stands
    // for: proxies under this one may hide and show rows, that row stays.
    [[nodiscard]] int BaseRow(const QModelIndex& index) const;
    // Keeps the rows the user is at that turned dead among `first`..`last` of the source.
    void HoldTurnedDead(const QModelIndex& first, const QModelIndex& last);
    void FollowPointer();
    // Hides the kept rows the user has left.
    void Release();

    bool hideDead_ = false;
    QMetaObject::Connection turnedDead_;
    QPointer<QAbstractItemView> view_;
    // Compared with, never cast: its events still arrive while the view
    // around it is being destroyed and is no item view any more.
    const QObject* viewport_ = nullptr;
    // Rows of the bottom model; -1 for none.
    int selected_ = -1;
    int pointed_ = -1;
    QPoint pointer_;  // in the view's viewport, while the pointer is over it
    bool pointerInside_ = false;
    // Dead rows (of the bottom model) still listed because the user was at
    // them when they turned dead.
    QSet<int> kept_;
};

}  // namespace trevolin
