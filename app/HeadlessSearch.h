#pragma once

// --search and --share: the loads the windows make, run without a window and
// printed for a shell, in UTF-8 whatever the page's encoding.

#include <string>

#include "app/CommandLine.h"

namespace trevolin {

struct HeadlessResult {
    int exitCode = 0;  // 0 printed, 1 the load failed or found nothing
    std::string out;   // UTF-8
    std::string err;   // UTF-8, one line
};

// Runs a Search or Share command line on the calling thread.
[[nodiscard]] HeadlessResult RunHeadless(const CommandLine& line);

}  // namespace trevolin
