#pragma once

// Between a model of shares (the result model, the member model) and its
// list: draws each row's share state (kShareStateRole) as an icon in column 0.
// Rows and their order are the model's.

#include <QIdentityProxyModel>

namespace trevolin {

class StateIconProxy : public QIdentityProxyModel {
  public:
    explicit StateIconProxy(QObject* parent = nullptr);

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace trevolin
