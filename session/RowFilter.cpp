/*
 * Holds the filter bar's rules over result rows as free functions. State choices convert to
 * display names, to the ids kept in settings and back, and are tested against a row's ShareState.
 * The title text is split into words that must and must not appear, and RowFilter::Accepts
 * combines those with net disk and source tests. StateSortRank gives the order of the state
 * column.
 */
#include "session/RowFilter.h"

#include <QRegularExpression>
#include <algorithm>

namespace trevolin {

QString StateChoiceName(StateChoice choice) {
    switch (choice) {
        case StateChoice::Any:
            return QStringLiteral("全部状态");
        case StateChoice::Alive:
            return QStringLiteral("有效");
        case StateChoice::AliveOrReachable:
            return QStringLiteral("有效或可访问");
        case StateChoice::NeedsCode:
            return QStringLiteral("需提取码");
        case StateChoice::NotDead:
            return QStringLiteral("未失效");
    }
    // Reached only for a value outside the enum, which gets an empty string.
    return {};
}

QString StateChoiceId(StateChoice choice) {
    switch (choice) {
        case StateChoice::Any:
            return QStringLiteral("any");
        case StateChoice::Alive:
            return QStringLiteral("alive");
        case StateChoice::AliveOrReachable:
            return QStringLiteral("alive-or-reachable");
        case StateChoice::NeedsCode:
            return QStringLiteral("needs-code");
        case StateChoice::NotDead:
            return QStringLiteral("not-dead");
    }
    return {};
}

std::optional<StateChoice> StateChoiceOfId(const QString& id) {
    // Searching through StateChoiceId keeps ids and parsing in agreement, so every id written
    // reads back. An unknown or empty id gives nullopt.
    for (StateChoice choice : kEveryStateChoice) {
        if (StateChoiceId(choice) == id) return choice;
    }
    return std::nullopt;
}

bool StateMatches(StateChoice choice, ShareState state) {
    switch (choice) {
        case StateChoice::Any:
            return true;
        case StateChoice::Alive:
            return state == ShareState::Alive;
        case StateChoice::AliveOrReachable:
            return state == ShareState::Alive || state == ShareState::Reachable;
        case StateChoice::NeedsCode:
            return state == ShareState::NeedsCode;
        case StateChoice::NotDead:
            // Unknown, still-checking and failed rows all pass here; only Dead is excluded.
            return state != ShareState::Dead;
    }
    return true;
}

TitleWords ParseTitleWords(const QString& text) {
    TitleWords words;
    // Blanks of any kind part words, the ideographic space included: \s
    // covers it only with Unicode properties on.
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1Char('-'))) {
            // The minus is dropped, so "-trailer" excludes titles containing "trailer". A lone "-"
            // adds nothing to either list.
            if (word.size() > 1) words.absent.append(word.mid(1));
        } else {
            words.present.append(word);
        }
    }
    return words;
}

bool TitleMatches(const TitleWords& words, const QString& title) {
    const auto in = [&title](const QString& word) {
        return title.contains(word, Qt::CaseInsensitive);
    };
    // Plain substring tests, not whole words. With both lists empty, all_of and none_of are both
    // true, so every title matches.
    return std::all_of(words.present.begin(), words.present.end(), in) &&
           std::none_of(words.absent.begin(), words.absent.end(), in);
}

bool RowFilter::Accepts(const QString& title, const QString& rowCloud, ShareState rowState,
                        const QString& rowSource) const {
    // An empty cloud or source in the filter matches every row; otherwise the match must be exact.
    if (!cloud.isEmpty() && rowCloud != cloud) return false;
    if (!source.isEmpty() && rowSource != source) return false;
    return StateMatches(state, rowState) && TitleMatches(words, title);
}

int StateSortRank(ShareState state) {
    // Lower ranks sort first. States still in progress share one rank, and unconfirmed ones share
    // another with the fallback below.
    switch (state) {
        case ShareState::Alive:
            return 0;
        case ShareState::Reachable:
            return 1;
        case ShareState::NeedsCode:
            return 2;
        case ShareState::Unresolved:
        case ShareState::Resolving:
        case ShareState::Checking:
            return 3;
        case ShareState::Unknown:
        case ShareState::NoLink:
        case ShareState::DetailFailed:
            return 4;
        case ShareState::Dead:
            return 5;
    }
    return 4;
}

}  // namespace trevolin
