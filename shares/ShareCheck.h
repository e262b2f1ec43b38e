#pragma once

// Whether a share link still leads to its files: one verdict per link, from
// the rule of its cloud, with a polite pace towards each cloud.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shares/Clouds.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;

enum class Verdict { Alive, Reachable, Dead, NeedsCode, Unknown };
inline constexpr Verdict kEveryVerdict[] = {Verdict::Alive, Verdict::Reachable, Verdict::Dead,
                                            Verdict::NeedsCode, Verdict::Unknown};

// "alive", "reachable", "dead", "needs-code", "unknown"
[[nodiscard]] const char* VerdictId(Verdict verdict);
// The verdict of an id VerdictId gives; nothing for any other text.
[[nodiscard]] std::optional<Verdict> VerdictOfId(std::string_view id);
// UTF-8: 有效, 可访问, 已失效, 需提取码, 未能确认
[[nodiscard]] const char* VerdictName(Verdict verdict);

struct ShareVerdict {
    Verdict verdict = Verdict::Unknown;
    std::string why;  // UTF-8, for logs and tooltips
    // Not a verdict: the cloud rests after asking for fewer requests, so the
    // check was not made (or not finished). It may be asked again after this long.
    std::chrono::milliseconds retryAfter{0};
};

// Checks `link` (as found, or as it opens) with the extraction code known for
// it (maybe empty; a code in the link counts too) under the process's rules,
// on the calling thread; each request waits its turn in its cloud's pace,
// kept per cloud, and per host for links of no listed cloud. Never throws.
[[nodiscard]] ShareVerdict CheckShare(const Text& link, const Text& code, CancelToken* cancel,
                                      const ProxyChoice& proxy);

// "host:port" the check of `link` talks to, for a scheduler that lets at
// most CheckRequestsAtOnce checks at once talk to one host; empty for a link
// that is not checked over HTTP.
[[nodiscard]] std::string CheckHostOf(const Text& link);
// How many checks of `link`'s cloud may talk to its host at once.
[[nodiscard]] int CheckRequestsAtOnce(const Text& link);

// The time the pace of checks is kept by; tests put one in that they move.
class CheckClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~CheckClock() = default;
    [[nodiscard]] virtual TimePoint Now() = 0;
    // Returns true at `when`, or false as soon as `cancel` (may be null) is set.
    virtual bool WaitUntil(TimePoint when, CancelToken* cancel) = 0;
};

// The steady clock, waiting in short slices so a cancel is seen quickly.
[[nodiscard]] CheckClock& SteadyCheckClock();

// How many requests go to each cloud: a token bucket of `burst` tokens
// filled at `requestsPerSecond`, one token a request, the callers served in
// the order they came; and none for `restSeconds` after the cloud said it
// had too many. Thread-safe.
class CheckPace {
  public:
    explicit CheckPace(CheckClock& clock) : clock_(clock) {}

    enum class Turn { Go, Resting, Cancelled };
    // Waits for the next token of `key`; Resting when it rests now.
    [[nodiscard]] Turn Wait(const std::string& key, const CheckLimits& limits, CancelToken* cancel);
    // The cloud answered that it had too many requests.
    void RateLimited(const std::string& key, const CheckLimits& limits);
    // How long `key` still rests; zero when it does not.
    [[nodiscard]] std::chrono::milliseconds RestLeft(const std::string& key);

  private:
    struct State {
        double tokens = -1;  // below zero: owed to callers already given a later slot
        CheckClock::TimePoint filledAt{};
        bool started = false;
        CheckClock::TimePoint restUntil{};
    };
    CheckClock& clock_;
    std::mutex mutex_;
    std::map<std::string, State> states_;
};

struct ShareCheckerSetup {
    const CloudRules* rules = nullptr;  // null: ProcessCloudRules()
    CheckClock* clock = nullptr;        // null: SteadyCheckClock()
};

// The checks of one set of rules with their own pace; CheckShare uses the
// process's one.
class ShareChecker {
  public:
    explicit ShareChecker(ShareCheckerSetup setup = {});

    [[nodiscard]] ShareVerdict Check(const Text& link, const Text& code, CancelToken* cancel,
                                     const ProxyChoice& proxy);
    [[nodiscard]] std::string HostOf(const Text& link) const;
    [[nodiscard]] CheckLimits LimitsOf(const Text& link) const;

  private:
    const CloudRules& rules_;
    CheckClock& clock_;
    CheckPace pace_;
};

[[nodiscard]] ShareChecker& ProcessShareChecker();

}  // namespace trevolin
