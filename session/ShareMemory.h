#pragma once

// What is known of shares: the resolved share of each detail page and the
// verdict on each share link, each for as long as its kind stays fresh
// (shares/VerdictLifetime.h), in memory and in the store alike. The
// session keeps them in memory; with a store they are written there too and
// outlive the run. The store is read off the window thread only: a load
// looks up what it needs (StoredFor) and hands it over with its result.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "shares/ShareCheck.h"
#include "text/Text.h"

namespace trevolin {

class Store;

// Milliseconds since the epoch; tests put in a clock they move.
using WallClock = std::function<qint64()>;
[[nodiscard]] WallClock SystemWallClock();

// The share a detail page leads to.
struct ResolvedShare {
    Text link;      // as the page gives it
    Text openLink;  // as it opens: with its code where the cloud takes it there
    Text code;      // the extraction code; empty when none is known
    std::string cloud;
    qint64 resolvedAtMs = 0;  // since the epoch
};

struct KnownVerdict {
    Verdict verdict = Verdict::Unknown;
    QString why;
    qint64 checkedAtMs = 0;  // since the epoch
    // The print of the rule it was made under (shares/RuleFingerprint.h): it
    // answers only while its link's rule has the same print.
    std::string ruleFingerprint;
};

// What the store knew of some detail pages and links, found by a load.
struct StoredKnowledge {
    std::vector<std::pair<Text, ResolvedShare>> shares;   // by detail page URL
    std::vector<std::pair<Text, KnownVerdict>> verdicts;  // by link as it opens
};

// Any thread: what `store` (maybe null) holds fresh of these detail pages,
// and of the links they and `links` lead to. A share's cloud and the link it
// opens as are what the process's rules make of it now; a verdict made under
// another rule than its link's now is not known.
[[nodiscard]] StoredKnowledge StoredFor(const Store* store, const std::vector<Text>& detailUrls,
                                        const std::vector<Text>& links, qint64 nowMs);
[[nodiscard]] std::optional<ResolvedShare> StoredShareOf(const Store* store, const Text& detailUrl,
                                                         qint64 nowMs);
[[nodiscard]] std::optional<KnownVerdict> StoredVerdictOf(const Store* store, const Text& link,
                                                          qint64 nowMs);
// Queues the removal of every share and verdict in `store` that is no longer
// fresh at `nowMs`.
void DropExpired(Store& store, qint64 nowMs);

class ShareMemory {
  public:
    // `store` may be null: then nothing outlives the run.
    explicit ShareMemory(std::shared_ptr<Store> store = {}, WallClock now = SystemWallClock());

    [[nodiscard]] const std::shared_ptr<Store>& Backing() const { return store_; }
    [[nodiscard]] qint64 Now() const { return now_(); }

    // Nothing when unknown or no longer fresh, and no verdict made under
    // another rule than the link's now.
    [[nodiscard]] std::optional<ResolvedShare> Share(const Text& detailUrl) const;
    [[nodiscard]] std::optional<KnownVerdict> VerdictOf(const Text& openLink) const;

    // Kept, and written to the store.
    void RememberShare(const Text& detailUrl, ResolvedShare share);
    void RememberVerdict(const Text& openLink, KnownVerdict verdict);
    // Kept; it came from the store.
    void Take(StoredKnowledge knowledge);

  private:
    std::shared_ptr<Store> store_;
    WallClock now_;
    std::unordered_map<Text, ResolvedShare> shares_;
    std::unordered_map<Text, KnownVerdict> verdicts_;
};

}  // namespace trevolin
