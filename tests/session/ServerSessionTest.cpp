// A search that asks search servers beside the site: their rows join the
// set as they come, keyed by server and share link, newest first after the
// site's; a quick server is asked once more and its new rows join without
// moving the others; a failed server is named and the others stay; a new
// search drops what the last one still waited for; server rows go straight
// to the check, without a detail page.

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <set>

#include "session/MemberModel.h"
#include "session/QtText.h"
#include "session/ResultSession.h"
#include "session/ResultTableModel.h"
#include "site/SampleSite.h"
#include "sources/SearchServer.h"
#include "tests/support/PanSouServer.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

std::shared_ptr<Source> ServerAt(const std::string& base) {
    return std::make_shared<SearchServer>(*ParseServerAddress(base, nullptr));
}

std::vector<PanSouRow> ThreeRows() {
    return {
        {"旧的", "https://pan.baidu.com/s/1old", "abcd", "baidu", "2024-01-01T00:00:00Z", "tg:a"},
        {"最新", "https://pan.quark.cn/s/new1", "", "quark", "2024-03-01T00:00:00Z", "tg:b"},
        {"没有时间", "https://pan.baidu.com/s/1none", "", "baidu", "0001-01-01T00:00:00Z", "tg:a"},
    };
}

// The rows of source `source` in the order the list's order role gives.
std::vector<QString> TitlesInOrder(ResultSession& session, int source) {
    ResultTableModel* model = session.LoadedModel();
    std::vector<std::pair<qlonglong, QString>> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const ResultEntry* entry = model->Row(row);
        if (entry->source != source) continue;
        rows.emplace_back(model->data(model->index(row, 0), kOrderRole).toLongLong(),
                          entry->title);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<QString> titles;
    for (const auto& [order, title] : rows) titles.push_back(title);
    return titles;
}

const SourceStatus* StatusOf(const ResultSession& session, const std::string& name) {
    static std::vector<SourceStatus> kept;
    kept = session.Sources();
    for (const SourceStatus& status : kept) {
        if (status.name == QString::fromStdString(name)) return &status;
    }
    return nullptr;
}

#pragma GCC diagnostic push
// GCC 12 takes the setup's unset proxy exceptions (an empty std::optional)
// for uninitialised, a false alarm: every member has its initialiser.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// A session of `siteRoot` (empty for none) that asks `servers`; checks off.
std::unique_ptr<ResultSession> NewSession(const std::string& siteRoot,
                                          std::vector<std::shared_ptr<Source>> servers,
                                          bool autoCheck = false) {
    auto session = std::make_unique<ResultSession>(ResultSession::Setup{siteRoot});
    session->SetAutoCheck(autoCheck);
    session->SetServers(std::move(servers));
    return session;
}
#pragma GCC diagnostic pop

bool Answered(const ResultSession& session, const std::string& name) {
    const SourceStatus* status = StatusOf(session, name);
    return status != nullptr && status->state != SourceStatus::State::Loading;
}

}  // namespace

class ServerSessionTest : public QObject {
    Q_OBJECT

  private slots:
    void rowsOfTheSiteAndAServerJoinOneSet();
    void aServerAloneNeedsNoSite();
    void aQuickServerIsAskedAgainAndItsRowsKeepTheirIds();
    void aFailedServerIsNamedAndTheOthersStay();
    void aNewSearchDropsWhatTheLastOneWaitedFor();
    void serverRowsAreCheckedWithoutADetailPage();
    void theMemberListOfAServerRowIsItsChannel();
    void aSitePageOfAnotherKeywordEndsTheServersSet();
};

void ServerSessionTest::rowsOfTheSiteAndAServerJoinOneSet() {
    site::SampleSite site;
    PanSouServer server;
    server.SetRows("abc", ThreeRows());
    const auto owned = NewSession(site.Root(), {ServerAt(server.Base())});
    ResultSession& session = *owned;
    session.Search("abc");
    QTRY_VERIFY(!session.Loading() && Answered(session, server.Base()));

    const SourceStatus* site0 = StatusOf(session, "site");
    QVERIFY(site0 != nullptr && site0->site);
    QCOMPARE(site0->rows, 10);
    const SourceStatus* served = StatusOf(session, server.Base());
    QCOMPARE(served->state, SourceStatus::State::Answered);
    QCOMPARE(served->rows, 3);
    // Newest first, a row without a time last; the site's rows before all.
    QCOMPARE(TitlesInOrder(session, 1),
             (std::vector<QString>{QStringLiteral("最新"), QStringLiteral("旧的"),
                                   QStringLiteral("没有时间")}));
    ResultTableModel* model = session.LoadedModel();
    qlonglong lastSite = 0;
    qlonglong firstServer = std::numeric_limits<qlonglong>::max();
    for (int row = 0; row < model->rowCount(); ++row) {
        const qlonglong order = model->data(model->index(row, 0), kOrderRole).toLongLong();
        const ResultEntry* entry = model->Row(row);
        if (entry->source == 0) lastSite = std::max(lastSite, order);
        if (entry->source == 1) firstServer = std::min(firstServer, order);
    }
    QVERIFY(lastSite > 0 && lastSite < firstServer);
    // A server's row carries its share, code and net disk, and no detail page.
    for (const ResultEntry& row : session.Rows()) {
        if (row.source != 1 || row.title != QStringLiteral("旧的")) continue;
        QCOMPARE(row.shareLink, Text("https://pan.baidu.com/s/1old"));
        QCOMPARE(row.code, Text("abcd"));
        QCOMPARE(row.openLink, Text("https://pan.baidu.com/s/1old?pwd=abcd"));
        QCOMPARE(row.cloudName, QStringLiteral("百度网盘"));
        QCOMPARE(row.memberShown, QStringLiteral("tg:a"));
        QVERIFY(row.sharedAtMs > 0);
        const int id = static_cast<int>(&row - session.Rows().data());
        QVERIFY(!session.AbilitiesOf(id).detailPages);
        QVERIFY(session.DetailPageUrl(id).empty());
    }
    const auto siteRow = std::find_if(session.Rows().begin(), session.Rows().end(),
                                      [](const ResultEntry& row) { return row.source == 0; });
    QVERIFY(session.AbilitiesOf(static_cast<int>(siteRow - session.Rows().begin())).detailPages);
}

void ServerSessionTest::aServerAloneNeedsNoSite() {
    PanSouServer server;
    server.SetRows("abc", ThreeRows());
    const auto owned = NewSession({}, {ServerAt(server.Base())});
    ResultSession& session = *owned;
    QSignalSpy shown(&session, &ResultSession::pageShown);
    session.Search("abc");
    QTRY_VERIFY(Answered(session, server.Base()));
    QCOMPARE(session.Rows().size(), 3u);
    QCOMPARE(session.Sources().size(), 1u);  // no site among them
    QCOMPARE(session.CountLabel(), QStringLiteral("搜索服务器共找到 3 条"));
    // Nothing to page: no message, nothing asked.
    QVERIFY(session.NextPage("abc"));
    QCOMPARE(server.RequestsTo("/api/search").size(), 1u);
}

void ServerSessionTest::aQuickServerIsAskedAgainAndItsRowsKeepTheirIds() {
    PanSouServer server;
    std::vector<PanSouRow> rows = ThreeRows();
    rows.push_back({"后来的", "https://pan.quark.cn/s/late", "", "quark", "2025-01-01T00:00:00Z",
                    "plugin:x"});
    server.SetRows("abc", rows);
    server.SetFirstAnswerRows(2);
    const auto owned = NewSession({}, {ServerAt(server.Base())});
    ResultSession& session = *owned;
    session.SetAskAgainAfter(std::chrono::milliseconds(200));
    session.Search("abc");
    QTRY_COMPARE(session.Rows().size(), 2u);
    const std::vector<ResultEntry> first = session.Rows();
    QTRY_COMPARE(session.Rows().size(), 4u);
    QCOMPARE(server.RequestsTo("/api/search").size(), 2u);
    // The rows of the first answer stay where they were, with their places.
    for (std::size_t id = 0; id < first.size(); ++id) {
        QCOMPARE(session.Rows()[id].shareLink, first[id].shareLink);
        QCOMPARE(session.Rows()[id].placeOnPage, first[id].placeOnPage);
    }
    QCOMPARE(StatusOf(session, server.Base())->rows, 4);
    // Asked once more only.
    QTest::qWait(600);
    QCOMPARE(server.RequestsTo("/api/search").size(), 2u);
}

void ServerSessionTest::aFailedServerIsNamedAndTheOthersStay() {
    PanSouServer good;
    good.SetRows("abc", ThreeRows());
    PanSouServer bad;
    bad.SetFailure(PanSouServer::Failure::ServerError, "插件全部超时");
    const auto owned = NewSession({}, {ServerAt(bad.Base()), ServerAt(good.Base())});
    ResultSession& session = *owned;
    session.Search("abc");
    QTRY_VERIFY(Answered(session, bad.Base()) && Answered(session, good.Base()));
    QCOMPARE(StatusOf(session, bad.Base())->state, SourceStatus::State::Failed);
    QVERIFY(StatusOf(session, bad.Base())->error.contains(QStringLiteral("插件全部超时")));
    QCOMPARE(session.Rows().size(), 3u);
    const QString notice = session.SourceNotice();
    QVERIFY2(notice.contains(QString::fromStdString(bad.Base())) &&
                 notice.contains(QStringLiteral("插件全部超时")),
             qPrintable(notice));
    QVERIFY(!notice.contains(QString::fromStdString(good.Base())));
}

void ServerSessionTest::aNewSearchDropsWhatTheLastOneWaitedFor() {
    PanSouServer server;
    server.SetRows("slow", ThreeRows());
    server.SetRows("quick", {{"快", "https://pan.baidu.com/s/1q", "", "baidu"}});
    const auto owned = NewSession({}, {ServerAt(server.Base())});
    ResultSession& session = *owned;
    server.SetDelay(std::chrono::milliseconds(800));
    session.Search("slow");
    QTest::qWait(100);
    server.SetDelay(std::chrono::milliseconds(0));
    session.Search("quick");
    QTRY_COMPARE(session.Rows().size(), 1u);
    QTest::qWait(1200);  // the slow answer has come and gone
    QCOMPARE(session.Rows().size(), 1u);
    QCOMPARE(session.Rows()[0].title, QStringLiteral("快"));
}

void ServerSessionTest::serverRowsAreCheckedWithoutADetailPage() {
    site::SampleSite site;
    PanSouServer server;
    // A share page of the sample site, as a server found it.
    server.SetRows("abc", {{"样本", site.Root() + "s/1a", "", "others"}});
    const auto owned = NewSession({}, {ServerAt(server.Base())}, true);
    ResultSession& session = *owned;
    session.Search("abc");
    QTRY_COMPARE(session.Rows().size(), 1u);
    QTRY_VERIFY(session.Rows()[0].state != ShareState::Unresolved &&
                session.Rows()[0].state != ShareState::Checking);
    for (const std::string& target : site.RequestedTargets()) {
        QVERIFY2(target.rfind("/s/", 0) == 0, target.c_str());  // the share page alone
    }
    QCOMPARE(site.RequestedTargets().size(), 1u);
}

void ServerSessionTest::theMemberListOfAServerRowIsItsChannel() {
    PanSouServer server;
    server.SetRows("abc", ThreeRows());
    const auto owned = NewSession({}, {ServerAt(server.Base())});
    ResultSession& session = *owned;
    session.Search("abc");
    QTRY_COMPARE(session.Rows().size(), 3u);
    const auto of = [&session](const QString& title) {
        const auto row = std::find_if(session.Rows().begin(), session.Rows().end(),
                                      [&title](const ResultEntry& entry) { return entry.title == title; });
        return static_cast<int>(row - session.Rows().begin());
    };
    QSignalSpy shown(&session, &ResultSession::memberSharesShown);
    QSignalSpy answered(&session, &ResultSession::selectionAnswered);
    session.Select(of(QStringLiteral("旧的")));
    QTRY_COMPARE(shown.size(), 1);
    // The rows of tg:a, and no request for a member page.
    QCOMPARE(session.Members()->rowCount(), 2);
    QStringList names;
    for (int i = 0; i < 2; ++i) names << session.Members()->Share(i)->name;
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("旧的"), QStringLiteral("没有时间")}));
    QVERIFY(session.MemberPageFailure().isEmpty());
    // The share opens at once, with its code.
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered[0][1].value<Text>(), Text("https://pan.baidu.com/s/1old?pwd=abcd"));
    QCOMPARE(server.Requests().size(), 1u);
}

void ServerSessionTest::aSitePageOfAnotherKeywordEndsTheServersSet() {
    site::SampleSite site;
    PanSouServer server;
    server.SetRows("abc", ThreeRows());
    const auto owned = NewSession(site.Root(), {ServerAt(server.Base())});
    ResultSession& session = *owned;
    session.SetAskAgainAfter(std::chrono::milliseconds(1000));
    session.Search("abc");
    QTRY_VERIFY(!session.Loading() && Answered(session, server.Base()));
    // The box holds another keyword when 下一页 is pressed: the site's page
    // of that keyword starts a set of its own, without the server.
    QVERIFY(session.NextPage("xyz"));
    QTRY_VERIFY(!session.Loading());
    // Past the second ask the server's quick answer had earned (on a slow
    // build it may have come before the new set: then it is only not shown).
    const std::size_t asked = server.RequestsTo("/api/search").size();
    QTest::qWait(1500);
    QCOMPARE(server.RequestsTo("/api/search").size(), asked);
    QVERIFY(std::all_of(session.Rows().begin(), session.Rows().end(),
                        [](const ResultEntry& row) { return row.source == 0; }));
    QCOMPARE(session.Sources().size(), 1u);
}

QTEST_GUILESS_MAIN(ServerSessionTest)
#include "ServerSessionTest.moc"
