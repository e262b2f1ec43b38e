#pragma once

// Fetches a detail or member page and keeps what went wrong, so the window
// can say why a selection opened nothing. Runs on a worker thread.

#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;

struct FetchedPage {
    bool ok = false;   // the site answered with a 2xx status
    Text errorText;    // what went wrong when not ok
    Text body;
};

// Logs a failure (not a cancelled transfer) under trevolin.loads as `what`.
[[nodiscard]] FetchedPage FetchPage(const char* what, const Text& url, CancelToken* cancel,
                                    const ProxyChoice& proxy);

}  // namespace trevolin
