#pragma once

// How long what was learnt of a share stands before it is asked again: the
// share a detail page leads to, and each kind of verdict on a share link.
// Memory and the store's look-ups judge by the same table.

#include <chrono>
#include <cstdint>

#include "shares/ShareCheck.h"

namespace trevolin {

// A detail page's share link rarely changes; it is read again after a week.
inline constexpr std::chrono::milliseconds kShareLifetime = std::chrono::days(7);

// A share found alive may go any day; a dead one is looked at again sooner in
// case the net disk only stumbled, and a check that could not decide soonest.
[[nodiscard]] std::chrono::milliseconds LifetimeOf(Verdict verdict);

// Whether what was learnt at `thenMs` (since the epoch) still stands at
// `nowMs`. A time ahead of the clock was written by a clock that has since
// gone back; it proves nothing.
[[nodiscard]] bool IsFresh(std::int64_t thenMs, std::chrono::milliseconds lifetime,
                           std::int64_t nowMs);
[[nodiscard]] inline bool IsFreshShare(std::int64_t resolvedAtMs, std::int64_t nowMs) {
    return IsFresh(resolvedAtMs, kShareLifetime, nowMs);
}
[[nodiscard]] inline bool IsFreshVerdict(Verdict verdict, std::int64_t checkedAtMs,
                                         std::int64_t nowMs) {
    return IsFresh(checkedAtMs, LifetimeOf(verdict), nowMs);
}

}  // namespace trevolin
