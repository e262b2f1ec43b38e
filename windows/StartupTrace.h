#pragma once

// Where the search window's start-up time goes, for the benchmarks: each
// step's milliseconds as one debug line of the logging category
// "trevolin.startup", "STEP MS", which is off unless a rule turns it on.

#include <QElapsedTimer>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace trevolin {

class StartupTrace {
  public:
    StartupTrace() { timer_.start(); }
    // The step that ended now, timed since the one before.
    void Step(const char* name);

  private:
    QElapsedTimer timer_;
};

}  // namespace trevolin
