#pragma once

// The filter bar's view of every row loaded for a keyword: rows listed no
// more are hidden, the bar's rules decide which are listed, and rows whose
// share link is the same are listed once (the first in the site's order),
// how many others it stands for in its tooltip.

#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>

#include "session/RowFilter.h"

namespace trevolin {

class ResultTableModel;
struct ResultEntry;

// Its source model is the session's ResultTableModel: the passes over every
// row, made on each turn of the event loop that changed rows, read the rows
// themselves, not their roles.
class FilterBarProxy final : public QSortFilterProxyModel {
  public:
    explicit FilterBarProxy(QObject* parent = nullptr);

    void SetRowFilter(const RowFilter& filter);
    // How many other rows with the same share link a listed row stands for.
    [[nodiscard]] int SameShares(int sourceRow) const { return sameOthers_.value(sourceRow, 0); }
    // "（另有 2 条相同分享）"
    [[nodiscard]] static QString SameSharesText(int others);

    void setSourceModel(QAbstractItemModel* source) override;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow,
                                        const QModelIndex& sourceParent) const override;

  private:
    [[nodiscard]] bool PassesRules(const ResultEntry* row) const;
    // Finds the rows that stand for others of the same share.
    void FindSameShares();
    // After changes in the source: rows whose sameness changed are filtered
    // again, once the changes of this turn of the event loop are in.
    void RecheckSoon();
    void RecheckSameShares();

    const ResultTableModel* table_ = nullptr;
    RowFilter filter_;
    // Rows hidden for another row of the same share, and how many others a
    // listed row stands for.
    QSet<int> sameHidden_;
    QHash<int, int> sameOthers_;
    // The sources of a listed row's share, where more than one has it.
    QHash<int, QStringList> sameSources_;
    QSet<int> sameFiltered_;  // sameHidden_ as the rows were last filtered with
    bool recheckQueued_ = false;
    QList<QMetaObject::Connection> sourceChanges_;
};

}  // namespace trevolin
