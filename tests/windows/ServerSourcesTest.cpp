// The window with search servers beside the site: one list of every row,
// one row per share across sources with the sources in its tooltip, the
// filter bar's choice of a source with counts and states, a failed server
// named under the rows as plain text, no detail-page actions on a server's
// row, and the page view as before without servers.

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "session/Settings.h"
#include "sources/SearchServer.h"
#include "store/Store.h"
#include "tests/support/PanSouServer.h"
#include "tests/windows/AppTestSupport.h"
#include "tests/windows/ShareSite.h"
#include "windows/FilterBar.h"
#include "windows/ListNotice.h"
#include "windows/PlainToolTip.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// Never asked for: background checks are off in these windows.
constexpr char kSameShare[] = "https://pan.baidu.com/s/1same";

// An empty siteRoot gives a window with no site; autoCheck is off so that no background checks
// run, which is why kSameShare is never requested.
std::unique_ptr<WindowUnderTest> WindowWith(const std::string& siteRoot,
                                            const std::vector<const PanSouServer*>& servers) {
    SearchWindowSetup setup;
    setup.siteRoot = siteRoot;
    setup.autoCheck = false;
    std::vector<ServerAddress> addresses;
    for (const PanSouServer* server : servers) {
        // Each server's Base must parse, because the optional result is dereferenced directly.
        addresses.push_back(*ParseServerAddress(server->Base(), nullptr));
    }
    setup.servers = addresses;
    return std::make_unique<WindowUnderTest>(std::move(setup));
}

// The list used whenever servers are set; Results() is the page list shown without servers.
ReportList* Loaded(const WindowUnderTest& ui) { return ui.window->LoadedResults(); }

// The row of the list that shows `title` in its title column; -1 for none.
int ViewRowOf(const ReportList* list, const QString& title) {
    // Walks the list's model, so a row the current filter hides is not found; column 1 holds the
    // title, and the first match wins.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 1).data().toString() == title) return row;
    }
    return -1;
}

void RightClickLoadedRow(const WindowUnderTest& ui, int viewRow) {
    ReportList* list = Loaded(ui);
    // The centre of the row's title cell in viewport coordinates; the event carries both local and
    // global positions.
    const QPoint at = list->visualRect(list->model()->index(viewRow, 1)).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    // sendEvent delivers the event synchronously to the viewport, where an item view receives
    // context-menu events.
    QCoreApplication::sendEvent(list->viewport(), &menu);
}

}  // namespace

class ServerSourcesTest : public QObject {
    Q_OBJECT

  private slots:
    // Sample net-disk rules are written into the temporary config once, before all the tests; the
    // tests rely on ids such as "quark" that these rules define.
    void initTestCase() { QVERIFY(UseSampleCloudRules(config_)); }
    void everySourceInOneListOneRowPerShare();
    void theSourceChoiceCountsAndFilters();
    void aFailedServerIsNamedAsPlainText();
    void theLastRowScrollsClearOfTheNotice();
    void serverRowsHaveNoDetailPageActions();
    void withoutServersTheListIsThePageView();
    void markupInATooltipIsShownAsText();
    void theBarKeepsItsNetDiskAndSourceByIds();

  private:
    QTemporaryDir config_;
};

void ServerSourcesTest::everySourceInOneListOneRowPerShare() {
    site::SampleSite site;
    PanSouServer first, second;
    // Both servers return kSameShare, under different titles and times, so the merge is tested on
    // one link.
    first.SetRows("abc", {{"甲的", kSameShare, "", "baidu", "2024-02-01T00:00:00Z"},
                          {"甲一", "https://pan.quark.cn/s/a1", "", "quark"}});
    second.SetRows("abc", {{"乙的", kSameShare, "", "baidu", "2024-01-01T00:00:00Z"},
                           {"乙一", "https://pan.quark.cn/s/b1", "", "quark"}});
    const auto ui = WindowWith(site.Root(), {&first, &second});
    ui->SearchFor(Q("abc"));
    // With servers set, the loaded list is shown and the page list is hidden.
    QTRY_VERIFY(Loaded(*ui) != nullptr && Loaded(*ui)->isVisible());
    QVERIFY(ui->Results()->isHidden());
    // Ten rows of the site, and the servers' rows with the shared one once.
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 13);
    const int same = ViewRowOf(Loaded(*ui), Q("甲的"));
    QVERIFY(same >= 0);
    // The shared link is listed once, as 甲的; 乙的 appears nowhere.
    QCOMPARE(ViewRowOf(Loaded(*ui), Q("乙的")), -1);
    // The site's rows come first.
    QVERIFY(same >= 10);
    const QString tip = Loaded(*ui)->model()->index(same, 1).data(Qt::ToolTipRole).toString();
    // The tooltip of the merged row names both servers' addresses after "来源：".
    QVERIFY2(tip.contains(QString::fromStdString(first.Base())) &&
                 tip.contains(QString::fromStdString(second.Base())) && tip.contains(Q("来源：")),
             qPrintable(tip));
}

void ServerSourcesTest::theSourceChoiceCountsAndFilters() {
    site::SampleSite site;
    PanSouServer server;
    server.SetRows("abc", {{"甲一", "https://pan.quark.cn/s/a1", "", "quark"},
                           {"甲二", "https://pan.quark.cn/s/a2", "", "quark"}});
    const auto ui = WindowWith(site.Root(), {&server});
    ui->SearchFor(Q("abc"));
    // 10 site rows plus 2 server rows gives 12.
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 12);
    ui->window->ShowFilterBar(true);
    QComboBox* sources = ui->window->Filters()->Sources();
    // Three entries: all sources, the site and the one server, each followed by its row count.
    QTRY_COMPARE(sources->count(), 3);
    QVERIFY(sources->isVisible());
    QCOMPARE(sources->itemText(0), Q("全部来源"));
    QCOMPARE(sources->itemText(1), Q("搜索站点 10"));
    QCOMPARE(sources->itemText(2), QString::fromStdString(server.Base()) + Q(" 2"));
    // Choosing the server keeps only its 2 rows; going back to all sources restores all 12.
    sources->setCurrentIndex(2);
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 2);
    sources->setCurrentIndex(0);
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 12);
    // Closed, the bar's choices no longer filter the list.
    sources->setCurrentIndex(1);
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 10);
    // Hiding the bar while the site is chosen brings back all 12 rows.
    ui->window->ShowFilterBar(false);
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 12);
    QVERIFY(Loaded(*ui)->isVisible());
}

void ServerSourcesTest::aFailedServerIsNamedAsPlainText() {
    PanSouServer good, bad;
    good.SetRows("abc", {{"甲一", "https://pan.quark.cn/s/a1", "", "quark"}});
    // The failure text carries markup, so the tests can check that it is shown literally rather
    // than rendered.
    bad.SetFailure(PanSouServer::Failure::ServerError, "<i>插件</i>全部超时");
    // No site here, so the good server's single row is the whole list.
    const auto ui = WindowWith({}, {&good, &bad});
    ui->SearchFor(Q("abc"));
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 1);
    auto* notice = Loaded(*ui)->findChild<ListNotice*>(QStringLiteral("loadedNotice"));
    QVERIFY(notice != nullptr);
    QTRY_VERIFY(notice->text().contains(Q("<i>插件</i>全部超时")));
    QVERIFY(notice->text().contains(QString::fromStdString(bad.Base())));
    QVERIFY(!notice->isHidden());
    // PlainText keeps "<i>" visible as characters instead of italics.
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    ui->window->ShowFilterBar(true);
    QComboBox* sources = ui->window->Filters()->Sources();
    QTRY_COMPARE(sources->count(), 3);  // no site in this run
    // A failed server shows a count of 0 and a failure mark.
    QCOMPARE(sources->itemText(2), QString::fromStdString(bad.Base()) + Q(" 0（失败）"));
    const QString tip = sources->itemData(2, Qt::ToolTipRole).toString();
    // The entry's tooltip holds the markup escaped, so a tooltip rendered as rich text still shows
    // the tags as text.
    QVERIFY2(tip.contains(Q("&lt;i&gt;")), qPrintable(tip));
}

void ServerSourcesTest::theLastRowScrollsClearOfTheNotice() {
    PanSouServer good, bad;
    std::vector<PanSouRow> rows;
    // Forty rows, enough to make the list scroll, which is the case under test.
    for (int i = 0; i < 40; ++i) {
        rows.push_back({"行" + std::to_string(i), "https://pan.quark.cn/s/r" + std::to_string(i), "",
                        "quark"});
    }
    good.SetRows("abc", rows);
    bad.SetFailure(PanSouServer::Failure::ServerError, "出错了");
    const auto ui = WindowWith({}, {&good, &bad});
    ui->SearchFor(Q("abc"));
    ReportList* list = nullptr;
    // list is assigned inside the polled condition, so it is set once the wait ends.
    QTRY_VERIFY((list = Loaded(*ui)) != nullptr && list->model()->rowCount() == 40);
    auto* notice = list->findChild<ListNotice*>(QStringLiteral("loadedNotice"));
    QTRY_VERIFY(notice->isVisible());
    // Over the bottom of the rows at first, over the top once at the end.
    QVERIFY(notice->geometry().bottom() >= list->viewport()->height() - 2);
    // Once scrolled to the end, the last row has to start below the notice's bottom edge for the
    // check to pass.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const QRect last = list->visualRect(list->model()->index(39, 1));
    QVERIFY2(last.isValid() && last.top() > notice->geometry().bottom(),
             qPrintable(QStringLiteral("last row starts at %1, the notice ends at %2")
                            .arg(last.top())
                            .arg(notice->geometry().bottom())));
}

void ServerSourcesTest::serverRowsHaveNoDetailPageActions() {
    site::SampleSite site;
    PanSouServer server;
    server.SetRows("abc", {{"甲一", "https://pan.quark.cn/s/a1", "1234", "quark"}});
    const auto ui = WindowWith(site.Root(), {&server});
    ui->SearchFor(Q("abc"));
    // 10 site rows plus 1 server row.
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 11);
    // Actions are looked up in the result menu by object name.
    QMenu* menu = ResultMenu(*ui);
    const auto enabled = [menu](const char* name) {
        return menu->findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
    };
    // On the server's row, the detail-page actions are off while copying the link with its code
    // stays on, since the server sent the code "1234".
    RightClickLoadedRow(*ui, ViewRowOf(Loaded(*ui), Q("甲一")));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!enabled("copyDetailPageUrl") && !enabled("openDetailPage"));
    QVERIFY(enabled("copyLinkAndCode"));  // the server gave its code
    menu->hide();
    // View row 0 is a site row, because site rows come first, and its detail-page actions are
    // enabled.
    RightClickLoadedRow(*ui, 0);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(enabled("copyDetailPageUrl") && enabled("openDetailPage"));
    menu->hide();
}

void ServerSourcesTest::withoutServersTheListIsThePageView() {
    site::SampleSite site;
    PanSouServer server;
    server.SetRows("abc", {{"甲一", "https://pan.quark.cn/s/a1", "", "quark"}});
    const auto ui = WindowWith(site.Root(), {});
    // With no servers, the search goes to the site alone and fills the page list with 10 rows.
    SearchAndWait(*ui, Q("abc"), 10);
    QVERIFY(ui->Results()->isVisible());
    // With no server configured, no search request reached it.
    QVERIFY(server.RequestsTo("/api/search").empty());
    // A server turned on: the next search lists every source in one list.
    ui->window->SetServers({std::make_shared<SearchServer>(
        *ParseServerAddress(server.Base(), nullptr))});
    QVERIFY(ui->Results()->isHidden());
    ui->SearchFor(Q("abc"));
    // The next search merges both sources: 10 + 1 = 11.
    QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 11);
    // Clearing the servers brings the page list back and hides the loaded list.
    ui->window->SetServers({});
    QVERIFY(ui->Results()->isVisible() && Loaded(*ui)->isHidden());
}

void ServerSourcesTest::markupInATooltipIsShownAsText() {
    // Text with no markup characters comes back unchanged.
    QCOMPARE(PlainToolTip(Q("平常的字")), Q("平常的字"));
    const QString tip = PlainToolTip(Q("<b>粗</b> & <img src=x>"));
    // <, > and & are escaped, so a tooltip shows tags and entities as plain text.
    QVERIFY(tip.contains(Q("&lt;b&gt;粗&lt;/b&gt; &amp; &lt;img src=x&gt;")));
    QVERIFY(!tip.contains(Q("<b>")));
}

// The filter choices are saved in the store as ids and restored by a later window opened on the
// same database.
void ServerSourcesTest::theBarKeepsItsNetDiskAndSourceByIds() {
    QTemporaryDir data;
    const auto openStore = [&data] {
        // Every call opens the same file in data, so a later window reads what an earlier one
        // wrote.
        return Store::Open(data.filePath(QStringLiteral("trevolin.db")).toStdString()).store;
    };
    PanSouServer server;
    server.SetRows("abc", {{"甲一", "https://pan.quark.cn/s/a1", "", "quark"}});
    const auto window = [&](std::shared_ptr<Store> store) {
        SearchWindowSetup setup;
        setup.autoCheck = false;
        setup.store = std::move(store);
        setup.servers = std::vector<ServerAddress>{*ParseServerAddress(server.Base(), nullptr)};
        return std::make_unique<WindowUnderTest>(std::move(setup));
    };
    {
        const auto ui = window(openStore());
        ui->SearchFor(Q("abc"));
        QTRY_COMPARE(Loaded(*ui)->model()->rowCount(), 1);
        ui->window->ShowFilterBar(true);
        FilterBar* bar = ui->window->Filters();
        // The net-disk entries carry ids as item data; the wait ends once a quark entry exists
        // past the first entry.
        QTRY_VERIFY(bar->Clouds()->findData(Q("quark")) > 0);
        bar->Clouds()->setCurrentIndex(bar->Clouds()->findData(Q("quark")));
        bar->Sources()->setCurrentIndex(bar->Sources()->findData(QString::fromStdString(server.Base())));
        // Each window is closed inside its own scope before the store is opened again.
        ui->window->ShowFilterBar(false);
        ui->window->close();
    }
    {
        const auto ui = window(openStore());
        QCOMPARE(ui->window->Filters()->Cloud(), Q("quark"));
        // No search has run in this window, so the quark entry counts 0.
        QCOMPARE(ui->window->Filters()->Clouds()->currentText(), Q("夸克网盘 0"));
        QCOMPARE(ui->window->Filters()->Source(), QString::fromStdString(server.Base()));
        ui->window->close();
    }
    // A net disk an earlier version kept by its name is read as its id.
    {
        const std::shared_ptr<Store> store = openStore();
        // The display name is written where the id would go, the way an earlier version stored it.
        Settings(store).Set(Settings::FilterCloud, std::string("百度网盘"));
        // Flush writes the value to the file before the store is opened again.
        store->Flush();
    }
    const auto ui = window(openStore());
    // On load, the stored name is mapped back to its id, baidu.
    QCOMPARE(ui->window->Filters()->Cloud(), Q("baidu"));
}

QTEST_MAIN(ServerSourcesTest)
#include "ServerSourcesTest.moc"
