#pragma once

// The search servers of a run without a window: every one asked at once,
// each on a thread of its own, and waited for together.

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
[[nodiscard]] std::vector<SourceHealth> AskHealth(
    const std::vector<std::shared_ptr<Source>>& sources, const ProxyChoice& proxy);

// "ok", "needs-login", "login-failed", "failed": how --sources prints a state.
[[nodiscard]] const char* HealthStateId(SourceHealth::State state);

}  // namespace trevolin
