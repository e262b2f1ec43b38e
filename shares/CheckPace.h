#pragma once

// How fast the checks of one cloud may ask it: a token bucket per cloud,
// kept by a clock that tests may move themselves.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "shares/Clouds.h"

namespace trevolin {

class CancelToken;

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

}  // namespace trevolin
