#pragma once

// The keywords searched from the window, most recent first, as the search
// box offers them. Loaded from the store once at start; every change is kept
// here at once and queued to the store, so the window never waits for it.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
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
    // Empties the history once the store has committed that; when it could
    // not, the entries stay and `notCleared` is told why, in a line for the
    // window. Without a store it empties at once.
    void Clear(std::function<void(const QString&)> notCleared = {});

  private:
    std::shared_ptr<Store> store_;
    WallClock now_;
    QStringListModel* model_;
    // Each search is recorded later than the one before, even within one
    // millisecond, so the store keeps their order.
    qint64 lastRecordedMs_ = 0;
    // Which change recorded each keyword last: a clear committed later
    // removes only what was there when it was asked for.
    quint64 changes_ = 0;
    QHash<QString, quint64> recordedAt_;
};

}  // namespace trevolin
