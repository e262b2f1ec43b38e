#pragma once

// The keywords searched from the window, most recent first, as the search
// box offers them. Loaded from the store once at start; every change is kept
// here at once and queued to the store, so the window never waits for it.

#include <QObject>
#include <QStringList>
#include <memory>

#include "session/ShareMemory.h"

class QStringListModel;

namespace trevolin {

class Store;

class KeywordHistory : public QObject {
    Q_OBJECT

  public:
    // `store` may be null: the history then lasts as long as the run.
    explicit KeywordHistory(std::shared_ptr<Store> store, WallClock now = SystemWallClock(),
                            QObject* parent = nullptr);

    // One keyword a row, most recent first.
    [[nodiscard]] QStringListModel* Model() const { return model_; }
    [[nodiscard]] QStringList Keywords() const;
    // The keywords holding `typed`, in any letter case, most recent first;
    // none for an empty `typed`.
    [[nodiscard]] QStringList Matching(const QString& typed) const;

    // A search with `keyword` was made: it comes first, counted once more.
    void Record(const QString& keyword);
    void Forget(const QString& keyword);
    void Clear();

  private:
    std::shared_ptr<Store> store_;
    WallClock now_;
    QStringListModel* model_;
    // Each search is recorded later than the one before, even within one
    // millisecond, so the store keeps their order.
    qint64 lastRecordedMs_ = 0;
};

}  // namespace trevolin
