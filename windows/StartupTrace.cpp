/*
 * Logs the milliseconds since the previous step, then restarts the timer so the next step is timed
 * on its own.
 */
#include "windows/StartupTrace.h"

Q_LOGGING_CATEGORY(lcStartup, "trevolin.startup", QtInfoMsg)

namespace trevolin {

void StartupTrace::Step(const char* name) {
    const qint64 ns = timer_.nsecsElapsed();
    qCDebug(lcStartup, "%s %.3f", name, static_cast<double>(ns) / 1e6);
    timer_.restart();
}

}  // namespace trevolin
