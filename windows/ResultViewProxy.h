#pragma once

// Between a model of shares (the result model, the member model) and its
// list: draws each row's share state (kShareStateRole) as an icon in column
// 0, and can hide the rows whose share is dead (隐藏失效资源, the result list
// only). It never reorders rows; the list maps every row the user acts on
// back through it.

#include <QSortFilterProxyModel>

namespace trevolin {

class ResultViewProxy final : public QSortFilterProxyModel {
  public:
    explicit ResultViewProxy(QObject* parent = nullptr);

    void SetHideDead(bool hide);
    [[nodiscard]] bool HideDead() const { return hideDead_; }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow,
                                        const QModelIndex& sourceParent) const override;

  private:
    bool hideDead_ = false;
};

}  // namespace trevolin
