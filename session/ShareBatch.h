#pragma once

// The share work of a run without a window, through the same pipeline the
// window uses: each call starts its pieces at once, within the pipeline's
// limits, and turns the calling thread's event loop until every piece has
// answered. Needs a QCoreApplication, no display.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "session/LoadScheduler.h"
#include "session/LocalWait.h"
#include "session/ShareMemory.h"
#include "session/SharePipeline.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class Source;
class Store;

class ShareBatch {
  public:
    // `store` (maybe null) is where fresh shares and verdicts are found and
    // new ones kept.
    ShareBatch(std::shared_ptr<Store> store, const ProxyChoice& proxy);

    struct Resolved {
        DetailAnswer detail;
        std::optional<KnownVerdict> verdict;  // on the share's link, when there is one
    };
    // Each detail page's share as `source` reads it, and the verdict on it;
    // in the order given.
    [[nodiscard]] std::vector<Resolved> ResolveAndCheck(const std::shared_ptr<Source>& source,
                                                        const std::vector<Text>& detailUrls);
    // The verdict on each link as found bare on a page; in the order given.
    // An empty link is not checked: its verdict is Unknown.
    [[nodiscard]] std::vector<KnownVerdict> CheckBareLinks(const std::vector<Text>& links);
    // The verdict on each link as it opens, with the extraction code a
    // source gave beside it; in the order given. An empty link is not checked.
    struct GivenShare {
        Text openLink;
        Text code;
    };
    [[nodiscard]] std::vector<KnownVerdict> CheckShares(const std::vector<GivenShare>& shares);
    // One detail page's share, read from the page unless it is known.
    [[nodiscard]] DetailAnswer Resolve(const std::shared_ptr<Source>& source, const Text& detailUrl);

  private:
    // Turns the event loop until every piece started has answered.
    void Wait();
    // A piece has answered.
    void Answered();
    // Checks `openLink` under the key of piece `index`; `keep` gets its verdict.
    void StartCheck(std::size_t index, const Text& openLink, const Text& code,
                    std::function<void(const KnownVerdict&)> keep);

    LoadScheduler loads_;
    ShareMemory memory_;
    SharePipeline pipeline_;
    int pending_ = 0;
    LocalWait wait_;
};

}  // namespace trevolin
