/*
 * Turns a request to resolve a detail page or check a share link into a LoadScheduler load. It
 * looks in memory first, then in the store from inside the load's work function, and goes to the
 * network last. Each load's work function captures copies of what it needs: the store pointer, a
 * clock reading taken at start, the exchange and the proxy. Its completion function captures this
 * and updates ShareMemory. Queue names decide which loads share a limit: site pages under "site
 * host:port", checks under "check" and the net disk host, and memory hits all under one queue. A
 * check kept back by a rest is started again after it or answered Unknown; every other check
 * result reaches memory through Learn.
 */
#include "session/SharePipeline.h"

#include <QUrl>

#include "member/MemberPages.h"
#include "sources/Source.h"
#include "session/LoadLimits.h"
#include "session/LoadLog.h"
#include "session/QtText.h"
#include "shares/ExtractionCode.h"
#include "shares/RuleFingerprint.h"
#include "shares/ShareCheck.h"
#include "web/CurlExchange.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

// Answers memory already had go through the scheduler too, so that they
// supersede and are superseded like any load; they wait for no network.
const std::string kKnownQueue = "known";

// The checks of a net disk's host have a queue of their own, apart from the
// site's loads even where the two share a host.
std::string CheckQueueOf(const Text& link) { return "check " + CheckHostOf(link); }

}  // namespace

// The explicit port wins; otherwise https (any case) gives 443 and anything else 80, so an https
// URL on host h with no port queues as "site h:443".
std::string SiteQueueOf(const Text& url) {
    const QUrl parsed(ToQString(url));
    const int port = parsed.port(
        parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return "site " + parsed.host().toStdString() + ':' + std::to_string(port);
}

// The code comes from the link itself, so a bare link and the same link with its code given beside
// it open, and are known, alike.
Text BareLinkToOpen(const Text& link) { return LinkToOpen(link, CodeInLink(link)); }

// A detail page as read, or its share as the store knew it.
struct SharePipeline::DetailLoad {
    // Left default when the store held the share, since then no page is read.
    DetailPage page;
    std::optional<ResolvedShare> stored;
    // Looked up in the same load so that the check that follows finds it in memory rather than
    // reading the store again.
    std::optional<KnownVerdict> storedVerdict;  // of the stored share's link
};

// A share link checked under the rule of `ruleFingerprint`, or its verdict
// as the store knew it.
struct SharePipeline::CheckLoad {
    ShareVerdict verdict;
    std::string ruleFingerprint;
    std::optional<KnownVerdict> stored;
};

SharePipeline::SharePipeline(LoadScheduler& loads, ShareMemory& memory, Setup setup)
    : loads_(loads), memory_(memory), setup_(std::move(setup)) {
    // A null exchange from the setup is replaced here, so the loads below can always dereference
    // it.
    if (!setup_.exchange) setup_.exchange = std::make_shared<CurlExchange>();
}

void SharePipeline::Resolve(const ShareJob& job, std::shared_ptr<Source> source,
                            const Text& detailUrl, bool again, ResolveDone done) {
    if (!again) {
        // A memory hit still becomes a load on kKnownQueue, so its job key can supersede or be
        // superseded; the answer is marked known and not loaded.
        if (std::optional<ResolvedShare> known = memory_.Share(detailUrl)) {
            loads_.Start<DetailAnswer>(
                {job.key, kKnownQueue, job.priority, job.group},
                [answer = DetailAnswer{std::move(known), true, false, {}, {}}](CancelToken&) {
                    return answer;
                },
                [done = std::move(done)](DetailAnswer& answer) {
                    if (done) done(answer);
                });
            return;
        }
    }
    loads_.Start<DetailLoad>(
        {job.key, SiteQueueOf(detailUrl), job.priority, job.group},
        [source = std::move(source), url = detailUrl, again, log = setup_.logLoads,
         proxy = setup_.proxy, exchange = setup_.exchange, store = memory_.Backing(),
         nowMs = memory_.Now()](CancelToken& cancel) {
            DetailLoad load;
            // With `again` the store is skipped as well as memory, so the page is always read.
            if (!again) load.stored = StoredShareOf(store.get(), url, nowMs);
            if (load.stored) {
                // The verdict is looked up by the share's open link, the key checks use.
                load.storedVerdict = StoredVerdictOf(store.get(), load.stored->openLink, nowMs);
                return load;
            }
            load.page = source->ResolveShare(url, *exchange, &cancel, proxy);
            // A cancelled load writes no log line.
            if (log && !cancel.IsCancelled()) {
                LogLoad("detail page", url, load.page.ok, load.page.errorText,
                        load.page.errorDetail);
            }
            return load;
        },
        [this, url = detailUrl, done = std::move(done)](DetailLoad& load) {
            const DetailPage& page = load.page;
            DetailAnswer answer{load.stored, load.stored.has_value(), page.ok, page.errorText,
                                page.errorDetail};
            // A share from the store is taken into memory only; it is not saved again.
            if (answer.share) {
                StoredKnowledge known{{{url, *answer.share}}, {}};
                if (load.storedVerdict)
                    known.verdicts.emplace_back(answer.share->openLink, *load.storedVerdict);
                memory_.Take(std::move(known));
            } else if (!page.shareLink.empty()) {
                answer.share = ResolvedShare{page.shareLink, page.openLink, page.code, page.cloud,
                                             memory_.Now()};
                memory_.RememberShare(url, *answer.share);
            }
            if (done) done(answer);
        },
        [] {
            // The DetailLoad handed to the scheduler with the load: a page not marked ok that
            // carries an error text.
            DetailLoad failed;
            failed.page.errorText = WebAccessErrorText(713);
            return failed;
        }());
}

void SharePipeline::Check(const ShareJob& job, const Text& openLink, const Text& code, bool again,
                          CheckDone done) {
    if (!again) {
        // Same as for shares: a fresh verdict in memory answers through the scheduler under the
        // job's key.
        if (std::optional<KnownVerdict> known = memory_.VerdictOf(openLink)) {
            loads_.Start<KnownVerdict>(
                {job.key, kKnownQueue, job.priority, job.group},
                [known = *known](CancelToken&) { return known; },
                [done = std::move(done)](KnownVerdict& verdict) {
                    if (done) done(verdict);
                });
            return;
        }
    }
    // A first check waits for nothing; only a retry after a rest passes a delay.
    StartCheck(job, openLink, code, again, std::move(done), std::chrono::milliseconds(0));
}

void SharePipeline::StartCheck(const ShareJob& job, const Text& openLink, const Text& code,
                               bool again, CheckDone done, std::chrono::milliseconds delay) {
    loads_.Start<CheckLoad>(
        {job.key, CheckQueueOf(openLink), job.priority, job.group, CheckRequestsAtOnce(openLink),
         delay},
        [link = openLink, code, again, proxy = setup_.proxy, exchange = setup_.exchange,
         store = memory_.Backing(), nowMs = memory_.Now()](CancelToken& cancel) {
            if (!again) {
                // Unless `again`, the store is tried inside the load, so a hit costs no request to
                // the net disk.
                if (std::optional<KnownVerdict> known = StoredVerdictOf(store.get(), link, nowMs)) {
                    return CheckLoad{{known->verdict, {}}, {}, std::move(known)};
                }
            }
            // The fingerprint is taken when the check is made, so a verdict made before a rule
            // change later stops answering.
            return CheckLoad{CheckShare(link, code, &cancel, proxy, exchange.get()),
                             RuleFingerprint(link),
                             std::nullopt};
        },
        [this, job, link = openLink, code, again, done = std::move(done)](CheckLoad& load) {
            // Only a check actually made can carry a rest; a verdict from the store never starts a
            // retry.
            if (!load.stored && load.verdict.retryAfter > std::chrono::milliseconds(0)) {
                // No verdict was made: nothing to remember.
                if (setup_.retryAfterRest) {
                    // The retry keeps the same job, `again` and `done`, so its answer arrives as
                    // if the first check had succeeded.
                    StartCheck(job, link, code, again, done, load.verdict.retryAfter);
                } else if (done) {
                    // Answered Unknown with the check's reason, the time now and no fingerprint,
                    // and not remembered.
                    done(KnownVerdict{Verdict::Unknown, QString::fromUtf8(load.verdict.why),
                                      memory_.Now(), {}});
                }
                return;
            }
            const KnownVerdict known = Learn(link, load);
            if (done) done(known);
        },
        CheckLoad{{Verdict::Unknown, "the check failed"}, RuleFingerprint(openLink), std::nullopt});
}

KnownVerdict SharePipeline::Learn(const Text& link, const CheckLoad& load) {
    if (load.stored) {
        // A verdict from the store goes into memory only; it is already stored.
        memory_.Take({{}, {{link, *load.stored}}});
        return *load.stored;
    }
    // Stamped with now and the fingerprint of the rule it was made under, then saved to memory and
    // the store.
    KnownVerdict known{load.verdict.verdict, QString::fromUtf8(load.verdict.why), memory_.Now(),
                       load.ruleFingerprint};
    memory_.RememberVerdict(link, known);
    return known;
}

}  // namespace trevolin
