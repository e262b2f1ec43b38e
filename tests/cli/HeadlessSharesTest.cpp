// --search --resolve, --check and --share run as the program, every cloud
// pointed at a server on loopback by a user rules file.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "shares/BuiltInClouds.h"
#include "store/Store.h"
#include "tests/app/ClientProcess.h"
#include "tests/support/LoopbackServer.h"

using namespace trevolin::testing;

namespace {

// Runs the client program headless against loopback servers and checks what --search --resolve,
// --check and --share print, how many requests they make at once, and what a second run remembers.
// CloudAnswer plays every cloud and ResolvingSiteAnswer plays the search site, whose result and
// detail pages are built from kRows. RulesTowards rewrites the built-in cloud rules so each
// cloud's base is the cloud server, and ConfigHome puts those rules where the client finds them
// through XDG_CONFIG_HOME. A Concurrency is shared by reference with a server handler and keeps
// the peak number of requests held at once. Each slot starts its servers before RunClient, because
// the rules file needs the cloud server's URL, and reads their recorded requests only after the
// run has ended.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Counts the requests a server is busy with at once.
class Concurrency {
  public:
    // Holds a request for a while, noting how many are held with it.
    void Hold(int ms = 150) {
        // The increment returns the count that includes this request. The loop raises most_ to it
        // only while it is larger, retrying when another thread changed most_ between the load and
        // the exchange; compare_exchange_weak reloads seen on failure and may also fail
        // spuriously. With most_ at 3 and a fourth request arriving, now is 4 and most_ becomes 4.
        const int now = ++active_;
        int seen = most_.load();
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {
        }
        // Sleeping keeps the request counted long enough for the client's other requests to
        // arrive, so Most reflects how many the client sends in parallel rather than how fast this
        // server answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        --active_;
    }
    [[nodiscard]] int Most() const { return most_.load(); }

  private:
    // Requests being held right now; it goes back to zero once all holds end.
    std::atomic<int> active_{0};
    // Highest value active_ has reached; it is never lowered.
    std::atomic<int> most_{0};
};

// Answers as the services do, by share.
Script CloudAnswer(const RecordedRequest& request) {
    // Each case is chosen by a prefix of the target, and the first match wins. Any target that
    // matches none of them gets a 404 with an empty body.
    const std::string& target = request.target;
    const auto page = [](const std::string& body) {
        return Script{Step::Send(
            RawResponse(200, "OK", body, "Content-Type: text/html; charset=utf-8\r\n"))};
    };
    const auto redirect = [](const std::string& location) {
        return Script{Step::Send(RawResponse(302, "Found", "", "Location: " + location + "\r\n"))};
    };
    // The share 1Alive gets a plain 200 page, which the first kRows row expects to print as alive.
    if (target.starts_with("/s/1Alive")) {
        return page("<title>百度网盘</title><script>locals.mset({\"shareid\":7})</script>");
    }
    // 1Gone redirects to an error page, and that page's URL appears in the dead reason of the
    // second kRows row. 1Locked redirects to a share init path, which the third row expects to
    // read as needs-code.
    if (target.starts_with("/s/1Gone")) return redirect("https://pan.baidu.com/error/404.html");
    if (target.starts_with("/s/1Locked")) return redirect("/share/init?surl=Locked");
    // The verdict depends only on whether the request body contains "q1" in quotes. q1 gets code 0
    // and prints alive. Any other share, such as q2, gets 404 with code 41012, and that code and
    // its message make up q2's reason in kRows.
    if (target.starts_with("/1/clouddrive/share/sharepage/token")) {
        return request.body.find("\"q1\"") != std::string::npos
                   ? Script{Step::Send(RawResponse(200, "OK", R"({"status":200,"code":0})"))}
                   : Script{Step::Send(RawResponse(
                         404, "Not Found",
                         R"({"status":404,"code":41012,"message":"好友已取消了分享"})"))};
    }
    // This page text is what the VN1 row's reason quotes, so that share prints dead even though
    // its detail page gives a code.
    if (target.starts_with("/s/VN1")) return page("<p>你来晚了，分享的文件已经被删除</p>");
    // Serves the plain page that brokenRulesFileIsOneLine checks directly; it expects that page to
    // be reported reachable.
    if (target.starts_with("/page")) return page("<p>files</p>");
    return Script{Step::Send(RawResponse(404, "Not Found", ""))};
}

// A temporary XDG_CONFIG_HOME whose clouds.json holds `text`.
struct ConfigHome {
    QTemporaryDir dir;
    // The trevolin subdirectory is made first so the file can be created inside it. If the open
    // fails, no file is written and nothing reports it. The whole tree goes away with the
    // QTemporaryDir when the ConfigHome is destroyed.
    explicit ConfigHome(const QByteArray& text) {
        QDir(dir.path()).mkpath(Q("trevolin"));
        QFile file(dir.path() + Q("/trevolin/clouds.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(text);
    }
    [[nodiscard]] QString File() const { return dir.path() + Q("/trevolin/clouds.json"); }
    [[nodiscard]] QStringList Variables() const { return {Q("XDG_CONFIG_HOME=") + dir.path()}; }
};

// The built-in rules with every cloud's checks sent to `cloud`; with
// `otherDirect`, links of no listed cloud are checked where they lead.
QByteArray RulesTowards(const LoopbackServer& cloud, bool otherDirect = false) {
    // Parses the built-in rules and rewrites the base of each entry in the clouds array; every
    // other field is copied unchanged. When otherDirect is set, only the entry whose id is "other"
    // keeps its own base. If the array is missing, an empty clouds array is written back.
    QJsonObject document = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                       std::string(trevolin::BuiltInCloudsJson())))
                               .object();
    QJsonArray clouds;
    for (const QJsonValue entry : document[Q("clouds")].toArray()) {
        QJsonObject object = entry.toObject();
        if (!otherDirect || object[Q("id")].toString() != Q("other"))
            object[Q("base")] = QString::fromStdString(cloud.Url(""));
        clouds.append(object);
    }
    document[Q("clouds")] = clouds;
    // The result is the whole rewritten document, which ConfigHome writes out as clouds.json.
    return QJsonDocument(document).toJson();
}

// A result page in the site's format, one row a detail page.
std::string ResultPage(int rows) {
    // Row i links file/i.html with the title 资源 followed by i, so rows are numbered from 1,
    // matching ResolvingSiteAnswer's /file/<index+1>.html. The --match cases rely on these titles:
    // with 8 rows, "资源1" keeps only row 1, because there is no row 10 whose title would also
    // contain it.
    std::string page =
        "<html><head><meta charset=\"utf-8\"></head><body><table>"
        "<tr><td><div class=\"fgx\"></div>共搜索到：<em>3</em>\n";
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        page += "<tr height=\"25\"><td><a href=\"file/" + n + ".html\" target=\"_blank\">资源" + n +
                "</a>&nbsp;&nbsp;<span>分享会员：</span><a href=\"member/" + n +
                ".html\" target=\"_blank\">会员</a></td></tr>\n";
    }
    return page + "</table></body></html>";
}

// The link goes into the href of an anchor inside a centred div, with CRLF and tabs around it, and
// `more` follows the div. That is where the code text sits. An empty link leaves href="", which is
// the "no link on the page" case.
std::string DetailPage(const std::string& link, const std::string& more) {
    return "<html><head><meta charset=\"utf-8\"></head><body>\r\n<div "
           "align=\"center\">\r\n\t\t\t\t\t\t"
           "<a href=\"" +
           link + "\" target=\"_blank\">下载</a>\r\n</div>\r\n" + more + "</body></html>";
}

// The rows of the resolving search: detail page link and text, then what
// the row prints: share, code, cloud, status, and in JSON the reason of a
// status other than alive.
struct ResolvedRow {
    // An empty link makes ResolvingSiteAnswer answer this row's detail page with 500.
    std::string link;
    std::string more;
    // The cells compared against TSV columns 3 to 6 and against the JSON keys share, code, cloud
    // and status.
    QStringList printed;
    // Stays empty for alive rows, since JSON leaves reason out for them and toString of the
    // missing key gives an empty string.
    QString reason = {};
};

// Entry i is served as /file/(i+1).html, so its position from 1 is the row number used in
// chosenRows_data. In the fourth entry, a zero-width space comes before zz99 in the page, yet the
// expected code is plain zz99 and the share gains ?pwd=zz99. The xunlei entry keeps its link
// without pwd but still prints its code.
const QList<ResolvedRow> kRows = {
    {"https://pan.baidu.com/s/1Alive",
     "<p>提取码：k7Xp</p>",
     {Q("https://pan.baidu.com/s/1Alive?pwd=k7Xp"), Q("k7Xp"), Q("baidu"), Q("alive")}},
    {"https://pan.baidu.com/s/1Gone",
     "",
     {Q("https://pan.baidu.com/s/1Gone"), Q(""), Q("baidu"), Q("dead")},
     Q("被转到错误页：https://pan.baidu.com/error/404.html")},
    {"https://pan.baidu.com/s/1Locked",
     "",
     {Q("https://pan.baidu.com/s/1Locked"), Q(""), Q("baidu"), Q("needs-code")},
     Q("需要输入提取码")},
    {"https://pan.quark.cn/s/q1",
     "<p>访问码：\u200Bzz99</p>",
     {Q("https://pan.quark.cn/s/q1?pwd=zz99"), Q("zz99"), Q("quark"), Q("alive")}},
    {"https://pan.quark.cn/s/q2",
     "",
     {Q("https://pan.quark.cn/s/q2"), Q(""), Q("quark"), Q("dead")},
     Q("应答代码 41012（好友已取消了分享）")},
    {"https://pan.xunlei.com/s/VN1",
     "<p>提取码：ab12</p>",
     {Q("https://pan.xunlei.com/s/VN1"), Q("ab12"), Q("xunlei"), Q("dead")},
     Q("页面显示“分享的文件已经被删除”")},
    {"magnet:?xt=urn:btih:c12f",
     "",
     {Q("magnet:?xt=urn:btih:c12f"), Q(""), Q("magnet"), Q("unknown")},
     Q("磁力链接不是网页链接，不检查")},
    // The detail page fails.
    {"", "", {Q(""), Q(""), Q(""), Q("unknown")}, Q("详情页加载失败：500 Oops")},
};

// The result page of kRows and their detail pages.
Script ResolvingSiteAnswer(const RecordedRequest& request) {
    // The target has to match exactly. Anything else, including the search request itself, gets
    // the result page with one row per kRows entry.
    for (int i = 0; i < kRows.size(); ++i) {
        if (request.target != "/file/" + std::to_string(i + 1) + ".html") continue;
        // The last kRows entry has an empty link, so its detail page fails with "500 Oops", which
        // is the text its reason expects.
        if (kRows[i].link.empty()) return Script{Step::Send(RawResponse(500, "Oops", ""))};
        return Script{
            Step::Send(RawResponse(200, "OK", DetailPage(kRows[i].link, kRows[i].more)))};
    }
    return Script{Step::Send(RawResponse(200, "OK", ResultPage(static_cast<int>(kRows.size()))))};
}

}  // namespace

// Each slot starts its own servers and config directories, so no slot depends on another's run.
class HeadlessSharesTest : public QObject {
    Q_OBJECT

  private slots:
    void resolvedRows_data();
    void resolvedRows();
    void chosenRows_data();
    void chosenRows();
    void rowWithoutAShareSaysWhy_data();
    void rowWithoutAShareSaysWhy();
    void resolvingLoadsFewAtOnce();
    void checkingAsksOneHostFourAtOnce();
    void checkPrintsInInputOrder_data();
    void checkPrintsInInputOrder();
    void shareOpensWithTheCode();
    void brokenRulesFileIsOneLine();
    void aSecondRunAsksNothingFresh();
    void badArguments_data();
    void badArguments();
};

// The same resolving run is checked once per output format.
void HeadlessSharesTest::resolvedRows_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("tsv") << "tsv";
    QTest::newRow("json") << "json";
}

void HeadlessSharesTest::resolvedRows() {
    QFETCH(QString, format);
    LoopbackServer cloud(CloudAnswer);
    LoopbackServer site(ResolvingSiteAnswer);
    QVERIFY(cloud.ok() && site.ok());
    const ConfigHome home(RulesTowards(cloud));
    const QString root = QString::fromStdString(site.Url("/"));
    // --resolve loads every detail page and checks every share found, using the rules that send
    // all checks to `cloud`.
    const ClientRun run = RunClient(
        {"--site", root, "--search", "abc", "--resolve", "--format", format}, home.Variables());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QList<QStringList> printed;
    QStringList reasons;
    if (format == QLatin1String("tsv")) {
        const QStringList lines = run.OutLines();
        // The first line is skipped as a header. Each row has 7 tab-separated cells: cell 1 must
        // be the detail page of row n in site order, and cells 3 to 6 are compared with kRows.
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            QCOMPARE(cells.size(), 7);
            QCOMPARE(cells[1], root + Q("file/%1.html").arg(printed.size() + 1));
            printed << cells.mid(3);
        }
    } else {
        // Each of the four keys must hold a string. A missing key fails with the key's name as the
        // message rather than comparing as empty.
        for (const QJsonValue row :
             QJsonDocument::fromJson(run.out.toUtf8())[Q("rows")].toArray()) {
            QStringList cells;
            for (const char* key : {"share", "code", "cloud", "status"}) {
                QVERIFY2(row[Q(key)].isString(), key);
                cells << row[Q(key)].toString();
            }
            printed << cells;
            // Said for every status but alive, which has nothing to explain.
            QCOMPARE(row.toObject().contains(Q("reason")), cells[3] != Q("alive"));
            reasons << row[Q("reason")].toString();
        }
    }
    QCOMPARE(printed.size(), kRows.size());
    for (int i = 0; i < kRows.size(); ++i) QCOMPARE(printed[i], kRows[i].printed);
    // reasons is filled only for JSON, so this loop runs no times for TSV.
    for (int i = 0; i < reasons.size(); ++i) QCOMPARE(reasons[i], kRows[i].reason);
    // Every check went to the loopback cloud, none to a detail page's real host.
    QVERIFY(!cloud.Requests().empty());
}

// rows are kRows numbers from 1, and detailsAsked is the sorted list of detail page numbers the
// site saw. Filtering by cloud or status needs every share resolved, so all 8 pages load: "cloud
// and state" keeps baidu rows 1 and 3, and "unknown" keeps the magnet row 7 and the failed page
// row 8.
void HeadlessSharesTest::chosenRows_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<int>>("rows");          // of kRows, from 1
    QTest::addColumn<QList<int>>("detailsAsked");  // the detail pages loaded
    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("cloud and state")
        << QStringList{"--cloud", "baidu", "--status", "alive,needs-code"} << QList<int>{1, 3}
        << all;
    QTest::newRow("unknown, failed detail page too")
        << QStringList{"--status", "unknown"} << QList<int>{7, 8} << all;
    QTest::newRow("two clouds") << QStringList{"--cloud", "quark,xunlei"} << QList<int>{4, 5, 6}
                                << all;
    // Titles are chosen before any detail page loads.
    QTest::newRow("words, then state")
        << QStringList{"--match", "资源1", "--status", "alive"} << QList<int>{1} << QList<int>{1};
    QTest::newRow("words alone load nothing more") << QStringList{"--match", "资源 -资源2 -资源3"}
                                                   << QList<int>{1, 4, 5, 6, 7, 8} << QList<int>{};
}

// The rows the options keep, printed as --resolve prints them, in the site's order.
void HeadlessSharesTest::chosenRows() {
    QFETCH(QStringList, options);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, detailsAsked);
    LoopbackServer cloud(CloudAnswer);
    LoopbackServer site(ResolvingSiteAnswer);
    QVERIFY(cloud.ok() && site.ok());
    const ConfigHome home(RulesTowards(cloud));
    const QString root = QString::fromStdString(site.Url("/"));
    const ClientRun run =
        RunClient(QStringList{"--site", root, "--search", "abc"} + options, home.Variables());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    const QStringList lines = run.OutLines().mid(1);
    QCOMPARE(lines.size(), rows.size());
    // Whether the output is resolved is read from detailsAsked: resolved rows have 7 cells with
    // kRows' printed values, and unresolved ones have only 3.
    const bool resolved = !detailsAsked.isEmpty();
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // value(1) gives an empty string when a line has fewer cells, so a short line fails the
        // comparison instead of reading past the list.
        QCOMPARE(cells.value(1), root + Q("file/%1.html").arg(rows[i]));
        QCOMPARE(cells.size(), resolved ? 7 : 3);
        if (resolved) QCOMPARE(cells.mid(3), kRows[rows[i] - 1].printed);
    }
    QList<int> asked;
    for (const RecordedRequest& request : site.Requests()) {
        // The number after "/file/", which is 6 characters, is parsed; stoi stops at ".html". The
        // list is sorted because pages load concurrently in any order. A repeated load would
        // appear twice and fail the comparison.
        if (request.target.starts_with("/file/")) asked << std::stoi(request.target.substr(6));
    }
    std::sort(asked.begin(), asked.end());
    QCOMPARE(asked, detailsAsked);
}

void HeadlessSharesTest::rowWithoutAShareSaysWhy_data() {
    // The whole raw HTTP response is given, so malformed answers can be sent as well as ordinary
    // ones.
    QTest::addColumn<QByteArray>("detail");  // the detail page's whole answer
    QTest::addColumn<QString>("reason");
    QTest::newRow("no link on the page")
        << QByteArray::fromStdString(RawResponse(200, "OK", DetailPage("", "")))
        << Q("详情页中没有分享链接");
    QTest::newRow("not found") << QByteArray::fromStdString(RawResponse(404, "Not Found", ""))
                               << Q("详情页加载失败：404 Not Found");
    // The header promises a 100000-byte body but far less is sent; the expected reason is compared
    // exactly as written.
    QTest::newRow("cut short before its link")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<html><body>")
        << Q("详情页加载失败：713 读取数据失败!");
}

// A row whose detail page gave no share says why, as the window does.
void HeadlessSharesTest::rowWithoutAShareSaysWhy() {
    QFETCH(QByteArray, detail);
    QFETCH(QString, reason);
    // The handler captures detail by reference, which is valid because the server is destroyed
    // before this function returns.
    LoopbackServer site([&detail](const RecordedRequest& request) {
        if (request.target.starts_with("/file/")) return Script{Step::Send(detail.toStdString())};
        return Script{Step::Send(RawResponse(200, "OK", ResultPage(1)))};
    });
    QVERIFY(site.ok());
    // No config variables are passed, since none of these detail pages yields a share that would
    // be checked.
    const ClientRun run = RunClient({"--site", QString::fromStdString(site.Url("/")), "--search",
                                     "abc", "--resolve", "--format", "json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8())[Q("rows")].toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][Q("status")].toString(), Q("unknown"));
    QCOMPARE(rows[0][Q("reason")].toString(), reason);
}

// At most four detail pages at once from the site and four checks at once
// towards one cloud host.
void HeadlessSharesTest::resolvingLoadsFewAtOnce() {
    // The result page has 10 rows, each detail page is held 150 ms, and each points at VN1, so 10
    // checks reach the cloud server and each is held 150 ms too. Both peaks must equal 4 exactly,
    // so sending fewer at once fails as well as sending more.
    Concurrency siteLoads;
    Concurrency checks;
    LoopbackServer cloud([&checks](const RecordedRequest& request) {
        checks.Hold();
        return CloudAnswer(request);
    });
    LoopbackServer site([&siteLoads](const RecordedRequest& request) {
        if (!request.target.starts_with("/file/")) {
            return Script{Step::Send(RawResponse(200, "OK", ResultPage(10)))};
        }
        siteLoads.Hold();
        return Script{
            Step::Send(RawResponse(200, "OK", DetailPage("https://pan.xunlei.com/s/VN1", "")))};
    });
    const ConfigHome home(RulesTowards(cloud));
    const ClientRun run =
        RunClient({"--site", QString::fromStdString(site.Url("/")), "--search", "abc", "--resolve"},
                  home.Variables());
    QCOMPARE(run.exitCode, 0);
    // One header line plus the 10 rows.
    QCOMPARE(run.OutLines().size(), 11);
    QCOMPARE(siteLoads.Most(), 4);
    QCOMPARE(checks.Most(), 4);
}

// --check keeps to four checks at once towards one cloud host too, and
// prints in the order given although the checks end in another.
void HeadlessSharesTest::checkingAsksOneHostFourAtOnce() {
    Concurrency checks;
    std::atomic<int> served{0};
    LoopbackServer cloud([&checks, &served](const RecordedRequest& request) {
        // The first check asked is held longest, so the others end before it.
        checks.Hold(served++ == 0 ? 600 : 150);
        return CloudAnswer(request);
    });
    const ConfigHome home(RulesTowards(cloud));
    QStringList links;
    QStringList lines;
    for (int i = 0; i < 8; ++i) {
        // The index is appended to the link, so i=2 gives .../1Alive2. It still starts with
        // /s/1Alive, so CloudAnswer answers it as alive; odd indexes give 1Gone1, 1Gone3 and so
        // on, which are dead.
        const QString link = (i % 2 == 0 ? Q("https://pan.baidu.com/s/1Alive")
                                         : Q("https://pan.baidu.com/s/1Gone")) +
                             QString::number(i);
        links << link;
        // --check prints status, cloud and link, separated by tabs.
        lines << (i % 2 == 0 ? Q("alive\tbaidu\t") : Q("dead\tbaidu\t")) + link;
    }
    const ClientRun run = RunClient(QStringList{Q("--check")} + links, home.Variables());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(run.OutLines(), lines);
    QCOMPARE(checks.Most(), 4);
}

// input is standard input, and a "-" argument marks where its links go in the order. errLines are
// compared as prefixes. exitCode is 1 whenever some link ends unknown and 0 otherwise. In the
// second row, CRLF, blank lines and surrounding spaces are dropped, so the order is locked,
// xunlei, quark, alive.
void HeadlessSharesTest::checkPrintsInInputOrder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("errLines");  // with REFUSED for a refused connection's link
    QTest::addColumn<int>("exitCode");
    const QString alive = Q("https://pan.baidu.com/s/1Alive");
    const QString gone = Q("https://pan.baidu.com/s/1Gone");
    const QString locked = Q("https://pan.baidu.com/s/1Locked");
    const QString quark = Q("https://pan.quark.cn/s/q1");
    const QString xunlei = Q("https://pan.xunlei.com/s/VN1");
    const QString magnet = Q("magnet:?xt=urn:btih:c12f");
    QTest::newRow("arguments") << QStringList{alive, gone, quark} << QByteArray()
                               << QStringList{Q("alive\tbaidu\t") + alive,
                                              Q("dead\tbaidu\t") + gone,
                                              Q("alive\tquark\t") + quark}
                               << QStringList{} << 0;
    QTest::newRow("standard input between arguments")
        << QStringList{locked, Q("-"), alive}
        << (xunlei + Q("\r\n\n  ") + quark + Q("  \n")).toUtf8()
        << QStringList{Q("needs-code\tbaidu\t") + locked, Q("dead\txunlei\t") + xunlei,
                       Q("alive\tquark\t") + quark, Q("alive\tbaidu\t") + alive}
        << QStringList{} << 0;
    QTest::newRow("a link without a verdict")
        << QStringList{Q("-")} << (magnet + Q("\n") + alive + Q("\n")).toUtf8()
        << QStringList{Q("unknown\tmagnet\t") + magnet, Q("alive\tbaidu\t") + alive}
        << QStringList{magnet + Q(": 磁力链接不是网页链接，不检查")} << 1;
    // A link without a scheme is not checked; it prints as unknown under the cloud "other".
    QTest::newRow("not a link")
        << QStringList{Q("pan.baidu.com/s/1Alive"), alive} << QByteArray()
        << QStringList{Q("unknown\tother\tpan.baidu.com/s/1Alive"), Q("alive\tbaidu\t") + alive}
        << QStringList{Q("pan.baidu.com/s/1Alive: 不是链接，未检查")} << 1;
    QTest::newRow("connection refused")
        << QStringList{Q("REFUSED"), alive} << QByteArray()
        << QStringList{Q("unknown\tother\tREFUSED"), Q("alive\tbaidu\t") + alive}
        << QStringList{Q("REFUSED: 连接失败：")} << 1;
    // Empty standard input prints nothing and exits 0.
    QTest::newRow("nothing on standard input")
        << QStringList{Q("-")} << QByteArray() << QStringList{} << QStringList{} << 0;
}

void HeadlessSharesTest::checkPrintsInInputOrder() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, errLines);
    QFETCH(int, exitCode);
    LoopbackServer cloud(CloudAnswer);
    // otherDirect is set so a link on no listed cloud, such as the closed port below, is contacted
    // at its own address rather than sent to `cloud`.
    const ConfigHome home(RulesTowards(cloud, true));
    // A port nothing listens on any more.
    QString refused;
    {
        // The server is destroyed at the end of this block, so its port is closed before the
        // client runs while its URL is kept.
        LoopbackServer gone([](const RecordedRequest&) { return Script{}; });
        refused = QString::fromStdString(gone.Url("/s/x"));
    }
    // Works on a copy taken by value, replacing the text REFUSED in each string with the closed
    // port's URL.
    const auto withRefused = [&refused](QStringList texts) {
        for (QString& text : texts) text.replace(Q("REFUSED"), refused);
        return texts;
    };
    const ClientRun run =
        RunClient(QStringList{Q("--check")} + withRefused(arguments), home.Variables(), input);
    // Checked first so a crash is reported as a crash instead of as mismatched output.
    QVERIFY(!run.crashed);
    QCOMPARE(run.OutLines(), withRefused(lines));
    // Each unknown link's reason, in the order given; a refused connection
    // ends with curl's own words.
    const QStringList said = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected = withRefused(errLines);
    QCOMPARE(said.size(), expected.size());
    for (int i = 0; i < said.size(); ++i) QVERIFY2(said[i].startsWith(expected[i]), qPrintable(said[i]));
    QCOMPARE(run.exitCode, exitCode);
}

// --share prints the link as the window opens it and, after a tab, the code
// (also where the net disk takes none in its link); in JSON with the code
// and the cloud. Nothing is checked.
void HeadlessSharesTest::shareOpensWithTheCode() {
    // Each case gets its own site server that answers every target with the case's page. In the
    // first case the code sits on the line after its label and is still read as k7Xp.
    const struct {
        const char* name;
        std::string page;
        QString tsv;
        QJsonObject json;
    } cases[] = {
        {"code in the link",
         DetailPage("https://pan.baidu.com/s/1Alive", "<p>提取码：\nk7Xp</p>"),
         Q("https://pan.baidu.com/s/1Alive?pwd=k7Xp\tk7Xp\n"),
         {{Q("share"), Q("https://pan.baidu.com/s/1Alive?pwd=k7Xp")},
          {Q("code"), Q("k7Xp")},
          {Q("cloud"), Q("baidu")}}},
        {"code the link cannot hold",
         DetailPage("https://pan.xunlei.com/s/VN1", "<p>提取码：ab12</p>"),
         Q("https://pan.xunlei.com/s/VN1\tab12\n"),
         {{Q("share"), Q("https://pan.xunlei.com/s/VN1")},
          {Q("code"), Q("ab12")},
          {Q("cloud"), Q("xunlei")}}},
        {"no code",
         DetailPage("https://pan.baidu.com/s/1Open", ""),
         Q("https://pan.baidu.com/s/1Open\t\n"),
         {{Q("share"), Q("https://pan.baidu.com/s/1Open")},
          {Q("code"), Q("")},
          {Q("cloud"), Q("baidu")}}},
    };
    for (const auto& share : cases) {
        LoopbackServer site([&share](const RecordedRequest&) {
            return Script{Step::Send(RawResponse(200, "OK", share.page))};
        });
        const QString detail = QString::fromStdString(site.Url("/file/1.html"));
        // The rules file holds an empty object, and nothing is pointed at a cloud server, since
        // --share makes no check.
        const ConfigHome home("{}");
        const ClientRun tsv = RunClient({"--share", detail}, home.Variables());
        QVERIFY2(tsv.exitCode == 0, share.name);
        QCOMPARE(tsv.out, share.tsv);
        const ClientRun json = RunClient({"--share", detail, "--format", "json"}, home.Variables());
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).object(), share.json);
        // The TSV run and the JSON run each load the detail page once, and the site sees nothing
        // else.
        QCOMPARE(site.Requests().size(), std::size_t{2});
    }
}

// A rules file that cannot be used is named in one line; the built-in rules
// work on.
void HeadlessSharesTest::brokenRulesFileIsOneLine() {
    // "hosts" is given as a string where a list is wanted.
    LoopbackServer cloud(CloudAnswer);
    const ConfigHome home("{\"clouds\": [ {\"id\": \"baidu\", \"hosts\": \"pan.baidu.com\"} ]}");
    // With the built-in rules in use, no listed cloud covers the loopback host, so this page is
    // checked where it is and reported reachable under "other".
    const QString page = QString::fromStdString(cloud.Url("/page"));
    const ClientRun run =
        RunClient({"--check", page, "magnet:?xt=urn:btih:c12f"}, home.Variables());
    // stderr is exactly two lines: the rules file's path and its fault, then the magnet link's
    // reason. Exit code 1 comes from the magnet link ending unknown.
    QCOMPARE(
        run.err,
        Q("trevolin: ") + home.File() +
            Q(": cloud \"baidu\": \"hosts\" is not a list; the built-in cloud rules are used\n") +
            Q("magnet:?xt=urn:btih:c12f: 磁力链接不是网页链接，不检查\n"));
    QCOMPARE(run.OutLines(), (QStringList{Q("reachable\tother\t") + page,
                                          Q("unknown\tmagnet\tmagnet:?xt=urn:btih:c12f")}));
    QCOMPARE(run.exitCode, 1);
}

// What --resolve and --check found out is kept: a second run prints the same
// and asks neither the site's detail pages nor the clouds. A search alone
// leaves no history.
void HeadlessSharesTest::aSecondRunAsksNothingFresh() {
    LoopbackServer cloud(CloudAnswer);
    LoopbackServer site(ResolvingSiteAnswer);
    const ConfigHome home(RulesTowards(cloud));
    // XDG_DATA_HOME points at this directory, which holds the database opened at the end.
    QTemporaryDir data;
    const QStringList variables = home.Variables() << Q("XDG_DATA_HOME=") + data.path();
    // Counts detail page requests across all runs so far; only the growth between a first and a
    // second run matters.
    const auto detailPages = [&site] {
        int count = 0;
        for (const auto& request : site.Requests()) count += request.target.starts_with("/file/");
        return count;
    };
    const QStringList search = {"--site", QString::fromStdString(site.Url("/")), "--search",
                                "abc", "--resolve"};
    const QStringList check = {"--check", Q("https://pan.baidu.com/s/1Alive"),
                               Q("https://pan.baidu.com/s/1Gone"), Q("magnet:?xt=urn:btih:c12f")};
    // A detail page that failed is asked again; one that gave a share is not.
    const int failedPages = static_cast<int>(
        std::count_if(kRows.begin(), kRows.end(), [](const auto& row) { return row.link.empty(); }));
    QVERIFY(failedPages > 0);
    // search runs before check and both share one data directory. The request counts are
    // cumulative, so each comparison is made between the first and the second run of the same
    // arguments.
    for (const QStringList& arguments : {search, check}) {
        const ClientRun first = RunClient(arguments, variables);
        // Only the magnet link, never checked, has a reason to give.
        QVERIFY2(first.err.isEmpty() || (first.err.count(QLatin1Char('\n')) == 1 &&
                                             first.err.startsWith(Q("magnet:"))),
                 qPrintable(first.err));
        const int pages = detailPages();
        const std::size_t checks = cloud.Requests().size();
        QVERIFY(checks > 0);
        const ClientRun second = RunClient(arguments, variables);
        QCOMPARE(second.out, first.out);
        QCOMPARE(second.exitCode, first.exitCode);
        QCOMPARE(detailPages(), pages + (arguments == search ? failedPages : 0));
        QCOMPARE(cloud.Requests().size(), checks);
    }
    // The database is read from trevolin/trevolin.db under the data directory, and it must open.
    trevolin::Store::Opened store =
        trevolin::Store::Open((data.path() + Q("/trevolin/trevolin.db")).toStdString());
    QVERIFY(store.store != nullptr);
    QVERIFY(store.store->History().empty());
}

// Each row is one misuse of the options; line is the whole of stderr without its newline.
void HeadlessSharesTest::badArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("no links")
        << QStringList{"--check"}
        << Q("trevolin: --check needs share links, or '-' to read them from standard input");
    QTest::newRow("empty link") << QStringList{"--check", ""}
                                << Q("trevolin: --check was given an empty link");
    QTest::newRow("with search") << QStringList{"--check", "x", "--search", "abc"}
                                 << Q("trevolin: --check cannot be given with --search or --share");
    QTest::newRow("resolve alone")
        << QStringList{"--resolve"} << Q("trevolin: --resolve only goes with --search");
    QTest::newRow("format with check")
        << QStringList{"--check", "x", "--format", "json"}
        << Q("trevolin: --format only goes with --search or --share");
    QTest::newRow("links without check")
        << QStringList{"https://pan.baidu.com/s/1Alive"}
        << Q("trevolin: unexpected argument 'https://pan.baidu.com/s/1Alive'. "
             "See trevolin --help.");
}

// No config variables are passed. A misuse must exit with 2, write exactly its one line to stderr
// and print nothing to stdout.
void HeadlessSharesTest::badArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    const ClientRun run = RunClient(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, line + QLatin1Char('\n'));
    QVERIFY(run.out.isEmpty());
}

// Runs the slots without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(HeadlessSharesTest)
#include "HeadlessSharesTest.moc"
