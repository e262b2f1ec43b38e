#include "web/PageFetch.h"

#include "text/PageDecoder.h"
#include "web/CurlExchange.h"
#include "web/ResponseHeaders.h"
#include "web/WebAccess.h"

namespace trevolin {

namespace {

// What a log says of a failed load beyond its error text.
Text FailureDetail(const Text& layerDetail, const Text& proxy) {
    Text detail = layerDetail;
    if (!proxy.empty()) {
        // Credentials before the address stay out of the log.
        const std::size_t at = proxy.rfind('@');
        detail += Text(detail.empty() ? "" : "; ") + "proxy " +
                  (at == Text::npos ? proxy : proxy.substr(at + 1));
    }
    return detail;
}

}  // namespace

FetchedPage FetchPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    CurlExchange exchange;
    return FetchPage(url, exchange, cancel, proxy);
}

FetchedPage FetchPage(const Text& url, HttpExchange& exchange, CancelToken* cancel,
                      const ProxyChoice& proxy) {
    // The request routine's plain GET: its default lines, 30 s, redirects followed.
    HttpRequest request;
    request.url = url;
    request.headerLines = RequestHeaderLines({}, {});
    request.proxy = ProxyFor(proxy, url);
    HttpResponse reply = exchange.Send(request, cancel);
    FetchedPage page;
    if (reply.status < 200 || reply.status > 299) {
        // An error page is no page of the site, even with links in its body.
        page.errorText = ResponseStatusText(reply);
        page.errorDetail = FailureDetail(reply.detail, request.proxy);
        return page;
    }
    page.statusLine = StatusTextOf(reply.headerBlock);
    page.text = DecodePage(reply.body.str(), {}, PageOrder::Site);
    std::string().swap(reply.body.str());
    page.ok = !reply.cutShort;
    if (reply.cutShort) {
        // The status line came, but not the whole page: say the read failed.
        page.errorText = WebAccessErrorText(713);
        page.errorDetail = FailureDetail(reply.detail, request.proxy);
    }
    return page;
}

}  // namespace trevolin
