#pragma once

// Result pages loaded for a run without a window, through the process's load
// queue as the window's are: at most kLoadsPerHostAtOnce at once to the site.

#include <vector>

#include "search/ResultPage.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

// The pages at `urls`, in the order given. Turns the calling thread's event
// loop (a QCoreApplication's) until every page has answered.
[[nodiscard]] std::vector<ResultPage> LoadResultPages(const std::vector<Text>& urls,
                                                      const ProxyChoice& proxy);

}  // namespace trevolin
