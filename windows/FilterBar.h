#pragma once

// The filter bar over every row loaded: words the title must hold, a net
// disk, a state, what it lists and a button for more pages. It only holds
// and reports the user's choices; the window applies them.

#include <QWidget>
#include <utility>
#include <vector>

#include "session/ResultSession.h"
#include "session/RowFilter.h"
#include "session/SourceStatus.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace trevolin {

class ElidingLabel;

class FilterBar final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 28;

    explicit FilterBar(QWidget* parent);

    [[nodiscard]] QLineEdit* Words() const { return words_; }
    [[nodiscard]] QComboBox* Clouds() const { return clouds_; }
    [[nodiscard]] QComboBox* States() const { return states_; }
    // 全部来源, then each source; shown only while there is more than one.
    [[nodiscard]] QComboBox* Sources() const { return sources_; }
    [[nodiscard]] ElidingLabel* Summary() const { return summary_; }
    [[nodiscard]] QPushButton* MoreButton() const { return more_; }

    [[nodiscard]] RowFilter Filter() const;
    // The net disk chosen: its id in the cloud rules, empty for 全部网盘.
    [[nodiscard]] QString Cloud() const;
    [[nodiscard]] StateChoice State() const;
    // The source chosen: its name, empty for 全部来源.
    [[nodiscard]] QString Source() const;
    // Lists the sources with their rows and states; the one chosen stays
    // chosen while it is listed.
    void SetSources(const std::vector<SourceStatus>& sources);
    // What the bar held when the program last ran (the net disk and the
    // source by their ids); filterChanged follows.
    void Restore(const QString& words, const QString& cloud, StateChoice state,
                 const QString& source = {});
    // The net disks the rows loaded are on, with how many rows each; the one
    // chosen stays chosen, listed with 0 when no row is on it.
    void SetCloudCounts(const std::vector<ResultSession::CloudCount>& counts);
    void SetSummary(const QString& text);

  signals:
    void filterChanged();
    void moreRequested();

  private:
    QLineEdit* words_;
    QComboBox* clouds_;
    QComboBox* states_;
    QComboBox* sources_;
    ElidingLabel* summary_;
    QPushButton* more_;
};

// "百度网盘 12"
[[nodiscard]] QString CloudChoiceText(const QString& cloud, int rows);
// "筛选：第 1-5 页共 50 条，显示 12 条" for the pages loaded and the rows
// shown, with the gaps and the failed pages said; with no page loaded, what
// it says then.
[[nodiscard]] QString FilterSummaryText(const LoadedPages& loaded, int shown);

}  // namespace trevolin
