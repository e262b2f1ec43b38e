#include "app/PageFetch.h"

#include "app/LoadLog.h"
#include "web/WebAccess.h"

namespace trevolin {

FetchedPage FetchPage(const char* what, const Text& url, CancelToken* cancel,
                      const ProxyChoice& proxy) {
    WebAccessArgs args{.Proxy = ProxyFor(proxy, url), .Cancel = cancel};
    FetchedPage page;
    page.body = WebAccess(url, args);
    page.ok = args.StatusCode >= 200 && args.StatusCode < 300;
    if (!page.ok) page.errorText = args.ErrorText;
    if (cancel == nullptr || !cancel->IsCancelled()) LogLoad(what, url, page.ok, page.errorText);
    return page;
}

}  // namespace trevolin
