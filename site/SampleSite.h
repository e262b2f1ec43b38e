#pragma once

// The sample share-search site (see SitePages.h) served over HTTP on
// 127.0.0.1 by cpp-httplib, on the server's own threads, from construction
// until destruction.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "site/Loopback.h"
#include "site/RequestLog.h"

namespace httplib {
class Server;
}

namespace trevolin::site {

// A request the site answered, as its request line gave it, and the status sent.
// For a request line too broken to read, the parts are empty.
struct AnsweredRequest {
    std::string method;
    std::string target;
    std::string version;
    int status = 0;
};
using RequestObserver = std::function<void(const AnsweredRequest&)>;

class SampleSite {
public:
    static constexpr std::size_t kLoggedTargets = 1000;

    // port 0 picks a free one. `observer`, if given, hears of every answered
    // request, bad ones included, on the server's threads.
    explicit SampleSite(std::uint16_t port = 0, RequestObserver observer = {});
    ~SampleSite();
    SampleSite(const SampleSite&) = delete;
    SampleSite& operator=(const SampleSite&) = delete;

    [[nodiscard]] bool ok() const { return listener_.Listening(); }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    [[nodiscard]] std::string Root() const { return root_; }
    // The targets of the newest kLoggedTargets pages served, oldest first.
    [[nodiscard]] std::vector<std::string> RequestedTargets() const { return log_.Targets(); }
    void ClearLog() { log_.Clear(); }

private:
    std::unique_ptr<httplib::Server> server_;
    std::uint16_t port_ = 0;
    std::string root_;
    RequestLog log_{kLoggedTargets};
    LoopbackListener listener_;  // last: it stops before the server goes
};

}  // namespace trevolin::site
