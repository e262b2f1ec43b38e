#include "windows/MonotonicClock.h"

#include <chrono>

namespace trevolin {

MonotonicClock SteadyClock() {
    return [] {
        return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    };
}

}  // namespace trevolin
