#include "cli/ResultPages.h"

#include <QEventLoop>
#include <string>

#include "session/LoadScheduler.h"
#include "session/SharePipeline.h"
#include "web/WebAccess.h"

namespace trevolin {

std::vector<ResultPage> LoadResultPages(const std::vector<Text>& urls, const ProxyChoice& proxy) {
    std::vector<ResultPage> pages(urls.size());
    if (urls.empty()) return pages;
    LoadScheduler loads;
    QEventLoop loop;
    std::size_t pending = urls.size();
    ResultPage thrown;
    thrown.errorText = WebAccessErrorText(713);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        loads.Start<ResultPage>(
            {{"result-page", std::to_string(i)}, SiteQueueOf(urls[i])},
            [url = urls[i], proxy](CancelToken& cancel) {
                return LoadResultPage(url, &cancel, proxy);
            },
            [&pages, &pending, &loop, i](ResultPage& page) {
                pages[i] = std::move(page);
                if (--pending == 0) loop.quit();
            },
            thrown);
    }
    // Answers come through the event queue only, never while a load starts,
    // so none is missed before the loop turns; it is turned again should
    // anything else end it early.
    while (pending > 0) loop.exec();
    return pages;
}

}  // namespace trevolin
