#pragma once

// Result pages loaded for a run without a window, through the process's load
// queue as the window's are: at most kLoadsPerHostAtOnce at once to the site.

#include <functional>

#include "search/ResultPage.h"
#include "session/LoadScheduler.h"
#include "session/LocalWait.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class ResultPageLoads {
  public:
    explicit ResultPageLoads(ProxyChoice proxy);

    // Starts loading the page at `url`. `answered` takes the page on this
    // thread while Wait turns its event loop, and may start more pages.
    void Start(const Text& url, std::function<void(ResultPage&)> answered);
    // Turns the calling thread's event loop (a QCoreApplication's) until
    // every page started has answered, also those started meanwhile.
    void Wait();

  private:
    ProxyChoice proxy_;
    LoadScheduler loads_;
    LocalWait wait_;
    int started_ = 0;
    int pending_ = 0;
};

}  // namespace trevolin
