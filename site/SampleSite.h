#pragma once

// The sample share-search site: result pages for any keyword (both URL prefix
// forms, ten rows a page), a detail page per result and a page per member, in
// GBK and in exactly the layout the client reads. The keyword "边界用例"
// lists rows whose pages exercise the awkward cases.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace trevolin::site {

// Everything the site serves, as a pure function of the request target.
// `selfRoot` is the site's own root ("http://127.0.0.1:8930/"), used for the
// share links so that they lead somewhere real.
testing::Script Respond(const std::string& target, const std::string& selfRoot);

// The keyword of a search target, percent-decoded to its GBK bytes.
std::string KeywordOf(const std::string& target);

class SampleSite {
public:
    // port 0 picks a free one.
    explicit SampleSite(std::uint16_t port = 0);

    [[nodiscard]] bool ok() const { return server_->ok(); }
    [[nodiscard]] std::uint16_t port() const { return server_->port(); }
    // "http://127.0.0.1:PORT/"
    [[nodiscard]] std::string Root() const { return server_->Url("/"); }
    [[nodiscard]] std::vector<std::string> RequestedTargets() const;
    void ClearLog() { server_->ClearRequests(); }

private:
    std::unique_ptr<testing::LoopbackServer> server_;
};

}  // namespace trevolin::site
