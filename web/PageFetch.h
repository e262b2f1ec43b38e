#pragma once

// Fetching a page of the site for its text: the result, detail and member
// pages all load this way and fail the same way.

#include <string>

#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;
class HttpExchange;

struct FetchedPage {
    bool ok = false;  // a 2xx answer whose body arrived whole
    // When not ok: the status line ("404 Not Found"), the request routine's
    // numbered error text, or "713 读取数据失败!" for a 2xx page cut short.
    Text errorText;
    // For a log, when not ok: the HTTP layer's own words and the proxy that
    // was used, e.g. "Connection refused; proxy 127.0.0.1:3128".
    Text errorDetail;
    // The status line of a 2xx answer ("200 OK"), for saying what answered.
    Text statusLine;
    // The page's text (PageTextUtf16) of a 2xx answer, also of one cut short;
    // empty for any other answer, whatever its body holds.
    std::u16string text;
};

// The body is the only copy of the page while it is decoded, and is let go
// before this returns.
[[nodiscard]] FetchedPage FetchPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy);
// The same through `exchange`.
[[nodiscard]] FetchedPage FetchPage(const Text& url, HttpExchange& exchange, CancelToken* cancel,
                                    const ProxyChoice& proxy);

}  // namespace trevolin
