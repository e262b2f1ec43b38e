// --search and --share against a site on loopback: what they print is what
// the window lists and opens for the same keyword, page and row.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/windows/AppTestSupport.h"
#include "tests/app/ClientProcess.h"
#include "site/SampleSite.h"
#include "tests/support/LoopbackServer.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

const QString kCountPrefix = Q("当前找到资源数为：");
const QString kFailurePrefix = Q("搜索失败：");

// A result page as the window shows it.
struct ListedPage {
    bool loaded = false;
    QString countLabel;
    QList<QStringList> rows;  // title, detail link, member link as the cells hold them
};

// Searches in a window and, for a later page, jumps to it, as a user would.
ListedPage ListInWindow(const std::string& root, const QString& keyword, int page) {
    WindowUnderTest ui(root);
    ui.SearchFor(keyword);
    if (page > 1) {
        if (!QTest::qWaitFor([&] { return !ui.PageLabel()->text().isEmpty(); })) return {};
        ui.PageBox()->setText(QString::number(page));
        ui.Click("跳转按钮");
    }
    const QString pageLabel = Q("当前资源页码为：【%1】").arg(page);
    ListedPage listed;
    listed.loaded = QTest::qWaitFor([&] {
        return ui.PageLabel()->text() == pageLabel &&
               ui.window->cursor().shape() == Qt::ArrowCursor;
    });
    listed.countLabel = ui.CountLabel()->text();
    for (int row = 0; row < ui.Results()->RowCount(); ++row) {
        listed.rows.append({ui.Results()->CellText(row, 1), ui.Results()->CellText(row, 2),
                            ui.Results()->CellText(row, 3)});
    }
    return listed;
}

// The printed form of a cell in a tab-separated line: C0 and C1 control
// characters and DEL become blanks.
QString TsvCell(QString cell) {
    for (QChar& c : cell) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0)) c = QLatin1Char(' ');
    }
    return cell;
}

// A server that answers every request with the same raw bytes.
Script Answer(const std::string& response) { return Script{Step::Send(response)}; }

// A result page in the site's format and in UTF-8, one row per title.
std::string Utf8ResultPage(const QStringList& titles) {
    std::string page =
        "<html><head><meta charset=\"utf-8\"></head><body><table>"
        "<tr><td><div class=\"fgx\"></div>共搜索到：<em>3</em>\n";
    for (int i = 0; i < titles.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        page += "<tr height=\"25\"><td><a href=\"file/" + n + ".html\" target=\"_blank\">" +
                titles[i].toStdString() +
                "</a>&nbsp;&nbsp;<span>分享会员：</span><a href=\"member/" + n +
                ".html\" target=\"_blank\">会员</a></td></tr>\n";
    }
    return page + "</table></body></html>";
}

// A detail page whose share link is whole.
const std::string kDetailPage =
    "<div align=\"center\">\r\n\t\t\t\t\t\t<a href=\"https://pan.example.com/s/1AbC\" "
    "target=\"_blank\">x</a>"
    "\r\n</div>";

}  // namespace

class HeadlessSearchTest : public QObject {
    Q_OBJECT

  private slots:
    void rowsAreTheWindowsRows_data();
    void rowsAreTheWindowsRows();
    void shareLinkIsTheOneTheWindowOpens();
    void failedLoadSaysWhatTheWindowSays_data();
    void failedLoadSaysWhatTheWindowSays();
    void utf8TitlesPrintExactly_data();
    void utf8TitlesPrintExactly();
    void controlCharactersInTitlesPrintAsBlanks();
    void shareOfAFailedPagePrintsNoLink_data();
    void shareOfAFailedPagePrintsNoLink();
    void failureLineSaysWhy_data();
    void failureLineSaysWhy();
};

void HeadlessSearchTest::rowsAreTheWindowsRows_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("page");
    QTest::newRow("first page") << Q("C语言") << 1;
    QTest::newRow("a later page") << Q("C语言") << 3;
    QTest::newRow("keyword to encode") << Q("a&b C++") << 2;
    QTest::newRow("awkward rows") << Q("边界用例") << 1;
}

void HeadlessSearchTest::rowsAreTheWindowsRows() {
    QFETCH(QString, keyword);
    QFETCH(int, page);
    site::SampleSite site;
    QVERIFY(site.ok());
    const QString root = QString::fromStdString(site.Root());
    const ListedPage listed = ListInWindow(site.Root(), keyword, page);
    QVERIFY(listed.loaded && !listed.rows.isEmpty());
    const QStringList common{"--site", root, "--search", keyword, "--page", QString::number(page)};

    const ClientRun tsv = RunClient(common + QStringList{"--format", "tsv"});
    QCOMPARE(tsv.exitCode, 0);
    QVERIFY(tsv.err.isEmpty());
    const QStringList lines = tsv.OutLines();
    QCOMPARE(kCountPrefix + lines.value(0) + Q("_个"), listed.countLabel);
    QCOMPARE(lines.size() - 1, listed.rows.size());
    for (int i = 0; i < listed.rows.size(); ++i) {
        const QStringList& cells = listed.rows[i];
        QCOMPARE(
            lines[i + 1].split(QLatin1Char('\t')),
            (QStringList{TsvCell(cells[0]), TsvCell(root + cells[1]), TsvCell(root + cells[2])}));
    }

    const ClientRun json = RunClient(common + QStringList{"--format", "json"});
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(kCountPrefix + QString::number(document[Q("count")].toDouble()) + Q("_个"),
             listed.countLabel);
    QCOMPARE(document[Q("page")].toInt(), page);
    const QJsonArray rows = document[Q("rows")].toArray();
    QCOMPARE(rows.size(), listed.rows.size());
    for (int i = 0; i < listed.rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        QCOMPARE(row[Q("title")].toString(), listed.rows[i][0]);
        QCOMPARE(row[Q("detail")].toString(), root + listed.rows[i][1]);
        QCOMPARE(row[Q("member")].toString(), root + listed.rows[i][2]);
    }
}

// Every row of the awkward keyword: a link the window opens is printed; where
// it opens nothing, --share prints nothing and says why.
void HeadlessSearchTest::shareLinkIsTheOneTheWindowOpens() {
    site::SampleSite site;
    QVERIFY(site.ok());
    const QString root = QString::fromStdString(site.Root());
    const ListedPage listed = ListInWindow(site.Root(), Q("边界用例"), 1);
    QVERIFY(listed.loaded && listed.rows.size() > 3);
    int opened = 0;
    for (int row = 0; row < listed.rows.size(); ++row) {
        WindowUnderTest ui(site.Root());
        ui.SearchFor(Q("边界用例"));
        QTRY_COMPARE(ui.Results()->RowCount(), listed.rows.size());
        ui.ClickRow(row);
        QTRY_VERIFY(ui.window->Members() != nullptr);

        const ClientRun run = RunClient({"--share", root + listed.rows[row][1]});
        QVERIFY(!run.crashed);
        if (ui.opener.opened.empty()) {
            QCOMPARE(run.exitCode, 1);
            QVERIFY(run.out.isEmpty());
            QVERIFY2(run.FirstErrLine().startsWith(Q("trevolin: ")), qPrintable(run.err));
        } else {
            ++opened;
            QCOMPARE(run.exitCode, 0);
            // The link, then the code after a tab.
            QCOMPARE(run.out.section(QLatin1Char('\t'), 0, 0), ToQString(ui.opener.opened[0]));
            QCOMPARE(run.out.count(QLatin1Char('\t')), 1);
            QVERIFY(run.out.endsWith(QLatin1Char('\n')));
            QVERIFY(run.err.isEmpty());
        }
    }
    QVERIFY(opened > 0 && opened < listed.rows.size());  // both kinds were seen
}

namespace {

// `err` is one line: the reason, then what libcurl said and the proxy, if anything, in brackets.
bool SaysOnOneLine(const QString& err, const QString& reason) {
    const QString start = Q("trevolin: ") + reason;
    return err.startsWith(start) && err.count(QLatin1Char('\n')) == 1 && err.endsWith(QLatin1Char('\n')) &&
           (err.size() == start.size() + 1 || err.mid(start.size()).startsWith(Q(" (")));
}

}  // namespace

void HeadlessSearchTest::failedLoadSaysWhatTheWindowSays_data() {
    QTest::addColumn<QByteArray>("response");  // empty: the connection is reset
    QTest::newRow("error status") << QByteArray(
        RawResponse(503, "Service Unavailable", "busy").c_str());
    QTest::newRow("not found") << QByteArray(RawResponse(404, "Not Found", "").c_str());
    QTest::newRow("connection reset") << QByteArray();
    QTest::newRow("cut off mid-page") << QByteArray(
        "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<tr><td>only the start");
}

// A failed load prints nothing on stdout, the window's reason on stderr, and exits 1.
void HeadlessSearchTest::failedLoadSaysWhatTheWindowSays() {
    QFETCH(QByteArray, response);
    LoopbackServer server([&](const RecordedRequest&) {
        return response.isEmpty() ? Script{Step::Reset()} : Answer(response.toStdString());
    });
    QVERIFY(server.ok());
    WindowUnderTest ui(server.Url("/"));
    ui.SearchFor(Q("abc"));
    QTRY_VERIFY(ui.CountLabel()->text().startsWith(kFailurePrefix));
    const QString reason = ui.CountLabel()->text().mid(kFailurePrefix.size());

    for (const char* format : {"tsv", "json"}) {
        const ClientRun run = RunClient({"--site", QString::fromStdString(server.Url("/")),
                                         "--search", "abc", "--format", format});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(SaysOnOneLine(run.err, reason), qPrintable(run.err));
    }
}

void HeadlessSearchTest::utf8TitlesPrintExactly_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("tsv") << "tsv";
    QTest::newRow("json") << "json";
}

// Titles that code page 936 cannot hold are printed as the page has them.
void HeadlessSearchTest::utf8TitlesPrintExactly() {
    QFETCH(QString, format);
    const QStringList titles{Q("한국어 😀 标题"), Q("镕堃"), Q("Ñandú")};
    LoopbackServer server([page = Utf8ResultPage(titles)](const RecordedRequest&) {
        return Answer(RawResponse(200, "OK", page));
    });
    QVERIFY(server.ok());
    const QString root = QString::fromStdString(server.Url("/"));
    const ClientRun run = RunClient({"--site", root, "--search", "abc", "--format", format});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    QStringList printed;
    if (format == QLatin1String("tsv")) {
        const QStringList lines = run.OutLines();
        QCOMPARE(lines.value(0), Q("30"));
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            QCOMPARE(cells.value(1), root + Q("file/%1.html").arg(printed.size() + 1));
            printed << cells.value(0);
        }
    } else {
        for (const QJsonValue row :
             QJsonDocument::fromJson(run.out.toUtf8())[Q("rows")].toArray()) {
            printed << row[Q("title")].toString();
        }
    }
    QCOMPARE(printed, titles);
}

// A NUL in a title once ended the whole output there; every row is printed,
// each on its line, and JSON keeps the title as the page has it.
void HeadlessSearchTest::controlCharactersInTitlesPrintAsBlanks() {
    const QStringList titles{Q("before"), QString(Q("a%1b")).arg(QChar(0)), Q("c\x01\x1f\x7f d"),
                             Q("e\u0085f\rg"), Q("after")};
    LoopbackServer server([page = Utf8ResultPage(titles)](const RecordedRequest&) {
        return Answer(RawResponse(200, "OK", page));
    });
    QVERIFY(server.ok());
    const QString root = QString::fromStdString(server.Url("/"));
    const ClientRun tsv = RunClient({"--site", root, "--search", "abc"});
    QCOMPARE(tsv.exitCode, 0);
    const QStringList lines = tsv.OutLines();
    QCOMPARE(lines.size(), titles.size() + 1);
    for (int i = 0; i < titles.size(); ++i) {
        QCOMPARE(lines[i + 1].split(QLatin1Char('\t')).value(0), TsvCell(titles[i]));
    }
    const ClientRun json = RunClient({"--site", root, "--search", "abc", "--format", "json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8())[Q("rows")].toArray();
    QCOMPARE(rows.size(), titles.size());
    QCOMPARE(rows[1][Q("title")].toString(), titles[1]);
}

void HeadlessSearchTest::shareOfAFailedPagePrintsNoLink_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("reason");
    QTest::newRow("error status with a link")
        << QByteArray::fromStdString(RawResponse(404, "Not Found", kDetailPage))
        << Q("404 Not Found");
    QTest::newRow("cut short after its link")
        << QByteArray::fromStdString("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                                     kDetailPage)
        << Q("713 读取数据失败!");
}

// A detail page that failed or came cut short is a failed load, whatever
// link it holds: nothing on stdout, the reason on stderr, exit 1.
void HeadlessSearchTest::shareOfAFailedPagePrintsNoLink() {
    QFETCH(QByteArray, response);
    QFETCH(QString, reason);
    LoopbackServer server([&](const RecordedRequest&) { return Answer(response.toStdString()); });
    QVERIFY(server.ok());
    const ClientRun run =
        RunClient({"--share", QString::fromStdString(server.Url("/file/1.html"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(SaysOnOneLine(run.err, reason), qPrintable(run.err));
}

void HeadlessSearchTest::failureLineSaysWhy_data() {
    QTest::addColumn<QString>("site");   // "refused": a port nobody listens on
    QTest::addColumn<bool>("viaProxy");  // through a proxy on a port nobody listens on
    QTest::addColumn<QString>("said");   // what the line must hold beside the reason
    QTest::newRow("connection refused") << "refused" << false << "Failed to connect to 127.0.0.1";
    QTest::newRow("reset") << "reset" << false << "Connection reset by peer";
    QTest::newRow("cut short") << "cut" << false << "bytes remaining to read";
    QTest::newRow("redirect loop") << "loop" << false << "Maximum (10) redirects followed";
    QTest::newRow("proxy refused") << "reset" << true << "proxy 127.0.0.1:";
}

// A failed load's line adds libcurl's own words and the proxy that was used.
void HeadlessSearchTest::failureLineSaysWhy() {
    QFETCH(QString, site);
    QFETCH(bool, viaProxy);
    QFETCH(QString, said);
    LoopbackServer server([&](const RecordedRequest&) -> Script {
        if (site == QLatin1String("reset")) return {Step::Reset()};
        if (site == QLatin1String("cut")) {
            return {Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort"), Step::Close()};
        }
        return {Step::Send(RawResponse(302, "Found", "", "Location: /again\r\n"))};
    });
    std::uint16_t closedPort = 0;
    {
        LoopbackServer gone([](const RecordedRequest&) { return Script{}; });
        closedPort = gone.port();
    }
    const QString closed = Q("127.0.0.1:") + QString::number(closedPort);
    const QString root = site == QLatin1String("refused") ? Q("http://") + closed + Q("/")
                                                          : QString::fromStdString(server.Url("/"));
    QStringList arguments{"--site", root, "--search", "abc"};
    if (viaProxy) arguments << "--proxy" << closed;
    const ClientRun run = RunClient(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    if (viaProxy) QVERIFY2(run.err.contains(closed), qPrintable(run.err));
}

QTEST_MAIN(HeadlessSearchTest)
#include "HeadlessSearchTest.moc"
