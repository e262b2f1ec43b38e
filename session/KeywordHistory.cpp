#include "session/KeywordHistory.h"

#include <QStringListModel>
#include <algorithm>

#include "session/QtText.h"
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
        for (const HistoryEntry& entry : history) keywords.append(ToQString(entry.keyword));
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
    if (store_) store_->RecordSearch(ToText(keyword), lastRecordedMs_);
}

void KeywordHistory::Forget(const QString& keyword) {
    const QModelIndexList same =
        model_->match(model_->index(0, 0), Qt::DisplayRole, keyword, 1, Qt::MatchExactly);
    if (!same.isEmpty()) model_->removeRows(same.first().row(), 1);
    if (store_) store_->ForgetKeyword(ToText(keyword));
}

void KeywordHistory::Clear() {
    model_->setStringList({});
    if (store_) store_->ClearHistory();
}

}  // namespace trevolin
