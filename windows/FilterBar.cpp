/*
 * Builds one row of filter controls: a words box, net disk, state and source combo boxes, a
 * summary label and a more-pages button. Every edit or choice becomes a single filterChanged
 * signal, and the button raises moreRequested. Filter() and the getters read the current choices
 * back on demand. SetCloudCounts and SetSources rebuild the combo lists after rows load, and
 * Restore puts back saved choices; each of these blocks the combos' signals while it works, and
 * keeps the chosen entry chosen, adding it with a count of 0 when the new list lacks it.
 */
#include "windows/FilterBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "shares/Clouds.h"
#include "windows/ElidingLabel.h"
#include "windows/PlainToolTip.h"

namespace trevolin {

// Name, a space and the row count; used both for counted net disks and for a kept choice listed
// with 0.
QString CloudChoiceText(const QString& cloud, int rows) {
    return cloud + QLatin1Char(' ') + QString::number(rows);
}

QString FilterSummaryText(const LoadedPages& loaded, int shown) {
    // A firstPage of 0 or below means nothing has been searched, and the other fields are then
    // ignored.
    if (loaded.firstPage <= 0) return QStringLiteral("筛选：尚未搜索");
    QString pages = loaded.firstPage == loaded.lastPage
                        ? QString::number(loaded.firstPage)
                        : QStringLiteral("%1-%2").arg(loaded.firstPage).arg(loaded.lastPage);
    // Pages a jump skipped are not loaded yet.
    if (loaded.pages < loaded.lastPage - loaded.firstPage + 1) {
        // Example: firstPage 3 and lastPage 7 span 5 pages; with only 2 loaded, the pages part
        // reads "3-7 页中的 2".
        pages += QStringLiteral(" 页中的 %1").arg(loaded.pages);
    }
    QString text =
        QStringLiteral("筛选：第 %1 页共 %2 条，显示 %3 条").arg(pages).arg(loaded.rows).arg(shown);
    // The failed count is appended only when it is positive.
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
    // Each control gets an object name, by which findChild or a style sheet can reach it.
    setObjectName(QStringLiteral("filterBar"));
    words_->setObjectName(QStringLiteral("filterWords"));
    clouds_->setObjectName(QStringLiteral("filterCloud"));
    states_->setObjectName(QStringLiteral("filterState"));
    sources_->setObjectName(QStringLiteral("filterSource"));
    // Item 0 carries empty data, which Source() reports as no source chosen; SetSources keeps this
    // item and rewrites only from index 1.
    sources_->addItem(QStringLiteral("全部来源"), QString());
    sources_->setToolTip(QStringLiteral("来源：各来源的条数和状态"));
    sources_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Stays hidden until SetSources lists more than one source.
    sources_->hide();
    summary_->setObjectName(QStringLiteral("filterSummary"));
    more_->setObjectName(QStringLiteral("loadMorePages"));

    words_->setPlaceholderText(QStringLiteral("标题中的词，-词 排除"));
    words_->setToolTip(QStringLiteral("标题须含每个词（不分大小写）；以 - 开头的词不得出现"));
    words_->setClearButtonEnabled(true);
    clouds_->setToolTip(QStringLiteral("网盘：已加载的行中各网盘的条数"));
    // Same pattern as the sources: empty data in item 0 means every net disk, and SetCloudCounts
    // rewrites only from index 1.
    clouds_->addItem(QStringLiteral("全部网盘"), QString());
    clouds_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    states_->setToolTip(QStringLiteral("分享状态"));
    for (StateChoice choice : kEveryStateChoice) {
        // Each state is stored by its id, which State() maps back through StateChoiceOfId.
        states_->addItem(StateChoiceName(choice), StateChoiceId(choice));
    }
    more_->setToolTip(QStringLiteral("再加载其后 5 页（列表滚到底时也会加载）"));
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(4);
    // Stretches 3 and 4 share the spare width between the words box and the summary; the combo
    // boxes and the button keep their size hints.
    row->addWidget(words_, 3);
    row->addWidget(clouds_);
    row->addWidget(states_);
    row->addWidget(sources_);
    row->addWidget(summary_, 4);
    row->addWidget(more_);

    // The signal carries nothing, so the current choices are read back through Filter() or the
    // getters.
    connect(words_, &QLineEdit::textChanged, this, &FilterBar::filterChanged);
    connect(clouds_, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(states_, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(sources_, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(more_, &QPushButton::clicked, this, &FilterBar::moreRequested);
}

QString FilterBar::Cloud() const { return clouds_->currentData().toString(); }

StateChoice FilterBar::State() const {
    // An id that matches no StateChoice falls back to StateChoice::Any.
    return StateChoiceOfId(states_->currentData().toString()).value_or(StateChoice::Any);
}

QString FilterBar::Source() const { return sources_->currentData().toString(); }

RowFilter FilterBar::Filter() const {
    return {ParseTitleWords(words_->text()), Cloud(), State(), Source()};
}

void FilterBar::SetSources(const std::vector<SourceStatus>& sources) {
    // The blocker keeps renaming, removing and reselecting items from emitting
    // currentIndexChanged, so the rebuild raises no filterChanged.
    const QSignalBlocker quiet(sources_);
    // Read before any item is rewritten, because setItemData on the current item would change what
    // Source() returns.
    const QString chosen = Source();
    // Renamed in place and added at the end, like the net disks.
    int item = 1;
    // A copy, because a chosen source that is absent from the new list is appended to it.
    std::vector<SourceStatus> listed = sources;
    // The source chosen stays chosen, listed with 0, while it takes no part.
    if (!chosen.isEmpty() &&
        std::none_of(listed.begin(), listed.end(),
                     [&chosen](const SourceStatus& source) { return source.name == chosen; })) {
        SourceStatus& absent = listed.emplace_back();
        absent.name = chosen;
        // A chosen source named site is marked as the site itself; its other fields keep their
        // defaults.
        absent.site = chosen == QLatin1String("site");
    }
    for (const SourceStatus& source : listed) {
        // Items past the current count are appended; existing items are rewritten in place.
        if (item >= sources_->count()) sources_->addItem(QString(), source.name);
        sources_->setItemText(item, SourceChoiceText(source));
        sources_->setItemData(item, source.name);
        // Why it failed is the item's tooltip, as plain text.
        sources_->setItemData(item, source.error.isEmpty() ? QVariant() : QVariant(PlainToolTip(source.error)),
                              Qt::ToolTipRole);
        ++item;
    }
    while (sources_->count() > item) sources_->removeItem(sources_->count() - 1);
    // An empty choice matches item 0's empty data; std::max turns a miss (-1) into item 0, the all
    // entry.
    sources_->setCurrentIndex(std::max(0, sources_->findData(chosen)));
    // A chosen but absent source counts toward the size, so the box stays visible while that
    // source is chosen.
    sources_->setVisible(listed.size() > 1);
}

namespace {

// The name of the net disk of this id in the cloud rules; the id itself for
// one they do not know.
QString CloudNameOf(const QString& id) {
    const CloudRule* rule = ProcessCloudRules().RuleById(id.toStdString());
    return rule != nullptr ? QString::fromStdString(rule->cloud.name) : id;
}

// A net disk kept by its id; a name kept by an earlier version is read as
// the id of the net disk of that name.
QString CloudIdOf(const QString& kept) {
    // An empty value or a known id is returned unchanged; otherwise the rules are searched by
    // name, and a value that matches no rule is kept as it is.
    if (kept.isEmpty() || ProcessCloudRules().RuleById(kept.toStdString()) != nullptr) return kept;
    for (const CloudRule& rule : ProcessCloudRules().Rules()) {
        if (QString::fromStdString(rule.cloud.name) == kept) return QString::fromStdString(rule.cloud.id);
    }
    return kept;
}

}  // namespace

void FilterBar::Restore(const QString& words, const QString& keptCloud, StateChoice state,
                        const QString& source) {
    // All four controls are blocked, so setting them emits nothing before the single filterChanged
    // at the end.
    const QSignalBlocker quietWords(words_), quietClouds(clouds_), quietStates(states_),
        quietSources(sources_);
    words_->setText(words);
    const QString cloud = CloudIdOf(keptCloud);
    // A kept net disk not yet listed is added with 0 rows, so it can be chosen before any rows
    // load; SetCloudCounts then keeps it while it stays chosen.
    if (!cloud.isEmpty() && clouds_->findData(cloud) < 0) {
        clouds_->addItem(CloudChoiceText(CloudNameOf(cloud), 0), cloud);
    }
    clouds_->setCurrentIndex(std::max(0, clouds_->findData(cloud)));
    states_->setCurrentIndex(std::max(0, states_->findData(StateChoiceId(state))));
    if (!source.isEmpty() && sources_->findData(source) < 0) {
        // A kept source that is not listed is added the same way, under its shown name with 0.
        sources_->addItem(SourceShownName(source) + QStringLiteral(" 0"), source);
    }
    sources_->setCurrentIndex(std::max(0, sources_->findData(source)));
    emit filterChanged();
}

void FilterBar::SetCloudCounts(const std::vector<ResultSession::CloudCount>& counts) {
    const QSignalBlocker quiet(clouds_);
    // Captured before the lambda rewrites items, since renaming the current item changes Cloud().
    const QString chosen = Cloud();
    // Items are renamed in place and added at the end, so that an open list
    // does not jump under the pointer.
    int item = 1;
    // Rewrites the next item or appends one; item counts the entries placed so far, starting after
    // the all entry.
    const auto list = [this, &item](const QString& id, const QString& name, int rows) {
        if (item < clouds_->count()) {
            clouds_->setItemText(item, CloudChoiceText(name, rows));
            clouds_->setItemData(item, id);
        } else {
            clouds_->addItem(CloudChoiceText(name, rows), id);
        }
        ++item;
    };
    for (const ResultSession::CloudCount& count : counts) list(count.id, count.name, count.rows);
    const bool chosenListed =
        chosen.isEmpty() || std::any_of(counts.begin(), counts.end(), [&chosen](const auto& count) {
            return count.id == chosen;
        });
    // Example: chosen id X with counts for A and B only gives items A and B, then X with 0, which
    // is reselected below.
    if (!chosenListed) list(chosen, CloudNameOf(chosen), 0);
    while (clouds_->count() > item) clouds_->removeItem(clouds_->count() - 1);
    clouds_->setCurrentIndex(std::max(0, clouds_->findData(chosen)));
}

void FilterBar::SetSummary(const QString& text) {
    summary_->setText(text);
    summary_->setToolTip(text);
}

}  // namespace trevolin
