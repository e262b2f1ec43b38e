// --search and --sources with search servers and described sites beside the
// site, run as the program: the sample site, PanSou servers and a site
// described by a rules file on loopback, every net disk's check sent to a
// loopback stand-in by a user rules file.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <set>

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

// Each title the sample site gives begins with this keyword, and no title the servers give in
// cloudsAskedOfServers does, so that test splits site rows from server rows by this prefix alone.
const QString kKeyword = Q("abc");
// The tests search the program's stdout and stderr for this exact text, so it must be a string
// that would not turn up there unless the password itself were printed.
const QString kPassword = Q("s3cret-pw");

// Every share page a net disk's check asks for, answered as a live Baidu
// share; other services get a page that says nothing either way.
Script CloudAnswer(const RecordedRequest& request) {
    // Targets under "/s/1" are the Baidu share paths used in these tests, such as "/s/1p2r3" and
    // "/s/1cloudshare"; they get a page with a share id that the check reads as live, which is
    // where the "alive" status in describedSiteRows comes from.
    const std::string body = request.target.starts_with("/s/1")
                                 ? "<title>百度网盘</title><script>locals.mset({\"shareid\":7})</script>"
                                 : "<p>files</p>";
    // A single step answers the request and nothing else is sent on the connection.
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
            // The "other" entry keeps its base, so a link such as the sample site's "s/elsewhere"
            // is still checked on the site it points to.
            if (object[Q("id")].toString() != Q("other"))
                object[Q("base")] = Q(cloud.Url(""));
            clouds.append(object);
        }
        document[Q("clouds")] = clouds;
        // Creates both "trevolin" and "trevolin/sites" in one call; clouds.json needs the first to
        // exist, and savedDescribedSites writes its rule files into the second.
        QDir(dir_.path()).mkpath(Q("trevolin/sites"));
        QFile file(dir_.path() + Q("/trevolin/clouds.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(document).toJson());
    }
    // Passed as the environment of RunClient, so the program finds clouds.json and the sites
    // folder under this temporary directory.
    [[nodiscard]] QStringList Variables() const { return {Q("XDG_CONFIG_HOME=") + dir_.path()}; }
    // The user's folder of described sites under this XDG_CONFIG_HOME.
    [[nodiscard]] QString SitesFolder() const { return dir_.path() + Q("/trevolin/sites"); }

  private:
    // Removed together with its files when the object is destroyed, so a RulesTowards must outlive
    // every run that uses its Variables.
    QTemporaryDir dir_;
};

// The rows a server lists for the keyword: times out of order, one without
// a time, a code the link takes and one it does not.
std::vector<PanSouRow> ServerRows() {
    // Listed out of time order on purpose: the program must print the 2024 row before the 2023
    // row, and the row without a time last. Only the Baidu row has a password, and it reappears as
    // "?pwd=x1y2" in the share.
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

// Gives an empty object when stdout is not valid JSON, so the checks on its fields fail as
// mismatches and do not read stray text.
QJsonObject JsonOf(const ClientRun& run) {
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError) return {};
    return document;
}

// Keeps the order of the rows; a missing "rows" key gives an empty list.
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
    // Used as the handler of a whole loopback site in failedSources, and by DescribedSiteServer
    // when its layout is Down.
    return Script{Step::Send(RawResponse(500, "Internal Server Error", "<p>down</p>"))};
}

// A share-search site on loopback that a rules file describes: result pages
// /search?q=KEYWORD&p=N, two of them ("共 2 页") with three rows each, every
// row linking to its Baidu share or to its detail page /d/P-R.html, which
// holds the share and its code. In the changed layout its result pages are
// built in a way the rules no longer match; down, it answers every page
// with a server error.
class DescribedSiteServer {
  public:
    // Current matches the rules that WriteRules writes. Changed switches the li class to "entry"
    // and puts a class attribute before href, so the rows pattern matches no row. Down answers 500
    // to every target.
    enum class Layout { Current, Changed, Down };
    // server_ is declared last, so it is built only after linkIsShare_ and layout_ are set; its
    // handler reads both through Answer as soon as a request arrives.
    explicit DescribedSiteServer(bool linkIsShare, Layout layout = Layout::Current)
        : linkIsShare_(linkIsShare),
          layout_(layout),
          server_([this](const RecordedRequest& request) { return Answer(request); }) {}

    static QString Name() { return Q("规则站"); }
    // The page shows this title as "abc <b>第1页</b> 第2条 &amp; 更多", so the expected text holds only
    // if the program drops the tags and decodes the entity.
    static QString Title(int page, int row) {
        return Q("abc 第%1页 第%2条 & 更多").arg(page).arg(row);
    }
    static QString Share(int page, int row) {
        return Q("https://pan.baidu.com/s/1p%1r%2").arg(page).arg(row);
    }
    // Code(2, 3) is "ab23": four word characters, exactly what the share rule's \w{4} takes.
    static QString Code(int page, int row) { return Q("ab%1%2").arg(page).arg(row); }
    // Depends on the row only, and a single digit is assumed, with rows 1 to 3 giving 2024-05-01
    // to 2024-05-03. The page writes "2024-05-01 08:30", with no seconds and no zone, so the
    // program has to rewrite it into this form.
    static QString Time(int row) { return Q("2024-05-0%1T08:30:00Z").arg(row); }
    // The result page links relatively ("d/1-2.html"), so a match here means the program resolved
    // the link against the rules' root.
    [[nodiscard]] QString Detail(int page, int row) const {
        return Q(server_.Url("/d/")) + Q("%1-%2.html").arg(page).arg(row);
    }
    // The targets come in arrival order; describedSiteRows compares them as a multiset, so their
    // order is not checked but repeated requests are.
    [[nodiscard]] std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const RecordedRequest& request : server_.Requests()) targets.push_back(request.target);
        return targets;
    }

    // The site's rules as the file `folder/name`; its path.
    [[nodiscard]] QString WriteRules(const QString& folder, const QString& name) const {
        const QJsonObject rules{
            {"name", Name()},
            {"root", Q(server_.Url("/"))},
            {"search", Q("search?q={keyword}&p={page}")},
            {"rows", Q("<li class=\"item\"><a href=\"(?<link>[^\"]+)\">(?<title>.*?)</a>"
                       "<em>(?<time>[^<]*)</em>")},
            {"linkIsShare", linkIsShare_},
            {"share",
             Q("href=\"(?<link>https?://[^\"]+)\"[^>]*>[^<]*</a>\\s*提取码：(?<code>\\w{4})")},
            {"lastPage", Q("共\\s*(?<pages>\\d+)\\s*页")},
            {"probe", Q("abc")},
        };
        // The returned path goes to --site-rules, or is discarded where the file only needs to
        // exist in the sites folder.
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(rules).toJson());
        return path;
    }

  private:
    Script Answer(const RecordedRequest& request) const {
        const std::string& target = request.target;
        std::string body;
        // Checked before the target is looked at, so even a search page gets the 500.
        if (layout_ == Layout::Down) return Broken(request);
        if (target.starts_with("/search?")) {
            // For "/search?q=abc&p=2", the text after "&p=" is "2", so page is 2.
            const int page = std::atoi(target.substr(target.find("&p=") + 3).c_str());
            body = "<html><head><meta charset=\"utf-8\"></head><body><ul>";
            // Only pages 1 and 2 have rows; a later page comes back empty but still says 共 2 页.
            // With --pages 3, describedSiteRows expects no request for page 3, so the program must
            // stop at the page count it read.
            for (int row = 1; page <= 2 && row <= 3; ++row) {
                // With linkIsShare the row links straight to the absolute share; otherwise it
                // links to the relative detail path.
                const std::string link = linkIsShare_ ? Share(page, row).toStdString()
                                                      : "d/" + std::to_string(page) + "-" +
                                                            std::to_string(row) + ".html";
                // The two layouts differ only in this opening markup, and that difference is
                // enough to stop the rows pattern matching.
                body += layout_ == Layout::Current
                            ? "<li class=\"item\"><a href=\"" + link + "\">"
                            : "<li class=\"entry\"><a class=\"t\" href=\"" + link + "\">";
                body += "abc <b>第" + std::to_string(page) + "页</b> 第" + std::to_string(row) +
                        "条 &amp; 更多</a><em>2024-05-0" + std::to_string(row) + " 08:30</em></li>";
            }
            // The footer is written after the loop, so every search page reports two pages, even
            // one with no rows.
            body += "</ul><p>共 2 页</p></body></html>";
        } else if (target.starts_with("/d/")) {
            // The page and row digits are read from fixed positions: "/d/2-3.html" gives target[3]
            // '2' and target[5] '3', so only single-digit pages and rows work. The Answer loop and
            // the tests only use 1 to 3.
            const int page = target[3] - '0';
            const int row = target[5] - '0';
            body = "<p><a href=\"" + Share(page, row).toStdString() + "\">百度网盘</a> 提取码：" +
                   Code(page, row).toStdString() + "</p>";
        } else {
            // Any path other than search and detail pages gets 404.
            return Script{Step::Send(RawResponse(404, "Not Found", "<p>none</p>"))};
        }
        return Script{
            Step::Send(RawResponse(200, "OK", body, "Content-Type: text/html; charset=utf-8\r\n"))};
    }

    bool linkIsShare_;
    Layout layout_;
    LoopbackServer server_;
};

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
    void describedSiteRows_data();
    void describedSiteRows();
    void describedSiteFailures_data();
    void describedSiteFailures();
    void savedDescribedSites();
};

// Site rows first, then the server's, newest first, each naming its source
// and time; a server row carries its share without --resolve.
void HeadlessServersTest::rowsOfSiteAndServer() {
    // The sample site gives ten rows for "abc", and the counts below rely on that.
    site::SampleSite site;
    QVERIFY(site.ok());
    PanSouServer server;
    server.SetRows("abc", ServerRows());
    // The login travels inside the --pansou URL from BaseWith. The rows name the server by its
    // plain Base, without the credentials.
    server.RequireLogin("reader", kPassword.toStdString());
    const QString root = Q(site.Root());
    const QString base = Q(server.Base());
    const QStringList common{"--site", root, "--pansou", Q(server.BaseWith("reader", kPassword.toStdString())),
                             "--search", kKeyword};

    const ClientRun tsv = RunClient(common);
    QCOMPARE(tsv.exitCode, 0);
    QCOMPARE(tsv.err, QString());
    const QStringList lines = tsv.OutLines();
    // One count line, then ten site rows, then three server rows.
    QCOMPARE(lines.size(), 1 + 10 + 3);
    for (int i = 1; i <= 10; ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // A site row has five cells: the title, the detail page, a third cell not checked here,
        // the source "site", and an empty time.
        QCOMPARE(cells.size(), 5);
        QVERIFY2(cells[1].startsWith(root + Q("file/")), qPrintable(lines[i]));
        QCOMPARE(cells[3], Q("site"));
        QCOMPARE(cells[4], QString());
    }
    // Server rows in TSV: title, share, the row's own channel tag, the server base, and the time,
    // newest first with the untimed row last.
    const QList<QStringList> serverLines{
        {"abc 较新", "https://pan.baidu.com/s/1newershare", "tg:newer", base,
         "2024-05-02T10:00:00Z"},
        {"abc 较早", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "tg:older",
         base, "2023-01-02T03:04:05Z"},
        {"abc 无时间", "https://pan.quark.cn/s/0a1b2c3d4e5f", "plugin:quark", base, ""},
    };
    // Server rows start at 11: the count line plus ten site rows.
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
        // Without --resolve, site rows carry no time, no share and no status.
        QVERIFY(!row.contains(Q("time")) && !row.contains(Q("share")) && !row.contains(Q("status")));
    }
    const QJsonObject newer = rows[10].toObject();
    // The whole object is compared, so these are the row's only keys: the code is added to the
    // Baidu link as "?pwd=x1y2", and the channel tag "tg:newer" is absent from the JSON.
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
    // The sources list follows the output order, site before server, each with its own row count.
    QCOMPARE(document[Q("sources")].toArray(),
             (QJsonArray{QJsonObject{{"source", Q("site")}, {"state", Q("ok")}, {"count", 10}},
                         QJsonObject{{"source", base}, {"state", Q("ok")}, {"count", 3}}}));

    // The login was used, and its password is shown nowhere.
    QVERIFY(server.Logins() >= 1);
    // Both output formats are searched, on stdout and stderr alike.
    for (const ClientRun* run : {&tsv, &json})
        QVERIFY(!run->out.contains(kPassword) && !run->err.contains(kPassword));
}

// A server's row has no detail page: --resolve checks its share link alone,
// and gives it the verdict --check gives the same link.
void HeadlessServersTest::resolveChecksServerRowsWithoutDetailPages() {
    site::SampleSite site;
    QVERIFY(site.ok());
    PanSouServer server;
    // A share on the sample site itself. Its server key "others" is expected to become the cloud
    // "other", so the check goes to the sample site.
    const QString link = Q(site.Root()) + Q("s/serverfound1");
    server.SetRows("abc", {{.title = "abc 站外", .url = link.toStdString(), .key = "others"},
                           {.title = "abc 磁力",
                            .url = "magnet:?xt=urn:btih:89abcdef0123456789abcdef0123456789abcdef",
                            .key = "magnet"}});
    // A config home that does not exist means there is no user clouds.json and no sites folder, so
    // the check goes where the link leads.
    const QStringList noUserRules{"XDG_CONFIG_HOME=/nonexistent-trevolin-config"};

    // The first TSV cell of --check is its verdict. It has to be a definite verdict, not
    // "unknown", or the comparison below would prove little.
    const ClientRun check = RunClient({"--check", link}, noUserRules);
    const QString expected = check.out.section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(!expected.isEmpty() && expected != Q("unknown"), qPrintable(check.out + check.err));
    // After the log is cleared, RequestedTargets below sees only the --resolve run.
    site.ClearLog();

    // No --site here, so the server is the only source.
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
    // A reason is given only when the share is not alive.
    QCOMPARE(web.contains(Q("reason")), expected != Q("alive"));
    // A magnet link is no page to check.
    const QJsonObject magnet = rows[1].toObject();
    QCOMPARE(magnet[Q("status")].toString(), Q("unknown"));
    QVERIFY(!magnet[Q("reason")].toString().isEmpty());
    // The site was asked only for the share itself: there is no detail page to fetch, and the
    // magnet link is never requested.
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/s/serverfound1"});
    // Every request the server received was a search; no other endpoint was used to resolve the
    // rows.
    QCOMPARE(server.Requests().size(), server.RequestsTo("/api/search").size());

    // The same columns in TSV: the share fields, then source and time.
    const ClientRun tsv =
        RunClient({"--pansou", Q(server.Base()), "--search", kKeyword, "--resolve"}, noUserRules);
    QCOMPARE(tsv.exitCode, 0);
    // value(1) skips the count line and gives an empty string if that line is missing, so the
    // comparison fails instead of indexing past the end.
    const QStringList cells = tsv.OutLines().value(1).split(QLatin1Char('\t'));
    // Nine cells: title, the link standing in the detail column, the channel tag the server
    // reported for a row that set none, share, empty code, cloud, status, server base, empty time.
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
    // A reset connection carries no message, so "said" is empty; contains with an empty string is
    // always true, so only the error's presence is tested.
    QTest::newRow("reset, site rows") << true << int(PanSouServer::Failure::Reset) << QString() << 0;
    QTest::newRow("site down, server rows") << false << int(PanSouServer::Failure::None)
                                            << QString() << 0;
    // With both sources failing, there are no rows and the exit code is 1.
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
    // Failure::None is the row where the server answers normally.
    const bool serverFails = failure != int(PanSouServer::Failure::None);
    // A site that does not work is a loopback that answers 500 to everything.
    const QString root = siteWorks ? Q(site.Root()) : Q(broken.Url("/"));
    const QString base = Q(server.Base());

    const ClientRun run = RunClient({"--site", root, "--pansou",
                                     Q(server.BaseWith("reader", kPassword.toStdString())),
                                     "--search", kKeyword, "--format", "json"});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    const QStringList errLines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One stderr line for each failed source and no other lines.
    QCOMPARE(errLines.size(), int(!siteWorks) + int(serverFails));
    // When the site fails, its line comes first.
    if (!siteWorks) QVERIFY2(errLines[0].startsWith(Q("trevolin: site: ")), qPrintable(run.err));
    if (serverFails) {
        const QString line = errLines.constLast();
        QVERIFY2(line.startsWith(Q("trevolin: ") + base + Q(": ")), qPrintable(line));
        QVERIFY2(line.contains(said), qPrintable(line));
    }
    QVERIFY(!run.err.contains(kPassword) && !run.out.contains(kPassword));
    // A failed run prints no JSON at all, not even an empty rows list.
    if (exitCode != 0) {
        QCOMPARE(run.out, QString());
        return;
    }
    const QJsonObject document = JsonOf(run);
    // The rows come from whichever source worked: ten from the site or three from the server.
    QCOMPARE(document[Q("rows")].toArray().size(), siteWorks ? 10 : 3);
    const QJsonArray sources = document[Q("sources")].toArray();
    QCOMPARE(sources.size(), 2);
    // The site is always listed first, so the failed entry is index 1 when the site works and
    // index 0 otherwise.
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
    // The program's cloud ids differ from the server's keys: 139 is asked as "mobile" and 123pan
    // as "123", joined by commas.
    QTest::newRow("keys of their own") << Q("139,123pan") << Q("mobile,123")
                                       << QStringList{"移动", "123"} << false;
    // The server has no key for "other", so no cloud_types is sent and every net disk is asked.
    // The program then keeps only the "other" rows, and the site's ten rows count as other.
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
    // One row per cloud, and no title starts with the keyword, so every row below can be told
    // apart from the site's.
    server.SetRows("abc", {{.title = "百度", .url = "https://pan.baidu.com/s/1cloudshare", .key = "baidu"},
                           {.title = "移动", .url = "https://yun.139.com/link/abc", .key = "mobile"},
                           {.title = "123", .url = "https://www.123pan.com/s/abc-def", .key = "123"},
                           {.title = "其他", .url = site.Root() + "s/elsewhere", .key = "others"}});

    const ClientRun run = RunClient({"--site", Q(site.Root()), "--pansou", Q(server.Base()),
                                     "--search", kKeyword, "--cloud", clouds, "--format", "json"},
                                    rules.Variables());
    QCOMPARE(run.exitCode, 0);
    const std::vector<RecordedRequest> searches = server.RequestsTo("/api/search");
    // Exactly one search request, whatever --cloud holds.
    QCOMPARE(searches.size(), std::size_t{1});
    // An empty cloudTypes stands for the case where every net disk is asked.
    QCOMPARE(Q(PanSouServer::QueryValue(searches[0], "cloud_types")), cloudTypes);
    const QStringList titles = TitlesOf(JsonOf(run));
    QStringList fromServer;
    for (const QString& title : titles) {
        if (!title.startsWith(kKeyword)) fromServer.append(title);
    }
    // Both lists are sorted because the order among server rows is not under test here.
    fromServer.sort();
    serverTitles.sort();
    QCOMPARE(fromServer, serverTitles);
    // The site's ten rows remain only when "other" is among the chosen clouds.
    QCOMPARE(titles.size() - fromServer.size(), siteRows ? 10 : 0);
}

// One share listed by the site and by a server is printed once, as the
// site's row, which comes first.
void HeadlessServersTest::uniqueAcrossSources() {
    site::SampleSite site;
    QVERIFY(site.ok());
    const QString root = Q(site.Root());
    const QStringList noUserRules{"XDG_CONFIG_HOME=/nonexistent-trevolin-config"};
    // Run alone first to learn which share the site's fourth row leads to.
    const ClientRun alone = RunClient({"--site", root, "--search", kKeyword, "--format", "json"});
    const QJsonArray siteRows = JsonOf(alone)[Q("rows")].toArray();
    QCOMPARE(siteRows.size(), 10);
    const QString shared = ShareOfDetail(root, siteRows[3].toObject()[Q("detail")].toString());

    PanSouServer server;
    // One row repeats that share; the other appears on the server only.
    server.SetRows("abc", {{.title = "服务器也有", .url = shared.toStdString(), .key = "others"},
                           {.title = "服务器独有", .url = site.Root() + "s/onlyonserver", .key = "others"}});
    const QStringList common{"--site", root, "--pansou", Q(server.Base()), "--search", kKeyword,
                             "--format", "json"};
    // Without --unique the duplicate is still listed, so the full list has twelve titles.
    const QStringList all = TitlesOf(JsonOf(RunClient(common + QStringList{"--resolve"}, noUserRules)));
    QCOMPARE(all.size(), 12);
    QVERIFY(all.contains(Q("服务器也有")));

    // No --resolve here, yet the site's row carries a share below, so the comparison across
    // sources works on the site's shares.
    const ClientRun unique = RunClient(common + QStringList{"--unique"}, noUserRules);
    QCOMPARE(unique.exitCode, 0);
    const QJsonArray rows = JsonOf(unique)[Q("rows")].toArray();
    QStringList titles;
    for (const QJsonValue row : rows) titles.append(row.toObject()[Q("title")].toString());
    // The duplicate is left out and the order is kept, so the site's fourth row stays at index 3.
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
    // A described site beside them: its layout ("" for none), and its line's state and detail.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("rulesState");
    QTest::addColumn<QString>("rulesDetail");
    QTest::newRow("answers") << Q("open") << Q("ok") << 0 << QString() << QString() << QString();
    QTest::newRow("login wanted, none given")
        << Q("no login") << Q("needs-login") << 1 << QString() << QString() << QString();
    QTest::newRow("login refused")
        << Q("wrong password") << Q("login-failed") << 1 << QString() << QString() << QString();
    QTest::newRow("logged in") << Q("right password") << Q("ok") << 0 << QString() << QString()
                               << QString();
    QTest::newRow("server error") << Q("error") << Q("failed") << 1 << QString() << QString()
                                  << QString();
    // The probe's detail: three rows with three titles, three links and three times, and a last
    // page of 2.
    QTest::newRow("rules that match") << Q("open") << Q("ok") << 0 << Q("current") << Q("ok")
                                      << Q("正常：3 行，标题 3、链接 3、时间 3，末页 2");
    // The server and the site are fine, but the described site alone failing still makes the exit
    // code 1.
    QTest::newRow("rules that no longer match")
        << Q("open") << Q("ok") << 1 << Q("changed") << Q("failed") << Q("rows 没有匹配");
    QTest::newRow("described site down")
        << Q("open") << Q("ok") << 1 << Q("down") << Q("failed") << Q("连接失败：");
}

// One line per source, the site first, the described sites last; any
// source not ok fails the run.
void HeadlessServersTest::sourcesLines() {
    QFETCH(QString, setup);
    QFETCH(QString, state);
    QFETCH(int, exitCode);
    QFETCH(QString, layout);
    QFETCH(QString, rulesState);
    QFETCH(QString, rulesDetail);
    site::SampleSite site;
    QVERIFY(site.ok());
    PanSouServer server;
    QString given = Q(server.Base());
    // Every setup except "open" and "error" requires a login; "no login" then gives the plain
    // base, and the state is needs-login.
    if (setup != Q("open") && setup != Q("error"))
        server.RequireLogin("reader", kPassword.toStdString());
    if (setup == Q("wrong password")) given = Q(server.BaseWith("reader", "not-" + kPassword.toStdString()));
    if (setup == Q("right password")) given = Q(server.BaseWith("reader", kPassword.toStdString()));
    if (setup == Q("error")) server.SetFailure(PanSouServer::Failure::ServerError, "维护中");

    // Built for every row; when layout is empty it gets no rules file and no request.
    const DescribedSiteServer described(
        false, layout == Q("changed") ? DescribedSiteServer::Layout::Changed
               : layout == Q("down")  ? DescribedSiteServer::Layout::Down
                                      : DescribedSiteServer::Layout::Current);
    QTemporaryDir folder;
    // --sources takes the place of --search: one status line per source and no rows.
    QStringList arguments{"--site", Q(site.Root()), "--pansou", given, "--sources"};
    if (!layout.isEmpty())
        arguments +=
            QStringList{"--site-rules", described.WriteRules(folder.path(), Q("rules.json"))};

    const ClientRun run = RunClient(arguments);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    const QStringList lines = run.OutLines();
    // There is no count line here, only the source lines.
    QCOMPARE(lines.size(), layout.isEmpty() ? 2 : 3);
    const QStringList siteLine = lines[0].split(QLatin1Char('\t'));
    QCOMPARE(siteLine.size(), 4);
    // Only the kind and state of the site line are checked; its first and last cells are not.
    QCOMPARE(siteLine.mid(1, 2), (QStringList{"site", "ok"}));
    const QStringList serverLine = lines[1].split(QLatin1Char('\t'));
    QCOMPARE(serverLine.size(), 4);
    // The server line names the plain base even when the login was given in the URL.
    QCOMPARE(serverLine.mid(0, 3), (QStringList{Q(server.Base()), "pansou", state}));
    QVERIFY(!run.out.contains(kPassword) && !run.err.contains(kPassword));
    if (layout.isEmpty()) return;
    const QStringList rulesLine = lines[2].split(QLatin1Char('\t'));
    QCOMPARE(rulesLine.size(), 4);
    QCOMPARE(rulesLine.mid(0, 3), (QStringList{DescribedSiteServer::Name(), "rules", rulesState}));
    // Only a prefix is checked, since text follows "连接失败：" and "rows 没有匹配".
    QVERIFY2(rulesLine[3].startsWith(rulesDetail), qPrintable(lines[2]));
}

void HeadlessServersTest::describedSiteRows_data() {
    QTest::addColumn<bool>("linkIsShare");
    QTest::addColumn<bool>("resolve");
    QTest::newRow("share links") << true << false;
    QTest::newRow("share links, checked") << true << true;
    QTest::newRow("detail pages") << false << false;
    QTest::newRow("detail pages, resolved and checked") << false << true;
}

// A described site's rows are printed as a server's are, with its name and
// their times, page by page up to the last page it counts; with --resolve
// a detail page is read by the site's own share rule, and every share checked.
void HeadlessServersTest::describedSiteRows() {
    QFETCH(bool, linkIsShare);
    QFETCH(bool, resolve);
    const DescribedSiteServer described(linkIsShare);
    LoopbackServer cloud(CloudAnswer);
    const RulesTowards rules(cloud);
    QTemporaryDir folder;
    // --pages 3 asks for one page more than the site counts, so stopping at the last page is
    // tested.
    QStringList common{"--site-rules", described.WriteRules(folder.path(), Q("rules.json")),
                       "--search",     kKeyword,
                       "--pages",      "3"};
    if (resolve) common.append(Q("--resolve"));

    const ClientRun json = RunClient(common + QStringList{"--format", "json"}, rules.Variables());
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.err, QString());
    const QJsonObject document = JsonOf(json);
    // Two pages of three rows each.
    QCOMPARE(document[Q("count")].toInt(), 6);
    QCOMPARE(document[Q("sources")].toArray(),
             (QJsonArray{QJsonObject{
                 {"source", DescribedSiteServer::Name()}, {"state", Q("ok")}, {"count", 6}}}));
    const QJsonArray rows = document[Q("rows")].toArray();
    QCOMPARE(rows.size(), 6);
    // The share as it opens: Baidu takes the code in the link.
    const auto openShare = [linkIsShare](int page, int row) {
        return linkIsShare ? DescribedSiteServer::Share(page, row)
                           : DescribedSiteServer::Share(page, row) + Q("?pwd=") +
                                 DescribedSiteServer::Code(page, row);
    };
    for (int i = 0; i < rows.size(); ++i) {
        // Rows come page by page: i = 4 is page 2, row 2.
        const int page = 1 + i / 3;
        const int row = 1 + i % 3;
        QJsonObject expected{{"title", DescribedSiteServer::Title(page, row)},
                             {"source", DescribedSiteServer::Name()},
                             {"time", DescribedSiteServer::Time(row)},
                             {"page", page}};
        // Detail-page rows carry their absolute detail URL and an empty "member" field.
        if (!linkIsShare) {
            expected.insert(Q("detail"), described.Detail(page, row));
            expected.insert(Q("member"), QString());
        }
        // A share link needs no resolving, so its share fields appear even without --resolve; a
        // detail row gets them only when resolving.
        if (linkIsShare || resolve) {
            expected.insert(Q("share"), openShare(page, row));
            expected.insert(Q("code"),
                            linkIsShare ? QString() : DescribedSiteServer::Code(page, row));
            expected.insert(Q("cloud"), Q("baidu"));
        }
        // A status appears only with --resolve; "alive" comes from CloudAnswer through the user
        // rules.
        if (resolve) expected.insert(Q("status"), Q("alive"));
        QCOMPARE(rows[i].toObject(), expected);
    }
    // The pages up to the last one the site counts; the detail pages only when resolving.
    std::multiset<std::string> targets{"/search?q=abc&p=1", "/search?q=abc&p=2"};
    for (int page = 1; !linkIsShare && resolve && page <= 2; ++page) {
        for (int row = 1; row <= 3; ++row)
            targets.insert("/d/" + std::to_string(page) + "-" + std::to_string(row) + ".html");
    }
    const std::vector<std::string> asked = described.Targets();
    QCOMPARE(std::multiset<std::string>(asked.begin(), asked.end()), targets);

    // The same columns in TSV: the share fields when resolved, then source and time.
    const ClientRun tsv = RunClient(common, rules.Variables());
    QCOMPARE(tsv.exitCode, 0);
    const QStringList lines = tsv.OutLines();
    QCOMPARE(lines.size(), 1 + 6);
    QCOMPARE(lines[0], Q("6"));
    // The last row is page 2, row 3. Its second cell is the share or the detail page, and its
    // third is empty.
    QStringList cells{DescribedSiteServer::Title(2, 3),
                      linkIsShare ? DescribedSiteServer::Share(2, 3) : described.Detail(2, 3), ""};
    if (resolve) {
        cells +=
            QStringList{openShare(2, 3), linkIsShare ? QString() : DescribedSiteServer::Code(2, 3),
                        "baidu", "alive"};
    }
    // The source and time come last in either case.
    cells += QStringList{DescribedSiteServer::Name(), DescribedSiteServer::Time(3)};
    QCOMPARE(lines[6].split(QLatin1Char('\t')), cells);
}

void HeadlessServersTest::describedSiteFailures_data() {
    QTest::addColumn<int>("layout");  // DescribedSiteServer::Layout
    QTest::addColumn<bool>("withSite");
    QTest::addColumn<QString>("said");  // what the described site's stderr line holds
    QTest::addColumn<int>("exitCode");
    const int changed = int(DescribedSiteServer::Layout::Changed);
    const int down = int(DescribedSiteServer::Layout::Down);
    QTest::newRow("rules no longer match, alone")
        << changed << false << Q("rows 没有匹配（规则可能已失效）") << 1;
    QTest::newRow("rules no longer match, beside the site")
        << changed << true << Q("rows 没有匹配（规则可能已失效）") << 0;
    QTest::newRow("site down, alone") << down << false << Q("500") << 1;
    QTest::newRow("site down, beside the site") << down << true << Q("500") << 0;
}

// A described site whose rules match nothing fails as a source, never as an
// empty success: one stderr line naming it; the run fails only when no
// source gave a row.
void HeadlessServersTest::describedSiteFailures() {
    QFETCH(int, layout);
    QFETCH(bool, withSite);
    QFETCH(QString, said);
    QFETCH(int, exitCode);
    site::SampleSite site;
    QVERIFY(site.ok());
    // Detail-page links make no difference here, since the search page already fails.
    const DescribedSiteServer described(false, static_cast<DescribedSiteServer::Layout>(layout));
    QTemporaryDir folder;
    QStringList arguments{"--site-rules", described.WriteRules(folder.path(), Q("rules.json")),
                          "--search",     kKeyword,
                          "--format",     "json"};
    // --site is given after --site-rules, yet the site is listed first in sources below.
    if (withSite) arguments += QStringList{"--site", Q(site.Root())};

    const ClientRun run = RunClient(arguments);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    const QStringList errLines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The site works, so the only stderr line is the described site's.
    QCOMPARE(errLines.size(), 1);
    QVERIFY2(errLines[0].startsWith(Q("trevolin: ") + DescribedSiteServer::Name() + Q(": ")),
             qPrintable(run.err));
    QVERIFY2(errLines[0].contains(said), qPrintable(run.err));
    if (exitCode != 0) {
        QCOMPARE(run.out, QString());
        return;
    }
    const QJsonObject document = JsonOf(run);
    // All ten rows are the site's.
    QCOMPARE(document[Q("rows")].toArray().size(), 10);
    const QJsonArray sources = document[Q("sources")].toArray();
    QCOMPARE(sources.size(), 2);
    QCOMPARE(sources[0].toObject()[Q("state")].toString(), Q("ok"));
    const QJsonObject failed = sources[1].toObject();
    QCOMPARE(failed[Q("source")].toString(), DescribedSiteServer::Name());
    QCOMPARE(failed[Q("state")].toString(), Q("failed"));
    QCOMPARE(failed[Q("count")].toInt(), 0);
    QVERIFY(failed[Q("error")].toString().contains(said));
}

// With no source named, the described sites of the user's sites folder take
// part; a file there that cannot be used is one stderr line and left out,
// and the run goes on. Naming a source leaves the folder out.
void HeadlessServersTest::savedDescribedSites() {
    site::SampleSite site;
    QVERIFY(site.ok());
    // Rows link straight to shares, so the only requests are for search pages.
    const DescribedSiteServer described(true);
    LoopbackServer cloud(CloudAnswer);
    const RulesTowards rules(cloud);
    (void)described.WriteRules(rules.SitesFolder(), Q("a-site.json"));
    QFile broken(rules.SitesFolder() + Q("/b-broken.json"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Cut off after the first key, so the file is not valid JSON.
    broken.write("{\"name\": ");
    broken.close();
    // Counts only the described site's rows, because the built-in site may or may not answer in
    // this environment.
    const auto describedTitles = [](const ClientRun& run) {
        QStringList titles;
        for (const QJsonValue row : JsonOf(run)[Q("rows")].toArray()) {
            if (row.toObject()[Q("source")].toString() == DescribedSiteServer::Name())
                titles.append(row.toObject()[Q("title")].toString());
        }
        return titles;
    };

    // The built-in site is asked too, and may be down; the described site's rows come all the same.
    const ClientRun saved =
        RunClient({"--search", kKeyword, "--format", "json"}, rules.Variables());
    QVERIFY(!saved.crashed);
    QCOMPARE(saved.exitCode, 0);
    // The error names the file only, not its full path.
    QVERIFY2(
        saved.err.split(QLatin1Char('\n')).contains(Q("trevolin: b-broken.json：不是有效的 JSON")),
        qPrintable(saved.err));
    // Without --pages only the first result page is read: three rows from one request.
    QCOMPARE(describedTitles(saved),
             (QStringList{DescribedSiteServer::Title(1, 1), DescribedSiteServer::Title(1, 2),
                          DescribedSiteServer::Title(1, 3)}));
    const std::size_t asked = described.Targets().size();
    QCOMPARE(asked, std::size_t{1});

    // Naming --site leaves the folder out: no stderr line about the broken file, and the described
    // site gets no new request.
    const ClientRun named = RunClient(
        {"--site", Q(site.Root()), "--search", kKeyword, "--format", "json"}, rules.Variables());
    QCOMPARE(named.exitCode, 0);
    QCOMPARE(named.err, QString());
    QCOMPARE(JsonOf(named)[Q("rows")].toArray().size(), 10);
    // The output has no sources list when only the named site was asked.
    QVERIFY(!JsonOf(named).contains(Q("sources")));
    QCOMPARE(described.Targets().size(), asked);
}

// Runs every private slot in order without a GUI application; the data functions feed the slots of
// the same name.
QTEST_GUILESS_MAIN(HeadlessServersTest)
#include "HeadlessServersTest.moc"
