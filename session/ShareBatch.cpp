/*
 * Runs share work without a window by driving a SharePipeline and blocking until every piece it
 * started has answered. Each public call raises pending_ once per piece it starts. Each piece's
 * callback writes its own slot of a local result vector by index, then calls Answered, which
 * lowers the count and wakes wait_. The callbacks capture those locals by reference, so Wait must
 * return before the vector is returned. In ResolveAndCheck a found share starts its check inside
 * the resolve callback, before that callback's Answered, so the count never touches zero between
 * the two.
 */
#include "session/ShareBatch.h"

#include "shares/ExtractionCode.h"

namespace trevolin {
namespace {

constexpr char kResolveKind[] = "resolve";
constexpr char kCheckKind[] = "check";

}  // namespace

// pipeline_ holds references to loads_ and memory_, which their declaration order builds first;
// the first false turns off each detail page's log line.
ShareBatch::ShareBatch(std::shared_ptr<Store> store, const ProxyChoice& proxy)
    // A run without a window does not wait out a net disk's rest: such a
    // check answers unknown, and is not kept.
    : memory_(std::move(store)), pipeline_(loads_, memory_, {proxy, false, false}) {}

void ShareBatch::Answered() {
    // Each increment of pending_ is matched by exactly one call here, from the callback of the
    // piece it counted.
    --pending_;
    wait_.Wake();
}

void ShareBatch::Wait() {
    wait_.Until([this] { return pending_ == 0; });
}

void ShareBatch::StartCheck(std::size_t index, const Text& openLink, const Text& code,
                            std::function<void(const KnownVerdict&)> keep) {
    // Raised before Check, because even a verdict memory already holds answers through the
    // scheduler rather than at once; the per-index key keeps the pieces of one call from
    // superseding each other.
    ++pending_;
    pipeline_.Check({{kCheckKind, std::to_string(index)}}, openLink, code, false,
                    [this, keep = std::move(keep)](const KnownVerdict& known) {
                        keep(known);
                        Answered();
                    });
}

std::vector<ShareBatch::Resolved> ShareBatch::ResolveAndCheck(
    const std::shared_ptr<Source>& source, const std::vector<Text>& detailUrls) {
    // Sized up front so each callback can write its own index, whatever order the answers come in.
    std::vector<Resolved> resolved(detailUrls.size());
    for (std::size_t i = 0; i < detailUrls.size(); ++i) {
        ++pending_;
        // A share is checked as soon as it is known, while other pages still load.
        pipeline_.Resolve({{kResolveKind, std::to_string(i)}}, source, detailUrls[i], false,
                          [this, i, &resolved](const DetailAnswer& answer) {
                              resolved[i].detail = answer;
                              // Without a share the verdict stays empty, as the header's optional
                              // allows.
                              if (answer.share) {
                                  StartCheck(i, answer.share->openLink, answer.share->code,
                                             [i, &resolved](const KnownVerdict& known) {
                                                 resolved[i].verdict = known;
                                             });
                              }
                              // Comes after StartCheck so the check's increment lands before this
                              // piece's decrement.
                              Answered();
                          });
    }
    Wait();
    return resolved;
}

std::vector<KnownVerdict> ShareBatch::CheckBareLinks(const std::vector<Text>& links) {
    std::vector<KnownVerdict> verdicts(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Skipped entries keep the default KnownVerdict, whose verdict is Unknown and whose
        // checkedAtMs is 0.
        if (links[i].empty()) continue;
        StartCheck(i, BareLinkToOpen(links[i]), CodeInLink(links[i]),
                   [i, &verdicts](const KnownVerdict& known) { verdicts[i] = known; });
    }
    Wait();
    return verdicts;
}

std::vector<KnownVerdict> ShareBatch::CheckShares(const std::vector<GivenShare>& shares) {
    std::vector<KnownVerdict> verdicts(shares.size());
    for (std::size_t i = 0; i < shares.size(); ++i) {
        if (shares[i].openLink.empty()) continue;
        StartCheck(i, shares[i].openLink, shares[i].code,
                   [i, &verdicts](const KnownVerdict& known) { verdicts[i] = known; });
    }
    Wait();
    return verdicts;
}

DetailAnswer ShareBatch::Resolve(const std::shared_ptr<Source>& source, const Text& detailUrl) {
    DetailAnswer resolved;
    // A single piece under key "0"; Wait returns once its callback has filled `resolved`.
    ++pending_;
    pipeline_.Resolve({{kResolveKind, "0"}}, source, detailUrl, false,
                      [this, &resolved](const DetailAnswer& answer) {
                          resolved = answer;
                          Answered();
                      });
    Wait();
    return resolved;
}

}  // namespace trevolin
