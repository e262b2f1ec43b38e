#pragma once

// A pattern written by a user in a file of rules (UTF-8), matched over a
// page's UTF-16 text under bounds: PCRE2's match and depth limits for each
// start, and a time budget for the whole run, so a pattern that backtracks
// without end ends with an error value instead of holding its thread. The
// pattern's own inline flags ((?s), (?i)) decide; none are added.

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevolin {

namespace rule_detail {
struct Code;
}  // namespace rule_detail

struct RuleLimits {
    std::uint32_t matchLimit = 1'000'000;  // PCRE2's, for each start of a match
    std::uint32_t depthLimit = 10'000;
    // The whole run over one subject.
    std::chrono::milliseconds budget{500};
    std::size_t mostMatches = 100'000;  // matching ends there, as if the page ended
};

// Every match of a run, each group as offsets into the subject it ran over.
class RuleMatches {
  public:
    enum class End { Done, OverLimit, Failed };
    [[nodiscard]] End Ending() const { return end_; }
    [[nodiscard]] bool ok() const { return end_ == End::Done; }
    [[nodiscard]] std::size_t Count() const { return groups_ == 0 ? 0 : offsets_.size() / (2 * groups_); }
    // Group `number` (0: the whole match) of match `n` (0-based) in `subject`,
    // which must be the one matched; empty when the group took no part.
    [[nodiscard]] std::u16string_view Group(std::u16string_view subject, std::size_t n,
                                            int number) const;

  private:
    friend class RulePattern;
    End end_ = End::Done;
    std::size_t groups_ = 0;  // pairs of offsets for each match, group 0 included
    std::vector<std::size_t> offsets_;
};

class RulePattern {
  public:
    struct Compiled;
    // The pattern, or PCRE2's words for why it does not compile and where.
    [[nodiscard]] static Compiled Compile(std::string_view utf8);

    RulePattern(RulePattern&&) noexcept;
    RulePattern& operator=(RulePattern&&) noexcept;
    ~RulePattern();

    // The number of the group named `name`; -1 when the pattern has none.
    [[nodiscard]] int GroupNumber(std::string_view name) const;
    [[nodiscard]] bool HasGroup(std::string_view name) const { return GroupNumber(name) >= 0; }
    [[nodiscard]] bool Jit() const;

    // Every match, from the start of `subject` on (at most `limits.mostMatches`).
    [[nodiscard]] RuleMatches MatchAll(std::u16string_view subject, const RuleLimits& limits = {}) const;
    // The first match only.
    [[nodiscard]] RuleMatches MatchFirst(std::u16string_view subject, const RuleLimits& limits = {}) const;

  private:
    explicit RulePattern(std::shared_ptr<const rule_detail::Code> code);
    std::shared_ptr<const rule_detail::Code> code_;
};

struct RulePattern::Compiled {
    std::optional<RulePattern> pattern;
    std::string error;        // UTF-8, PCRE2's message; empty when compiled
    std::size_t offset = 0;   // in the pattern's UTF-8 bytes, where PCRE2 stopped
};

}  // namespace trevolin
