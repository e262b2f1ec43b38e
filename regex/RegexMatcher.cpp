#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/RegexMatcher.h"

#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/Pcre2Handles.h"
#include "regex/RegexTesting.h"
#include "text/CodePage.h"
#include "text/TextOps.h"

namespace trevolin {
namespace regex_detail {

struct CompiledPattern {
    pcre2::Code code;
    std::uint32_t groups = 0;
    bool jit = false;  // JIT-compiled
};

namespace {
std::atomic<bool> jitEnabled{true};
}  // namespace

void SetJitEnabled(bool enabled) { jitEnabled.store(enabled); }
bool JitEnabled() { return jitEnabled.load(); }

// Offsets of every match in UTF-16 units: for each match, (groups + 1) pairs
// of start and end; PCRE2_UNSET for a group that took no part.
struct MatchList {
    std::uint32_t groups = 0;
    std::vector<PCRE2_SIZE> offsets;

    [[nodiscard]] int count() const {
        return static_cast<int>(offsets.size() / (2 * (groups + 1)));
    }
    [[nodiscard]] std::pair<PCRE2_SIZE, PCRE2_SIZE> span(int n, std::uint32_t g) const {
        const std::size_t at = (static_cast<std::size_t>(n - 1) * (groups + 1) + g) * 2;
        return {offsets[at], offsets[at + 1]};
    }
};

}  // namespace regex_detail

namespace {

using regex_detail::CompiledPattern;
using regex_detail::MatchList;

// Backtracking budget per start position, so a hostile page cannot stall a
// load. The JIT is fast enough for a generous one.
constexpr std::uint32_t kMatchLimit = 20'000'000;
// The interpreter (no JIT, or the JIT's stack ran out) is far slower: a lazy
// group that never finds its end scans the rest of the line from every start,
// which on a long single line is quadratic. About one step per character
// tried, so a match may still span ten thousand characters; beyond that the
// matching ends with what was found. The depth limit bounds nested
// backtracking the same way.
constexpr std::uint32_t kInterpreterMatchLimit = 10'000;
constexpr std::uint32_t kInterpreterDepthLimit = 5'000;
constexpr std::size_t kCacheLimit = 64;

// Compiled patterns are immutable and shared: the client's own patterns are
// compiled (and JIT-compiled) once per process.
std::shared_ptr<const CompiledPattern> Compile(const std::u16string& pattern,
                                               std::uint32_t options) {
    static std::mutex mutex;
    static std::map<std::pair<std::u16string, std::uint32_t>,
                    std::shared_ptr<const CompiledPattern>>* cache =
        new std::map<std::pair<std::u16string, std::uint32_t>,
                     std::shared_ptr<const CompiledPattern>>();
    const auto key = std::make_pair(pattern, options);
    {
        std::lock_guard lock(mutex);
        if (auto found = cache->find(key); found != cache->end()) return found->second;
    }
    pcre2::CompileContext context(
        pcre2_compile_context_create(nullptr));
    if (!context) return nullptr;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);  // "." stops at a line feed only
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    auto compiled = std::make_shared<CompiledPattern>();
    compiled->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                       pattern.size(), options, &error, &errorOffset,
                                       context.get()));
    if (!compiled->code) return nullptr;
    // The interpreter runs when this fails.
    compiled->jit = pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE) == 0;
    pcre2_pattern_info(compiled->code.get(), PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
    std::lock_guard lock(mutex);
    if (cache->size() >= kCacheLimit) cache->clear();
    cache->emplace(key, compiled);
    return compiled;
}

// A match context for each engine, with the bounds that fit it.
struct MatchContexts {
    pcre2::MatchContext jit{
        pcre2_match_context_create(nullptr)};
    pcre2::MatchContext interpreter{
        pcre2_match_context_create(nullptr)};

    MatchContexts() {
        if (jit) pcre2_set_match_limit(jit.get(), kMatchLimit);
        if (interpreter) {
            pcre2_set_match_limit(interpreter.get(), kInterpreterMatchLimit);
            pcre2_set_depth_limit(interpreter.get(), kInterpreterDepthLimit);
        }
    }
    [[nodiscard]] bool ok() const { return jit && interpreter; }
};

int MatchOnce(const CompiledPattern& compiled, const std::u16string& subject, PCRE2_SIZE start,
              std::uint32_t options, pcre2_match_data* data, const MatchContexts& contexts) {
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    if (compiled.jit && regex_detail::JitEnabled()) {
        const int rc = pcre2_match(compiled.code.get(), units, subject.size(), start, options, data,
                                   contexts.jit.get());
        if (rc != PCRE2_ERROR_JIT_STACKLIMIT) return rc;
    }
    return pcre2_match(compiled.code.get(), units, subject.size(), start, options | PCRE2_NO_JIT,
                       data, contexts.interpreter.get());
}

std::shared_ptr<const MatchList> RunAll(const CompiledPattern& compiled,
                                        const std::u16string& subject, bool global,
                                        const std::function<bool()>& stop, bool& stopped) {
    stopped = false;
    auto list = std::make_shared<MatchList>();
    list->groups = compiled.groups;
    pcre2::MatchData data(
        pcre2_match_data_create_from_pattern(compiled.code.get(), nullptr));
    const MatchContexts contexts;
    if (!data || !contexts.ok()) return list;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t pairs = compiled.groups + 1;

    PCRE2_SIZE start = 0;
    std::uint32_t options = 0;
    for (;;) {
        if (stop && stop()) {
            stopped = true;
            break;
        }
        const int rc = MatchOnce(compiled, subject, start, options, data.get(), contexts);
        if (rc == PCRE2_ERROR_NOMATCH && options != 0) {
            // The empty match could not be followed by a non-empty one here:
            // move on by one character.
            options = 0;
            start += 1;
            if (start < subject.size() && subject[start] >= 0xDC00 && subject[start] <= 0xDFFF &&
                subject[start - 1] >= 0xD800 && subject[start - 1] <= 0xDBFF) {
                start += 1;
            }
            if (start > subject.size()) break;
            continue;
        }
        if (rc < 0) break;  // no further match, or a limit was hit: keep what was found
        list->offsets.insert(list->offsets.end(), ovector, ovector + 2 * pairs);
        if (!global) break;
        // \K inside a lookahead can report a match that ends before it starts.
        if (ovector[1] < ovector[0]) break;
        start = ovector[1];
        options = 0;
        if (ovector[0] == ovector[1]) {
            if (ovector[0] == subject.size()) break;
            options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        }
    }
    return list;
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

RegexMatcher::Subject RegexMatcher::PrepareSubject(const Text& subject) {
    return std::make_shared<const std::u16string>(Cp936ToUtf16(subject));
}

bool RegexMatcher::Create(const Text& pattern, const Text& subject, bool caseSensitive,
                          bool multiline, bool global, bool expandQuotes) {
    return Create(pattern, PrepareSubject(subject), caseSensitive, multiline, global, expandQuotes);
}

bool RegexMatcher::Create(const Text& pattern, Subject subject, bool caseSensitive, bool multiline,
                          bool global, bool expandQuotes) {
    static const Text quoteWord = "#引号"_cp;
    code_.reset();
    matches_.reset();
    hasEngine_ = true;
    caseSensitive_ = caseSensitive;
    pattern_ = expandQuotes ? ReplaceText(pattern, quoteWord, "\"", std::nullopt, std::nullopt, true)
                            : pattern;
    subject_ = subject ? std::move(subject) : PrepareSubject(Text());
    subjectText_.reset();
    stopped_ = false;

    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    code_ = Compile(Cp936ToUtf16(pattern_), options);
    if (!code_) return false;
    matches_ = RunAll(*code_, *subject_, global, stop_, stopped_);
    // A global flag is part of how Replace works, so remember it with the code.
    global_ = global;
    return true;
}

RegexMatcher RegexMatcher::Copy() const {
    RegexMatcher copy;
    copy.hasEngine_ = hasEngine_;
    copy.caseSensitive_ = caseSensitive_;
    copy.global_ = global_;
    copy.pattern_ = pattern_;
    copy.code_ = code_;
    copy.matches_ = matches_;
    copy.subject_ = subject_;  // immutable, so sharing it is as good as a copy
    copy.subjectText_ = subjectText_;
    copy.stopped_ = stopped_;
    copy.stop_ = stop_;
    return copy;
}

Text RegexMatcher::PatternText() const { return hasEngine_ ? pattern_ : Text(); }

Text RegexMatcher::Replace(const Text& replacement) const {
    if (!code_ || !subject_) return {};
    const std::u16string with = Cp936ToUtf16(replacement);
    std::uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
    if (global_) options |= PCRE2_SUBSTITUTE_GLOBAL;
    std::u16string out(subject_->size() + with.size() + 64, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = out.size();
        const int rc = pcre2_substitute(
            code_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject_->data()), subject_->size(), 0,
            options, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(with.data()), with.size(),
            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc >= 0) {
            out.resize(length);
            return Utf16ToCp936(out);
        }
        if (rc != PCRE2_ERROR_NOMEMORY) return {};
        out.assign(length + 1, u'\0');
    }
    return {};
}

int RegexMatcher::MatchCount() const { return matches_ ? matches_->count() : 0; }

Text RegexMatcher::MatchText(int n, int* position) const {
    Text text;
    if (matches_ && n >= 1 && n <= matches_->count()) {
        const auto [begin, end] = matches_->span(n, 0);
        if (begin != PCRE2_UNSET && end >= begin) {
            text = Utf16ToCp936(std::u16string_view(*subject_).substr(begin, end - begin));
        }
    }
    if (position) *position = PositionOf(n, text);
    return text;
}

Text RegexMatcher::SubmatchText(int n, int g, int* position) const {
    Text text;
    if (matches_ && n >= 1 && n <= matches_->count() && g >= 1 &&
        static_cast<std::uint32_t>(g) <= matches_->groups) {
        const auto [begin, end] = matches_->span(n, static_cast<std::uint32_t>(g));
        if (begin != PCRE2_UNSET && end >= begin) {
            text = Utf16ToCp936(std::u16string_view(*subject_).substr(begin, end - begin));
        }
    }
    if (position) *position = PositionOf(n, text);
    return text;
}

std::u16string_view RegexMatcher::SubmatchView(int n, int g) const {
    if (matches_ && n >= 1 && n <= matches_->count() && g >= 1 &&
        static_cast<std::uint32_t>(g) <= matches_->groups) {
        const auto [begin, end] = matches_->span(n, static_cast<std::uint32_t>(g));
        if (begin != PCRE2_UNSET && end >= begin) {
            return std::u16string_view(*subject_).substr(begin, end - begin);
        }
    }
    return {};
}

std::u16string_view RegexMatcher::MatchView(int n) const {
    if (matches_ && n >= 1 && n <= matches_->count()) {
        const auto [begin, end] = matches_->span(n, 0);
        if (begin != PCRE2_UNSET && end >= begin) {
            return std::u16string_view(*subject_).substr(begin, end - begin);
        }
    }
    return {};
}

int RegexMatcher::SubmatchCount() const {
    return matches_ && matches_->count() > 0 ? static_cast<int>(matches_->groups) : 0;
}

int RegexMatcher::PositionOf(int n, const Text& returned) const {
    // The search starts at the match's character index read as a byte
    // position; a character index is never past the byte offset it names.
    int firstIndex = 0;
    if (matches_ && n >= 1 && n <= matches_->count()) {
        firstIndex = static_cast<int>(matches_->span(n, 0).first);
    }
    if (!subjectText_) {
        subjectText_ = std::make_shared<const Text>(subject_ ? Utf16ToCp936(*subject_) : Text());
    }
    // The engine reports a switched-on IgnoreCase as a text other than "0",
    // and the search then compares exactly; a case-sensitive pattern's
    // positions are searched ignoring case. Intended: positions as the
    // client has always reported them.
    const bool searchIgnoresCase = caseSensitive_;
    return FindText(*subjectText_, returned, firstIndex, searchIgnoresCase) - 1;
}

}  // namespace trevolin
