// Shares and verdicts kept in the store: a page seen in an earlier run shows
// its rows' states with the rows and asks nothing, each verdict stands as long
// as its kind, 重新检查 asks again at once, and two sites never mix.

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "store/Store.h"
#include "tests/windows/AppTestSupport.h"
#include "tests/windows/ShareSite.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kStart = 1'800'000'000'000;

std::shared_ptr<Store> OpenStore(const QTemporaryDir& dir) {
    Store::Opened opened =
        Store::Open(dir.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString());
    return std::move(opened.store);
}

// A session on `site` whose clock says `nowMs`; searches and waits for every
// row's verdict.
void SearchSettled(const ShareSite& site, const std::shared_ptr<Store>& store, qint64 nowMs) {
    ResultSession session({site.Root(), {}, store, [nowMs] { return nowMs; }});
    session.Search("x");
    QTRY_VERIFY_WITH_TIMEOUT(SessionSettled(session), 10000);
}

}  // namespace

class StoredSharesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(UseSampleCloudRules(config_)); }
    void aPageSeenInAnEarlierRunAsksNothing();
    void eachVerdictStandsAsLongAsItsKind_data();
    void eachVerdictStandsAsLongAsItsKind();
    void recheckAsksAgainNow();
    void memberRecheckAsksAgainNow();
    void twoSitesNeverMix();
    void aMemberListSeenBeforeAsksNothing();

  private:
    QTemporaryDir config_;
};

void StoredSharesTest::aPageSeenInAnEarlierRunAsksNothing() {
    QTemporaryDir data;
    ShareSite site;
    // An earlier run, two hours ago, ended as the program ends: what it queued is written.
    const std::shared_ptr<Store> earlier = OpenStore(data);
    SearchSettled(site, earlier, QDateTime::currentMSecsSinceEpoch() - 2 * kHour);
    earlier->Flush();
    site.Clear();

    WindowUnderTest second(site.Root(), true, OpenStore(data));
    // The states are final when the rows are shown, in the same turn of the
    // event loop, before anything could be painted.
    bool finalWithTheRows = false;
    connect(&second.window->Session(), &ResultSession::pageShown, this,
            [&] { finalWithTheRows = Settled(second); });
    SearchAndWait(second, Q("x"), 5);
    QVERIFY(finalWithTheRows);
    const ShareState expected[] = {ShareState::Alive, ShareState::Dead, ShareState::Dead,
                                   ShareState::NeedsCode, ShareState::Alive};
    for (int row = 0; row < 5; ++row) QCOMPARE(StateOf(second, row), expected[row]);
    QTest::qWait(200);
    QCOMPARE(site.Count("/file/"), 0);
    QCOMPARE(site.Count("/s/"), 0);
    // The code of row 4 came back with its link, and so did the time of the check.
    const QString tip = second.Results()->model()->index(4, 1).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(Q("提取码：k4xy")), qPrintable(tip));
    QVERIFY2(tip.contains(Q("状态：有效（2 小时前检查）")), qPrintable(tip));
    // Opening a row asks the site for nothing but its member page.
    second.ClickRow(4);
    QTRY_COMPARE(second.opener.opened.size(), 1u);
    QCOMPARE(second.opener.opened[0], site.ShareLink(0, 4) + "?pwd=k4xy");
    QCOMPARE(site.Count("/file/"), 0);
}

void StoredSharesTest::eachVerdictStandsAsLongAsItsKind_data() {
    // Rows 0 and 4 are alive, 1 and 2 dead, 3 needs a code.
    QTest::addColumn<qint64>("later");
    QTest::addColumn<int>("detailPages");
    QTest::addColumn<int>("checks");
    QTest::newRow("a minute") << kMinute << 0 << 0;
    QTest::newRow("just under 6 h") << 6 * kHour - 1 << 0 << 0;
    QTest::newRow("6 h: the dead") << 6 * kHour << 0 << 2;
    QTest::newRow("12 h: and the one needing a code") << 12 * kHour << 0 << 3;
    QTest::newRow("24 h: every verdict") << 24 * kHour << 0 << 5;
    QTest::newRow("7 days: the detail pages too") << 7 * 24 * kHour << 5 << 5;
}

void StoredSharesTest::eachVerdictStandsAsLongAsItsKind() {
    QFETCH(qint64, later);
    QFETCH(int, detailPages);
    QFETCH(int, checks);
    QTemporaryDir data;
    const std::shared_ptr<Store> store = OpenStore(data);
    QVERIFY(store != nullptr);
    ShareSite site;
    SearchSettled(site, store, kStart);
    QCOMPARE(site.Count("/s/"), 5);
    store->Flush();
    site.Clear();

    SearchSettled(site, store, kStart + later);
    QCOMPARE(site.Count("/file/"), detailPages);
    QCOMPARE(site.Count("/s/"), checks);
}

void StoredSharesTest::recheckAsksAgainNow() {
    QTemporaryDir data;
    ShareSite site;
    // With automatic checks off too: 重新检查 is the user's own request.
    WindowUnderTest ui(site.Root(), false, OpenStore(data));
    SearchAndWait(ui, Q("x"), 5);
    RightClickRow(ui, 3);
    Trigger(ui, "recheck");  // not resolved yet: its detail page is read, then its link checked
    QTRY_COMPARE(StateOf(ui, 3), ShareState::NeedsCode);
    QCOMPARE(site.Count("/file/"), 1);
    QCOMPARE(site.Count("/s/"), 1);

    // Known and fresh: 重新检查 still asks the net disk, and only that.
    RightClickRow(ui, 3);
    Trigger(ui, "recheck");
    QTRY_COMPARE(site.Count("/s/"), 2);
    QTRY_COMPARE(StateOf(ui, 3), ShareState::NeedsCode);
    QCOMPARE(site.Count("/file/"), 1);
    QCOMPARE(site.Targets().back().rfind("/s/0-3", 0), 0u);
}

void StoredSharesTest::memberRecheckAsksAgainNow() {
    QTemporaryDir data;
    ShareSite site(1);
    // With automatic checks off, the member list is checked only on request.
    WindowUnderTest ui(site.Root(), false, OpenStore(data));
    SearchAndWait(ui, Q("x"), 1);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr &&
                ui.window->Members()->List()->RowCount() == kMemberShares);
    MemberWindow* members = ui.window->Members();
    ReportList* shares = members->List();
    const auto recheck = [&](int row) {
        const QPoint at = shares->visualRect(shares->model()->index(row, 1)).center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, shares->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(shares->viewport(), &menu);
        members->findChild<QAction*>(Q("recheck"))->trigger();
    };
    const auto tip = [&](int row) {
        return shares->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    };
    QTest::qWait(200);
    QCOMPARE(site.Count("/s/9-"), 0);

    recheck(2);
    QTRY_VERIFY2(tip(2).contains(Q("状态：有效（刚刚检查）")), qPrintable(tip(2)));
    QCOMPARE(site.Count("/s/9-"), 1);
    QCOMPARE(site.Count("/s/9-10"), 1);
    // Known and fresh: asked again all the same, and only for that share.
    recheck(2);
    QTRY_COMPARE(site.Count("/s/9-"), 2);
    QTRY_VERIFY2(tip(2).contains(Q("状态：有效")), qPrintable(tip(2)));
    QVERIFY(!tip(1).contains(Q("状态：")));
    QCOMPARE(site.Count("/s/9-10"), 2);
}

void StoredSharesTest::twoSitesNeverMix() {
    QTemporaryDir data;
    const std::shared_ptr<Store> store = OpenStore(data);
    ShareSite first;
    ShareSite second;  // the same paths on another port
    SearchSettled(first, store, kStart);
    store->Flush();
    SearchSettled(second, store, kStart + kMinute);
    QCOMPARE(second.Count("/file/"), 5);
    QCOMPARE(second.Count("/s/"), 5);
}

void StoredSharesTest::aMemberListSeenBeforeAsksNothing() {
    QTemporaryDir data;
    ShareSite site(1);
    int checked = 0;
    const std::shared_ptr<Store> earlier = OpenStore(data);
    {
        WindowUnderTest first(site.Root(), true, earlier);
        SearchAndWait(first, Q("x"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(Settled(first), 10000);
        first.ClickRow(0);
        QTRY_VERIFY(first.window->Members() != nullptr &&
                    first.window->Members()->List()->RowCount() == kMemberShares);
        const int inView = first.window->Members()->List()->RowsInView().second + 1;
        QTRY_COMPARE(site.Count("/s/9-"), inView);
        ReportList* shares = first.window->Members()->List();
        QTRY_VERIFY(shares->model()
                        ->index(inView - 1, 0)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .contains(Q("状态：有效")));
        checked = inView;
    }
    // The program ends so: what the store has queued is written.
    earlier->Flush();
    site.Clear();
    WindowUnderTest second(site.Root(), true, OpenStore(data));
    SearchAndWait(second, Q("x"), 1);
    second.ClickRow(0);
    QTRY_VERIFY(second.window->Members() != nullptr &&
                second.window->Members()->List()->RowCount() == kMemberShares);
    ReportList* shares = second.window->Members()->List();
    QTRY_VERIFY(shares->model()
                    ->index(checked - 1, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(Q("状态：有效")));
    QTest::qWait(200);
    QCOMPARE(site.Count("/s/"), 0);
}

QTEST_MAIN(StoredSharesTest)
#include "StoredSharesTest.moc"
