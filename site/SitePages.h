#pragma once

// The sample share-search site's pages: result pages for any keyword (both URL
// prefix forms, ten rows a page), a detail page per result and a page per
// member, in GBK and in exactly the layout the client reads. The keyword
// "边界用例" lists rows whose pages exercise the awkward cases.

#include <string>

namespace trevolin::site {

struct SitePage {
    int status = 200;  // 200, or 404 for a page that does not exist
    std::string body;  // GBK HTML, byte for byte as served
};

// Every page as a pure function of the request target. `selfRoot` is the
// site's own root ("http://127.0.0.1:8930/"), used for the share links so that
// they lead somewhere real.
SitePage Respond(const std::string& target, const std::string& selfRoot);

// The keyword of a search target, percent-decoded to its GBK bytes.
std::string KeywordOf(const std::string& target);

}  // namespace trevolin::site
