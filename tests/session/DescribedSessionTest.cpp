// A search that asks a described site beside the built-in one: its rows join
// the set in the site's order, their detail pages are read through the rules
// and their shares checked; more pages come one after another up to the last
// page the site states; a layout the rules no longer match fails that source
// only, and a rules file that cannot be used is named in the notice line.

#include <QTest>
#include <algorithm>
#include <memory>

#include "session/ResultSession.h"
#include "site/SampleSite.h"
#include "sources/DescribedSite.h"
#include "web/CurlExchange.h"

using namespace trevolin;

namespace {

// The example rules of the package, pointed at `site`'s second layout.
SiteRules ExampleRules(const site::SampleSite& site) {
    SiteRulesRead read = ReadSiteRulesFile(TREVOLIN_SITE_RULES_EXAMPLE);
    if (!read.rules) qFatal("%s", read.error.c_str());
    read.rules->root = site.Root() + "v2/";
    return *read.rules;
}

#pragma GCC diagnostic push
// GCC 12 takes the setup's unset proxy exceptions (an empty std::optional)
// for uninitialised, a false alarm: every member has its initialiser.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::unique_ptr<ResultSession> NewSession(const std::string& siteRoot,
                                          std::vector<std::shared_ptr<Source>> sources,
                                          bool autoCheck) {
    auto session = std::make_unique<ResultSession>(ResultSession::Setup{siteRoot});
    session->SetAutoCheck(autoCheck);
    session->SetServers(std::move(sources));
    return session;
}
#pragma GCC diagnostic pop

SourceStatus StatusOf(const ResultSession& session, const QString& name) {
    for (const SourceStatus& status : session.Sources()) {
        if (status.name == name) return status;
    }
    return {};
}

bool Answered(const ResultSession& session, const QString& name) {
    const SourceStatus status = StatusOf(session, name);
    return status.state == SourceStatus::State::Answered ||
           status.state == SourceStatus::State::Failed;
}

std::vector<const ResultEntry*> RowsOf(const ResultSession& session, int source) {
    std::vector<const ResultEntry*> rows;
    for (const ResultEntry& entry : session.Rows()) {
        if (entry.source == source) rows.push_back(&entry);
    }
    return rows;
}

int Requested(const site::SampleSite& site, const std::string& prefix) {
    const std::vector<std::string> targets = site.RequestedTargets();
    return static_cast<int>(std::count_if(targets.begin(), targets.end(), [&](const std::string& t) {
        return t.rfind(prefix, 0) == 0;
    }));
}

}  // namespace

class DescribedSessionTest : public QObject {
    Q_OBJECT

  private slots:
    void rowsJoinAndTheirDetailPagesLeadToCheckedShares();
    void morePagesComeOneAfterAnotherUpToTheLast();
    void aLayoutTheRulesNoLongerMatchFailsThatSourceOnly();
};

void DescribedSessionTest::rowsJoinAndTheirDetailPagesLeadToCheckedShares() {
    site::SampleSite site;
    const SiteRules rules = ExampleRules(site);
    const QString name = QString::fromStdString(rules.name);
    const auto owned = NewSession(site.Root(), {std::make_shared<DescribedSite>(rules)}, true);
    ResultSession& session = *owned;
    session.Search("abc");
    QTRY_VERIFY(!session.Loading() && Answered(session, name));
    QCOMPARE(StatusOf(session, name).state, SourceStatus::State::Answered);
    QCOMPARE(StatusOf(session, name).rows, 10);

    // In the page's order, the site's own rows first.
    const std::vector<const ResultEntry*> rows = RowsOf(session, 1);
    QCOMPARE(rows.size(), 10u);
    CurlExchange exchange;
    DescribedSite reader(rules);
    SourceQuery first;
    first.keyword = "abc";
    const SourceAnswer page = reader.Search(first, exchange, nullptr);
    QCOMPARE(page.rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i]->title, QString::fromStdString(page.rows[i].title));
        QCOMPARE(rows[i]->placeOnPage, static_cast<int>(i));
        QVERIFY(rows[i]->detailLink.rfind(site.Root() + "v2/d/", 0) == 0);
    }
    QVERIFY(session.AbilitiesOf(static_cast<int>(rows[0] - session.Rows().data())).detailPages);

    // Every detail page is read once, at the site's pace, and its share checked.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(rows.begin(), rows.end(),
                                         [](const ResultEntry* row) {
                                             return !row->openLink.empty() &&
                                                    row->state != ShareState::Unresolved &&
                                                    row->state != ShareState::Resolving &&
                                                    row->state != ShareState::Checking;
                                         }),
                             20000);
    QCOMPARE(Requested(site, "/v2/d/"), 10);
    for (const ResultEntry* row : rows) {
        QVERIFY2(row->openLink.rfind(site.Root() + "s/", 0) == 0, row->openLink.c_str());
    }
}

void DescribedSessionTest::morePagesComeOneAfterAnotherUpToTheLast() {
    site::SampleSite site;
    const SiteRules rules = ExampleRules(site);
    const QString name = QString::fromStdString(rules.name);
    const auto owned = NewSession({}, {std::make_shared<DescribedSite>(rules)}, false);
    ResultSession& session = *owned;
    session.Search("abc");
    QTRY_VERIFY(Answered(session, name));
    QVERIFY(session.Loaded().more);

    CurlExchange exchange;
    SourceQuery first;
    first.keyword = "abc";
    const int lastPage = DescribedSite(rules).Search(first, exchange, nullptr).lastPage;
    QVERIFY(lastPage > ResultSession::kMorePagesPerCall);

    int calls = 0;
    while (session.LoadMorePages()) {
        ++calls;
        QVERIFY(session.Loaded().loading);
        QTRY_VERIFY(!session.Loaded().loading);
    }
    QCOMPARE(calls, 2);  // five pages a call, up to the last one
    QCOMPARE(session.CountLabel(), QStringLiteral("各来源共找到 %1 条").arg(RowsOf(session, 1).size()));
    const SourceStatus status = StatusOf(session, name);
    QCOMPARE(status.page, lastPage);
    QVERIFY(!status.more && !session.Loaded().more);
    QVERIFY(status.rows > 10 * (lastPage - 1) && status.rows <= 10 * lastPage);
    QCOMPARE(static_cast<int>(RowsOf(session, 1).size()), status.rows);
    // Each page once (the first twice: this test read it too), none past the last.
    QCOMPARE(Requested(site, "/v2/search"), lastPage + 1);
}

void DescribedSessionTest::aLayoutTheRulesNoLongerMatchFailsThatSourceOnly() {
    site::SampleSite site;
    SiteRules changed = ExampleRules(site);
    changed.rows = "<tr class=\"row\">(?<title>[^<]+)</tr><a href=\"(?<link>[^\"]+)\"";
    const QString name = QString::fromStdString(changed.name);
    const auto owned = NewSession(site.Root(), {std::make_shared<DescribedSite>(changed)}, false);
    ResultSession& session = *owned;
    session.SetSourceProblems({QStringLiteral("broken.json：不是 JSON")});
    session.Search("abc");
    QTRY_VERIFY(!session.Loading() && Answered(session, name));

    const SourceStatus status = StatusOf(session, name);
    QCOMPARE(status.state, SourceStatus::State::Failed);
    QVERIFY2(status.error.contains(QStringLiteral("规则可能已失效")), qPrintable(status.error));
    QCOMPARE(StatusOf(session, QStringLiteral("site")).rows, 10);
    const QString notice = session.SourceNotice();
    QVERIFY2(notice.startsWith(QStringLiteral("broken.json：不是 JSON；")), qPrintable(notice));
    QVERIFY2(notice.contains(name + QStringLiteral(" 失败：")), qPrintable(notice));
}

QTEST_GUILESS_MAIN(DescribedSessionTest)
#include "DescribedSessionTest.moc"
