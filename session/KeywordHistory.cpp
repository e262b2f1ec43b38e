#include "session/KeywordHistory.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QStringListModel>
#include <algorithm>

#include "store/Store.h"

namespace trevolin {

KeywordHistory::KeywordHistory(std::shared_ptr<Store> store, WallClock now, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      now_(std::move(now)),
      model_(new QStringListModel(this)) {
    QStringList keywords;
    if (store_) {
        const std::vector<HistoryEntry> history = store_->History();
        keywords.reserve(static_cast<qsizetype>(history.size()));
        for (const HistoryEntry& entry : history) {
            keywords.append(QString::fromStdString(entry.keyword));
        }
        if (!history.empty()) lastRecordedMs_ = history.front().lastUsedMs;
    }
    model_->setStringList(keywords);
}

QStringList KeywordHistory::Keywords() const { return model_->stringList(); }

QStringList KeywordHistory::Matching(const QString& typed) const {
    if (typed.isEmpty()) return {};
    QStringList matching;
    for (const QString& keyword : model_->stringList()) {
        if (keyword.contains(typed, Qt::CaseInsensitive)) matching.append(keyword);
    }
    return matching;
}

void KeywordHistory::Record(const QString& keyword) {
    if (keyword.isEmpty()) return;
    const QModelIndexList same =
        model_->match(model_->index(0, 0), Qt::DisplayRole, keyword, 1, Qt::MatchExactly);
    if (!same.isEmpty()) {
        if (same.first().row() != 0) model_->moveRows({}, same.first().row(), 1, {}, 0);
    } else {
        model_->insertRows(0, 1);
        model_->setData(model_->index(0, 0), keyword);
        if (model_->rowCount() > kHistoryLimit) {
            model_->removeRows(kHistoryLimit, model_->rowCount() - kHistoryLimit);
        }
    }
    lastRecordedMs_ = std::max(now_(), lastRecordedMs_ + 1);
    recordedAt_.insert(keyword, ++changes_);
    if (store_) store_->RecordSearch(keyword.toStdString(), lastRecordedMs_);
}

void KeywordHistory::Forget(const QString& keyword) {
    const QModelIndexList same =
        model_->match(model_->index(0, 0), Qt::DisplayRole, keyword, 1, Qt::MatchExactly);
    if (!same.isEmpty()) model_->removeRows(same.first().row(), 1);
    if (store_) store_->ForgetKeyword(keyword.toStdString());
}

namespace {

// Why the store did not clear, as the window words it.
QString NotClearedText(const SqliteStatus& status) {
    QString why;
    if (status.DiskFull()) {
        why = QStringLiteral("磁盘已满");
    } else if (status.Busy()) {
        why = QStringLiteral("另一个程序正占用历史记录文件");
    } else {
        why = QStringLiteral("写入失败（") + QString::fromStdString(status.message) +
              QStringLiteral("）");
    }
    return QStringLiteral("搜索历史未能清除：") + why;
}

}  // namespace

void KeywordHistory::Clear(std::function<void(const QString&)> notCleared) {
    if (!store_) {
        model_->setStringList({});
        return;
    }
    // The drop-down empties once the store has committed the clear; the
    // store's thread hands the outcome over through a future, read here.
    const quint64 clearedAt = changes_;
    auto promise = std::make_shared<QPromise<SqliteStatus>>();
    auto* watcher = new QFutureWatcher<SqliteStatus>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, clearedAt, notCleared = std::move(notCleared)] {
                watcher->deleteLater();
                // A store closed before writing it gives no outcome: not cleared.
                const SqliteStatus status = watcher->future().resultCount() > 0
                                                ? watcher->result()
                                                : SqliteStatus{SQLITE_ABORT, "store closed"};
                if (!status.ok()) {
                    if (notCleared) notCleared(NotClearedText(status));
                    return;
                }
                // What was searched after the clear was asked for stays.
                QStringList kept;
                for (const QString& keyword : model_->stringList()) {
                    if (recordedAt_.value(keyword, 0) > clearedAt) kept.append(keyword);
                }
                model_->setStringList(kept);
            });
    watcher->setFuture(promise->future());
    promise->start();
    store_->ClearHistory([promise](const SqliteStatus& status) {
        promise->addResult(status);
        promise->finish();
    });
}

}  // namespace trevolin
