#pragma once

// A forward proxy on loopback that records each request and answers it as the
// sample site would, so a load through it succeeds.

#include <QString>
#include <string>
#include <vector>

#include "site/SitePages.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SiteScript.h"

namespace trevolin::testing {

class RecordingProxy {
  public:
    explicit RecordingProxy(std::string siteRoot)
        : siteRoot_(std::move(siteRoot)), server_([this](const RecordedRequest& request) {
              const std::string path = request.target.rfind(siteRoot_, 0) == 0
                                           ? request.target.substr(siteRoot_.size() - 1)
                                           : request.target;
              return SiteScript(site::Respond(path, siteRoot_));
          }) {}

    [[nodiscard]] bool ok() const { return server_.ok(); }
    [[nodiscard]] QString Address() const {
        return QStringLiteral("127.0.0.1:%1").arg(server_.port());
    }
    [[nodiscard]] std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const RecordedRequest& request : server_.Requests()) targets.push_back(request.target);
        return targets;
    }

  private:
    std::string siteRoot_;
    LoopbackServer server_;
};

}  // namespace trevolin::testing
