// Which way the loads go: through the proxy the command line or the
// environment names, or straight to the site when no_proxy says so.

#include <algorithm>

#include "tests/windows/AppTestSupport.h"
#include "tests/app/ClientProcess.h"
#include "site/SampleSite.h"
#include "site/SitePages.h"
#include "tests/support/RecordingProxy.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

enum class Route { ProxyA, ProxyB, Direct };

}  // namespace

Q_DECLARE_METATYPE(Route)

class ProxyRoutingTest : public QObject {
    Q_OBJECT

  private slots:
    void searchGoesTheChosenWay_data();
    void searchGoesTheChosenWay();
    void everyWindowLoadUsesTheProxy();
};

void ProxyRoutingTest::searchGoesTheChosenWay_data() {
    // In the variables, {A} and {B} stand for the two proxies' addresses.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("proxyOption");  // --proxy A
    QTest::addColumn<Route>("route");

    QTest::newRow("http_proxy") << QStringList{"http_proxy=http://{A}/"} << false << Route::ProxyA;
    QTest::newRow("all_proxy") << QStringList{"ALL_PROXY={A}"} << false << Route::ProxyA;
    QTest::newRow("http_proxy over all_proxy")
        << QStringList{"http_proxy={A}", "all_proxy={B}"} << false << Route::ProxyA;
    QTest::newRow("https_proxy is not for http")
        << QStringList{"https_proxy={A}"} << false << Route::Direct;
    QTest::newRow("HTTP_PROXY is ignored")
        << QStringList{"HTTP_PROXY={A}"} << false << Route::Direct;
    QTest::newRow("no_proxy names the host")
        << QStringList{"http_proxy={A}", "no_proxy=localhost,127.0.0.1"} << false << Route::Direct;
    QTest::newRow("NO_PROXY block")
        << QStringList{"http_proxy={A}", "NO_PROXY=127.0.0.0/8"} << false << Route::Direct;
    QTest::newRow("no_proxy for another host")
        << QStringList{"http_proxy={A}", "no_proxy=example.com"} << false << Route::ProxyA;
    QTest::newRow("--proxy wins over the environment")
        << QStringList{"http_proxy={B}"} << true << Route::ProxyA;
    QTest::newRow("--proxy ignores no_proxy") << QStringList{"no_proxy=*"} << true << Route::ProxyA;
    QTest::newRow("nothing set") << QStringList{} << false << Route::Direct;
}

// The proxy gets the request in absolute form and the site nothing, or the
// site gets it and no proxy anything; the output is the same either way.
void ProxyRoutingTest::searchGoesTheChosenWay() {
    QFETCH(QStringList, environment);
    QFETCH(bool, proxyOption);
    QFETCH(Route, route);
    site::SampleSite site;
    RecordingProxy proxyA(site.Root());
    RecordingProxy proxyB(site.Root());
    QVERIFY(site.ok() && proxyA.ok() && proxyB.ok());
    for (QString& variable : environment) {
        variable.replace(Q("{A}"), proxyA.Address()).replace(Q("{B}"), proxyB.Address());
    }
    QStringList arguments{"--site", QString::fromStdString(site.Root()), "--search", "abc"};
    if (proxyOption) arguments << "--proxy" << proxyA.Address();

    const ClientRun run = RunClient(arguments, environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.OutLines().size(), 11);  // the count and ten rows

    const std::string target = "/search.asp?wd=abc";
    const std::vector<std::string> none;
    const std::vector<std::string> absolute{site.Root() + target.substr(1)};
    QCOMPARE(proxyA.Targets(), route == Route::ProxyA ? absolute : none);
    QCOMPARE(proxyB.Targets(), route == Route::ProxyB ? absolute : none);
    QCOMPARE(site.RequestedTargets(),
             route == Route::Direct ? std::vector<std::string>{target} : none);
}

// The result page, the detail page and the member page of a selection all go
// through the window's proxy.
void ProxyRoutingTest::everyWindowLoadUsesTheProxy() {
    site::SampleSite site;
    RecordingProxy proxy(site.Root());
    QVERIFY(site.ok() && proxy.ok());
    RecordingOpener opener;
    RecordingNotifier notifier;
    SearchWindowSetup setup{site.Root(), kAccount1, kAccount2, kGroupLink, &opener, &notifier};
    setup.proxy.fixed = ToText(proxy.Address());
    setup.autoCheck = false;  // the loads of one selection alone
    SearchWindow window(setup);
    window.show();
    window.findChild<QPushButton*>(Q("全网搜索"))->click();
    QTRY_COMPARE(window.Results()->RowCount(), 10);
    const QString detail = window.Results()->CellText(0, 2);
    const QString member = window.Results()->CellText(0, 3);
    emit window.Results()->rowActivated(0);
    QTRY_VERIFY(window.Members() != nullptr && window.Members()->isVisible());
    QTRY_COMPARE(opener.opened.size(), 1u);

    std::vector<std::string> targets = proxy.Targets();
    // The check of the selected row's share goes through the proxy too.
    const std::string share = opener.opened[0];
    const auto checks = [&] {
        const std::vector<std::string> now = proxy.Targets();
        return std::count(now.begin(), now.end(), share);
    };
    QTRY_COMPARE(checks(), 1);
    targets = proxy.Targets();
    std::erase(targets, share);
    QCOMPARE(targets.size(), 3u);
    QCOMPARE(targets[0], site.Root() + "search.asp?wd=C%D3%EF%D1%D4");
    // The detail and member pages load side by side, in either order.
    std::sort(targets.begin() + 1, targets.end());
    std::vector<std::string> selection = {site.Root() + ToText(detail), site.Root() + ToText(member)};
    std::sort(selection.begin(), selection.end());
    QCOMPARE(targets[1], selection[0]);
    QCOMPARE(targets[2], selection[1]);
    QVERIFY(site.RequestedTargets().empty());
}

QTEST_MAIN(ProxyRoutingTest)
#include "ProxyRoutingTest.moc"
