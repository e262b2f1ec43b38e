/*
 * Pairs each verdict with a stable id and a Chinese display name in one table, read both ways: by
 * verdict for the id or name, and by id back to a verdict.
 */
#include <iterator>

#include "shares/Verdict.h"

namespace trevolin {
namespace {

struct VerdictWords {
    Verdict verdict;
    const char* id;
    const char* name;
};
constexpr VerdictWords kVerdictWords[] = {
    {Verdict::Alive, "alive", "有效"},         {Verdict::Reachable, "reachable", "可访问"},
    {Verdict::Dead, "dead", "已失效"},         {Verdict::NeedsCode, "needs-code", "需提取码"},
    {Verdict::Unknown, "unknown", "未能确认"},
};
// The table must have as many rows as kEveryVerdict has verdicts.
static_assert(std::size(kVerdictWords) == std::size(kEveryVerdict));

const VerdictWords& WordsOf(Verdict verdict) {
    for (const VerdictWords& words : kVerdictWords) {
        if (words.verdict == verdict) return words;
    }
    // A verdict not found in the table falls back to the last row, Unknown's.
    return kVerdictWords[std::size(kVerdictWords) - 1];
}

}  // namespace

const char* VerdictId(Verdict verdict) { return WordsOf(verdict).id; }

const char* VerdictName(Verdict verdict) { return WordsOf(verdict).name; }

std::optional<Verdict> VerdictOfId(std::string_view id) {
    for (const VerdictWords& words : kVerdictWords) {
        if (id == words.id) return words.verdict;
    }
    // An id must match a row's id exactly; anything else gives no verdict.
    return std::nullopt;
}

}  // namespace trevolin
