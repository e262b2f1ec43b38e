#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/RulePattern.h"

#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <utility>

#include "regex/Pcre2Handles.h"
#include "regex/RegexTesting.h"
#include "text/CodePage.h"
#include "text/Iconv.h"

namespace trevolin {
namespace rule_detail {

struct Code {
    pcre2::Code code;
    std::uint32_t groups = 0;  // capture groups, not counting the whole match
    bool jit = false;
};

}  // namespace rule_detail

namespace {

using Clock = std::chrono::steady_clock;

// The callout put before the pattern runs at each start of a match, so a run
// that tries a great many starts, each within PCRE2's limits, still ends when
// its time is up. Leading option verbs such as (*UCP) must stay first.
constexpr std::u16string_view kStartCallout = u"(?C)";

std::size_t LeadingVerbsLength(std::u16string_view pattern) {
    std::size_t at = 0;
    while (pattern.substr(at).starts_with(u"(*")) {
        const std::size_t close = pattern.find(u')', at);
        if (close == std::u16string_view::npos) break;
        at = close + 1;
    }
    return at;
}

// The UTF-8 byte offset of the `units`-th UTF-16 unit of `pattern`.
std::size_t Utf8Offset(std::u16string_view pattern, std::size_t units) {
    return Utf16ToUtf8(pattern.substr(0, std::min(units, pattern.size()))).size();
}

struct Budget {
    Clock::time_point deadline;
    unsigned calls = 0;
    bool over = false;
};

int CheckBudget(pcre2_callout_block*, void* data) {
    auto* budget = static_cast<Budget*>(data);
    // The clock is read now and then: a callout runs at every start tried.
    if ((++budget->calls & 63u) == 0 && Clock::now() > budget->deadline) {
        budget->over = true;
        return PCRE2_ERROR_CALLOUT;
    }
    return 0;
}

bool IsLimit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
           rc == PCRE2_ERROR_NOMEMORY;
}

}  // namespace

std::u16string_view RuleMatches::Group(std::u16string_view subject, std::size_t n,
                                       int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= groups_ || n >= Count()) return {};
    const std::size_t at = (n * groups_ + static_cast<std::size_t>(number)) * 2;
    const std::size_t begin = offsets_[at];
    const std::size_t end = offsets_[at + 1];
    if (begin == PCRE2_UNSET || end < begin || end > subject.size()) return {};
    return subject.substr(begin, end - begin);
}

RulePattern::Compiled RulePattern::Compile(std::string_view utf8) {
    Compiled compiled;
    const std::u16string written = DecodeToUtf16(utf8, "UTF-8").value_or(std::u16string());
    const std::size_t verbs = LeadingVerbsLength(written);
    std::u16string pattern = written;
    pattern.insert(verbs, kStartCallout);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    auto code = std::make_shared<rule_detail::Code>();
    code->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &errorOffset,
                                   nullptr));
    if (!code->code) {
        PCRE2_UCHAR message[256] = {};
        const int length = pcre2_get_error_message(error, message, std::size(message));
        compiled.error = Utf16ToUtf8(std::u16string_view(
            reinterpret_cast<const char16_t*>(message), length > 0 ? std::size_t(length) : 0));
        // Where the user's own text stopped, without the callout put in front.
        if (errorOffset >= verbs + kStartCallout.size()) errorOffset -= kStartCallout.size();
        compiled.offset = Utf8Offset(written, errorOffset);
        return compiled;
    }
    code->jit = pcre2_jit_compile(code->code.get(), PCRE2_JIT_COMPLETE) == 0;
    pcre2_pattern_info(code->code.get(), PCRE2_INFO_CAPTURECOUNT, &code->groups);
    compiled.pattern.emplace(RulePattern(std::move(code)));
    return compiled;
}

RulePattern::RulePattern(std::shared_ptr<const rule_detail::Code> code) : code_(std::move(code)) {}
RulePattern::RulePattern(RulePattern&&) noexcept = default;
RulePattern& RulePattern::operator=(RulePattern&&) noexcept = default;
RulePattern::~RulePattern() = default;

bool RulePattern::Jit() const { return code_->jit; }

int RulePattern::GroupNumber(std::string_view name) const {
    const std::u16string units = DecodeToUtf16(name, "UTF-8").value_or(std::u16string());
    const int number = pcre2_substring_number_from_name(
        code_->code.get(), reinterpret_cast<PCRE2_SPTR>(units.c_str()));
    return number > 0 ? number : -1;
}

RuleMatches RulePattern::MatchFirst(std::u16string_view subject, const RuleLimits& limits) const {
    RuleLimits first = limits;
    first.mostMatches = 1;
    return MatchAll(subject, first);
}

RuleMatches RulePattern::MatchAll(std::u16string_view subject, const RuleLimits& limits) const {
    RuleMatches matches;
    matches.groups_ = code_->groups + 1;
    const pcre2::MatchData data(
        pcre2_match_data_create_from_pattern(code_->code.get(), nullptr));
    const pcre2::MatchContext context(
        pcre2_match_context_create(nullptr));
    if (!data || !context) {
        matches.end_ = RuleMatches::End::Failed;
        return matches;
    }
    Budget budget{Clock::now() + limits.budget};
    pcre2_set_match_limit(context.get(), limits.matchLimit);
    pcre2_set_depth_limit(context.get(), limits.depthLimit);
    pcre2_set_callout(context.get(), CheckBudget, &budget);
    const bool jit = code_->jit && regex_detail::JitEnabled();
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());

    PCRE2_SIZE start = 0;
    std::uint32_t options = jit ? 0u : PCRE2_NO_JIT;
    const std::uint32_t base = options;
    while (matches.Count() < limits.mostMatches) {
        if (Clock::now() > budget.deadline) {
            matches.end_ = RuleMatches::End::OverLimit;
            break;
        }
        const int rc = pcre2_match(code_->code.get(), units, subject.size(), start, options,
                                   data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH && options != base) {
            // No non-empty match where an empty one was: move on by one character.
            options = base;
            start += 1;
            if (start < subject.size() && subject[start] >= 0xDC00 && subject[start] <= 0xDFFF &&
                subject[start - 1] >= 0xD800 && subject[start - 1] <= 0xDBFF) {
                start += 1;
            }
            if (start > subject.size()) break;
            continue;
        }
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            matches.end_ = budget.over || IsLimit(rc) ? RuleMatches::End::OverLimit
                                                      : RuleMatches::End::Failed;
            break;
        }
        matches.offsets_.insert(matches.offsets_.end(), ovector, ovector + 2 * matches.groups_);
        // \K inside a lookahead can report a match that ends before it starts.
        if (ovector[1] < ovector[0]) break;
        start = ovector[1];
        options = base;
        if (ovector[0] == ovector[1]) {
            if (ovector[0] == subject.size()) break;
            options = base | PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        }
    }
    return matches;
}

}  // namespace trevolin
