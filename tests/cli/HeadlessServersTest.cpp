// --search and --sources with search servers beside the site, run as the
// program: the sample site and PanSou servers on loopback, every net disk's
// check sent to a loopback stand-in by a user rules file.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "shares/BuiltInClouds.h"
#include "site/SampleSite.h"
#include "tests/app/ClientProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PanSouServer.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

const QString kKeyword = Q("abc");
const QString kPassword = Q("s3cret-pw");

// Every share page a net disk's check asks for, answered as a live Baidu
// share; other services get a page that says nothing either way.
Script CloudAnswer(const RecordedRequest& request) {
    const std::string body = request.target.starts_with("/s/1")
                                 ? "<title>百度网盘</title><script>locals.mset({\"shareid\":7})</script>"
                                 : "<p>files</p>";
    return Script{Step::Send(
        RawResponse(200, "OK", body, "Content-Type: text/html; charset=utf-8\r\n"))};
}

// A XDG_CONFIG_HOME whose clouds.json sends every known net disk's checks to
// `cloud`; links of no listed net disk are checked where they lead.
class RulesTowards {
  public:
    explicit RulesTowards(const LoopbackServer& cloud) {
        QJsonObject document =
            QJsonDocument::fromJson(QByteArray::fromStdString(std::string(BuiltInCloudsJson())))
                .object();
        QJsonArray clouds;
        for (const QJsonValue entry : document[Q("clouds")].toArray()) {
            QJsonObject object = entry.toObject();
            if (object[Q("id")].toString() != Q("other"))
                object[Q("base")] = Q(cloud.Url(""));
            clouds.append(object);
        }
        document[Q("clouds")] = clouds;
        QDir(dir_.path()).mkpath(Q("trevolin"));
        QFile file(dir_.path() + Q("/trevolin/clouds.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(document).toJson());
    }
    [[nodiscard]] QStringList Variables() const { return {Q("XDG_CONFIG_HOME=") + dir_.path()}; }

  private:
    QTemporaryDir dir_;
};

// The rows a server lists for the keyword: times out of order, one without
// a time, a code the link takes and one it does not.
std::vector<PanSouRow> ServerRows() {
    return {
        {.title = "abc 无时间",
         .url = "https://pan.quark.cn/s/0a1b2c3d4e5f",
         .key = "quark",
         .source = "plugin:quark"},
        {.title = "abc 较早",
         .url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
         .key = "magnet",
         .datetime = "2023-01-02T03:04:05Z",
         .source = "tg:older"},
        {.title = "abc 较新",
         .url = "https://pan.baidu.com/s/1newershare",
         .password = "x1y2",
         .key = "baidu",
         .datetime = "2024-05-02T10:00:00Z",
         .source = "tg:newer"},
    };
}

QJsonObject JsonOf(const ClientRun& run) {
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError) return {};
    return document;
}

QStringList TitlesOf(const QJsonObject& document) {
    QStringList titles;
    for (const QJsonValue row : document[Q("rows")].toArray())
        titles.append(row.toObject()[Q("title")].toString());
    return titles;
}

// A site row's share link: its detail page "file/CODE.html" leads to "s/CODE".
QString ShareOfDetail(const QString& root, const QString& detail) {
    const QString name = detail.mid(root.size() + 5);
    return root + Q("s/") + name.left(name.indexOf(QLatin1Char('.')));
}

// A site that answers every page with a server error.
Script Broken(const RecordedRequest&) {
    return Script{Step::Send(RawResponse(500, "Internal Server Error", "<p>down</p>"))};
}

}  // namespace

class HeadlessServersTest : public QObject {
    Q_OBJECT

  private slots:
    void rowsOfSiteAndServer();
    void resolveChecksServerRowsWithoutDetailPages();
    void failedSources_data();
    void failedSources();
    void cloudsAskedOfServers_data();
    void cloudsAskedOfServers();
    void uniqueAcrossSources();
    void sourcesLines_data();
    void sourcesLines();
};

// Site rows first, then the server's, newest first, each naming its source
// and time; a server row carries its share without --resolve.
void HeadlessServersTest::rowsOfSiteAndServer() {
    site::SampleSite site;
    QVERIFY(site.ok());
    PanSouServer server;
    server.SetRows("abc", ServerRows());
    server.RequireLogin("reader", kPassword.toStdString());
    const QString root = Q(site.Root());
    const QString base = Q(server.Base());
    const QStringList common{"--site", root, "--pansou", Q(server.BaseWith("reader", kPassword.toStdString())),
                             "--search", kKeyword};

    const ClientRun tsv = RunClient(common);
    QCOMPARE(tsv.exitCode, 0);
    QCOMPARE(tsv.err, QString());
    const QStringList lines = tsv.OutLines();
    QCOMPARE(lines.size(), 1 + 10 + 3);
    for (int i = 1; i <= 10; ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 5);
        QVERIFY2(cells[1].startsWith(root + Q("file/")), qPrintable(lines[i]));
        QCOMPARE(cells[3], Q("site"));
        QCOMPARE(cells[4], QString());
    }
    const QList<QStringList> serverLines{
        {"abc 较新", "https://pan.baidu.com/s/1newershare", "tg:newer", base,
         "2024-05-02T10:00:00Z"},
        {"abc 较早", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "tg:older",
         base, "2023-01-02T03:04:05Z"},
        {"abc 无时间", "https://pan.quark.cn/s/0a1b2c3d4e5f", "plugin:quark", base, ""},
    };
    for (int i = 0; i < serverLines.size(); ++i)
        QCOMPARE(lines[11 + i].split(QLatin1Char('\t')), serverLines[i]);

    const ClientRun json = RunClient(common + QStringList{"--format", "json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject document = JsonOf(json);
    const QJsonArray rows = document[Q("rows")].toArray();
    QCOMPARE(rows.size(), 13);
    for (int i = 0; i < 10; ++i) {
        const QJsonObject row = rows[i].toObject();
        QCOMPARE(row[Q("source")].toString(), Q("site"));
        QVERIFY(row[Q("detail")].toString().startsWith(root + Q("file/")));
        QVERIFY(!row.contains(Q("time")) && !row.contains(Q("share")) && !row.contains(Q("status")));
    }
    const QJsonObject newer = rows[10].toObject();
    QCOMPARE(newer, (QJsonObject{{"title", Q("abc 较新")},
                                 {"share", Q("https://pan.baidu.com/s/1newershare?pwd=x1y2")},
                                 {"code", Q("x1y2")},
                                 {"cloud", Q("baidu")},
                                 {"source", base},
                                 {"time", Q("2024-05-02T10:00:00Z")}}));
    QCOMPARE(rows[11].toObject()[Q("cloud")].toString(), Q("magnet"));
    const QJsonObject untimed = rows[12].toObject();
    QCOMPARE(untimed[Q("cloud")].toString(), Q("quark"));
    QCOMPARE(untimed[Q("code")].toString(), QString());
    QVERIFY(!untimed.contains(Q("time")));
    QCOMPARE(document[Q("sources")].toArray(),
             (QJsonArray{QJsonObject{{"source", Q("site")}, {"state", Q("ok")}, {"count", 10}},
                         QJsonObject{{"source", base}, {"state", Q("ok")}, {"count", 3}}}));

    // The login was used, and its password is shown nowhere.
    QVERIFY(server.Logins() >= 1);
    for (const ClientRun* run : {&tsv, &json})
        QVERIFY(!run->out.contains(kPassword) && !run->err.contains(kPassword));
}

// A server's row has no detail page: --resolve checks its share link alone,
// and gives it the verdict --check gives the same link.
void HeadlessServersTest::resolveChecksServerRowsWithoutDetailPages() {
    site::SampleSite site;
    QVERIFY(site.ok());
    PanSouServer server;
    const QString link = Q(site.Root()) + Q("s/serverfound1");
    server.SetRows("abc", {{.title = "abc 站外", .url = link.toStdString(), .key = "others"},
                           {.title = "abc 磁力",
                            .url = "magnet:?xt=urn:btih:89abcdef0123456789abcdef0123456789abcdef",
                            .key = "magnet"}});
    const QStringList noUserRules{"XDG_CONFIG_HOME=/nonexistent-trevolin-config"};

    const ClientRun check = RunClient({"--check", link}, noUserRules);
    const QString expected = check.out.section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(!expected.isEmpty() && expected != Q("unknown"), qPrintable(check.out + check.err));
    site.ClearLog();

    const ClientRun run = RunClient(
        {"--pansou", Q(server.Base()), "--search", kKeyword, "--resolve", "--format", "json"},
        noUserRules);
    QCOMPARE(run.exitCode, 0);
    const QJsonArray rows = JsonOf(run)[Q("rows")].toArray();
    QCOMPARE(rows.size(), 2);
    const QJsonObject web = rows[0].toObject();
    QCOMPARE(web[Q("share")].toString(), link);
    QCOMPARE(web[Q("cloud")].toString(), Q("other"));
    QCOMPARE(web[Q("status")].toString(), expected);
    QCOMPARE(web.contains(Q("reason")), expected != Q("alive"));
    // A magnet link is no page to check.
    const QJsonObject magnet = rows[1].toObject();
    QCOMPARE(magnet[Q("status")].toString(), Q("unknown"));
    QVERIFY(!magnet[Q("reason")].toString().isEmpty());
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/s/serverfound1"});
    QCOMPARE(server.Requests().size(), server.RequestsTo("/api/search").size());

    // The same columns in TSV: the share fields, then source and time.
    const ClientRun tsv =
        RunClient({"--pansou", Q(server.Base()), "--search", kKeyword, "--resolve"}, noUserRules);
    QCOMPARE(tsv.exitCode, 0);
    const QStringList cells = tsv.OutLines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(cells, (QStringList{"abc 站外", link, "tg:test_channel", link, "", "other", expected,
                                 Q(server.Base()), ""}));
}

void HeadlessServersTest::failedSources_data() {
    QTest::addColumn<bool>("siteWorks");
    QTest::addColumn<int>("failure");  // PanSouServer::Failure
    QTest::addColumn<QString>("said");  // what the server's stderr line holds
    QTest::addColumn<int>("exitCode");
    QTest::newRow("server error, site rows") << true << int(PanSouServer::Failure::ServerError)
                                             << Q("检索服务维护中") << 0;
    QTest::newRow("bad request, site rows") << true << int(PanSouServer::Failure::BadRequest)
                                            << Q("关键词不能为空") << 0;
    QTest::newRow("reset, site rows") << true << int(PanSouServer::Failure::Reset) << QString() << 0;
    QTest::newRow("site down, server rows") << false << int(PanSouServer::Failure::None)
                                            << QString() << 0;
    QTest::newRow("every source failing") << false << int(PanSouServer::Failure::ServerError)
                                          << Q("检索服务维护中") << 1;
}

// A failed source is one stderr line naming it; the run fails only when no
// source gave a row.
void HeadlessServersTest::failedSources() {
    QFETCH(bool, siteWorks);
    QFETCH(int, failure);
    QFETCH(QString, said);
    QFETCH(int, exitCode);
    site::SampleSite site;
    QVERIFY(site.ok());
    LoopbackServer broken(Broken);
    PanSouServer server;
    server.SetRows("abc", ServerRows());
    server.RequireLogin("reader", kPassword.toStdString());
    server.SetFailure(static_cast<PanSouServer::Failure>(failure), said.toStdString());
    const bool serverFails = failure != int(PanSouServer::Failure::None);
    const QString root = siteWorks ? Q(site.Root()) : Q(broken.Url("/"));
    const QString base = Q(server.Base());

    const ClientRun run = RunClient({"--site", root, "--pansou",
                                     Q(server.BaseWith("reader", kPassword.toStdString())),
                                     "--search", kKeyword, "--format", "json"});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    const QStringList errLines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errLines.size(), int(!siteWorks) + int(serverFails));
    if (!siteWorks) QVERIFY2(errLines[0].startsWith(Q("trevolin: site: ")), qPrintable(run.err));
    if (serverFails) {
        const QString line = errLines.constLast();
        QVERIFY2(line.startsWith(Q("trevolin: ") + base + Q(": ")), qPrintable(line));
        QVERIFY2(line.contains(said), qPrintable(line));
    }
    QVERIFY(!run.err.contains(kPassword) && !run.out.contains(kPassword));
    if (exitCode != 0) {
        QCOMPARE(run.out, QString());
        return;
    }
    const QJsonObject document = JsonOf(run);
    QCOMPARE(document[Q("rows")].toArray().size(), siteWorks ? 10 : 3);
    const QJsonArray sources = document[Q("sources")].toArray();
    QCOMPARE(sources.size(), 2);
    const QJsonObject failed = sources[siteWorks ? 1 : 0].toObject();
    QCOMPARE(failed[Q("source")].toString(), siteWorks ? base : Q("site"));
    QCOMPARE(failed[Q("state")].toString(), Q("failed"));
    QCOMPARE(failed[Q("count")].toInt(), 0);
    QVERIFY(!failed[Q("error")].toString().isEmpty());
    QVERIFY(failed[Q("error")].toString().contains(said));
    QCOMPARE(sources[siteWorks ? 0 : 1].toObject()[Q("state")].toString(), Q("ok"));
}

void HeadlessServersTest::cloudsAskedOfServers_data() {
    QTest::addColumn<QString>("clouds");      // --cloud
    QTest::addColumn<QString>("cloudTypes");  // as the server is asked; empty for every net disk
    QTest::addColumn<QStringList>("serverTitles");
    QTest::addColumn<bool>("siteRows");  // the site's shares are on no listed net disk
    QTest::newRow("baidu") << Q("baidu") << Q("baidu") << QStringList{"百度"} << false;
    QTest::newRow("keys of their own") << Q("139,123pan") << Q("mobile,123")
                                       << QStringList{"移动", "123"} << false;
    QTest::newRow("other") << Q("other") << QString() << QStringList{"其他"} << true;
    QTest::newRow("baidu and other") << Q("baidu,other") << QString()
                                     << QStringList{"百度", "其他"} << true;
}

// --cloud goes to the servers as their keys and also chooses among the
// rows that come back, the site's as well.
void HeadlessServersTest::cloudsAskedOfServers() {
    QFETCH(QString, clouds);
    QFETCH(QString, cloudTypes);
    QFETCH(QStringList, serverTitles);
    QFETCH(bool, siteRows);
    site::SampleSite site;
    QVERIFY(site.ok());
    LoopbackServer cloud(CloudAnswer);
    const RulesTowards rules(cloud);
    PanSouServer server;
    server.SetRows("abc", {{.title = "百度", .url = "https://pan.baidu.com/s/1cloudshare", .key = "baidu"},
                           {.title = "移动", .url = "https://yun.139.com/link/abc", .key = "mobile"},
                           {.title = "123", .url = "https://www.123pan.com/s/abc-def", .key = "123"},
                           {.title = "其他", .url = site.Root() + "s/elsewhere", .key = "others"}});

    const ClientRun run = RunClient({"--site", Q(site.Root()), "--pansou", Q(server.Base()),
                                     "--search", kKeyword, "--cloud", clouds, "--format", "json"},
                                    rules.Variables());
    QCOMPARE(run.exitCode, 0);
    const std::vector<RecordedRequest> searches = server.RequestsTo("/api/search");
    QCOMPARE(searches.size(), std::size_t{1});
    QCOMPARE(Q(PanSouServer::QueryValue(searches[0], "cloud_types")), cloudTypes);
    const QStringList titles = TitlesOf(JsonOf(run));
    QStringList fromServer;
    for (const QString& title : titles) {
        if (!title.startsWith(kKeyword)) fromServer.append(title);
    }
    fromServer.sort();
    serverTitles.sort();
    QCOMPARE(fromServer, serverTitles);
    QCOMPARE(titles.size() - fromServer.size(), siteRows ? 10 : 0);
}

// One share listed by the site and by a server is printed once, as the
// site's row, which comes first.
void HeadlessServersTest::uniqueAcrossSources() {
    site::SampleSite site;
    QVERIFY(site.ok());
    const QString root = Q(site.Root());
    const QStringList noUserRules{"XDG_CONFIG_HOME=/nonexistent-trevolin-config"};
    const ClientRun alone = RunClient({"--site", root, "--search", kKeyword, "--format", "json"});
    const QJsonArray siteRows = JsonOf(alone)[Q("rows")].toArray();
    QCOMPARE(siteRows.size(), 10);
    const QString shared = ShareOfDetail(root, siteRows[3].toObject()[Q("detail")].toString());

    PanSouServer server;
    server.SetRows("abc", {{.title = "服务器也有", .url = shared.toStdString(), .key = "others"},
                           {.title = "服务器独有", .url = site.Root() + "s/onlyonserver", .key = "others"}});
    const QStringList common{"--site", root, "--pansou", Q(server.Base()), "--search", kKeyword,
                             "--format", "json"};
    const QStringList all = TitlesOf(JsonOf(RunClient(common + QStringList{"--resolve"}, noUserRules)));
    QCOMPARE(all.size(), 12);
    QVERIFY(all.contains(Q("服务器也有")));

    const ClientRun unique = RunClient(common + QStringList{"--unique"}, noUserRules);
    QCOMPARE(unique.exitCode, 0);
    const QJsonArray rows = JsonOf(unique)[Q("rows")].toArray();
    QStringList titles;
    for (const QJsonValue row : rows) titles.append(row.toObject()[Q("title")].toString());
    QStringList expected = all;
    expected.removeAll(Q("服务器也有"));
    QCOMPARE(titles, expected);
    QCOMPARE(rows[3].toObject()[Q("share")].toString(), shared);
    QCOMPARE(rows[3].toObject()[Q("source")].toString(), Q("site"));
}

void HeadlessServersTest::sourcesLines_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("answers") << Q("open") << Q("ok") << 0;
    QTest::newRow("login wanted, none given") << Q("no login") << Q("needs-login") << 1;
    QTest::newRow("login refused") << Q("wrong password") << Q("login-failed") << 1;
    QTest::newRow("logged in") << Q("right password") << Q("ok") << 0;
    QTest::newRow("server error") << Q("error") << Q("failed") << 1;
}

// One line per source, the site first; any source not ok fails the run.
void HeadlessServersTest::sourcesLines() {
    QFETCH(QString, setup);
    QFETCH(QString, state);
    QFETCH(int, exitCode);
    site::SampleSite site;
    QVERIFY(site.ok());
    PanSouServer server;
    QString given = Q(server.Base());
    if (setup != Q("open") && setup != Q("error"))
        server.RequireLogin("reader", kPassword.toStdString());
    if (setup == Q("wrong password")) given = Q(server.BaseWith("reader", "not-" + kPassword.toStdString()));
    if (setup == Q("right password")) given = Q(server.BaseWith("reader", kPassword.toStdString()));
    if (setup == Q("error")) server.SetFailure(PanSouServer::Failure::ServerError, "维护中");

    const ClientRun run = RunClient({"--site", Q(site.Root()), "--pansou", given, "--sources"});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    const QStringList lines = run.OutLines();
    QCOMPARE(lines.size(), 2);
    const QStringList siteLine = lines[0].split(QLatin1Char('\t'));
    QCOMPARE(siteLine.size(), 4);
    QCOMPARE(siteLine.mid(1, 2), (QStringList{"site", "ok"}));
    const QStringList serverLine = lines[1].split(QLatin1Char('\t'));
    QCOMPARE(serverLine.size(), 4);
    QCOMPARE(serverLine.mid(0, 3), (QStringList{Q(server.Base()), "pansou", state}));
    QVERIFY(!run.out.contains(kPassword) && !run.err.contains(kPassword));
}

QTEST_GUILESS_MAIN(HeadlessServersTest)
#include "HeadlessServersTest.moc"
