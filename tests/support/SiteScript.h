#pragma once

// A sample-site page as the raw loopback server's answer, for tests that wrap
// the site's pages in pauses or hangs.

#include "site/SitePages.h"
#include "tests/support/LoopbackServer.h"

namespace trevolin::testing {

inline Script SiteScript(const site::SitePage& page) {
    return {Step::Send(RawResponse(page.status, page.status == 200 ? "OK" : "Not Found", page.body,
                                    "Content-Type: text/html; charset=gbk\r\n"))};
}

}  // namespace trevolin::testing
