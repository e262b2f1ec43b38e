// The filter bar over every page loaded: opening and closing it over the page
// view, filtering as the user types, more pages, one row per share, sorting
// by a column heading in both lists with every action on the row clicked,
// and what the bar holds and the sort kept across runs.

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "session/ResultTableModel.h"
#include "store/Store.h"
#include "tests/windows/AppTestSupport.h"
#include "tests/windows/ShareSite.h"
#include "windows/ElidingLabel.h"
#include "windows/FilterBar.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

FilterBar* Bar(const WindowUnderTest& ui) { return ui.window->Filters(); }
ReportList* Loaded(const WindowUnderTest& ui) { return ui.window->LoadedResults(); }

void PressCtrlF(QWidget* at) { QTest::keyClick(at, Qt::Key_F, Qt::ControlModifier); }

void ClickHeading(ReportList* list, int column) {
    QHeaderView* header = list->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void ClickViewRow(ReportList* list, int viewRow) {
    const QRect cell = list->visualRect(list->model()->index(viewRow, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

// The titles the list shows, top to bottom.
QStringList Titles(const ReportList* list) {
    QStringList titles;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        titles << list->model()->index(row, 1).data().toString();
    }
    return titles;
}

std::shared_ptr<Store> OpenStore(const QTemporaryDir& dir) {
    return Store::Open(dir.filePath(QStringLiteral("trevolin.db")).toStdString()).store;
}

}  // namespace

class FilterBarTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(UseSampleCloudRules(config_)); }
    void barOpensAndClosesOverThePageView();
    void summarySaysWhatIsLoaded_data();
    void summarySaysWhatIsLoaded();
    void typingFiltersEveryPageLoaded();
    void moreRowsWhenTheListEnds();
    void oneRowPerShare();
    void headingsSortAndTheClickedRowOpens();
    void barAndSortAreKeptAcrossRuns();

  private:
    QTemporaryDir config_;
};

void FilterBarTest::barOpensAndClosesOverThePageView() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("x"), 10);
    ui.ClickRow(3);
    const QRect page = ui.Results()->geometry();
    QVERIFY(Bar(ui)->isHidden());

    PressCtrlF(ui.Results());
    QVERIFY(Bar(ui)->isVisible());
    QVERIFY(Loaded(ui)->isVisible());
    QVERIFY(ui.Results()->isHidden());
    QTRY_VERIFY(Bar(ui)->Words()->hasFocus());
    // The bar sits where the list began; the list gives up the bar's height.
    QCOMPARE(Bar(ui)->geometry(), QRect(page.topLeft(), QSize(page.width(), FilterBar::kHeight)));
    QCOMPARE(Loaded(ui)->geometry(), page.adjusted(0, FilterBar::kHeight, 0, 0));
    QCOMPARE(Loaded(ui)->model()->rowCount(), 10);
    QCOMPARE(Bar(ui)->Summary()->text(), Q("筛选：第 1 页共 10 条，显示 10 条"));

    // Esc in the bar closes the bar, not the window; the page view is as it was.
    QTest::keyClick(Bar(ui)->Words(), Qt::Key_Escape);
    QVERIFY(Bar(ui)->isHidden());
    QVERIFY(ui.window->isVisible());
    QVERIFY(ui.Results()->isVisible());
    QCOMPARE(ui.Results()->geometry(), page);
    QCOMPARE(ui.Results()->CurrentRow(), 3);
    QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【1】"));

    // Ctrl+F in the bar closes it too; 筛选… in the row menu opens it.
    PressCtrlF(ui.Results());
    QVERIFY(Bar(ui)->isVisible());
    PressCtrlF(Bar(ui)->Words());
    QVERIFY(Bar(ui)->isHidden());
    RightClickRow(ui, 2);
    Trigger(ui, "openFilterBar");
    QVERIFY(Bar(ui)->isVisible());
    // Esc in the bar's list closes the bar too, and only the bar.
    QTest::keyClick(Loaded(ui), Qt::Key_Escape);
    QVERIFY(Bar(ui)->isHidden());
    QVERIFY(ui.window->isVisible());
}

void FilterBarTest::summarySaysWhatIsLoaded_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << 0 << 0 << 0 << 0 << Q("筛选：尚未搜索");
    QTest::newRow("one page") << 1 << 1 << 1 << 0 << Q("筛选：第 1 页共 40 条，显示 12 条");
    QTest::newRow("pages in a row") << 1 << 6 << 6 << 0 << Q("筛选：第 1-6 页共 40 条，显示 12 条");
    QTest::newRow("a jump left a gap")
        << 1 << 7 << 2 << 0 << Q("筛选：第 1-7 页中的 2 页共 40 条，显示 12 条");
    QTest::newRow("a page failed")
        << 1 << 6 << 5 << 1 << Q("筛选：第 1-6 页中的 5 页共 40 条，显示 12 条；1 页加载失败");
}

void FilterBarTest::summarySaysWhatIsLoaded() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, pages);
    QFETCH(int, failed);
    QFETCH(QString, text);
    LoadedPages loaded;
    loaded.firstPage = first;
    loaded.lastPage = last;
    loaded.pages = pages;
    loaded.rows = 40;
    loaded.failed = failed;
    QCOMPARE(FilterSummaryText(loaded, 12), text);
}

void FilterBarTest::typingFiltersEveryPageLoaded() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 10);
    ui.window->ShowFilterBar(true);
    QTest::mouseClick(Bar(ui)->MoreButton(), Qt::LeftButton);
    QTRY_COMPARE(Loaded(ui)->model()->rowCount(), 60);
    QTRY_VERIFY_WITH_TIMEOUT(SessionSettled(ui.window->Session()), 20000);
    QTRY_COMPARE(Bar(ui)->Summary()->text(), Q("筛选：第 1-6 页共 60 条，显示 60 条"));
    // The pages come in the site's order, whatever order they arrived in.
    QCOMPARE(Titles(Loaded(ui)).first(), Q("t0-0"));
    QCOMPARE(Titles(Loaded(ui)).at(10), Q("t1-0"));
    QCOMPARE(Titles(Loaded(ui)).last(), Q("t5-9"));
    // The page view's labels stay those of its page.
    QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【1】"));
    QCOMPARE(ui.Results()->RowCount(), 10);
    QTRY_COMPARE(Bar(ui)->Clouds()->itemText(1), Q("示例网盘 60"));

    const int searches = site.Count("/search.asp");
    QTest::keyClicks(Bar(ui)->Words(), Q("T2- -t2-1"));
    QCOMPARE(Titles(Loaded(ui)), QStringList({Q("t2-0"), Q("t2-2"), Q("t2-3"), Q("t2-4"), Q("t2-5"),
                                              Q("t2-6"), Q("t2-7"), Q("t2-8"), Q("t2-9")}));
    QTRY_COMPARE(Bar(ui)->Summary()->text(), Q("筛选：第 1-6 页共 60 条，显示 9 条"));
    // 有效: rows 0 and 4 of every five (4 with the code its detail page gives).
    Bar(ui)->States()->setCurrentIndex(Bar(ui)->States()->findText(Q("有效")));
    QCOMPARE(Titles(Loaded(ui)), QStringList({Q("t2-0"), Q("t2-4"), Q("t2-5"), Q("t2-9")}));
    Bar(ui)->States()->setCurrentIndex(Bar(ui)->States()->findText(Q("需提取码")));
    QCOMPARE(Titles(Loaded(ui)), QStringList({Q("t2-3"), Q("t2-8")}));
    Bar(ui)->Words()->clear();
    Bar(ui)->Clouds()->setCurrentIndex(1);
    QCOMPARE(Loaded(ui)->model()->rowCount(), 12);
    QCOMPARE(site.Count("/search.asp"), searches);
}

void FilterBarTest::moreRowsWhenTheListEnds() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("x"), 10);
    ui.window->ShowFilterBar(true);
    // The keyboard at the last row asks for the pages after it.
    Loaded(ui)->setFocus();
    QTest::keyClick(Loaded(ui), Qt::Key_Down);  // the first key focuses the first row
    QTest::keyClick(Loaded(ui), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(Loaded(ui)->model()->rowCount(), 60);
    QTRY_VERIFY(Bar(ui)->MoreButton()->isEnabled());
    // The count says 9 pages: the next call asks for 3 and the button then stays off.
    QTest::mouseClick(Bar(ui)->MoreButton(), Qt::LeftButton);
    QTRY_COMPARE(Loaded(ui)->model()->rowCount(), 90);
    QTest::qWait(200);
    QVERIFY(!Bar(ui)->MoreButton()->isEnabled());
    QCOMPARE(site.Count("/search.asp"), 9);
    QTRY_COMPARE(Bar(ui)->Summary()->text(), Q("筛选：第 1-9 页共 90 条，显示 90 条"));
}

void FilterBarTest::oneRowPerShare() {
    // Rows 0, 4 and 8 lead to one share, 1, 5 and 9 to another, and so on.
    ShareSite site(10, 0, 4);
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 10);
    ui.window->ShowFilterBar(true);
    QTRY_VERIFY_WITH_TIMEOUT(SessionSettled(ui.window->Session()), 20000);
    QTRY_COMPARE(Titles(Loaded(ui)), QStringList({Q("t0-0"), Q("t0-1"), Q("t0-2"), Q("t0-3")}));
    const QAbstractItemModel* view = Loaded(ui)->model();
    QVERIFY(
        view->index(0, 1).data(Qt::ToolTipRole).toString().endsWith(Q("（另有 2 条相同分享）")));
    QVERIFY(
        view->index(3, 1).data(Qt::ToolTipRole).toString().endsWith(Q("（另有 1 条相同分享）")));
    // Words that leave out the first of a share list the next one, alone.
    QTest::keyClicks(Bar(ui)->Words(), Q("-t0-0"));
    QCOMPARE(Titles(Loaded(ui)), QStringList({Q("t0-1"), Q("t0-2"), Q("t0-3"), Q("t0-4")}));
    QVERIFY(
        view->index(3, 1).data(Qt::ToolTipRole).toString().endsWith(Q("（另有 1 条相同分享）")));
    // The page view keeps the site's rows.
    ui.window->ShowFilterBar(false);
    QCOMPARE(ui.Results()->model()->rowCount(), 10);
}

void FilterBarTest::headingsSortAndTheClickedRowOpens() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 10);
    QTRY_VERIFY_WITH_TIMEOUT(SessionSettled(ui.window->Session()), 20000);
    QHeaderView* header = ui.Results()->horizontalHeader();

    // Up, down, then the site's order again.
    ClickHeading(ui.Results(), 1);
    QCOMPARE(Titles(ui.Results()).first(), Q("t0-0"));
    ClickHeading(ui.Results(), 1);
    QCOMPARE(Titles(ui.Results()).first(), Q("t0-9"));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The row clicked opens, whatever the order.
    ClickViewRow(ui.Results(), 0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QVERIFY(QString::fromStdString(ui.opener.opened.back()).contains(Q("/s/0-9?")));
    ClickHeading(ui.Results(), 1);
    QVERIFY(!header->isSortIndicatorShown());
    QCOMPARE(Titles(ui.Results()).first(), Q("t0-0"));

    // Column 0 by state: 有效 first, 已失效 last, then by title.
    ClickHeading(ui.Results(), 0);
    QCOMPARE(Titles(ui.Results()),
             QStringList({Q("t0-0"), Q("t0-4"), Q("t0-5"), Q("t0-9"), Q("t0-3"), Q("t0-8"),
                          Q("t0-1"), Q("t0-2"), Q("t0-6"), Q("t0-7")}));

    // The bar's list sorts the same way; its rows act on themselves too.
    ui.window->ShowFilterBar(true);
    QCOMPARE(Titles(Loaded(ui)), Titles(ui.Results()));
    ClickHeading(Loaded(ui), 0);
    QCOMPARE(Titles(Loaded(ui)).first(), Q("t0-7"));
    QTest::keyClicks(Bar(ui)->Words(), Q("t0-8"));
    QCOMPARE(Titles(Loaded(ui)), QStringList({Q("t0-8")}));
    const QPoint at = Loaded(ui)->visualRect(Loaded(ui)->model()->index(0, 1)).center();
    QTest::mousePress(Loaded(ui)->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, Loaded(ui)->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(Loaded(ui)->viewport(), &menu);
    QTest::mouseRelease(Loaded(ui)->viewport(), Qt::RightButton, {}, at);
    Trigger(ui, "copyShareLink");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromStdString(ui.window->Session().Row(8)->openLink));
    QVERIFY(QGuiApplication::clipboard()->text().contains(Q("/s/0-8")));
    ClickViewRow(Loaded(ui), 0);
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    QVERIFY(QString::fromStdString(ui.opener.opened.back()).contains(Q("/s/0-8")));
}

void FilterBarTest::barAndSortAreKeptAcrossRuns() {
    QTemporaryDir data;
    ShareSite site(10);
    {
        WindowUnderTest ui(site.Root(), false, OpenStore(data));
        ui.window->ShowFilterBar(true);
        Bar(ui)->Words()->setText(Q("教程 -试看"));
        Bar(ui)->States()->setCurrentIndex(Bar(ui)->States()->findText(Q("未失效")));
        ClickHeading(Loaded(ui), 2);
        ClickHeading(Loaded(ui), 2);
        ui.window->close();
    }
    WindowUnderTest ui(site.Root(), false, OpenStore(data));
    // The bar opens closed, as the window always does, holding what it held.
    QVERIFY(Bar(ui)->isHidden());
    QCOMPARE(Bar(ui)->Words()->text(), Q("教程 -试看"));
    QCOMPARE(Bar(ui)->States()->currentText(), Q("未失效"));
    QCOMPARE(Bar(ui)->State(), StateChoice::NotDead);
    for (ReportList* list : {ui.Results(), Loaded(ui)}) {
        QVERIFY(list->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(list->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    SearchAndWait(ui, Q("x"), 10);
    QCOMPARE(Titles(ui.Results()).first(), Q("t0-9"));
}

QTEST_MAIN(FilterBarTest)
#include "FilterBarTest.moc"
