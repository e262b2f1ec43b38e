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

// A result page in the site's format: the count text gives `pages`.
std::string ResultPage(int page, int pages, int rows = kRowsPerPage) {
    std::string body =
        "<html><head><meta charset=\"utf-8\"></head><body><table>"
        "<tr><td><div class=\"fgx\"></div>共搜索到：<em>" +
        std::to_string(pages) + "</em>页资源</td></tr>\n";
    for (int row = 1; row <= rows; ++row) {
        const std::string id = std::to_string(page) + "-" + std::to_string(row);
        body += "<tr height=\"25\"><td><a href=\"file/" + id + ".html\" target=\"_blank\">" +
                TitleOf(page, row).toStdString() +
                "</a>&nbsp;&nbsp;<span>分享会员：</span><a href=\"member/" + id +
                ".html\" target=\"_blank\">会员</a></td></tr>\n";
    }
    return body + "</table></body></html>";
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

QTEST_GUILESS_MAIN(HeadlessPagesTest)
#include "HeadlessPagesTest.moc"
