// --search --pages against a site on loopback whose pages say how many
// there are: the rows of every page in one table in the site's order, never
// a page past the last, four loads at once at most, a failed page reported
// while the others print.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "tests/app/ClientProcess.h"
#include "tests/support/LoopbackServer.h"

using namespace trevolin::testing;

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr int kRowsPerPage = 3;

// The page a search URL asks for: the window's jump to page n asks for
// "&page=n-1"; the search itself for page 1.
int PageOf(const std::string& target) {
    const std::size_t at = target.rfind("&page=");
    return at == std::string::npos ? 1 : std::stoi(target.substr(at + 6)) + 1;
}

QString TitleOf(int page, int row) { return Q("第%1页第%2行").arg(page).arg(row); }

// A result page in the site's format, whose count block is `count` (all of
// it, markers and text; empty for a page without one).
std::string PageCounting(int page, const std::string& count, int rows = kRowsPerPage) {
    std::string body = "<html><head><meta charset=\"utf-8\"></head><body><table>" + count + "\n";
    for (int row = 1; row <= rows; ++row) {
        const std::string id = std::to_string(page) + "-" + std::to_string(row);
        body += "<tr height=\"25\"><td><a href=\"file/" + id + ".html\" target=\"_blank\">" +
                TitleOf(page, row).toStdString() +
                "</a>&nbsp;&nbsp;<span>分享会员：</span><a href=\"member/" + id +
                ".html\" target=\"_blank\">会员</a></td></tr>\n";
    }
    return body + "</table></body></html>";
}

// The count block whose text is `text`: "6" for six pages.
std::string CountBlock(const std::string& text) {
    return "<tr><td><div class=\"fgx\"></div>共搜索到：<em>" + text + "</em>页资源</td></tr>";
}

// A result page in the site's format: the count text gives `pages`.
std::string ResultPage(int page, int pages, int rows = kRowsPerPage) {
    return PageCounting(page, CountBlock(std::to_string(pages)), rows);
}

// Bytes no page of the site could be, the same in every run.
std::string RandomBytes() {
    std::mt19937 random(20240531);
    std::string bytes(4096, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// The pages a server was asked for, in order of asking.
QList<int> PagesAsked(const LoopbackServer& server) {
    QList<int> pages;
    for (const RecordedRequest& request : server.Requests()) pages << PageOf(request.target);
    return pages;
}

QList<int> Range(int from, int to) {
    QList<int> pages;
    for (int page = from; page <= to; ++page) pages << page;
    return pages;
}

// The titles of every row of `pages`, in order.
QStringList TitlesOf(const QList<int>& pages) {
    QStringList titles;
    for (int page : pages) {
        for (int row = 1; row <= kRowsPerPage; ++row) titles << TitleOf(page, row);
    }
    return titles;
}

QStringList TsvTitles(const ClientRun& run) {
    QStringList titles;
    for (const QString& line : run.OutLines().mid(1))
        titles << line.section(QLatin1Char('\t'), 0, 0);
    return titles;
}

}  // namespace

class HeadlessPagesTest : public QObject {
    Q_OBJECT

  private slots:
    void rowsOfEveryPageInOrder_data();
    void rowsOfEveryPageInOrder();
    void fourPagesAtOnce();
    void failedPages_data();
    void failedPages();
    void laterCountsRaiseTheLastPage_data();
    void laterCountsRaiseTheLastPage();
    void pageCutShortPrintsItsRows_data();
    void pageCutShortPrintsItsRows();
};

void HeadlessPagesTest::rowsOfEveryPageInOrder_data() {
    QTest::addColumn<int>("first");  // --page
    QTest::addColumn<int>("pages");  // --pages
    QTest::addColumn<int>("last");   // as the count text says
    QTest::addColumn<QList<int>>("loaded");
    QTest::newRow("three of six") << 1 << 3 << 6 << Range(1, 3);
    QTest::newRow("twenty asked, six there") << 1 << 20 << 6 << Range(1, 6);
    QTest::newRow("from a later page to the last") << 4 << 20 << 6 << Range(4, 6);
    QTest::newRow("exactly to the last") << 2 << 5 << 6 << Range(2, 6);
    QTest::newRow("one page") << 2 << 1 << 6 << Range(2, 2);
    // The page asked for is loaded, as without --pages; none after it.
    QTest::newRow("first past the count") << 8 << 3 << 6 << Range(8, 8);
}

// The rows of each page loaded, in the site's order, however the loads end;
// exactly the pages up to the last are asked for, each once.
void HeadlessPagesTest::rowsOfEveryPageInOrder() {
    QFETCH(int, first);
    QFETCH(int, pages);
    QFETCH(int, last);
    QFETCH(QList<int>, loaded);
    std::atomic<int> served{0};
    LoopbackServer site([&](const RecordedRequest& request) {
        // Earlier pages answer later, so the order printed is not the order of answers.
        const int page = PageOf(request.target);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(served++ == 0 ? 0 : 40 * (10 - page % 10)));
        return Script{Step::Send(RawResponse(200, "OK", ResultPage(page, last)))};
    });
    QVERIFY(site.ok());
    const QString root = QString::fromStdString(site.Url("/"));
    const QStringList common{"--site",   root,
                             "--search", "abc",
                             "--page",   QString::number(first),
                             "--pages",  QString::number(pages)};

    const ClientRun tsv = RunClient(common);
    QCOMPARE(tsv.exitCode, 0);
    QVERIFY2(tsv.err.isEmpty(), qPrintable(tsv.err));
    QCOMPARE(tsv.OutLines().value(0), QString::number(last * 10));
    QCOMPARE(TsvTitles(tsv), TitlesOf(loaded));
    QList<int> asked = PagesAsked(site);
    QCOMPARE(asked.value(0), first);  // the count comes first
    std::sort(asked.begin(), asked.end());
    QCOMPARE(asked, loaded);

    const ClientRun json = RunClient(common + QStringList{"--format", "json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(document[Q("page")].toInt(), first);
    QCOMPARE(document[Q("count")].toInt(), last * 10);
    QStringList titles;
    for (const QJsonValue row : document[Q("rows")].toArray()) {
        titles << row[Q("title")].toString();
        QVERIFY(titles.last().startsWith(Q("第%1页").arg(row[Q("page")].toInt())));
    }
    QCOMPARE(titles, TitlesOf(loaded));
}

// Ten pages: the first alone, for its count, then never more than four at once.
void HeadlessPagesTest::fourPagesAtOnce() {
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    LoopbackServer site([&](const RecordedRequest& request) {
        const int now = ++active;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --active;
        return Script{Step::Send(RawResponse(200, "OK", ResultPage(PageOf(request.target), 12)))};
    });
    QVERIFY(site.ok());
    const ClientRun run = RunClient(
        {"--site", QString::fromStdString(site.Url("/")), "--search", "abc", "--pages", "10"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(TsvTitles(run), TitlesOf(Range(1, 10)));
    QCOMPARE(most.load(), 4);
}

void HeadlessPagesTest::failedPages_data() {
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<int>("firstRows");  // rows on page 1
    QTest::addColumn<QList<int>>("printed");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a middle page")
        << QList<int>{3} << kRowsPerPage << QList<int>{1, 2, 4, 5} << Range(1, 5) << 0;
    QTest::newRow("every later page")
        << QList<int>{2, 3, 4, 5} << kRowsPerPage << QList<int>{1} << Range(1, 5) << 0;
    QTest::newRow("no row at all")
        << QList<int>{2, 3, 4, 5} << 0 << QList<int>{} << Range(1, 5) << 1;
    // Without the first page's count no other page is asked for.
    QTest::newRow("the first page")
        << QList<int>{1} << kRowsPerPage << QList<int>{} << QList<int>{1} << 1;
}

// Each failed page says so in a line of its own; the rows of the others are
// printed; the run fails only when no row came at all.
void HeadlessPagesTest::failedPages() {
    QFETCH(QList<int>, failing);
    QFETCH(int, firstRows);
    QFETCH(QList<int>, printed);
    QFETCH(QList<int>, asked);
    QFETCH(int, exitCode);
    LoopbackServer site([&](const RecordedRequest& request) {
        const int page = PageOf(request.target);
        if (failing.contains(page))
            return Script{Step::Send(RawResponse(503, "Service Unavailable", "busy"))};
        return Script{Step::Send(
            RawResponse(200, "OK", ResultPage(page, 5, page == 1 ? firstRows : kRowsPerPage)))};
    });
    QVERIFY(site.ok());
    const ClientRun run = RunClient(
        {"--site", QString::fromStdString(site.Url("/")), "--search", "abc", "--pages", "8"});
    QCOMPARE(run.exitCode, exitCode);
    QList<int> pagesAsked = PagesAsked(site);
    std::sort(pagesAsked.begin(), pagesAsked.end());
    QCOMPARE(pagesAsked, asked);
    const QStringList errLines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (failing.contains(1)) {
        // As without --pages: the reason alone, nothing printed.
        QCOMPARE(errLines.size(), 1);
        QVERIFY2(errLines[0].startsWith(Q("trevolin: 503")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        return;
    }
    QCOMPARE(errLines.size(), failing.size());
    for (int i = 0; i < failing.size(); ++i) {
        QVERIFY2(errLines[i].startsWith(Q("trevolin: page %1: 503").arg(failing[i])),
                 qPrintable(run.err));
    }
    if (exitCode == 0) {
        QStringList titles = TitlesOf(printed);
        QCOMPARE(TsvTitles(run), titles);
    } else {
        QVERIFY(run.out.isEmpty());
    }
}

void HeadlessPagesTest::laterCountsRaiseTheLastPage_data() {
    QTest::addColumn<int>("pages");  // --pages, from page 1
    // What page n answers, at n - 1: its count text ("-" for a page without
    // a count, "random" for random bytes); a page past the list is not there.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QList<int>>("printed");
    QTest::addColumn<QList<int>>("failed");  // named on stderr
    QTest::newRow("counts rising") << 20 << QStringList{"2", "4", "4", "6", "6", "6", "9"}
                                   << Range(1, 6) << Range(1, 6) << QList<int>{};
    QTest::newRow("rising past the pages wanted")
        << 4 << QStringList{"2", "9", "9", "9", "9"} << Range(1, 4) << Range(1, 4) << QList<int>{};
    QTest::newRow("counts falling")
        << 20 << QStringList{"5", "1", "2", "0", "3"} << Range(1, 5) << Range(1, 5) << QList<int>{};
    QTest::newRow("counts missing")
        << 20 << QStringList{"4", "-", "-", "-", "-"} << Range(1, 4) << Range(1, 4) << QList<int>{};
    QTest::newRow("garbage counts") << 20 << QStringList{"3", "x9", "页", "3", "3"} << Range(1, 3)
                                    << Range(1, 3) << QList<int>{};
    QTest::newRow("the first page without a count")
        << 20 << QStringList{"-", "5", "5"} << Range(1, 1) << Range(1, 1) << QList<int>{};
    QTest::newRow("a garbled first count")
        << 20 << QStringList{"abc", "5", "5"} << Range(1, 1) << Range(1, 1) << QList<int>{};
    // Random bytes are no result page: named, raising nothing, the others printed.
    QTest::newRow("a page of random bytes")
        << 20 << QStringList{"3", "random", "5", "5", "5"} << Range(1, 5) << QList<int>{1, 3, 4, 5}
        << QList<int>{2};
    QTest::newRow("random bytes where the count would rise")
        << 20 << QStringList{"2", "random", "5"} << Range(1, 2) << Range(1, 1) << QList<int>{2};
}

// The first page's count decides which pages are asked for; a later page's
// count may raise the last page, and then the further pages are asked for;
// one missing, garbled or smaller never lowers it.
void HeadlessPagesTest::laterCountsRaiseTheLastPage() {
    QFETCH(int, pages);
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, asked);
    QFETCH(QList<int>, printed);
    QFETCH(QList<int>, failed);
    LoopbackServer site([&](const RecordedRequest& request) {
        const int page = PageOf(request.target);
        if (page > answers.size()) return Script{Step::Send(RawResponse(404, "Not Found", ""))};
        const QString answer = answers[page - 1];
        std::string body;
        if (answer == Q("random")) {
            body = RandomBytes();
        } else {
            body = PageCounting(page, answer == Q("-") ? "" : CountBlock(answer.toStdString()));
        }
        return Script{Step::Send(RawResponse(200, "OK", body))};
    });
    QVERIFY(site.ok());
    const ClientRun run = RunClient({"--site", QString::fromStdString(site.Url("/")), "--search",
                                     "abc", "--pages", QString::number(pages)});
    QCOMPARE(run.exitCode, 0);
    QList<int> pagesAsked = PagesAsked(site);
    std::sort(pagesAsked.begin(), pagesAsked.end());
    QCOMPARE(pagesAsked, asked);
    QCOMPARE(TsvTitles(run), TitlesOf(printed));
    QStringList said;
    for (int page : failed) said << Q("trevolin: page %1: 不像搜索结果页").arg(page);
    QCOMPARE(run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts), said);
}

void HeadlessPagesTest::pageCutShortPrintsItsRows_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("reset");  // else the body ends before its length
    QTest::addColumn<int>("pages");   // --pages; 0 for none
    QTest::addColumn<int>("cutPage");
    for (const char* format : {"tsv", "json"}) {
        for (const bool reset : {true, false}) {
            const QString how = Q(format) + (reset ? Q(", reset") : Q(", short body"));
            QTest::newRow(qPrintable(how + Q(", one page"))) << Q(format) << reset << 0 << 1;
            QTest::newRow(qPrintable(how + Q(", first of three"))) << Q(format) << reset << 3 << 1;
            QTest::newRow(qPrintable(how + Q(", second of three"))) << Q(format) << reset << 3 << 2;
        }
    }
}

// A page that breaks off after two of its rows: those two are printed, as
// the window lists them, with the rows of the whole pages; the failure goes
// to stderr and the run exits 1.
void HeadlessPagesTest::pageCutShortPrintsItsRows() {
    QFETCH(QString, format);
    QFETCH(bool, reset);
    QFETCH(int, pages);
    QFETCH(int, cutPage);
    LoopbackServer site([&](const RecordedRequest& request) {
        const int page = PageOf(request.target);
        const std::string whole = ResultPage(page, 3);
        if (page != cutPage) return Script{Step::Send(RawResponse(200, "OK", whole))};
        // Up to the start of the third row.
        const std::size_t third =
            whole.find("<tr height=\"25\"><td><a href=\"file/" + std::to_string(page) + "-3");
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(whole.size()) +
            "\r\nConnection: close\r\n\r\n";
        Script script{Step::Send(head + whole.substr(0, third)), Step::Pause(50)};
        script.push_back(reset ? Step::Reset() : Step::Close());
        return script;
    });
    QVERIFY(site.ok());
    QStringList arguments{
        "--site", QString::fromStdString(site.Url("/")), "--search", "abc", "--format", format};
    if (pages > 0) arguments << "--pages" << QString::number(pages);
    const ClientRun run = RunClient(arguments);
    QCOMPARE(run.exitCode, 1);

    // A page cut short gives no count to go on, so no later page is asked for.
    const int last = pages == 0 || cutPage == 1 ? 1 : pages;
    QStringList expected;
    for (int page = 1; page <= last; ++page) {
        for (int row = 1; row <= (page == cutPage ? 2 : kRowsPerPage); ++row)
            expected << TitleOf(page, row);
    }
    QStringList titles;
    if (format == Q("tsv")) {
        titles = TsvTitles(run);
    } else {
        for (const QJsonValue row : QJsonDocument::fromJson(run.out.toUtf8())[Q("rows")].toArray())
            titles << row[Q("title")].toString();
    }
    QCOMPARE(titles, expected);

    const QStringList errLines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errLines.size(), 1);
    // The first page's reason alone, as ever; a later one named by its number.
    const QString start = cutPage == 1 ? Q("trevolin: ") : Q("trevolin: page %1: ").arg(cutPage);
    QVERIFY2(errLines[0].startsWith(start), qPrintable(run.err));
    QVERIFY2(!errLines[0].mid(start.size()).startsWith(Q("page")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(HeadlessPagesTest)
#include "HeadlessPagesTest.moc"
