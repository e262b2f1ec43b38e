#pragma once

// The sample search server: PanSou's public HTTP API (see SearchApi.h) served
// on 127.0.0.1 by cpp-httplib, beside the sample site whose share pages most
// of its rows lead to, from construction until destruction.
//
// As a real server's plugins go on searching after its first answer, a
// keyword asked again within a minute of its first ask gets the complete
// answer, a few rows more; after that minute it starts over.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "site/Loopback.h"
#include "site/SampleSite.h"

namespace httplib {
class Server;
}

namespace trevolin::site {

class SampleSearchServer {
  public:
    static constexpr std::chrono::seconds kPluginTime{60};

    // port 0 picks a free one. `siteRoot` is the sample site's root
    // ("http://127.0.0.1:8930/"). `observer` as for SampleSite.
    SampleSearchServer(std::uint16_t port, std::string siteRoot, RequestObserver observer = {});
    ~SampleSearchServer();
    SampleSearchServer(const SampleSearchServer&) = delete;
    SampleSearchServer& operator=(const SampleSearchServer&) = delete;

    [[nodiscard]] bool ok() const { return listener_.Listening(); }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    [[nodiscard]] std::string Root() const { return root_; }

  private:
    // Whether the plugin has finished for this keyword; the first ask starts it.
    bool Complete(const std::string& keyword);

    std::unique_ptr<httplib::Server> server_;
    const std::string siteRoot_;
    std::uint16_t port_ = 0;
    std::string root_;
    std::mutex asksMutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> firstAsks_;
    LoopbackListener listener_;  // last: it stops before the server goes
};

}  // namespace trevolin::site
