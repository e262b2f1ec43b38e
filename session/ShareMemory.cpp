/*
 * Keeps known shares and verdicts in two in-memory maps, writes each newly learned one to an
 * optional store, and reads the store through free functions that take the time as an argument
 * instead of a clock, so a load can call them away from the window thread. Freshness is judged at
 * every read: Share and VerdictOf never erase from their maps, they only withhold entries that are
 * too old. A verdict also needs its rule fingerprint to equal the link's current one. StoredFor
 * gathers what the store knows for a load, and Take merges that into the maps without writing it
 * back; DropExpired turns each kind's lifetime into an age cutoff for the store.
 */
#include "session/ShareMemory.h"

#include <QDateTime>

#include "shares/ExtractionCode.h"
#include "shares/RuleFingerprint.h"
#include "shares/VerdictLifetime.h"
#include "store/Store.h"

namespace trevolin {
namespace {

// A verdict answers for its link while it is fresh and the link's rule is
// the one it was made under.
bool Answers(const Text& link, Verdict verdict, qint64 checkedAtMs,
             const std::string& ruleFingerprint, qint64 nowMs) {
    // A rule change alone is enough to hide a verdict: if the link's rule now prints differently,
    // a verdict checked a minute ago answers nothing.
    return IsFreshVerdict(verdict, checkedAtMs, nowMs) && ruleFingerprint == RuleFingerprint(link);
}

}  // namespace

WallClock SystemWallClock() {
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

std::optional<ResolvedShare> StoredShareOf(const Store* store, const Text& detailUrl,
                                           qint64 nowMs) {
    // A null store means nothing outlives the run, so there is nothing to find.
    if (store == nullptr) return std::nullopt;
    std::optional<StoredShare> stored = store->ShareOf(detailUrl);
    if (!stored || !IsFreshShare(stored->resolvedAtMs, nowMs)) return std::nullopt;
    // The page gave the link and the code; its cloud and where the code goes
    // are the rules' of today, which may not be those it was kept under.
    Text openLink = LinkToOpen(stored->link, stored->code);
    // Both the open link and the cloud are worked out again from the kept link and code rather
    // than taken from the record.
    std::string cloud = CloudOfLink(stored->link).id;
    return ResolvedShare{std::move(stored->link), std::move(openLink), std::move(stored->code),
                         std::move(cloud), stored->resolvedAtMs};
}

std::optional<KnownVerdict> StoredVerdictOf(const Store* store, const Text& link, qint64 nowMs) {
    if (store == nullptr) return std::nullopt;
    std::optional<StoredVerdict> stored = store->VerdictOf(link);
    if (!stored ||
        !Answers(link, stored->verdict, stored->checkedAtMs, stored->ruleFingerprint, nowMs)) {
        return std::nullopt;
    }
    return KnownVerdict{stored->verdict, QString::fromStdString(stored->why), stored->checkedAtMs,
                        std::move(stored->ruleFingerprint)};
}

void DropExpired(Store& store, qint64 nowMs) {
    // Each cutoff is now minus a lifetime; for example, at nowMs 10,000,000 with a one-hour
    // lifetime (3,600,000 ms) the cutoff is 6,400,000.
    ExpiryCutoffs cutoffs{nowMs - kShareLifetime.count(), {}};
    // Each verdict kind has its own lifetime, so each gets its own cutoff.
    for (const Verdict verdict : kEveryVerdict) {
        cutoffs.verdictsUpToMs.emplace_back(verdict, nowMs - LifetimeOf(verdict).count());
    }
    store.DropExpired(cutoffs);
}

StoredKnowledge StoredFor(const Store* store, const std::vector<Text>& detailUrls,
                          const std::vector<Text>& links, qint64 nowMs) {
    StoredKnowledge knowledge;
    if (store == nullptr) return knowledge;
    // Starts from the given links so the open links of stored shares can be added; verdicts are
    // then looked up for both.
    std::vector<Text> openLinks = links;
    for (const Text& url : detailUrls) {
        if (std::optional<ResolvedShare> share = StoredShareOf(store, url, nowMs)) {
            openLinks.push_back(share->openLink);
            knowledge.shares.emplace_back(url, std::move(*share));
        }
    }
    for (const Text& link : openLinks) {
        if (std::optional<KnownVerdict> verdict = StoredVerdictOf(store, link, nowMs)) {
            knowledge.verdicts.emplace_back(link, std::move(*verdict));
        }
    }
    return knowledge;
}

ShareMemory::ShareMemory(std::shared_ptr<Store> store, WallClock now)
    : store_(std::move(store)), now_(std::move(now)) {}

std::optional<ResolvedShare> ShareMemory::Share(const Text& detailUrl) const {
    const auto it = shares_.find(detailUrl);
    // The clock is read on each lookup, so an entry kept earlier can stop answering without
    // anything removing it.
    if (it == shares_.end() || !IsFreshShare(it->second.resolvedAtMs, now_())) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<KnownVerdict> ShareMemory::VerdictOf(const Text& openLink) const {
    const auto it = verdicts_.find(openLink);
    if (it == verdicts_.end() || !Answers(openLink, it->second.verdict, it->second.checkedAtMs,
                                          it->second.ruleFingerprint, now_())) {
        return std::nullopt;
    }
    return it->second;
}

void ShareMemory::RememberShare(const Text& detailUrl, ResolvedShare share) {
    // With a store the share is saved there as well; either way the map entry replaces any earlier
    // one for the URL.
    if (store_) {
        store_->SaveShare(
            detailUrl, {share.link, share.openLink, share.code, share.cloud, share.resolvedAtMs});
    }
    shares_[detailUrl] = std::move(share);
}

void ShareMemory::RememberVerdict(const Text& openLink, KnownVerdict verdict) {
    // Saved with the fingerprint it was made under, so a later read of the store can judge whether
    // it still answers.
    if (store_) {
        store_->SaveVerdict(openLink, {verdict.verdict, verdict.why.toStdString(),
                                       verdict.checkedAtMs, verdict.ruleFingerprint});
    }
    verdicts_[openLink] = std::move(verdict);
}

void ShareMemory::Take(StoredKnowledge knowledge) {
    // Entries overwrite what memory held for the same key; nothing is written back, since it came
    // from the store.
    for (auto& [url, share] : knowledge.shares) shares_[url] = std::move(share);
    for (auto& [link, verdict] : knowledge.verdicts) verdicts_[link] = std::move(verdict);
}

}  // namespace trevolin
