#pragma once

// The sources beside the site in a run without a window, search servers and
// described sites: every one asked at once, each on a thread of its own, and
// waited for together.

#include <memory>
#include <string>
#include <vector>

#include "sources/Source.h"

namespace trevolin {

struct ServerRun {
    std::string name;  // the server's address, without its password
    SourceAnswer answer;
};

// Asks each server `query` at once; in the order given. `--sources` asks
// for their health the same way.
[[nodiscard]] std::vector<ServerRun> AskServers(const std::vector<std::shared_ptr<Source>>& servers,
                                                const SourceQuery& query);

// A source with pages, asked for pages one after another.
struct PagedRun {
    std::string name;
    struct Page {
        int number = 1;
        SourceAnswer answer;
    };
    // From the first asked on; the last one failed or had no page after it.
    std::vector<Page> pages;
};

// Asks each source for `count` pages from `query.page` on, never past a
// page after which its answer says none follows, nor past one that failed.
[[nodiscard]] std::vector<PagedRun> AskPages(const std::vector<std::shared_ptr<Source>>& sources,
                                             const SourceQuery& query, int count);
[[nodiscard]] std::vector<SourceHealth> AskHealth(
    const std::vector<std::shared_ptr<Source>>& sources, const ProxyChoice& proxy);

// "ok", "needs-login", "login-failed", "failed": how --sources prints a state.
[[nodiscard]] const char* HealthStateId(SourceHealth::State state);

}  // namespace trevolin
