#include "windows/FilterBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "windows/ElidingLabel.h"
#include "windows/PlainToolTip.h"

namespace trevolin {

QString CloudChoiceText(const QString& cloud, int rows) {
    return cloud + QLatin1Char(' ') + QString::number(rows);
}

QString FilterSummaryText(const LoadedPages& loaded, int shown) {
    if (loaded.firstPage <= 0) return QStringLiteral("筛选：尚未搜索");
    QString pages = loaded.firstPage == loaded.lastPage
                        ? QString::number(loaded.firstPage)
                        : QStringLiteral("%1-%2").arg(loaded.firstPage).arg(loaded.lastPage);
    // Pages a jump skipped are not loaded yet.
    if (loaded.pages < loaded.lastPage - loaded.firstPage + 1) {
        pages += QStringLiteral(" 页中的 %1").arg(loaded.pages);
    }
    QString text =
        QStringLiteral("筛选：第 %1 页共 %2 条，显示 %3 条").arg(pages).arg(loaded.rows).arg(shown);
    if (loaded.failed > 0) text += QStringLiteral("；%1 页加载失败").arg(loaded.failed);
    return text;
}

FilterBar::FilterBar(QWidget* parent)
    : QWidget(parent),
      words_(new QLineEdit(this)),
      clouds_(new QComboBox(this)),
      states_(new QComboBox(this)),
      sources_(new QComboBox(this)),
      summary_(new ElidingLabel(this)),
      more_(new QPushButton(QStringLiteral("加载更多页"), this)) {
    setObjectName(QStringLiteral("filterBar"));
    words_->setObjectName(QStringLiteral("filterWords"));
    clouds_->setObjectName(QStringLiteral("filterCloud"));
    states_->setObjectName(QStringLiteral("filterState"));
    sources_->setObjectName(QStringLiteral("filterSource"));
    sources_->addItem(QStringLiteral("全部来源"), QString());
    sources_->setToolTip(QStringLiteral("来源：各来源的条数和状态"));
    sources_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sources_->hide();
    summary_->setObjectName(QStringLiteral("filterSummary"));
    more_->setObjectName(QStringLiteral("loadMorePages"));

    words_->setPlaceholderText(QStringLiteral("标题中的词，-词 排除"));
    words_->setToolTip(QStringLiteral("标题须含每个词（不分大小写）；以 - 开头的词不得出现"));
    words_->setClearButtonEnabled(true);
    clouds_->setToolTip(QStringLiteral("网盘：已加载的行中各网盘的条数"));
    clouds_->addItem(QStringLiteral("全部网盘"), QString());
    clouds_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    states_->setToolTip(QStringLiteral("分享状态"));
    for (StateChoice choice : kEveryStateChoice) {
        states_->addItem(StateChoiceName(choice), StateChoiceId(choice));
    }
    more_->setToolTip(QStringLiteral("再加载其后 5 页（列表滚到底时也会加载）"));
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(4);
    row->addWidget(words_, 3);
    row->addWidget(clouds_);
    row->addWidget(states_);
    row->addWidget(sources_);
    row->addWidget(summary_, 4);
    row->addWidget(more_);

    connect(words_, &QLineEdit::textChanged, this, &FilterBar::filterChanged);
    connect(clouds_, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(states_, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(sources_, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(more_, &QPushButton::clicked, this, &FilterBar::moreRequested);
}

QString FilterBar::Cloud() const { return clouds_->currentData().toString(); }

StateChoice FilterBar::State() const {
    return StateChoiceOfId(states_->currentData().toString()).value_or(StateChoice::Any);
}

QString FilterBar::Source() const { return sources_->currentData().toString(); }

RowFilter FilterBar::Filter() const {
    return {ParseTitleWords(words_->text()), Cloud(), State(), Source()};
}

void FilterBar::SetSources(const std::vector<SourceStatus>& sources) {
    const QSignalBlocker quiet(sources_);
    const QString chosen = Source();
    // Renamed in place and added at the end, like the net disks.
    int item = 1;
    for (const SourceStatus& source : sources) {
        if (item >= sources_->count()) sources_->addItem(QString(), source.name);
        sources_->setItemText(item, SourceChoiceText(source));
        sources_->setItemData(item, source.name);
        // Why it failed is the item's tooltip, as plain text.
        sources_->setItemData(item, source.error.isEmpty() ? QVariant() : QVariant(PlainToolTip(source.error)),
                              Qt::ToolTipRole);
        ++item;
    }
    while (sources_->count() > item) sources_->removeItem(sources_->count() - 1);
    const int index = sources_->findData(chosen);
    sources_->setCurrentIndex(std::max(0, index));
    sources_->setVisible(sources.size() > 1);
    // A source chosen that is gone: every source is listed again.
    if (index < 0 && !chosen.isEmpty()) emit filterChanged();
}

void FilterBar::Restore(const QString& words, const QString& cloud, StateChoice state) {
    const QSignalBlocker quietWords(words_), quietClouds(clouds_), quietStates(states_);
    words_->setText(words);
    if (!cloud.isEmpty() && clouds_->findData(cloud) < 0) {
        clouds_->addItem(CloudChoiceText(cloud, 0), cloud);
    }
    clouds_->setCurrentIndex(std::max(0, clouds_->findData(cloud)));
    states_->setCurrentIndex(std::max(0, states_->findData(StateChoiceId(state))));
    emit filterChanged();
}

void FilterBar::SetCloudCounts(const std::vector<std::pair<QString, int>>& counts) {
    const QSignalBlocker quiet(clouds_);
    const QString chosen = Cloud();
    // Items are renamed in place and added at the end, so that an open list
    // does not jump under the pointer.
    int item = 1;
    const auto list = [this, &item](const QString& cloud, int rows) {
        if (item < clouds_->count()) {
            clouds_->setItemText(item, CloudChoiceText(cloud, rows));
            clouds_->setItemData(item, cloud);
        } else {
            clouds_->addItem(CloudChoiceText(cloud, rows), cloud);
        }
        ++item;
    };
    for (const auto& [cloud, rows] : counts) list(cloud, rows);
    const bool chosenListed =
        chosen.isEmpty() || std::any_of(counts.begin(), counts.end(), [&chosen](const auto& count) {
            return count.first == chosen;
        });
    if (!chosenListed) list(chosen, 0);
    while (clouds_->count() > item) clouds_->removeItem(clouds_->count() - 1);
    clouds_->setCurrentIndex(std::max(0, clouds_->findData(chosen)));
}

void FilterBar::SetSummary(const QString& text) {
    summary_->setText(text);
    summary_->setToolTip(text);
}

}  // namespace trevolin
