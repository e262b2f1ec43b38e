// What the result lists say in their own area: a page on its way (its rows
// greyed meanwhile), a page that has no row, and a filter that hides every
// row loaded, with its one-click way out.

#include <QLineEdit>

#include "tests/support/LoopbackServer.h"
#include "tests/windows/AppTestSupport.h"
#include "tests/windows/ShareSite.h"
#include "windows/FilterBar.h"
#include "windows/ListNotice.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// Result pages with `rows` rows each, after a pause of `pauseMs`.
class SlowSite {
  public:
    // Each request gets the same script: wait `pauseMs_`, then send a page of `rows_` rows; the
    // lambda reads both fields through `this`, so they are set before `server_`, which is declared
    // after them.
    SlowSite(int rows, int pauseMs)
        : rows_(rows), pauseMs_(pauseMs), server_([this](const RecordedRequest&) {
              std::string body = "<tr><td><div class=\"fgx\"></div>共搜索到：<em>3</em>\n";
              // Row `i` links `file/i.html` and `member/i.html`, so ids and titles differ from row
              // to row (t0, t1, …).
              for (int i = 0; i < rows_; ++i) {
                  const std::string id = std::to_string(i);
                  body += "<tr height=\"25\"><td><a href=\"file/" + id +
                          ".html\" target=\"_blank\">t" + id +
                          "</a>&nbsp;&nbsp;<span>分享会员：</span><a href=\"member/" + id +
                          ".html\" target=\"_blank\">m</a></td></tr>\n";
              }
              // The pause delays the whole reply, keeping the page notice up long enough to be
              // checked before the rows arrive.
              return Script{Step::Pause(pauseMs_),
                            Step::Send(RawResponse(
                                200, "OK", "<html><head><meta charset=\"utf-8\"></head><body>" +
                                               body + "</body></html>"))};
          }) {}
    std::string Root() const { return server_.Url("/"); }

  private:
    int rows_;
    int pauseMs_;
    LoopbackServer server_;
};

ListNotice* PageNotice(const WindowUnderTest& ui) { return ui.Find<ListNotice>("pageNotice"); }
ListNotice* LoadedNotice(const WindowUnderTest& ui) {
    return ui.Find<ListNotice>("loadedNotice");
}

// The active Text colour of the list's palette: read before and during a load to tell greyed rows
// from normal ones.
QColor RowText(const ReportList* list) { return list->palette().color(QPalette::Active, QPalette::Text); }

}  // namespace

class ListNoticesTest : public QObject {
    Q_OBJECT

  private slots:
    // A failing check in initTestCase stops every test; `config_` keeps the rules' directory for
    // the whole run.
    void initTestCase() { QVERIFY(UseSampleCloudRules(config_)); }
    void aPageOnItsWayIsSaidAndItsRowsGreyed();
    void aPageWithNoRowSaysSo();
    void aFilterHidingEveryRowSaysSoAndClears();

  private:
    QTemporaryDir config_;
};

void ListNoticesTest::aPageOnItsWayIsSaidAndItsRowsGreyed() {
    // 4 rows after 600 ms: the first search waits for its 4 rows, so the second starts with rows
    // to grey.
    SlowSite site(4, 600);
    WindowUnderTest ui(site.Root());
    const QColor normal = RowText(ui.Results());
    SearchAndWait(ui, Q("x"), 4);
    QVERIFY(!PageNotice(ui)->isVisible());

    // Checked right after the search starts, while the 600 ms pause still holds back the reply.
    ui.SearchFor(Q("C语言"));
    QVERIFY(PageNotice(ui)->isVisible());
    QCOMPARE(PageNotice(ui)->text(), Q("正在搜索“C语言”…"));
    // The last keyword's rows stay, greyed, until the new ones are in.
    QCOMPARE(ui.Results()->RowCount(), 4);
    QVERIFY(RowText(ui.Results()) != normal);
    QTRY_VERIFY(!PageNotice(ui)->isVisible());
    QCOMPARE(RowText(ui.Results()), normal);

    ui.Click("下一页按钮");
    QCOMPARE(PageNotice(ui)->text(), Q("正在加载第 2 页…"));
    QTRY_VERIFY(!PageNotice(ui)->isVisible());
}

void ListNoticesTest::aPageWithNoRowSaysSo() {
    // No pause and no row: QTRY waits until the empty reply has been read.
    SlowSite site(0, 0);
    WindowUnderTest ui(site.Root());
    ui.SearchFor(Q("x"));
    QTRY_COMPARE(PageNotice(ui)->text(), Q("这一页没有资源"));
    QVERIFY(PageNotice(ui)->isVisible());
    QCOMPARE(ui.Results()->RowCount(), 0);
}

void ListNoticesTest::aFilterHidingEveryRowSaysSoAndClears() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("x"), 10);
    ui.window->ShowFilterBar(true);
    FilterBar* bar = ui.window->Filters();
    // All 10 rows must be in the loaded list before a filter can hide every one.
    QTRY_COMPARE(ui.window->LoadedResults()->model()->rowCount(), 10);
    QVERIFY(!LoadedNotice(ui)->isVisible());

    // Words no row holds, so the filter hides all 10 rows.
    bar->Words()->setText(Q("nothing-has-this"));
    QTRY_VERIFY(LoadedNotice(ui)->isVisible());
    QVERIFY2(LoadedNotice(ui)->text().contains(Q("筛选条件隐藏了全部 10 条")),
             qPrintable(LoadedNotice(ui)->text()));
    QVERIFY(LoadedNotice(ui)->text().contains(Q("清除筛选")));
    QCOMPARE(ui.window->LoadedResults()->model()->rowCount(), 0);

    // The link clears every choice of the bar at once.
    emit LoadedNotice(ui)->linkActivated(QStringLiteral("act"));
    // The link clears the words and sets the state back to Any in one step.
    QCOMPARE(bar->Words()->text(), QString());
    QCOMPARE(bar->State(), StateChoice::Any);
    QTRY_COMPARE(ui.window->LoadedResults()->model()->rowCount(), 10);
    QTRY_VERIFY(!LoadedNotice(ui)->isVisible());
}

// QTEST_MAIN builds the application and runs the slots in declaration order.
QTEST_MAIN(ListNoticesTest)
#include "ListNoticesTest.moc"
