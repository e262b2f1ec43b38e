#include "shares/CheckPace.h"

#include <algorithm>
#include <thread>

#include "web/CancelToken.h"

namespace trevolin {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(50);

class SteadyClock final : public CheckClock {
  public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    bool WaitUntil(TimePoint when, CancelToken* cancel) override {
        // The token's wake-up belongs to the transfer that runs on it;
        // waiting in slices leaves it alone.
        for (;;) {
            if (cancel != nullptr && cancel->IsCancelled()) return false;
            const TimePoint now = Now();
            if (now >= when) return true;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(when - now, kWaitSlice));
        }
    }
};

}  // namespace

CheckClock& SteadyCheckClock() {
    static SteadyClock clock;
    return clock;
}

CheckPace::Turn CheckPace::Wait(const std::string& key, const CheckLimits& limits,
                                CancelToken* cancel) {
    CheckClock::TimePoint slot;
    {
        std::lock_guard lock(mutex_);
        const CheckClock::TimePoint now = clock_.Now();
        State& state = states_[key];
        if (now < state.restUntil) return Turn::Resting;
        const double rate = std::max(limits.requestsPerSecond, 1);
        const double burst = std::max(limits.burst, 1);
        if (!state.started) {
            state.started = true;
            state.tokens = burst;
        } else {
            const double seconds = std::chrono::duration<double>(now - state.filledAt).count();
            state.tokens = std::min(burst, state.tokens + seconds * rate);
        }
        state.filledAt = now;
        // A token not there yet is promised: the caller waits until it will
        // have been made, behind those promised before.
        state.tokens -= 1;
        slot = now;
        if (state.tokens < 0) {
            slot += std::chrono::duration_cast<CheckClock::TimePoint::duration>(
                std::chrono::duration<double>(-state.tokens / rate));
        }
    }
    if (!clock_.WaitUntil(slot, cancel)) return Turn::Cancelled;
    std::lock_guard lock(mutex_);
    return clock_.Now() < states_[key].restUntil ? Turn::Resting : Turn::Go;
}

void CheckPace::RateLimited(const std::string& key, const CheckLimits& limits) {
    std::lock_guard lock(mutex_);
    states_[key].restUntil = clock_.Now() + std::chrono::seconds(limits.restSeconds);
}

std::chrono::milliseconds CheckPace::RestLeft(const std::string& key) {
    std::lock_guard lock(mutex_);
    const CheckClock::TimePoint now = clock_.Now();
    const CheckClock::TimePoint until = states_[key].restUntil;
    if (now >= until) return std::chrono::milliseconds(0);
    // Rounded up, so a retry at its end finds the rest over.
    return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

}  // namespace trevolin
