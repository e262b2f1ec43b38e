#pragma once

// What SearchWindow shows, kept apart from its widgets: every row loaded for
// the keyword, the page shown among them, the paging state, the labels' texts
// and every load behind them. The window forwards what the user does and
// binds its widgets to what this reports. A row is addressed by its id, its
// index in Rows(): ids stay as they are until a search starts a new set, so
// they never depend on where a view shows a row.

#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <memory>
#include <set>
#include <vector>

#include "search/Paging.h"
#include "session/LoadScheduler.h"
#include "session/ShareMemory.h"
#include "session/SharePipeline.h"
#include "session/ShareState.h"
#include "session/SourceStatus.h"
#include "sources/Source.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class HttpExchange;
class MemberModel;
class ResultTableModel;
class Store;

// The note at a row whose link is not a web address and so was not opened.
[[nodiscard]] QString NotAWebLinkNote();
// What 复制链接和提取码 copies: "链接：LINK 提取码：CODE".
[[nodiscard]] QString LinkAndCodeText(const Text& openLink, const Text& code);

// A row's page when a search server listed it: servers have no pages.
inline constexpr int kServerRowPage = -1;

// One row of a source: a result page of the site, or a search server's answer.
struct ResultEntry {
    QString title;        // as the page gives it, every character kept
    // The site's detail page's link as the page gives it; a server row's share link.
    QString detailShown;
    // The site's member page's link as the page gives it; who listed a
    // server row there ("tg:频道").
    QString memberShown;
    Text detailLink;      // the same two links as they go back to the site
    Text memberLink;
    // Once the row's detail page has been read:
    Text shareLink;  // as the page gives it
    Text openLink;   // as it opens and is copied: with its code where the cloud takes it
    Text code;       // the extraction code; empty when none is known
    QString cloudName;
    QString cloudId;  // the net disk's id in the cloud rules ("baidu"); what filters choose by
    ShareState state = ShareState::Unresolved;
    QString stateNote;       // why a detail page or a check failed
    qint64 checkedAtMs = 0;  // when the verdict was reached, since the epoch
    // Where the site listed it: the result page (from 1) and the row's place
    // on that page (from 0). The site's order over several pages. Page 0: the
    // row's page has been loaded again since, and the row is listed no more.
    // A server's row: kServerRowPage, and its place among the server's rows,
    // newest first.
    int page = 0;
    int placeOnPage = 0;
    // Where it came from: 0 the site, n the session's n-th server; its name.
    int source = 0;
    QString sourceName;
    qint64 sharedAtMs = 0;  // when it was shared, as a server says; 0 unknown
};

// The pages of the keyword loaded in this run, as the filter bar sums them up.
struct LoadedPages {
    int firstPage = 0;  // 0 when none is loaded
    int lastPage = 0;
    int pages = 0;         // how many pages are loaded, gaps aside
    int rows = 0;          // listed rows of every page loaded
    int failed = 0;        // pages for the bar that failed, asked for again by the next call
    bool loading = false;  // more pages are on their way
    bool more = false;     // LoadMorePages has a page left to ask for
};

class ResultSession : public QObject {
    Q_OBJECT

  public:
    struct Setup {
        Text siteRoot;  // "http://host/", the root of every URL the session loads
        ProxyChoice proxy{};
        // Where resolved shares and verdicts outlive the run; null for nowhere.
        std::shared_ptr<Store> store{};
        WallClock now = SystemWallClock();
        // What the servers are asked through; null for libcurl's.
        std::shared_ptr<HttpExchange> exchange{};
    };

    explicit ResultSession(const Setup& setup, QObject* parent = nullptr);
    ~ResultSession() override;

    // The keyword as the search box says it now; column 0 names it.
    void SetKeywordSource(std::function<Text()> keyword) { keyword_ = std::move(keyword); }

    // The rows of the page shown, in the site's order: model row r is id FirstShownId() + r.
    [[nodiscard]] ResultTableModel* Model() const { return model_; }
    // Every row loaded for the keyword; model row r is id r. Stale rows (page
    // 0) stay in it for their ids' sake and are for views to hide. A page's
    // rows join it in the turns of the event loop after the page is shown, a
    // thousand a turn, so that a large page does not hold up the window;
    // asking for the model brings it up to date at once.
    [[nodiscard]] ResultTableModel* LoadedModel() const;
    [[nodiscard]] int FirstShownId() const { return shownFirst_; }
    // The id of the page shown's row `pageRow`, or -1; the page row of an id, or -1.
    [[nodiscard]] int ShownRowId(int pageRow) const;
    [[nodiscard]] int ShownRowOf(int id) const;
    // The member list shown: the shares of the member page of the row selected last.
    [[nodiscard]] MemberModel* Members() const { return members_; }
    // Every row loaded for the keyword, by id.
    [[nodiscard]] const std::vector<ResultEntry>& Rows() const { return rows_; }
    // Null for an id that is not loaded.
    [[nodiscard]] const ResultEntry* Row(int row) const;
    // Column 0 of every row: "相关【keyword】资源".
    [[nodiscard]] const QString& RowName() const { return rowName_; }
    [[nodiscard]] const QString& CountLabel() const { return countLabel_; }
    [[nodiscard]] const QString& CountTip() const { return countTip_; }
    [[nodiscard]] const QString& PageLabel() const { return pageLabel_; }
    // A result page is loading.
    [[nodiscard]] bool Loading() const;
    // What the page list says in its own area: the result page on its way
    // (正在搜索“X”… or 正在加载第 N 页…), else a page shown that has no row
    // (这一页没有资源); empty for nothing to say.
    [[nodiscard]] QString PageNotice() const;
    // The net disks of the rows listed, in the order their first rows came,
    // each with how many rows are on it.
    struct CloudCount {
        QString id;    // "baidu"
        QString name;  // "百度网盘"
        int rows = 0;
    };
    [[nodiscard]] std::vector<CloudCount> CloudCounts() const;
    [[nodiscard]] LoadScheduler& Loads() { return loads_; }

    // The search servers the next search asks beside the site, in order:
    // rows of the n-th are of source n. A search made keeps the servers it asked.
    void SetServers(std::vector<std::shared_ptr<Source>> servers);
    [[nodiscard]] bool HasServers() const { return !servers_.empty(); }
    // Every source of the rows listed: the site first when one is set, then
    // the servers the search asked.
    [[nodiscard]] std::vector<SourceStatus> Sources() const;
    // What the list's notice line says of the servers; empty for nothing.
    [[nodiscard]] QString SourceNotice() const;
    // Sources that could not be used at all (a rules file that cannot be
    // read), one line each; the notice line names them first.
    void SetSourceProblems(QStringList problems) { sourceProblems_ = std::move(problems); }
    [[nodiscard]] const QStringList& SourceProblems() const { return sourceProblems_; }
    // What the source of the row can do; nothing for an id not loaded.
    [[nodiscard]] SourceAbilities AbilitiesOf(int id) const;
    // The source the row came from; null for an id not loaded.
    [[nodiscard]] std::shared_ptr<Source> SourceOf(int id) const;
    // How long a server's answer is waited for.
    void SetServerWait(std::chrono::milliseconds wait) { serverWait_ = wait; }
    // A server that answered this quickly is asked once more after
    // kAskAgainAfter: many answer with what they have and go on searching.
    static constexpr std::chrono::milliseconds kQuickAnswer{5000};
    static constexpr std::chrono::milliseconds kAskAgainAfter{8000};
    // Another pause before the second ask, for a test that cannot wait 8 s.
    void SetAskAgainAfter(std::chrono::milliseconds after) { askAgainAfter_ = after; }

    // The site of the next result page; the rows shown keep the site they
    // came from. Empty for none: a search then only says so.
    void SetSiteRoot(const Text& siteRoot);
    [[nodiscard]] const Text& SiteRoot() const { return siteRoot_; }
    [[nodiscard]] bool HasSite() const { return !siteRoot_.empty(); }
    // The count label says no site is set; nothing loads.
    void ShowNoSite();
    // The proxy of every load started from now on.
    void SetProxy(const ProxyChoice& proxy);
    [[nodiscard]] const ProxyChoice& Proxy() const { return setup_.proxy; }

    // What the user asks for. The keyword is what the box holds. Without a
    // site each only shows ShowNoSite() and loads nothing.
    void Search(const Text& keyword);
    // False before any search: there is no page to go on from; nothing loads.
    bool NextPage(const Text& keyword);
    // False when the page box holds no page number; nothing loads.
    bool Jump(const Text& keyword, const Text& pageBoxText);
    // While on, the rows of every page loaded are resolved and checked like
    // those of the page shown, and a page shown no longer ends the work of
    // the others (the filter bar is open).
    void SetShowLoadedPages(bool on);
    [[nodiscard]] bool ShowsLoadedPages() const { return showLoaded_; }
    // Loads the next kMorePagesPerCall pages after the first one loaded
    // that are not loaded yet, at most kMorePagesAtOnce at once, never past
    // the last page the count gives. False when nothing is asked for: no search yet, pages still
    // loading, or no page left.
    bool LoadMorePages();
    static constexpr int kMorePagesPerCall = 5;
    // One below the site's host limit: a connection stays free for what the
    // user does next.
    static constexpr int kMorePagesAtOnce = 3;
    // The last page the count gives (its number); 0 before a page is loaded.
    [[nodiscard]] int LastPage() const { return lastPage_; }
    [[nodiscard]] LoadedPages Loaded() const;
    // Loads the row's detail page, to open its share link, and beside it the
    // row's member page, for the member window.
    void Select(int row);
    // Copies the row's share link, loading its detail page when not yet known.
    void CopyShareLink(int row);
    // Copies "链接：LINK 提取码：CODE" of a row whose code is known.
    void CopyLinkAndCode(int row);
    // Checks the row's share link now, whatever is known of it; a row whose
    // detail page gave no link has it read again.
    void Recheck(int row);
    // Whether every row of a page shown is resolved and checked by itself
    // (on at start); off, a row is only when it is selected or copied.
    void SetAutoCheck(bool on);
    [[nodiscard]] bool AutoCheck() const { return autoCheck_; }
    [[nodiscard]] Text DetailPageUrl(int row) const;
    // Checks the member list's shares from `first` to `last` (those in view)
    // that were not checked yet, when automatic checks are on.
    void CheckMemberShares(int first, int last);
    // Checks the member list's share now, whatever is known of it.
    void RecheckMemberShare(int index);
    // Why the member list shown is empty or short ("会员页加载失败：…"), or
    // empty when its page loaded whole.
    [[nodiscard]] const QString& MemberPageFailure() const { return memberFailure_; }
    // Ends every load; nothing more is reported.
    void CancelAll();

  signals:
    void loadingChanged();
    // A new page is listed; the labels changed with it.
    void pageShown();
    // The detail page of a selected row has answered: `link` is the web link
    // to open, or empty; `note` says why nothing opens, or is empty. `row` is
    // -1 when a search has started a new set of rows since the row was selected.
    void selectionAnswered(int row, const Text& link, const QString& note);
    // What is known of a row changed.
    void rowChanged(int row, const ResultEntry& entry);
    // Pages were added to the rows loaded, or their loads started or ended.
    void loadedPagesChanged();
    // Members() holds a new member list.
    void memberSharesShown();
    // A source started, answered or failed; Sources() says how each is doing.
    void sourcesChanged();
    // Something to say at a row: why it opened or copied nothing.
    void rowNote(int row, const QString& note);
    // `text` goes to the clipboard; it is the row's (-1 when a search has
    // started a new set of rows since the copy was asked for).
    void copyRequested(int row, const QString& text);

  private:
    struct LoadedPage;
    struct ServerLoad;
    // Asks every server of the next search; `again`: the same search's
    // servers once more, whose new rows join those they gave.
    void AskServers(const Text& keyword);
    // `page`: of a source with pages, 1 for its first.
    void AskServer(int source, const Text& keyword, bool again, int page = 1);
    // Asks the next page of every source with pages that has more; false when none has.
    bool AskMoreSourcePages();
    void ApplyServerAnswer(int source, const Text& keyword, ServerLoad& load, bool again, int page);
    // Lists the rows the server of a row gave from the same channel or
    // plugin in the member list: servers have no member pages.
    void ShowOriginRows(int row);
    // Starts the checks of the servers' rows waiting for one, kServerChecksPerTurn
    // a turn of the event loop, so that a large answer does not hold up the window.
    void CheckServerRowsSoon();
    static constexpr int kServerChecksPerTurn = 100;
    // The rows of every page loaded are resolved and checked, not only the
    // page shown's: the filter bar lists them, or servers take part.
    [[nodiscard]] bool ListsAll() const { return showLoaded_ || !setServers_.empty(); }
    // The group of the servers' loads, cancelled with their set.
    inline static const std::string kServerWork = "servers";
    // The member list's checks, cancelled with the list.
    inline static const std::string kMemberWork = "member";
    // How a result page came: the user's search (a new set), the user's
    // paging (shown), or a page loaded for the filter bar (not shown).
    enum class PageUse { Search, Show, More };
    void StartResultLoad(const PageRequest& request, const Text& keyword, PageUse use);
    void ApplyResultPage(LoadedPage& page, int pageNumber, PageUse use);
    // Forgets every row: a new keyword, site or search.
    void StartSet(const Text& keyword, const Text& siteRoot);
    // Adds a page's rows (`answered`: the site answered it, rows or none):
    // a page loaded before keeps its ids when it has as many rows, or else
    // goes stale. `changed`: the rows new or different since.
    struct AddedPage {
        int first = 0;
        int count = 0;
        std::vector<int> changed;
    };
    AddedPage AddPage(std::vector<ResultEntry> rows, int pageNumber, bool answered);
    // Ends the loads LoadMorePages started.
    void StopMorePages();
    // Appends to LoadedModel() the rows loaded since it last took any, at
    // most `most` of them.
    void SyncLoadedModel(std::size_t most = std::numeric_limits<std::size_t>::max()) const;
    // The same in later turns of the event loop, kLoadedSyncRows a turn.
    void SyncLoadedModelSoon();
    static constexpr std::size_t kLoadedSyncRows = 1000;
    // The first page from `from` on, up to the count's last, not loaded (a
    // page that failed is not); 0 for none.
    [[nodiscard]] int NextPageToLoad(int from) const;
    void StartMorePages();
    // Ends the background work of rows; those it left half done wait again.
    void EndBackgroundWork();
    void LoadMemberPage(int row);
    void AnswerSelection(int row, const Text& link, const QString& why);
    // Loads the row's detail page under `key`, remembers its share and
    // checks it; `use` then gets the row (-1 when the page shown changed
    // meanwhile), the link as it opens and why there is none.
    // `again`: the page is read and its link checked even when known.
    void LoadDetailPage(int row, const LoadKey& key, LoadPriority priority,
                        std::function<void(int row, const Text& link, const QString& why)> use,
                        bool again = false);
    // Every row from `first` to `last` that is not resolved yet, in id order.
    void ResolveRows(int first, int last);
    // The rows of the page shown, and those of every page loaded while they are shown.
    void ResolveShown();
    // Fills a row from what is known of its share; false when nothing is.
    bool ApplyKnownShare(int row);
    void ApplyShare(int row, const ResolvedShare& share);
    // `again`: checked even when a fresh verdict is known.
    void CheckShareOf(int row, bool again = false);
    void SetState(int row, ShareState state, QString note = {});
    // `again`: checked even when a fresh verdict is known, ahead of the
    // background work.
    void CheckMemberShare(int index, bool again);

    Setup setup_;
    std::shared_ptr<HttpExchange> exchange_;
    std::vector<std::shared_ptr<Source>> servers_;     // of the next search
    std::vector<std::shared_ptr<Source>> setServers_;  // those the set's search asked
    std::vector<SourceStatus> serverStatus_;           // of setServers_
    QStringList sourceProblems_;
    // (source, item): id; hashed, as an answer of thousands of rows is looked up row by row.
    struct SourceItemHash {
        std::size_t operator()(const std::pair<int, Text>& key) const noexcept {
            return std::hash<Text>{}(key.second) * 31 + static_cast<std::size_t>(key.first);
        }
    };
    std::unordered_map<std::pair<int, Text>, int, SourceItemHash> serverRowIds_;
    std::chrono::milliseconds serverWait_{30000};
    std::chrono::milliseconds askAgainAfter_{kAskAgainAfter};
    std::deque<int> serverChecks_;  // ids of server rows whose check waits to start
    bool serverChecksQueued_ = false;
    unsigned long long searchSerial_ = 0;  // counts searches
    unsigned long long setSearch_ = 0;     // the search the set belongs to
    QString siteError_;                    // why the site's page shown failed
    Text siteRoot_;  // of the next result page
    Paging paging_;
    LoadScheduler loads_;
    ResultTableModel* model_;        // the page shown
    ResultTableModel* loadedModel_;  // every row loaded, once SyncLoadedModel has run
    bool loadedSyncQueued_ = false;
    std::function<Text()> keyword_;
    // The set: every row loaded for one keyword from one site, by id.
    std::vector<ResultEntry> rows_;
    Text setKeyword_;
    Text setSiteRoot_;                          // of the rows' links
    unsigned long long setSerial_ = 0;          // counts the sets
    std::map<int, std::pair<int, int>> pages_;  // page number: first id and row count
    int lastPage_ = 0;
    int shownFirst_ = 0;  // the page shown: its first id and row count
    int shownCount_ = 0;
    bool showLoaded_ = false;
    std::deque<int> morePages_;  // pages asked for by LoadMorePages, not started yet
    int moreRunning_ = 0;
    std::set<int> failedPages_;  // asked for by LoadMorePages, and failed last time
    QString rowName_;
    QString countLabel_;
    QString countTip_;
    QString pageLabel_;
    QString loadingNotice_;   // of the result page on its way
    bool shownEmpty_ = false;  // the page shown answered with no row
    bool autoCheck_ = true;
    ShareMemory memory_;
    SharePipeline shares_;                 // on loads_ and memory_
    MemberModel* members_;                 // the member list shown
    std::vector<bool> memberAsked_;        // whose check has been asked for
    QString memberFailure_;                // why the member list shown is not the whole page
    unsigned long long memberSerial_ = 0;  // counts the member lists shown
};

}  // namespace trevolin
