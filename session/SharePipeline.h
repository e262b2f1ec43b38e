#pragma once

// The share work of the window and the command line alike: a detail page
// resolved to the share it leads to, and a share link checked. Each asks
// what is known first (memory, then the store) and goes to the network only
// when nothing fresh is known, or a verdict was made under another rule than
// its link's now; what it finds out is remembered, and so kept in the store.
//
// The work runs on the caller's LoadScheduler under the caller's keys and
// groups, so a newer load of a key supersedes an older one and a group is
// cancelled together, as for any load. The queues and their limits are this
// file's: a detail page waits in the site's queue (kLoadsPerHostAtOnce), a
// check in its net disk host's own (CheckRequestsAtOnce, from the rules).
// A check a net disk's rest kept from being made is not remembered; it is
// made again once the rest is over, or, without retries, answered unknown.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "session/LoadScheduler.h"
#include "session/ShareMemory.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class HttpExchange;
class Source;

// The scheduler's key of a piece of share work, how urgent it is and the
// group it is cancelled with (empty for none).
struct ShareJob {
    ShareJob(LoadKey key, LoadPriority priority = LoadPriority::Background, std::string group = {})
        : key(std::move(key)), priority(priority), group(std::move(group)) {}
    LoadKey key;
    LoadPriority priority;
    std::string group;
};

// What resolving a detail page gave.
struct DetailAnswer {
    std::optional<ResolvedShare> share;  // nothing when there is no share link
    bool known = false;                  // the share was known: no page was read
    bool pageLoaded = false;  // the page was read whole; a page cut short may still give a share
    Text errorText;           // why it was not; code page 936
    Text errorDetail;
};

// The queue of the site's pages at `url`: "site host:port".
[[nodiscard]] std::string SiteQueueOf(const Text& url);

// The link a share link found bare on a page opens as, which is what its
// verdict is known by: with the code it carries where its cloud takes it.
[[nodiscard]] Text BareLinkToOpen(const Text& link);

class SharePipeline {
  public:
    struct Setup {
        ProxyChoice proxy{};
        // Whether each detail page read writes its line (LoadLog); the
        // command line reports failures in its own words.
        bool logLoads = true;
        // Whether a check a rest kept from being made is made again after the
        // rest; without, it is answered unknown at once and not remembered.
        bool retryAfterRest = true;
        // What detail pages and checks go through; null: libcurl's.
        std::shared_ptr<HttpExchange> exchange{};
    };

    // `loads` and `memory` outlive this object and belong to its thread.
    SharePipeline(LoadScheduler& loads, ShareMemory& memory, Setup setup);

    // The proxy of the work started from now on.
    void SetProxy(const ProxyChoice& proxy) { setup_.proxy = proxy; }

    using ResolveDone = std::function<void(const DetailAnswer&)>;
    using CheckDone = std::function<void(const KnownVerdict&)>;

    // Finds the share the detail page `detailUrl` of `source` leads to, as
    // the source reads its pages; `again`: the page is read even when its
    // share is known. `done` runs on this object's thread unless the job was
    // cancelled or superseded first.
    void Resolve(const ShareJob& job, std::shared_ptr<Source> source, const Text& detailUrl,
                 bool again, ResolveDone done);
    // The verdict on `openLink` (the link as it opens) with the extraction
    // `code` known for it; `again`: checked even when a fresh verdict is known.
    void Check(const ShareJob& job, const Text& openLink, const Text& code, bool again,
               CheckDone done);

  private:
    struct CheckLoad;
    struct DetailLoad;
    // Checks on the network, after `delay`.
    void StartCheck(const ShareJob& job, const Text& openLink, const Text& code, bool again,
                    CheckDone done, std::chrono::milliseconds delay);
    // Keeps what a check found out, or what the store knew, of `link`.
    KnownVerdict Learn(const Text& link, const CheckLoad& load);

    LoadScheduler& loads_;
    ShareMemory& memory_;
    Setup setup_;
};

}  // namespace trevolin
