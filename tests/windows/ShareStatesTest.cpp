// Every row of the page shown is resolved and checked in the background:
// its icon says what is known of its share, the tooltip names the net disk,
// the code and the state, a resolved row opens at once, a page seen before
// costs no request, 隐藏失效资源 hides exactly the dead rows, 自动检查分享链接
// off sends nothing until a row is selected, and a click goes before the
// background work.

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <mutex>

#include "session/ResultTableModel.h"
#include "tests/support/LoopbackServer.h"
#include "tests/windows/AppTestSupport.h"
#include "tests/windows/ShareSite.h"
#include "windows/ShareStateIcons.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

QAction* Action(const WindowUnderTest& ui, const char* name) {
    return ui.window->findChild<QAction*>(QString::fromLatin1(name));
}

}  // namespace

class ShareStatesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void rowsShowWhatIsKnownOfTheirShares();
    void resolvedRowOpensAtOnceAndPagingBackCostsNothing();
    void hidingDeadRowsKeepsTheRightLinks();
    void autoCheckOffSendsNothingUntilASelection();
    void clickGoesBeforeTheBackgroundWork();
    void memberWindowChecksTheSharesInView();

  private:
    QTemporaryDir config_;
};

void ShareStatesTest::initTestCase() {
    // The sample net disk: the test's own server, read through a user rules
    // file before anything reads the rules.
    QVERIFY(UseSampleCloudRules(config_));
}

void ShareStatesTest::rowsShowWhatIsKnownOfTheirShares() {
    ShareSite site;
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 5);
    QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    const ShareState expected[] = {ShareState::Alive, ShareState::Dead, ShareState::Dead,
                                   ShareState::NeedsCode, ShareState::Alive};
    const QAbstractItemModel* view = ui.Results()->model();
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(StateOf(ui, row), expected[row]);
        QCOMPARE(view->index(row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 ShareStateIcon(expected[row]).cacheKey());
    }
    const QString tip = view->index(4, 1).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(Q("网盘：示例网盘")), qPrintable(tip));
    QVERIFY2(tip.contains(Q("提取码：k4xy")), qPrintable(tip));
    QVERIFY2(tip.contains(Q("状态：有效（刚刚检查）")), qPrintable(tip));
    QVERIFY2(tip.contains(ToQString(site.ShareLink(0, 4) + "?pwd=k4xy")), qPrintable(tip));
    // Two different shapes for two different states.
    QVERIFY(view->index(0, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey() !=
            view->index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey());

    // The code goes with the link where the net disk takes it, and beside it.
    RightClickRow(ui, 4);
    QVERIFY(Action(ui, "copyLinkAndCode")->isEnabled());
    Trigger(ui, "copyLinkAndCode");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             Q("链接：") + ToQString(site.ShareLink(0, 4) + "?pwd=k4xy") + Q(" 提取码：k4xy"));
    RightClickRow(ui, 0);
    QVERIFY(!Action(ui, "copyLinkAndCode")->isEnabled());
    ResultMenu(ui)->hide();
}

void ShareStatesTest::resolvedRowOpensAtOnceAndPagingBackCostsNothing() {
    ShareSite site;
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 5);
    QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    site.Clear();
    ui.ClickRow(4);
    // No wait: the link is known.
    QCOMPARE(ui.opener.opened, std::vector<Text>{site.ShareLink(0, 4) + "?pwd=k4xy"});
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    QCOMPARE(site.Count("/file/"), 0);

    ui.Click("下一页按钮");
    QTRY_COMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【2】"));
    QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    site.Clear();
    ui.PageBox()->setText(Q("1"));
    ui.Click("跳转按钮");
    QTRY_COMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【1】"));
    QVERIFY(Settled(ui));  // at once, from what this session learnt
    QCOMPARE(StateOf(ui, 1), ShareState::Dead);
    QTest::qWait(300);
    QCOMPARE(site.Count("/file/"), 0);
    QCOMPARE(site.Count("/s/"), 0);
}

void ShareStatesTest::hidingDeadRowsKeepsTheRightLinks() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 10);
    QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    RightClickRow(ui, 0);
    Trigger(ui, "hideDead");
    // Rows 1, 2, 6 and 7 are dead; the count label says they are hidden.
    const QAbstractItemModel* view = ui.Results()->model();
    QCOMPARE(view->rowCount(), 6);
    QCOMPARE(ui.CountLabel()->text(), Q("当前找到资源数为：90_个\n（已隐藏 4 个失效）"));
    QCOMPARE(view->index(1, 1).data().toString(), Q("t0-3"));
    ui.ClickRow(1);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QCOMPARE(ui.opener.opened[0], site.ShareLink(0, 3));
    RightClickRow(ui, 0);
    Trigger(ui, "hideDead");
    QCOMPARE(view->rowCount(), 10);
}

void ShareStatesTest::autoCheckOffSendsNothingUntilASelection() {
    ShareSite site;
    WindowUnderTest ui(site.Root(), true);
    Action(ui, "autoCheck")->setChecked(false);
    SearchAndWait(ui, Q("x"), 5);
    QTest::qWait(300);
    QCOMPARE(site.Count("/file/"), 0);
    QCOMPARE(site.Count("/s/"), 0);
    QCOMPARE(StateOf(ui, 3), ShareState::Unresolved);
    ui.ClickRow(3);
    QTRY_COMPARE(StateOf(ui, 3), ShareState::NeedsCode);
    QCOMPARE(site.Count("/file/"), 1);
    QCOMPARE(site.Count("/s/"), 1);
    QCOMPARE(StateOf(ui, 0), ShareState::Unresolved);
}

void ShareStatesTest::clickGoesBeforeTheBackgroundWork() {
    // 20 rows whose detail pages take 300 ms each: the clicked row's page is
    // asked for as soon as one of the 4 running loads ends.
    ShareSite site(20, 300);
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 20);
    QTRY_COMPARE(site.Count("/file/"), 4);
    ui.Results()->scrollToBottom();
    ui.ClickRow(19);
    QTRY_COMPARE_WITH_TIMEOUT(ui.opener.opened.size(), 1u, 3000);
    const std::vector<std::string> targets = site.Targets();
    const auto clicked = std::find(targets.begin(), targets.end(), "/file/0-19.html");
    QVERIFY(clicked != targets.end());
    int detailsBefore = 0;
    for (auto it = targets.begin(); it != clicked; ++it)
        detailsBefore += it->rfind("/file/", 0) == 0;
    // The running ones, and at most one more round of them if they ended
    // while the click was on its way: never the queue of 16 behind them.
    QVERIFY2(detailsBefore <= 8, qPrintable(QString::number(detailsBefore)));
}

void ShareStatesTest::memberWindowChecksTheSharesInView() {
    ShareSite site(1);
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    site.Clear();
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr &&
                ui.window->Members()->List()->RowCount() == kMemberShares);
    ReportList* shares = ui.window->Members()->List();
    const auto [first, last] = shares->RowsInView();
    QVERIFY(first == 0 && last > 5 && last < 40);
    // A screenful is checked, and no more.
    QTRY_COMPARE(site.Count("/s/"), last + 1);
    QTRY_COMPARE(shares->model()->index(last, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 ShareStateIcon(ShareState::Alive).cacheKey());
    QTRY_VERIFY(
        shares->model()->index(last, 0).data(Qt::ToolTipRole).toString().contains(Q("状态：有效")));
    QTest::qWait(200);
    QCOMPARE(site.Count("/s/"), last + 1);
    QCOMPARE(shares->model()->index(last + 1, 0).data(kShareStateRole).toInt(),
             static_cast<int>(ShareState::Unresolved));
    // Scrolling brings the next screenful.
    shares->scrollToBottom();
    QTRY_COMPARE(site.Count("/s/"),
                 (last + 1) + (shares->RowsInView().second - shares->RowsInView().first + 1));
    QVERIFY(site.Count("/s/") < kMemberShares / 2);
}

QTEST_MAIN(ShareStatesTest)
#include "ShareStatesTest.moc"
