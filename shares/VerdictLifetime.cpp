/*
 * Gives each verdict its lifetime and judges whether a timestamp still lies within one; the
 * header's freshness helpers both call IsFresh.
 */
#include "shares/VerdictLifetime.h"

namespace trevolin {

std::chrono::milliseconds LifetimeOf(Verdict verdict) {
    using std::chrono::hours;
    using std::chrono::minutes;
    switch (verdict) {
        case Verdict::Alive:
            return hours(24);
        case Verdict::Reachable:
        case Verdict::NeedsCode:
            return hours(12);
        case Verdict::Dead:
            return hours(6);
        case Verdict::Unknown:
            break;
    }
    // Unknown, or any value outside the cases, gets the shortest lifetime.
    return minutes(30);
}

bool IsFresh(std::int64_t thenMs, std::chrono::milliseconds lifetime, std::int64_t nowMs) {
    // Age zero counts as fresh; an age equal to the lifetime does not.
    return thenMs <= nowMs && nowMs - thenMs < lifetime.count();
}

}  // namespace trevolin
