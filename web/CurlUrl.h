#pragma once

// libcurl's URL API (curl_url) behind one owner, and one way to read a part
// of a URL, for every file that takes a URL apart.

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace trevolin {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// The part of `url`, as curl_url_get gives it with `flags`; nothing when the
// URL has no such part.
[[nodiscard]] std::optional<std::string> CurlUrlPart(CURLU* url, CURLUPart part, unsigned flags = 0);

}  // namespace trevolin
