#pragma once

// Milliseconds on a clock that never jumps, for how long ago something
// happened: only differences between two readings mean anything. Tests pass
// a clock of their own.

#include <QtGlobal>
#include <functional>

namespace trevolin {

using MonotonicClock = std::function<qint64()>;

// The system's steady clock.
[[nodiscard]] MonotonicClock SteadyClock();

}  // namespace trevolin
