#include "session/ResultSession.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>

#include "member/MemberPages.h"
#include "search/Paging.h"
#include "search/ResultPage.h"
#include "session/LoadLog.h"
#include "session/MemberModel.h"
#include "session/QtText.h"
#include "session/ResultTableModel.h"
#include "shares/Clouds.h"
#include "shares/ShareCheck.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/CurlExchange.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

const LoadKey kResultList{"result-list", {}};
const LoadKey kSelectedDetail{"selection", "detail"};
const LoadKey kSelectedMember{"selection", "member"};
const LoadKey kCopiedLink{"copy-link", {}};
constexpr char kMorePageKind[] = "more-page";  // a page loaded for the filter bar
constexpr char kResolveKind[] = "resolve";     // a row's detail page, in the background
constexpr char kCheckKind[] = "check";         // a row's share link
// The group of the rows' background work, cancelled when another page is
// shown while only the page shown is listed.
const std::string kPageWork = "page";
// The pages LoadMorePages asked for, cancelled with their set.
const std::string kMoreWork = "more-pages";
constexpr char kMemberCheckKind[] = "member-check";

// The host and port a page of the site comes from: at most the dispatcher's
// limit of loads run at once to it.
std::string HostOf(const Text& url) { return SiteQueueOf(url); }

// Why a detail page gave no link to open or copy.
QString NoLinkNote(bool pageLoaded, const Text& errorText) {
    return pageLoaded ? QStringLiteral("详情页中没有分享链接")
                      : QStringLiteral("详情页加载失败：") + ToQString(errorText);
}

}  // namespace

QString NotAWebLinkNote() { return QStringLiteral("链接不是网页地址，未打开"); }

QString LinkAndCodeText(const Text& openLink, const Text& code) {
    return QStringLiteral("链接：") + ToQString(openLink) + QStringLiteral(" 提取码：") +
           ToQString(code);
}

// A result page as the worker leaves it for the window thread.
struct ResultSession::LoadedPage {
    Text keyword;
    bool ok = false;
    Text errorText;
    Text countText;
    std::vector<ResultEntry> rows;
    Text url;
    Text siteRoot;          // of the rows' links
    StoredKnowledge known;  // what the store knew of the rows' shares
    unsigned long long search = 0;  // the search it belongs to
};

ResultSession::ResultSession(const Setup& setup, QObject* parent)
    : QObject(parent),
      setup_(setup),
      exchange_(setup_.exchange ? setup_.exchange : std::make_shared<CurlExchange>()),
      siteRoot_(setup_.siteRoot),
      paging_(setup_.siteRoot),
      model_(new ResultTableModel(this)),
      loadedModel_(new ResultTableModel(this)),
      setSiteRoot_(setup_.siteRoot),
      memory_(setup_.store, setup_.now),
      shares_(loads_, memory_, {setup_.proxy, true, true, exchange_}),
      members_(new MemberModel(this)) {
    connect(this, &ResultSession::rowChanged, this, [this](int id, const ResultEntry& entry) {
        loadedModel_->ChangeRow(id, entry);
        if (const int row = ShownRowOf(id); row >= 0) model_->ChangeRow(row, entry);
    });
}

ResultSession::~ResultSession() { loads_.CancelAll(); }

const ResultEntry* ResultSession::Row(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)]
                                                            : nullptr;
}

int ResultSession::ShownRowId(int pageRow) const {
    return pageRow >= 0 && pageRow < shownCount_ ? shownFirst_ + pageRow : -1;
}

int ResultSession::ShownRowOf(int id) const {
    return id >= shownFirst_ && id < shownFirst_ + shownCount_ ? id - shownFirst_ : -1;
}

LoadedPages ResultSession::Loaded() const {
    LoadedPages loaded;
    if (!pages_.empty()) {
        loaded.firstPage = pages_.begin()->first;
        loaded.lastPage = pages_.rbegin()->first;
    }
    for (const auto& [page, span] : pages_) loaded.rows += span.second;
    loaded.pages = static_cast<int>(pages_.size());
    loaded.failed = static_cast<int>(failedPages_.size());
    loaded.loading = moreRunning_ > 0 || !morePages_.empty();
    loaded.more = !pages_.empty() && NextPageToLoad(loaded.firstPage + 1) > 0;
    // Other sources with pages load more with the site's.
    for (const SourceStatus& source : serverStatus_) {
        if (source.page == 0) continue;
        loaded.loading = loaded.loading || source.pagesToAsk > 0;
        loaded.more = loaded.more || (source.more && source.pagesToAsk == 0);
    }
    return loaded;
}

bool ResultSession::Loading() const { return loads_.Pending(kResultList); }

QString ResultSession::PageNotice() const {
    const bool serversLoading =
        std::any_of(serverStatus_.begin(), serverStatus_.end(), [](const SourceStatus& status) {
            return status.state == SourceStatus::State::Loading;
        });
    if (Loading() || (serversLoading && rows_.empty())) return loadingNotice_;
    return shownEmpty_ ? QStringLiteral("这一页没有资源") : QString();
}

std::vector<ResultSession::CloudCount> ResultSession::CloudCounts() const {
    std::vector<CloudCount> counts;
    for (const ResultEntry& row : rows_) {
        if (row.page == 0 || row.cloudId.isEmpty()) continue;
        const auto known = std::find_if(counts.begin(), counts.end(), [&row](const auto& count) {
            return count.id == row.cloudId;
        });
        if (known != counts.end()) {
            ++known->rows;
        } else {
            counts.push_back({row.cloudId, row.cloudName, 1});
        }
    }
    return counts;
}

void ResultSession::CancelAll() {
    loads_.CancelAll();
    emit loadingChanged();
}

void ResultSession::SetSiteRoot(const Text& siteRoot) {
    siteRoot_ = siteRoot;
    paging_.SetSiteRoot(siteRoot);
}

void ResultSession::ShowNoSite() {
    countLabel_ = QStringLiteral("未设置搜索站点");
    countTip_ = QStringLiteral("未设置搜索站点：按 Ctrl+, 打开设置，填写站点地址");
    emit pageShown();
}

void ResultSession::SetProxy(const ProxyChoice& proxy) {
    setup_.proxy = proxy;
    shares_.SetProxy(proxy);
}

void ResultSession::Search(const Text& keyword) {
    if (!HasSite() && !HasServers()) return ShowNoSite();
    // Pages for the set the search ends give way to it at once.
    StopMorePages();
    ++searchSerial_;
    if (HasServers()) AskServers(keyword);
    if (HasSite()) StartResultLoad(paging_.Search(keyword), keyword, PageUse::Search);
}

bool ResultSession::NextPage(const Text& keyword) {
    if (!HasSite()) {
        // Servers answer with all they have: there is no page to go on to.
        if (!HasServers()) ShowNoSite();
        return true;
    }
    const std::optional<PageRequest> request = paging_.NextPage(keyword);
    if (request && keyword != setKeyword_) StopMorePages();
    if (request) StartResultLoad(*request, keyword, PageUse::Show);
    return request.has_value();
}

bool ResultSession::Jump(const Text& keyword, const Text& pageBoxText) {
    if (!HasSite()) {
        if (!HasServers()) ShowNoSite();
        return true;
    }
    const std::optional<PageRequest> request = paging_.Jump(keyword, pageBoxText);
    if (request && keyword != setKeyword_) StopMorePages();
    if (request) StartResultLoad(*request, keyword, PageUse::Show);
    return request.has_value();
}

void ResultSession::StartResultLoad(const PageRequest& request, const Text& keyword, PageUse use) {
    const Text url = request.url;
    const int pageNumber = request.page;
    const bool more = use == PageUse::More;
    // A page for the set comes from the set's site, whatever 设置 says since.
    const Text root = more ? setSiteRoot_ : siteRoot_;
    if (!more) {
        loadingNotice_ = use == PageUse::Search
                             ? QStringLiteral("正在搜索“%1”…").arg(ToQString(keyword))
                             : QStringLiteral("正在加载第 %1 页…").arg(pageNumber);
    }
    const LoadOptions options = more ? LoadOptions({kMorePageKind, std::to_string(pageNumber)},
                                                   HostOf(url), LoadPriority::User, kMoreWork)
                                     : LoadOptions(kResultList, HostOf(url));
    const unsigned long long search = searchSerial_;
    loads_.Start<LoadedPage>(
        options,
        [url, keyword, proxy = setup_.proxy, exchange = exchange_, store = memory_.Backing(),
         siteRoot = root, nowMs = memory_.Now(), search](CancelToken& cancel) {
            // Everything but showing happens here, the rows' strings included.
            const ResultPage page = LoadResultPage(url, *exchange, &cancel, proxy);
            if (!cancel.IsCancelled())
                LogLoad("result page", url, page.ok, page.errorText, page.errorDetail);
            LoadedPage loaded{keyword, page.ok, page.errorText, page.countText,
                              {},      url,     siteRoot,       {},
                              search};
            loaded.rows.reserve(page.rows.size());
            for (const ResultRow& row : page.rows) {
                ResultEntry& entry = loaded.rows.emplace_back();
                entry.title = ToQString(row.title);
                entry.detailShown = ToQString(row.detailLink);
                entry.memberShown = ToQString(row.memberLink);
                entry.detailLink = LinkText(row.detailLink);
                entry.memberLink = LinkText(row.memberLink);
            }
            // A page seen in an earlier run shows its shares with its rows.
            std::vector<Text> detailUrls;
            for (const ResultEntry& row : loaded.rows)
                detailUrls.push_back(siteRoot + row.detailLink);
            if (page.ok && !cancel.IsCancelled()) {
                loaded.known = StoredFor(store.get(), detailUrls, {}, nowMs);
            }
            return loaded;
        },
        [this, pageNumber, use](LoadedPage& page) {
            ApplyResultPage(page, pageNumber, use);
            if (use == PageUse::More) {
                // A page that failed is named in the bar and asked for
                // again by the next call, not by this one.
                if (!page.ok && page.keyword == setKeyword_) failedPages_.insert(pageNumber);
                --moreRunning_;
                StartMorePages();
                emit loadedPagesChanged();
            }
            emit loadingChanged();
        },
        LoadedPage{keyword, false, WebAccessErrorText(713), {}, {}, url, root, {}, search});
    emit loadingChanged();
}

void ResultSession::StopMorePages() {
    if (moreRunning_ == 0 && morePages_.empty()) return;
    loads_.CancelGroup(kMoreWork);
    morePages_.clear();
    moreRunning_ = 0;
    emit loadedPagesChanged();
}

void ResultSession::StartSet(const Text& keyword, const Text& siteRoot) {
    ++setSerial_;
    setSearch_ = searchSerial_;
    // Servers join a set when its search asks them.
    loads_.CancelGroup(kServerWork);
    setServers_.clear();
    serverStatus_.clear();
    serverRowIds_.clear();
    serverChecks_.clear();
    siteError_.clear();
    // The rows go with their work; none is worth telling it stopped.
    loads_.CancelGroup(kPageWork);
    StopMorePages();
    rows_.clear();
    pages_.clear();
    failedPages_.clear();
    lastPage_ = 0;
    shownFirst_ = 0;
    shownCount_ = 0;
    setKeyword_ = keyword;
    setSiteRoot_ = siteRoot;
    loadedModel_->Replace({}, rowName_);
}

ResultSession::AddedPage ResultSession::AddPage(std::vector<ResultEntry> rows, int pageNumber,
                                                bool answered) {
    const int count = static_cast<int>(rows.size());
    for (int place = 0; place < count; ++place) {
        rows[static_cast<std::size_t>(place)].page = pageNumber;
        rows[static_cast<std::size_t>(place)].placeOnPage = place;
    }
    AddedPage added;
    if (const auto earlier = pages_.find(pageNumber); earlier != pages_.end()) {
        const auto [first, earlierCount] = earlier->second;
        if (earlierCount == count) {
            // The same page again keeps its ids, so no row moves or goes
            // from under the user; a row the site lists as before keeps
            // what is known of it.
            added.first = first;
            added.count = count;
            for (int place = 0; place < count; ++place) {
                ResultEntry& row = rows_[static_cast<std::size_t>(first + place)];
                ResultEntry& fresh = rows[static_cast<std::size_t>(place)];
                if (row.detailLink == fresh.detailLink && row.title == fresh.title &&
                    row.memberLink == fresh.memberLink) {
                    continue;
                }
                row = std::move(fresh);
                added.changed.push_back(first + place);
                emit rowChanged(first + place, row);
            }
            return added;
        }
        // Another number of rows: the earlier ones are listed no more.
        for (int id = first; id < first + earlierCount; ++id) {
            rows_[static_cast<std::size_t>(id)].page = 0;
            emit rowChanged(id, rows_[static_cast<std::size_t>(id)]);
        }
        pages_.erase(earlier);
    }
    added.first = static_cast<int>(rows_.size());
    added.count = count;
    for (int id = added.first; id < added.first + count; ++id) added.changed.push_back(id);
    if (rows_.empty()) {
        rows_ = std::move(rows);  // a new set takes the page's rows whole
    } else {
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    }
    if (answered || count > 0) pages_[pageNumber] = {added.first, count};
    SyncLoadedModelSoon();
    return added;
}

void ResultSession::ApplyResultPage(LoadedPage& page, int pageNumber, PageUse use) {
    // A page the user paged to that came to nothing is not shown: the list,
    // the page label and the next 下一页 stay where they were, and the count
    // label says what went wrong.
    if (use == PageUse::Show && !page.ok && page.rows.empty()) {
        countLabel_ = ToQString(LoadFailureLabelText(page.errorText));
        countTip_ = countLabel_ + QLatin1Char('\n') + ToQString(page.url);
        emit pageShown();
        return;
    }
    // Rows of another keyword or site, or of a new search, start a new set;
    // the servers a search asked may have started it already.
    if ((use == PageUse::Search && page.search != setSearch_) || page.keyword != setKeyword_ ||
        page.siteRoot != setSiteRoot_) {
        StartSet(page.keyword, page.siteRoot);
    }
    if (use != PageUse::More && !ListsAll()) EndBackgroundWork();
    if (use != PageUse::More) siteError_ = page.ok ? QString() : ToQString(page.errorText);
    memory_.Take(std::move(page.known));
    if (page.ok) lastPage_ = RaisedLastPage(lastPage_, page.countText);
    const AddedPage added = AddPage(std::move(page.rows), pageNumber, page.ok);
    const int first = added.first;
    const int count = added.count;
    // A row seen before this session shows what is known of it at once.
    for (const int id : added.changed) ApplyKnownShare(id);
    if (use != PageUse::More) {
        shownFirst_ = first;
        shownCount_ = count;
        shownEmpty_ = page.ok && count == 0;
        // Column 0 names what the user is looking for, as the box says now.
        rowName_ = ToQString(ResultNameText(keyword_ ? keyword_() : Text()));
        model_->Replace(
            std::vector<ResultEntry>(rows_.begin() + first, rows_.begin() + first + count),
            rowName_);
        loadedModel_->SetRowName(rowName_);
        paging_.Shown(pageNumber);
        countLabel_ = ToQString(page.ok ? CountLabelText(page.countText)
                                        : LoadFailureLabelText(page.errorText));
        // A long failure text is cut short in the label; the tooltip has it whole.
        countTip_ = page.ok ? countLabel_ : countLabel_ + QLatin1Char('\n') + ToQString(page.url);
        pageLabel_ = ToQString(PageLabelText(pageNumber));
    }
    if (autoCheck_ && (use != PageUse::More || ListsAll())) ResolveRows(first, first + count - 1);
    if (use != PageUse::More) emit pageShown();
    emit loadedPagesChanged();
    if (!setServers_.empty()) emit sourcesChanged();
}

ResultTableModel* ResultSession::LoadedModel() const {
    SyncLoadedModel();
    return loadedModel_;
}

void ResultSession::SyncLoadedModel(std::size_t most) const {
    const auto have = static_cast<std::size_t>(loadedModel_->rowCount());
    if (have >= rows_.size()) return;
    const std::size_t end = std::min(rows_.size(), have + most);
    // Copies: the rows stay the session's, and what becomes of them reaches
    // the model through rowChanged.
    loadedModel_->Append(std::vector<ResultEntry>(rows_.begin() + static_cast<std::ptrdiff_t>(have),
                                                  rows_.begin() + static_cast<std::ptrdiff_t>(end)));
}

void ResultSession::SyncLoadedModelSoon() {
    if (loadedSyncQueued_) return;
    loadedSyncQueued_ = true;
    // A timer, not a posted call: timers already due (a repaint, the user's
    // input) go first, so the window gets a turn between the pieces.
    QTimer::singleShot(0, this, [this] {
        loadedSyncQueued_ = false;
        SyncLoadedModel(kLoadedSyncRows);
        if (static_cast<std::size_t>(loadedModel_->rowCount()) < rows_.size()) {
            SyncLoadedModelSoon();
        }
    });
}

void ResultSession::EndBackgroundWork() {
    loads_.CancelGroup(kPageWork);
    for (int id = 0; id < static_cast<int>(rows_.size()); ++id) {
        const ShareState state = rows_[static_cast<std::size_t>(id)].state;
        if (state == ShareState::Resolving || state == ShareState::Checking) {
            SetState(id, ShareState::Unresolved);
        }
    }
}

void ResultSession::SetShowLoadedPages(bool on) {
    if (on == showLoaded_) return;
    showLoaded_ = on;
    if (on && autoCheck_) ResolveShown();
}

int ResultSession::NextPageToLoad(int from) const {
    // Steps over loaded pages only, so this ends soon whatever the count says.
    for (int page = std::max(from, 1); page <= lastPage_; ++page) {
        if (!pages_.contains(page)) return page;
    }
    return 0;
}

bool ResultSession::LoadMorePages() {
    const bool sources = AskMoreSourcePages();
    if (!HasSite() || pages_.empty() || moreRunning_ > 0 || !morePages_.empty()) {
        if (sources) emit loadedPagesChanged();
        return sources;
    }
    // The pages after the first loaded that are not loaded yet, a page
    // jumped to leaving a gap before it.
    for (int page = NextPageToLoad(pages_.begin()->first + 1);
         page > 0 && static_cast<int>(morePages_.size()) < kMorePagesPerCall;
         page = NextPageToLoad(page + 1)) {
        morePages_.push_back(page);
        failedPages_.erase(page);  // asked for again
    }
    if (morePages_.empty()) {
        if (sources) emit loadedPagesChanged();
        return sources;
    }
    StartMorePages();
    emit loadedPagesChanged();
    return true;
}

void ResultSession::StartMorePages() {
    while (moreRunning_ < kMorePagesAtOnce && !morePages_.empty()) {
        const int page = morePages_.front();
        morePages_.pop_front();
        ++moreRunning_;
        // The URL a jump to the page asks for, on the set's site.
        const std::optional<PageRequest> request =
            Paging(setSiteRoot_).Jump(setKeyword_, IntegerToText(page));
        StartResultLoad(*request, setKeyword_, PageUse::More);
    }
}

Text ResultSession::DetailPageUrl(int row) const {
    const ResultEntry* entry = Row(row);
    // Another source's detail link is absolute; a server's row has none.
    if (entry != nullptr && entry->source != 0) return entry->detailLink;
    return setSiteRoot_ + (entry != nullptr ? entry->detailLink : Text());
}

void ResultSession::Select(int row) {
    // A row whose share is known opens at once; otherwise its detail page
    // loads ahead of any background work. The member link is in the row, so
    // the member page loads beside it. A newer selection supersedes both.
    const ResultEntry* entry = Row(row);
    if (entry != nullptr && !entry->openLink.empty()) {
        AnswerSelection(row, entry->openLink, {});
        if (entry->state == ShareState::Unresolved) CheckShareOf(row);
    } else {
        loads_.Cancel({kResolveKind, std::to_string(row)});
        LoadDetailPage(row, kSelectedDetail, LoadPriority::User,
                       [this](int row, const Text& link, const QString& why) {
                           AnswerSelection(row, link, why);
                       });
    }
    LoadMemberPage(row);
}

void ResultSession::AnswerSelection(int row, const Text& link, const QString& why) {
    // A page decides what the link says; only web addresses go to the desktop.
    if (IsWebLink(link)) {
        emit selectionAnswered(row, link, {});
    } else {
        emit selectionAnswered(row, {},
                               row < 0        ? QString()
                               : link.empty() ? why
                                              : NotAWebLinkNote());
    }
}

void ResultSession::LoadMemberPage(int row) {
    const ResultEntry* entry = Row(row);
    if (!AbilitiesOf(row).memberPages && entry != nullptr) return ShowOriginRows(row);
    const Text url = setSiteRoot_ + (entry != nullptr ? entry->memberLink : Text());
    const unsigned long long serial = setSerial_;
    struct Loaded {
        bool ok = false;
        Text errorText;
        std::vector<MemberEntry> shares;
        StoredKnowledge known;  // verdicts on the shares' links
    };
    loads_.Start<Loaded>(
        {kSelectedMember, HostOf(url)},
        [url, proxy = setup_.proxy, exchange = exchange_, store = memory_.Backing(),
         nowMs = memory_.Now()](CancelToken& cancel) {
            const MemberPage page = trevolin::LoadMemberPage(url, *exchange, &cancel, proxy);
            if (!cancel.IsCancelled())
                LogLoad("member page", url, page.ok, page.errorText, page.errorDetail);
            Loaded loaded{page.ok, page.errorText, {}, {}};
            std::vector<Text> openLinks;
            for (const MemberShare& share : page.shares) {
                loaded.shares.push_back(MemberEntryOf(ToQString(share.name), ToQString(share.link),
                                                      LinkText(share.link)));
                openLinks.push_back(loaded.shares.back().openLink);
            }
            if (!cancel.IsCancelled()) loaded.known = StoredFor(store.get(), {}, openLinks, nowMs);
            return loaded;
        },
        [this, row, serial](Loaded& page) {
            ++memberSerial_;
            loads_.CancelGroup(kMemberWork);
            memory_.Take(std::move(page.known));
            memberAsked_.assign(page.shares.size(), false);
            members_->Replace(std::move(page.shares));
            // What arrived is listed; the row and the member window say when
            // that is not all.
            memberFailure_ = page.ok
                                 ? QString()
                                 : QStringLiteral("会员页加载失败：") + ToQString(page.errorText);
            emit memberSharesShown();
            if (!page.ok && serial == setSerial_) emit rowNote(row, memberFailure_);
        },
        Loaded{false, WebAccessErrorText(713), {}, {}});
}

void ResultSession::CopyShareLink(int row) {
    if (const ResultEntry* entry = Row(row); entry != nullptr && !entry->openLink.empty()) {
        emit copyRequested(row, ToQString(entry->openLink));
        return;
    }
    LoadDetailPage(row, kCopiedLink, LoadPriority::User,
                   [this](int row, const Text& link, const QString& why) {
                       if (!link.empty()) {
                           emit copyRequested(row, ToQString(link));
                       } else if (row >= 0) {
                           emit rowNote(row, why);
                       }
                   });
}

void ResultSession::CopyLinkAndCode(int row) {
    const ResultEntry* entry = Row(row);
    if (entry == nullptr || entry->code.empty()) return;
    emit copyRequested(row, LinkAndCodeText(entry->openLink, entry->code));
}

void ResultSession::Recheck(int row) {
    const ResultEntry* entry = Row(row);
    if (entry == nullptr || entry->state == ShareState::Resolving) return;
    if (entry->openLink.empty()) {
        SetState(row, ShareState::Unresolved);
        LoadDetailPage(row, {kResolveKind, std::to_string(row)}, LoadPriority::User, {}, true);
        return;
    }
    SetState(row, ShareState::Unresolved);
    CheckShareOf(row, true);
}

void ResultSession::SetAutoCheck(bool on) {
    if (on == autoCheck_) return;
    autoCheck_ = on;
    if (on) {
        ResolveShown();
        return;
    }
    // Work not started yet is dropped; its rows wait for a selection.
    EndBackgroundWork();
}

void ResultSession::ResolveShown() {
    ResolveRows(shownFirst_, shownFirst_ + shownCount_ - 1);
    if (ListsAll()) ResolveRows(0, static_cast<int>(rows_.size()) - 1);
}

void ResultSession::ResolveRows(int first, int last) {
    for (int row = std::max(first, 0); row <= last && row < static_cast<int>(rows_.size()); ++row) {
        const ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
        if (entry.state != ShareState::Unresolved || entry.page == 0) continue;
        if (!entry.openLink.empty()) {
            CheckShareOf(row);
        } else {
            LoadDetailPage(row, {kResolveKind, std::to_string(row)}, LoadPriority::Background, {});
        }
    }
}

bool ResultSession::ApplyKnownShare(int row) {
    if (!AbilitiesOf(row).detailPages) {
        // The source gave the share itself; only its verdict may be known.
        ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
        const std::optional<KnownVerdict> known = memory_.VerdictOf(entry.openLink);
        if (!known) return false;
        entry.state = StateOf(known->verdict);
        entry.stateNote = known->why;
        entry.checkedAtMs = known->checkedAtMs;
        emit rowChanged(row, entry);
        return true;
    }
    const std::optional<ResolvedShare> share = memory_.Share(DetailPageUrl(row));
    if (!share) return false;
    ApplyShare(row, *share);
    return true;
}

void ResultSession::ApplyShare(int row, const ResolvedShare& share) {
    ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
    entry.shareLink = share.link;
    entry.openLink = share.openLink;
    entry.code = share.code;
    const Cloud& cloud = CloudOfLink(share.link);
    entry.cloudName = QString::fromUtf8(cloud.name);
    entry.cloudId = QString::fromStdString(cloud.id);
    entry.state = ShareState::Unresolved;
    entry.stateNote.clear();
    if (const std::optional<KnownVerdict> known = memory_.VerdictOf(share.openLink)) {
        entry.state = StateOf(known->verdict);
        entry.stateNote = known->why;
        entry.checkedAtMs = known->checkedAtMs;
    }
    emit rowChanged(row, entry);
}

void ResultSession::CheckShareOf(int row, bool again) {
    const ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
    const Text link = entry.openLink;
    if (link.empty() || entry.state != ShareState::Unresolved) return;
    if (!CloudOfLink(link).webLink || !IsWebLink(link)) {
        SetState(row, ShareState::Unknown, NotAWebLinkNote());
        return;
    }
    const Text code = entry.code;
    const unsigned long long serial = setSerial_;
    SetState(row, ShareState::Checking);
    // A check the user asked for goes first and stays when another page comes.
    shares_.Check(
        {{kCheckKind, std::to_string(row)},
         again ? LoadPriority::User : LoadPriority::Background,
         again ? std::string() : kPageWork},
        link, code, again, [this, row, link, serial](const KnownVerdict& known) {
            if (serial != setSerial_ || Row(row) == nullptr || Row(row)->openLink != link) {
                return;
            }
            ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
            entry.checkedAtMs = known.checkedAtMs;
            SetState(row, StateOf(known.verdict), known.why);
        });
}

void ResultSession::CheckMemberShares(int first, int last) {
    if (!autoCheck_) return;
    const int count = members_->rowCount();
    for (int index = std::max(0, first); index <= last && index < count; ++index) {
        if (memberAsked_[static_cast<std::size_t>(index)]) continue;
        CheckMemberShare(index, false);
    }
}

void ResultSession::RecheckMemberShare(int index) {
    if (members_->Share(index) != nullptr) CheckMemberShare(index, true);
}

void ResultSession::CheckMemberShare(int index, bool again) {
    memberAsked_[static_cast<std::size_t>(index)] = true;
    const MemberEntry& share = *members_->Share(index);
    const Text link = share.link;
    const Text openLink = share.openLink;
    if (!CloudOfLink(link).webLink || !IsWebLink(link)) {
        members_->SetState(index, ShareState::Unknown, NotAWebLinkNote());
        return;
    }
    if (const std::optional<KnownVerdict> known = memory_.VerdictOf(openLink); known && !again) {
        members_->SetState(index, StateOf(known->verdict), known->why, known->checkedAtMs);
        return;
    }
    members_->SetState(index, ShareState::Checking);
    const unsigned long long serial = memberSerial_;
    shares_.Check({{kMemberCheckKind, std::to_string(index)},
                   again ? LoadPriority::User : LoadPriority::Background,
                   kMemberWork},
                  openLink, share.code, again, [this, index, serial](const KnownVerdict& known) {
                      if (serial == memberSerial_) {
                          members_->SetState(index, StateOf(known.verdict), known.why,
                                             known.checkedAtMs);
                      }
                  });
}

void ResultSession::SetState(int row, ShareState state, QString note) {
    ResultEntry& entry = rows_[static_cast<std::size_t>(row)];
    entry.state = state;
    entry.stateNote = std::move(note);
    emit rowChanged(row, entry);
}

void ResultSession::LoadDetailPage(int row, const LoadKey& key, LoadPriority priority,
                                   std::function<void(int, const Text&, const QString&)> use,
                                   bool again) {
    const Text url = DetailPageUrl(row);
    const unsigned long long serial = setSerial_;
    if (Row(row) != nullptr && Row(row)->state == ShareState::Unresolved) {
        SetState(row, ShareState::Resolving);
    }
    // Background work belongs to the rows shown; what the user asked for
    // goes on when another page comes.
    const bool siteRow = Row(row) == nullptr || Row(row)->source == 0;
    const std::string group = priority != LoadPriority::Background ? std::string()
                              : siteRow                            ? kPageWork
                                                                   : kServerWork;
    shares_.Resolve(
        {key, priority, group}, SourceOf(row), url, again,
        [this, row, serial, again, use = std::move(use)](const DetailAnswer& answer) {
            const bool samePage = serial == setSerial_ && Row(row) != nullptr;
            const QString why = NoLinkNote(answer.pageLoaded, answer.errorText);
            if (answer.share) {
                if (samePage) {
                    ApplyShare(row, *answer.share);
                    if (again) SetState(row, ShareState::Unresolved);
                    CheckShareOf(row, again);
                }
            } else if (samePage) {
                SetState(row, answer.pageLoaded ? ShareState::NoLink : ShareState::DetailFailed,
                         why);
            }
            if (use) use(samePage ? row : -1, answer.share ? answer.share->openLink : Text(), why);
        });
}

}  // namespace trevolin
