#pragma once

// The filter bar's rules over result rows, shared by the window's list and
// the command line: words in the title, a net disk, a state; and the order
// the state column sorts by. Pure functions over plain values.

#include <QString>
#include <QStringList>
#include <optional>

#include "session/ShareState.h"

namespace trevolin {

// The state choice, in the order the bar lists it.
enum class StateChoice {
    Any,               // 全部状态
    Alive,             // 有效
    AliveOrReachable,  // 有效或可访问
    NeedsCode,         // 需提取码
    NotDead,           // 未失效: everything but 已失效
};
inline constexpr StateChoice kEveryStateChoice[] = {StateChoice::Any, StateChoice::Alive,
                                                    StateChoice::AliveOrReachable,
                                                    StateChoice::NeedsCode, StateChoice::NotDead};

// "全部状态", "有效", ...
[[nodiscard]] QString StateChoiceName(StateChoice choice);
// "any", "alive", "alive-or-reachable", "needs-code", "not-dead": how the
// choice is kept in the settings.
[[nodiscard]] QString StateChoiceId(StateChoice choice);
[[nodiscard]] std::optional<StateChoice> StateChoiceOfId(const QString& id);
[[nodiscard]] bool StateMatches(StateChoice choice, ShareState state);

// The words of the text field: each must appear in the title, letter case
// ignored; a word starting with "-" must not. A lone "-" is no word.
struct TitleWords {
    QStringList present;
    QStringList absent;
    [[nodiscard]] bool Empty() const { return present.isEmpty() && absent.isEmpty(); }
};
[[nodiscard]] TitleWords ParseTitleWords(const QString& text);
[[nodiscard]] bool TitleMatches(const TitleWords& words, const QString& title);

// What the bar holds, as it filters.
struct RowFilter {
    TitleWords words;
    QString cloud;  // the net disk's id ("baidu"); empty for every net disk
    StateChoice state = StateChoice::Any;
    QString source;  // the source's name ("site", a server's address); empty for every source

    [[nodiscard]] bool Empty() const {
        return words.Empty() && cloud.isEmpty() && state == StateChoice::Any &&
               source.isEmpty();
    }
    [[nodiscard]] bool Accepts(const QString& title, const QString& cloudId, ShareState state,
                               const QString& sourceName = {}) const;
};

// Where a state sorts in column 0: 有效, 可访问, 需提取码, still being looked
// into, 未能确认 (with the rows whose detail page gave no share), 已失效.
[[nodiscard]] int StateSortRank(ShareState state);

}  // namespace trevolin
