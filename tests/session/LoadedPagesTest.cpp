// Every page of the keyword loaded in a run: more pages on demand, five a
// call and at most three at once, never past the last page the counts give
// (which a later page may raise and never lowers); failed pages asked again;
// a failed next page not shown; the page list's notices;
// ids that stay while pages come and go; a new search that starts over; and
// rows of pages not shown checked only while every page is shown.

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session/QtText.h"
#include "session/ResultSession.h"
#include "session/ResultTableModel.h"
#include "tests/support/LoopbackServer.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

using Clock = std::chrono::steady_clock;

// A site of `pages` result pages of ten rows; each result page answers after
// `pauseMs`. Row i of page p leads to the share "/s/p-i".
class PagedSite {
  public:
    PagedSite(int pages, int pauseMs, std::set<int> failing = {}, std::set<int> empty = {})
        : pages_(pages),
          pauseMs_(pauseMs),
          failing_(std::move(failing)),
          empty_(std::move(empty)),
          server_([this](const RecordedRequest& request) { return Answer(request.target); }) {}

    Text Root() const { return server_.Url("/"); }
    // What page `page` says instead of its count and rows: "" for rows with
    // no count, a count text of its own ("3", "abc"), or kRandomBytes for a
    // page that is no result page at all.
    void SetPage(int page, std::string says) {
        std::lock_guard lock(mutex_);
        says_[page] = std::move(says);
    }
    static constexpr const char* kRandomBytes = "\x01random";
    // The pages that failed answer from now on.
    void Recover() {
        std::lock_guard lock(mutex_);
        failing_.clear();
    }
    // The result pages asked for (from 1), in the order they were asked.
    std::vector<int> PagesAsked() const {
        std::lock_guard lock(mutex_);
        std::vector<int> pages;
        for (const auto& [page, at] : asked_) pages.push_back(page);
        return pages;
    }
    std::vector<Clock::time_point> TimesAsked() const {
        std::lock_guard lock(mutex_);
        std::vector<Clock::time_point> times;
        for (const auto& [page, at] : asked_) times.push_back(at);
        return times;
    }
    std::set<std::string> DetailPagesAsked() const {
        std::set<std::string> asked;
        for (const auto& request : server_.Requests()) {
            if (request.target.rfind("/file/", 0) == 0) asked.insert(request.target);
        }
        return asked;
    }

  private:
    Script Answer(const std::string& target) {
        auto page = [](const std::string& body) {
            return Step::Send(RawResponse(
                200, "OK",
                "<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>"));
        };
        if (target.rfind("/search.asp", 0) == 0) {
            const std::size_t at = target.find("page=");
            const int number = at == std::string::npos ? 1 : std::stoi(target.substr(at + 5)) + 1;
            std::optional<std::string> says;
            {
                std::lock_guard lock(mutex_);
                asked_.emplace_back(number, Clock::now());
                if (failing_.contains(number)) {
                    return {Step::Pause(pauseMs_), Step::Send(RawResponse(500, "Oops", ""))};
                }
                if (const auto own = says_.find(number); own != says_.end()) says = own->second;
            }
            if (says == kRandomBytes) {
                return {Step::Pause(pauseMs_), page("\x8f\x01\xfe<<>>\x7f garbage \xff")};
            }
            std::string body;
            if (!says) {
                body = "<tr><td><div class=\"fgx\"></div>共搜索到：<em>" +
                       std::to_string(pages_) + "</em>\n";
            } else if (!says->empty()) {
                body = "<tr><td><div class=\"fgx\"></div>共搜索到：<em>" + *says + "</em>\n";
            }
            for (int i = 0; i < (empty_.contains(number) ? 0 : 10); ++i) {
                const std::string id = std::to_string(number) + "-" + std::to_string(i);
                body += "<tr height=\"25\"><td><a href=\"file/" + id +
                        ".html\" target=\"_blank\">t" + id +
                        "</a>&nbsp;&nbsp;<span>分享会员：</span><a href=\"member/" + id +
                        ".html\" target=\"_blank\">m</a></td></tr>\n";
            }
            return {Step::Pause(pauseMs_), page(body)};
        }
        if (target.rfind("/file/", 0) == 0) {
            const std::string id = target.substr(6, target.find('.') - 6);
            return {page("<div align=\"center\">\r\n\t\t\t\t\t\t<a href=\"" + server_.Url("/s/") +
                         id + "\">open</a></div>")};
        }
        return {page("share")};
    }

    int pages_;
    int pauseMs_;
    std::set<int> failing_;
    std::set<int> empty_;
    std::map<int, std::string> says_;
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Clock::time_point>> asked_;
    LoopbackServer server_;
};

#pragma GCC diagnostic push
// GCC 12 takes the setup's unset proxy exceptions (an empty std::optional)
// for uninitialised, a false alarm: every member has its initialiser. The
// warning names the inlined function, so the pragma wraps it whole.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::unique_ptr<ResultSession> NewSession(const PagedSite& site, bool autoCheck) {
    auto session = std::make_unique<ResultSession>(ResultSession::Setup{site.Root()});
    session->SetAutoCheck(autoCheck);
    return session;
}
#pragma GCC diagnostic pop

void SearchAndWait(ResultSession& session, const Text& keyword) {
    QSignalSpy shown(&session, &ResultSession::pageShown);
    session.Search(keyword);
    QTRY_COMPARE(shown.count(), 1);
}

void WaitForMorePages(const ResultSession& session) {
    QTRY_VERIFY_WITH_TIMEOUT(!session.Loaded().loading, 20000);
}

// The (page, place) of every listed row, in id order.
std::vector<std::pair<int, int>> Places(const ResultSession& session) {
    std::vector<std::pair<int, int>> places;
    for (const ResultEntry& row : session.Rows()) {
        if (row.page > 0) places.emplace_back(row.page, row.placeOnPage);
    }
    return places;
}

}  // namespace

class LoadedPagesTest : public QObject {
    Q_OBJECT

  private slots:
    void morePagesComeFiveAtATimeUpToTheLastPage();
    void atMostThreePagesLoadAtOnce();
    void aFailedPageIsAskedAgainByTheNextCallAnEmptyOneIsNot();
    void theLastPageOnlyRises_data();
    void theLastPageOnlyRises();
    void aFailedNextPageIsNotShown();
    void noticesSayWhatThePageListIsDoing();
    void aGapLeftByAJumpIsFilledFirst();
    void idsStayWhenAPageIsLoadedAgain();
    void aNewSearchStartsOver();
    void rowsOfPagesNotShownAreCheckedOnlyWhileEveryPageIs();
};

void LoadedPagesTest::morePagesComeFiveAtATimeUpToTheLastPage() {
    PagedSite site(7, 0);
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    const QString pageLabel = session->PageLabel();
    const QString countLabel = session->CountLabel();
    QCOMPARE(session->LastPage(), 7);
    QVERIFY(session->Loaded().more);

    QVERIFY(session->LoadMorePages());
    QVERIFY(session->Loaded().loading);
    // Nothing more is asked for while pages are on their way.
    QVERIFY(!session->LoadMorePages());
    WaitForMorePages(*session);
    std::vector<int> asked = site.PagesAsked();
    QCOMPARE(std::multiset<int>(asked.begin(), asked.end()),
             std::multiset<int>({1, 2, 3, 4, 5, 6}));

    // Only page 7 is left; after it, nothing.
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    QVERIFY(!session->LoadMorePages());
    asked = site.PagesAsked();
    QCOMPARE(std::multiset<int>(asked.begin(), asked.end()),
             std::multiset<int>({1, 2, 3, 4, 5, 6, 7}));

    const LoadedPages loaded = session->Loaded();
    QCOMPARE(loaded.firstPage, 1);
    QCOMPARE(loaded.lastPage, 7);
    QCOMPARE(loaded.rows, 70);
    QVERIFY(!loaded.more);
    // The page view's labels and rows are still those of page 1.
    QCOMPARE(session->PageLabel(), pageLabel);
    QCOMPARE(session->CountLabel(), countLabel);
    QCOMPARE(session->Model()->rowCount(), 10);
    QCOMPARE(session->Model()->Row(0)->title, QStringLiteral("t1-0"));
    QCOMPARE(session->LoadedModel()->rowCount(), 70);
    // Every row of every page, once each.
    std::vector<std::pair<int, int>> places = Places(*session);
    std::sort(places.begin(), places.end());
    QCOMPARE(places.size(), 70u);
    QVERIFY(std::adjacent_find(places.begin(), places.end()) == places.end());
    QCOMPARE(places.front(), std::pair(1, 0));
    QCOMPARE(places.back(), std::pair(7, 9));
}

void LoadedPagesTest::atMostThreePagesLoadAtOnce() {
    constexpr int kPauseMs = 400;
    PagedSite site(20, kPauseMs);
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    const std::vector<Clock::time_point> times = site.TimesAsked();
    QCOMPARE(times.size(), 6u);
    // Each page takes the pause at least. With three at once (one of the
    // site's four connections left for the user), the fourth of the call
    // cannot be asked for before the first has answered.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[4] - times[1]);
    QVERIFY2(gap.count() >= kPauseMs - 20, qPrintable(QString::number(gap.count())));
    // ... and the first three did not wait for each other.
    const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(times[3] - times[1]);
    QVERIFY2(start.count() < kPauseMs, qPrintable(QString::number(start.count())));
}

void LoadedPagesTest::aFailedPageIsAskedAgainByTheNextCallAnEmptyOneIsNot() {
    // Page 3 fails, page 4 is no result page at all, page 5 answers with no
    // rows; the count says 6 pages.
    PagedSite site(6, 0, {3}, {5});
    site.SetPage(4, PagedSite::kRandomBytes);
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    LoadedPages loaded = session->Loaded();
    QCOMPARE(loaded.failed, 2);
    QCOMPARE(loaded.rows, 30);  // pages 1, 2 and 6
    QCOMPARE(loaded.lastPage, 6);
    QVERIFY(loaded.more);
    QCOMPARE(site.PagesAsked().size(), 6u);

    // The next call asks for the two failed pages again, not the empty one.
    site.Recover();
    site.SetPage(4, "6");
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    std::vector<int> asked = site.PagesAsked();
    QCOMPARE(std::multiset<int>(asked.begin() + 6, asked.end()), std::multiset<int>({3, 4}));
    loaded = session->Loaded();
    QCOMPARE(loaded.failed, 0);
    QCOMPARE(loaded.rows, 50);
    QVERIFY(!loaded.more);
    QVERIFY(!session->LoadMorePages());

    // A new search tries every page again.
    SearchAndWait(*session, "x");
    QCOMPARE(session->Loaded().failed, 0);
    QVERIFY(session->Loaded().more);
}

void LoadedPagesTest::theLastPageOnlyRises_data() {
    // Page 1, searched, says 4 pages; what pages 2 to 4 say instead.
    QTest::addColumn<QString>("page2");
    QTest::addColumn<QString>("page3");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<int>("pagesAsked");
    QTest::newRow("a smaller count") << "1" << "2" << 4 << 4;
    QTest::newRow("no count") << "" << "" << 4 << 4;
    QTest::newRow("a garbled count") << "abc" << "0" << 4 << 4;
    QTest::newRow("random bytes") << "random" << "" << 4 << 4;
    QTest::newRow("a rising count") << "6" << "" << 6 << 6;
    QTest::newRow("rising, then falling") << "8" << "2" << 8 << 8;
}

void LoadedPagesTest::theLastPageOnlyRises() {
    QFETCH(QString, page2);
    QFETCH(QString, page3);
    QFETCH(int, lastPage);
    QFETCH(int, pagesAsked);
    PagedSite site(4, 0);
    site.SetPage(2, page2 == QStringLiteral("random") ? PagedSite::kRandomBytes
                                                      : page2.toStdString());
    site.SetPage(3, page3.toStdString());
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    QCOMPARE(session->LastPage(), 4);
    // Twice, so that pages a rising count allows are asked for too.
    for (int call = 0; call < 2; ++call) {
        session->LoadMorePages();
        WaitForMorePages(*session);
    }
    QCOMPARE(session->LastPage(), lastPage);
    std::vector<int> asked = site.PagesAsked();
    std::set<int> distinct(asked.begin(), asked.end());
    QCOMPARE(static_cast<int>(distinct.size()), pagesAsked);
    QCOMPARE(*distinct.rbegin(), pagesAsked);
}

void LoadedPagesTest::aFailedNextPageIsNotShown() {
    PagedSite site(5, 0, {2});
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    const QString countLabel = session->CountLabel();
    QSignalSpy shown(session.get(), &ResultSession::pageShown);
    QVERIFY(session->NextPage("x"));
    QTRY_COMPARE(shown.count(), 1);
    // Page 1 is still what is listed and named; the count label says why.
    QCOMPARE(session->PageLabel(), QStringLiteral("当前资源页码为：【1】"));
    QCOMPARE(session->Model()->rowCount(), 10);
    QCOMPARE(session->Model()->Row(0)->title, QStringLiteral("t1-0"));
    QVERIFY2(session->CountLabel().startsWith(QStringLiteral("搜索失败：")),
             qPrintable(session->CountLabel()));

    // Once the site is back, the next page is page 2, not page 3.
    site.Recover();
    QVERIFY(session->NextPage("x"));
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(session->PageLabel(), QStringLiteral("当前资源页码为：【2】"));
    QCOMPARE(session->Model()->Row(0)->title, QStringLiteral("t2-0"));
    QCOMPARE(session->CountLabel(), countLabel);
    const std::vector<int> asked = site.PagesAsked();
    QCOMPARE(asked, std::vector<int>({1, 2, 2}));
}

void LoadedPagesTest::noticesSayWhatThePageListIsDoing() {
    PagedSite site(3, 300, {}, {2});
    auto session = NewSession(site, false);
    QCOMPARE(session->PageNotice(), QString());
    QSignalSpy shown(session.get(), &ResultSession::pageShown);
    session->Search(ToText(QStringLiteral("C语言")));
    QCOMPARE(session->PageNotice(), QStringLiteral("正在搜索“C语言”…"));
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(session->PageNotice(), QString());
    QVERIFY(session->NextPage("x"));
    QCOMPARE(session->PageNotice(), QStringLiteral("正在加载第 2 页…"));
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(session->Model()->rowCount(), 0);
    QCOMPARE(session->PageNotice(), QStringLiteral("这一页没有资源"));
    QVERIFY(session->NextPage("x"));
    QTRY_COMPARE(shown.count(), 3);
    QCOMPARE(session->PageNotice(), QString());
}

void LoadedPagesTest::aGapLeftByAJumpIsFilledFirst() {
    PagedSite site(9, 0);
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    QSignalSpy shown(session.get(), &ResultSession::pageShown);
    QVERIFY(session->Jump("x", "7"));
    QTRY_COMPARE(shown.count(), 1);
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    std::vector<int> asked = site.PagesAsked();
    QCOMPARE(std::multiset<int>(asked.begin() + 2, asked.end()),
             std::multiset<int>({2, 3, 4, 5, 6}));
    QVERIFY(session->Loaded().more);
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    asked = site.PagesAsked();
    QCOMPARE(std::multiset<int>(asked.begin() + 7, asked.end()), std::multiset<int>({8, 9}));
    QVERIFY(!session->Loaded().more);
    QVERIFY(!session->LoadMorePages());
    QCOMPARE(session->Loaded().rows, 90);
}

void LoadedPagesTest::idsStayWhenAPageIsLoadedAgain() {
    PagedSite site(9, 0);
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    const ResultEntry firstRow = *session->Row(0);

    // Page 3, loaded for the set, is shown: its rows keep their ids.
    int id3 = -1;
    for (int id = 0; id < static_cast<int>(session->Rows().size()); ++id) {
        if (session->Row(id)->page == 3 && session->Row(id)->placeOnPage == 4) id3 = id;
    }
    QVERIFY(id3 >= 0);
    QSignalSpy shown(session.get(), &ResultSession::pageShown);
    QVERIFY(session->Jump("x", "3"));
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(session->Loaded().rows, 60);
    QCOMPARE(session->Rows().size(), 60u);
    QCOMPARE(session->Model()->rowCount(), 10);
    const int id = session->ShownRowId(4);
    QCOMPARE(id, id3);
    QCOMPARE(session->Row(id)->page, 3);
    QCOMPARE(session->ShownRowOf(id), 4);
    QCOMPARE(session->Row(0)->title, firstRow.title);
    QCOMPARE(session->PageLabel(), QStringLiteral("当前资源页码为：【3】"));
}

void LoadedPagesTest::aNewSearchStartsOver() {
    PagedSite site(20, 200);
    auto session = NewSession(site, false);
    SearchAndWait(*session, "x");
    QVERIFY(session->LoadMorePages());
    // The search comes while the pages load: none of them is listed.
    SearchAndWait(*session, "x");
    QTest::qWait(600);
    QCOMPARE(session->Loaded().rows, 10);
    QCOMPARE(session->Loaded().lastPage, 1);
    QVERIFY(!session->Loaded().loading);
    QCOMPARE(session->LoadedModel()->rowCount(), 10);
    // The next call goes on from page 1 again.
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    QCOMPARE(session->Loaded().lastPage, 6);

    // Paging with another keyword in the box starts a set of its own.
    QSignalSpy shown(session.get(), &ResultSession::pageShown);
    QVERIFY(session->NextPage("y"));
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(session->Loaded().rows, 10);
    QCOMPARE(session->Loaded().firstPage, 2);
}

void LoadedPagesTest::rowsOfPagesNotShownAreCheckedOnlyWhileEveryPageIs() {
    PagedSite site(3, 0);
    auto session = NewSession(site, true);
    SearchAndWait(*session, "x");
    QTRY_COMPARE(site.DetailPagesAsked().size(), 10u);
    QVERIFY(session->LoadMorePages());
    WaitForMorePages(*session);
    QTest::qWait(300);
    // Pages loaded but not shown wait...
    QCOMPARE(site.DetailPagesAsked().size(), 10u);
    QCOMPARE(session->Row(25)->state, ShareState::Unresolved);
    // ... until every page is shown.
    session->SetShowLoadedPages(true);
    QTRY_COMPARE(site.DetailPagesAsked().size(), 30u);
    QTRY_VERIFY(session->Row(25)->state != ShareState::Resolving &&
                session->Row(25)->state != ShareState::Checking);
    const ResultEntry& row = *session->Row(25);
    QCOMPARE(row.openLink.substr(row.openLink.rfind('/')),
             "/" + std::to_string(row.page) + "-" + std::to_string(row.placeOnPage));
}

QTEST_GUILESS_MAIN(LoadedPagesTest)
#include "LoadedPagesTest.moc"
