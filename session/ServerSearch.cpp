// The session's search servers: asked beside the site, their rows joining
// the set as they answer.

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <set>

#include "session/MemberModel.h"
#include "session/QtText.h"
#include "session/ResultSession.h"
#include "session/ResultTableModel.h"
#include "session/ServerRows.h"
#include "search/ResultPage.h"
#include "sources/SiteSource.h"
#include "shares/Clouds.h"
#include "shares/ExtractionCode.h"
#include "text/CodePage.h"

namespace trevolin {
namespace {

// First half of the load keys below; the second half ("<source> <page>", or "resolve <id>") tells
// the loads apart.
constexpr char kServerKind[] = "server";  // a server's answer to the search

}  // namespace

// A server's answer as the worker leaves it for the window thread.
struct ResultSession::ServerLoad {
    // Its rows are turned into `rows` on the worker and then cleared, so only ResultEntry rows
    // reach the window thread.
    SourceAnswer answer;
    std::vector<ResultEntry> rows;  // newest first, one per share link
    StoredKnowledge known;          // verdicts the store had on their links
    // Time the Search call took; ApplyServerAnswer compares it with kQuickAnswer to decide on a
    // second ask.
    std::chrono::milliseconds took{0};
};

// Takes effect at the next AskServers, which copies this list into setServers_; a set already
// running keeps its own copy, so its source numbers stay valid.
void ResultSession::SetServers(std::vector<std::shared_ptr<Source>> servers) {
    servers_ = std::move(servers);
}

// Source 0 is the site, built anew from setSiteRoot_; source n is setServers_[n - 1]. With two
// servers, a row of source 3 gives index 2, which is out of range, so nullptr.
std::shared_ptr<Source> ResultSession::SourceOf(int id) const {
    const ResultEntry* entry = Row(id);
    if (entry == nullptr) return nullptr;
    if (entry->source == 0) return std::make_shared<SiteSource>(setSiteRoot_);
    const auto server = static_cast<std::size_t>(entry->source - 1);
    return server < setServers_.size() ? setServers_[server] : nullptr;
}

SourceAbilities ResultSession::AbilitiesOf(int id) const {
    const std::shared_ptr<Source> source = SourceOf(id);
    return source ? source->Abilities() : SourceAbilities{};
}

QString ResultSession::SourceNotice() const {
    QStringList parts = sourceProblems_;
    if (const QString statuses = SourceNoticeText(Sources()); !statuses.isEmpty()) parts << statuses;
    return parts.join(QStringLiteral("；"));
}

// The site's state takes the first that holds: Loading, then Failed (an error is set), then Idle
// (no pages), else Answered. Server statuses follow in source order.
std::vector<SourceStatus> ResultSession::Sources() const {
    std::vector<SourceStatus> sources;
    if (HasSite() || !pages_.empty()) {
        SourceStatus& site = sources.emplace_back();
        site.name = QStringLiteral("site");
        site.site = true;
        for (const auto& [page, span] : pages_) site.rows += span.second;
        site.state = Loading()               ? SourceStatus::State::Loading
                     : !siteError_.isEmpty() ? SourceStatus::State::Failed
                     : pages_.empty()        ? SourceStatus::State::Idle
                                             : SourceStatus::State::Answered;
        site.error = siteError_;
    }
    sources.insert(sources.end(), serverStatus_.begin(), serverStatus_.end());
    return sources;
}

void ResultSession::AskServers(const Text& keyword) {
    StartSet(keyword, siteRoot_);
    rowName_ = ToQString(ResultNameText(keyword));
    loadedModel_->SetRowName(rowName_);
    loadingNotice_ = QStringLiteral("正在搜索“%1”…").arg(ToQString(keyword));
    // Statuses are appended in setServers_'s order; AskMoreSourcePages and ApplyServerAnswer find
    // a server's status at index source - 1.
    setServers_ = servers_;
    for (const std::shared_ptr<Source>& server : setServers_) {
        SourceStatus& status = serverStatus_.emplace_back();
        status.name = QString::fromStdString(server->Name());
        status.state = SourceStatus::State::Loading;
    }
    // Numbering starts at 1 because 0 stands for the site in SourceOf.
    for (int source = 1; source <= static_cast<int>(setServers_.size()); ++source) {
        AskServer(source, keyword, false);
    }
    emit sourcesChanged();
    emit loadedPagesChanged();
}

void ResultSession::AskServer(int source, const Text& keyword, bool again, int page) {
    // An unknown source number asks nothing.
    if (source < 1 || source > static_cast<int>(setServers_.size())) return;
    const std::shared_ptr<Source> server = setServers_[static_cast<std::size_t>(source - 1)];
    SourceQuery query;
    query.keyword = Cp936ToUtf8(keyword);
    query.page = page;
    query.proxy = setup_.proxy;
    query.wait = serverWait_;
    const QString name = QString::fromStdString(server->Name());
    // Another set since (a search, or the site's page of another keyword)
    // has no use for the answer.
    const unsigned long long set = setSerial_;
    // The worker gets copies of the server, the query, the exchange, the store and the time, and
    // reads no session state.
    loads_.Start<ServerLoad>(
        {{kServerKind, std::to_string(source) + ' ' + std::to_string(page)},
         "server " + server->Name(), LoadPriority::User, kServerWork},
        [server, query, source, name, exchange = exchange_, store = memory_.Backing(),
         nowMs = memory_.Now()](CancelToken& cancel) {
            const auto started = std::chrono::steady_clock::now();
            ServerLoad load;
            load.answer = server->Search(query, *exchange, &cancel);
            load.took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            std::vector<SourceRow>& rows = load.answer.rows;
            // A site's pages keep the site's order.
            const SourceAbilities abilities = server->Abilities();
            // Servers' rows come newest first; a paged source keeps its order. Both keep one row
            // per item.
            ListServerRows(rows, !abilities.pages);
            std::vector<Text> openLinks;
            for (const SourceRow& row : rows) {
                ResultEntry& entry = load.rows.emplace_back();
                entry.title = QString::fromStdString(row.title);
                // Without a detail link the share link is shown in its place.
                entry.detailShown = ToQString(row.detailLink.empty() ? row.shareLink : row.detailLink);
                entry.detailLink = row.detailLink;
                entry.memberShown = QString::fromStdString(row.origin);
                entry.shareLink = row.shareLink;
                entry.code = row.code;
                // A row with only a detail link gets no open link here; CheckServerRowsSoon
                // resolves it through its detail page.
                if (!row.shareLink.empty()) entry.openLink = LinkToOpen(row.shareLink, row.code);
                const Cloud& cloud = CloudOfServerRow(row);
                entry.cloudName = QString::fromStdString(cloud.name);
                entry.cloudId = QString::fromStdString(cloud.id);
                entry.page = kServerRowPage;
                entry.source = source;
                entry.sourceName = name;
                entry.sharedAtMs = row.timeMs;
                if (!entry.openLink.empty()) openLinks.push_back(entry.openLink);
            }
            rows.clear();
            // A cancelled load skips the store and leaves `known` empty.
            if (!cancel.IsCancelled()) load.known = StoredFor(store.get(), {}, openLinks, nowMs);
            return load;
        },
        [this, source, keyword, again, page, set](ServerLoad& load) {
            // Runs in the session's thread; an answer for a set that has since been replaced is
            // dropped.
            if (set != setSerial_) return;
            ApplyServerAnswer(source, keyword, load, again, page);
        },
        ServerLoad{{false, "搜索时出错", {}, 0, false}, {}, {}, {}});
}

// Asks the next page of each server that reports more pages, has answered and is not already
// paging. ApplyServerAnswer lowers pagesToAsk and chains further pages. If kMorePagesPerCall were
// 3, pages p+1, p+2 and p+3 would follow one after another, with pagesToAsk going 3→2→1→0, unless
// a page reports no more.
bool ResultSession::AskMoreSourcePages() {
    bool asked = false;
    for (int source = 1; source <= static_cast<int>(serverStatus_.size()); ++source) {
        SourceStatus& status = serverStatus_[static_cast<std::size_t>(source - 1)];
        // One page after another: a site without a last page ends at a page without rows.
        if (!status.more || status.pagesToAsk > 0 ||
            status.state != SourceStatus::State::Answered) {
            continue;
        }
        status.pagesToAsk = kMorePagesPerCall;
        status.state = SourceStatus::State::Loading;
        AskServer(source, setKeyword_, false, status.page + 1);
        asked = true;
    }
    if (asked) emit sourcesChanged();
    return asked;
}

void ResultSession::ApplyServerAnswer(int source, const Text& keyword, ServerLoad& load,
                                      bool again, int page) {
    SourceStatus& status = serverStatus_[static_cast<std::size_t>(source - 1)];
    const bool paged = setServers_[static_cast<std::size_t>(source - 1)]->Abilities().pages;
    // Failed only for the first page of the first ask, or while no rows came; otherwise the status
    // stays Answered with the rows it has. Zeroing pagesToAsk ends a page chain.
    if (!load.answer.ok) {
        // A second ask, or a later page, that fails leaves the rows given before as they are.
        if ((!again && page == 1) || status.rows == 0) {
            status.state = SourceStatus::State::Failed;
            status.error = QString::fromStdString(load.answer.error);
        } else {
            status.state = SourceStatus::State::Answered;
        }
        status.pagesToAsk = 0;
        emit sourcesChanged();
        emit pageShown();
        return;
    }
    status.state = SourceStatus::State::Answered;
    // A server answering again repeats what it left out; a site's pages add theirs.
    status.dropped = paged ? status.dropped + load.answer.droppedLinks
                           : std::max(status.dropped, load.answer.droppedLinks);
    status.cut = status.cut || load.answer.cut;
    status.page = page;
    status.more = load.answer.morePages;
    // Each answered page lowers the count by one, and never below 0. It drops straight to 0 when
    // no pages follow.
    status.pagesToAsk = status.more ? std::max(status.pagesToAsk - 1, 0) : 0;
    // The store's verdicts go in before the ApplyKnownShare calls on the fresh rows below.
    memory_.Take(std::move(load.known));
    // Rows it gave before keep their ids and their places; new ones go after them.
    int place = status.rows;
    std::vector<int> fresh;
    // One allocation for the whole answer: growing the rows step by step
    // moves every row loaded so far each time.
    rows_.reserve(rows_.size() + load.rows.size());
    for (ResultEntry& row : load.rows) {
        const Text& item = row.detailLink.empty() ? row.shareLink : row.detailLink;
        // The key is (source, detail link or share link), and the value is the row's index in
        // rows_. A repeat from the second ask or a later page keeps its first id and place. For
        // example, after 5 rows at places 0–4, an answer repeating 3 and adding 2 places the new
        // ones at 5 and 6, so status.rows becomes 7.
        const auto [known, added] =
            serverRowIds_.try_emplace({source, item}, static_cast<int>(rows_.size()));
        if (!added) continue;
        row.placeOnPage = place++;
        fresh.push_back(known->second);
        rows_.push_back(std::move(row));
    }
    status.rows = place;
    if (!fresh.empty()) SyncLoadedModelSoon();
    for (const int id : fresh) {
        ApplyKnownShare(id);
        if (autoCheck_) serverChecks_.push_back(id);
    }
    // Returns at once when nothing is queued, so calling it with autoCheck_ off costs nothing.
    CheckServerRowsSoon();
    // A page chain goes on; otherwise a quick first answer from a source without pages is asked
    // once more after askAgainAfter_. again = true keeps that second ask from scheduling a third,
    // and the serial check drops it once another set started.
    if (status.pagesToAsk > 0) {
        status.state = SourceStatus::State::Loading;
        AskServer(source, keyword, false, page + 1);
    } else if (!again && !paged && load.took < kQuickAnswer) {
        const unsigned long long set = setSerial_;
        QTimer::singleShot(askAgainAfter_, this, [this, source, keyword, set] {
            if (set == setSerial_) AskServer(source, keyword, true);
        });
    }
    // Without a site the count comes from the servers alone, summed over their statuses.
    if (!HasSite()) {
        int rows = 0;
        for (const SourceStatus& server : serverStatus_) rows += server.rows;
        // Described sites page like the site; "servers" would misname them.
        const bool serversOnly = std::none_of(
            setServers_.begin(), setServers_.end(),
            [](const std::shared_ptr<Source>& source) { return source->Abilities().pages; });
        countLabel_ = (serversOnly ? QStringLiteral("搜索服务器共找到 %1 条")
                                   : QStringLiteral("各来源共找到 %1 条"))
                          .arg(rows);
        countTip_ = countLabel_;
    }
    emit sourcesChanged();
    emit loadedPagesChanged();
    emit pageShown();
}

// Only one turn is queued at a time. Each turn starts at most kServerChecksPerTurn checks and then
// queues the next turn at zero delay, so the event loop runs between batches. The flag is cleared
// first so that the closing call can queue again.
void ResultSession::CheckServerRowsSoon() {
    if (serverChecksQueued_ || serverChecks_.empty()) return;
    serverChecksQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        serverChecksQueued_ = false;
        for (int started = 0; started < kServerChecksPerTurn && !serverChecks_.empty(); ++started) {
            const int id = serverChecks_.front();
            serverChecks_.pop_front();
            const ResultEntry* row = Row(id);
            // Ids queued before auto-check was switched off, or whose row is gone, are dropped
            // from the queue.
            if (!autoCheck_ || row == nullptr) continue;
            if (!row->openLink.empty()) {
                CheckShareOf(id);
            } else if (row->state == ShareState::Unresolved && !row->detailLink.empty()) {
                // A described site's row leads to its detail page, read at the site's pace.
                LoadDetailPage(id, {kServerKind, "resolve " + std::to_string(id)},
                               LoadPriority::Background, {});
            }
        }
        CheckServerRowsSoon();
    });
}

// `row` must index rows_. Lists every row from the same source with the same origin, leaving out
// rows whose page is 0.
void ResultSession::ShowOriginRows(int row) {
    const ResultEntry& selected = rows_[static_cast<std::size_t>(row)];
    std::vector<MemberEntry> shares;
    for (const ResultEntry& entry : rows_) {
        if (entry.source != selected.source || entry.memberShown != selected.memberShown ||
            entry.page == 0) {
            continue;
        }
        MemberEntry& share = shares.emplace_back(
            MemberEntryOf(entry.title, entry.detailShown, entry.shareLink));
        share.openLink = entry.openLink;
        share.code = entry.code;
        share.cloudName = entry.cloudName;
    }
    // The serial rises and the kMemberWork loads are cancelled before the list is replaced, and
    // every share starts as not yet asked.
    ++memberSerial_;
    loads_.CancelGroup(kMemberWork);
    memberAsked_.assign(shares.size(), false);
    members_->Replace(std::move(shares));
    memberFailure_.clear();
    emit memberSharesShown();
}

}  // namespace trevolin
