/*
 * Queues each result-page load through the LoadScheduler, keyed by its start number and the site's
 * queue, and counts it as pending. Wait turns the event loop until that count reaches zero.
 */
#include "cli/ResultPages.h"

#include <string>
#include <utility>

#include "session/SharePipeline.h"
#include "web/WebAccess.h"

namespace trevolin {

ResultPageLoads::ResultPageLoads(ProxyChoice proxy) : proxy_(std::move(proxy)) {}

void ResultPageLoads::Start(const Text& url, std::function<void(ResultPage&)> answered) {
    ResultPage thrown;
    thrown.errorText = WebAccessErrorText(713);
    ++pending_;
    loads_.Start<ResultPage>(
        {{"result-page", std::to_string(started_++)}, SiteQueueOf(url)},
        [url, proxy = proxy_](CancelToken& cancel) { return LoadResultPage(url, &cancel, proxy); },
        [this, answered = std::move(answered)](ResultPage& page) {
            answered(page);
            // The count drops only after `answered` has run, so pages it starts keep Wait from
            // returning early.
            --pending_;
            wait_.Wake();
        },
        std::move(thrown));
}

void ResultPageLoads::Wait() {
    wait_.Until([this] { return pending_ == 0; });
}

}  // namespace trevolin
