// Selecting a result row: its share link to the desktop, and MemberWindow
// docked beside SearchWindow with the member's shares.

#include <QGroupBox>
#include <QSignalSpy>

#include "tests/windows/AppTestSupport.h"
#include "site/SampleSite.h"
#include "site/SitePages.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SiteScript.h"

#include <algorithm>

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// The sample site, except that detail pages are held until `releaseDetails`
// and, with `holdMembers`, member pages never answer.
class HoldingSite {
public:
    explicit HoldingSite(bool holdMembers)
        : server_([this, holdMembers](const RecordedRequest& request) {
              if (request.target.rfind("/file/", 0) == 0) return Script{Step::Hold()};
              if (holdMembers && request.target.rfind("/member/", 0) == 0) return Script{Step::Hold()};
              return SiteScript(site::Respond(request.target, server_.Url("/")));
          }) {}

    std::string Root() const { return server_.Url("/"); }
    int Count(const std::string& prefix) const {
        int count = 0;
        for (const auto& request : server_.Requests()) count += request.target.rfind(prefix, 0) == 0;
        return count;
    }

private:
    LoopbackServer server_;
};

// The member window's own place; it fits on the 1920x1080 screen this test runs on.
QPoint DockedPlace(const SearchWindow& window) { return window.pos() + QPoint(717, 0); }

}  // namespace

class ActivationTest : public QObject {
    Q_OBJECT

private slots:
    void clickOpensLinkAndMemberWindow();
    void detailAndMemberPagesLoadSideBySide();
    void unsafeOrMissingLinksOpenNothing();
    void secondActivationReplacesTheShares();
    void escapeClosesMemberWindowUntilTheNextActivation();
    void arrowKeysActivateEachRow();
    void memberWindowStaysDocked();
    void closingSearchWindowClosesMemberWindow();
};

void ActivationTest::clickOpensLinkAndMemberWindow() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("C语言"), 10);
    site.ClearLog();
    const std::string detail = ToText(ui.Results()->CellText(2, 2));
    const std::string member = ToText(ui.Results()->CellText(2, 3));

    ui.ClickRow(2);
    QTRY_VERIFY(ui.window->Members() != nullptr);
    QTRY_VERIFY(ui.window->Members()->isVisible());
    QCOMPARE(ui.opener.opened.size(), 1u);
    const std::string code = detail.substr(5, detail.find('.') - 5);
    QCOMPARE(ui.opener.opened[0], site.Root() + "s/" + code);
    QCOMPARE(ui.window->windowTitle(),
             Q("Trevolin_V1.0版本_后续更新请联系作者;By_Halvane_获取_QQ：1234567890 QQ：2345678901"));

    MemberWindow* members = ui.window->Members();
    QCOMPARE(members->size(), MemberWindow::kSize);
    QVERIFY(members->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(members->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(members->findChild<QGroupBox*>(Q("分组框1"))->title(), Q("会员网盘资源"));
    QCOMPARE(members->List()->Heading(0), Q("资源名称"));
    QCOMPARE(members->List()->Heading(1), Q("资源地址"));
    QCOMPARE(members->List()->geometry(), QRect(5, 15, 323, 345));
    QTRY_COMPARE(members->pos(), DockedPlace(*ui.window));
    QVERIFY(members->List()->RowCount() >= 6);
    const std::string memberName = member.substr(7, member.find('.') - 7);
    QCOMPARE(members->List()->CellText(0, 0), ToQString("会员"_cp + memberName + "的分享1.zip"_cp));
    QCOMPARE(members->List()->CellText(0, 1),
             QString::fromStdString(site.Root() + "s/" + memberName + "-1"));

    // One detail fetch and one member fetch for the activation, side by side,
    // besides the check of the share the detail page gave.
    std::vector<std::string> targets = site.RequestedTargets();
    std::erase_if(targets, [](const std::string& target) { return target.rfind("/s/", 0) == 0; });
    std::sort(targets.begin(), targets.end());
    QCOMPARE(targets, (std::vector<std::string>{"/" + detail, "/" + member}));

    // Clicking the focused row again does nothing.
    const std::size_t requests = site.RequestedTargets().size();
    ui.ClickRow(2);
    QTest::qWait(300);
    QCOMPARE(ui.opener.opened.size(), 1u);
    QCOMPARE(site.RequestedTargets().size(), requests);
}

void ActivationTest::detailAndMemberPagesLoadSideBySide() {
    {
        // Both requests are out while neither has been answered.
        HoldingSite site(true);
        WindowUnderTest ui(site.Root());
        SearchAndWait(ui, Q("abc"), 10);
        ui.ClickRow(3);
        QTRY_COMPARE(site.Count("/file/"), 1);
        QTRY_COMPARE(site.Count("/member/"), 1);
        QVERIFY(ui.opener.opened.empty());
        QVERIFY(ui.window->Members() == nullptr);
    }
    // The member window opens, docked and filled, while the detail page is
    // still loading.
    HoldingSite site(false);
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(3);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    QVERIFY(ui.window->Members()->List()->RowCount() > 0);
    QTRY_COMPARE(ui.window->Members()->pos(), DockedPlace(*ui.window));
    QCOMPARE(site.Count("/file/"), 1);
    QVERIFY(ui.opener.opened.empty());
    // A newer selection wins for both: the first member's shares are replaced.
    const QString firstShare = ui.window->Members()->List()->CellText(0, 1);
    int other = 0;
    while (other < 10 && ui.Results()->CellText(other, 3) == ui.Results()->CellText(3, 3)) ++other;
    QVERIFY(other < 10);
    ui.ClickRow(other);
    QTRY_VERIFY(ui.window->Members()->List()->CellText(0, 1) != firstShare);
    QTRY_COMPARE(site.Count("/file/"), 2);
}

void ActivationTest::unsafeOrMissingLinksOpenNothing() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("边界用例"), 6);
    // Rows 1 to 5: five tabs, a lone line feed, file:, javascript:, a missing page.
    for (int row = 1; row <= 5; ++row) {
        site.ClearLog();
        ui.ClickRow(row);
        QTRY_COMPARE(CountTargets(site, "/member/"), 1);
        QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    }
    QVERIFY2(ui.opener.opened.empty(), ui.opener.opened.empty() ? "" : ui.opener.opened[0].c_str());
    // Row 1's member has an item with an empty name: still listed.
    ui.ClickRow(1);
    QTRY_COMPARE(ui.window->Members()->List()->RowCount(), 3);
    QCOMPARE(ui.window->Members()->List()->CellText(0, 0), QString());
    QVERIFY(!ui.window->Members()->List()->CellText(0, 1).isEmpty());
    // Row 0's link is fine, but its member page has only the five leading items.
    ui.ClickRow(0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QTRY_COMPARE(ui.window->Members()->List()->RowCount(), 0);
}

void ActivationTest::secondActivationReplacesTheShares() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->List()->RowCount() > 0);
    MemberWindow* first = ui.window->Members();
    // Find a row of another member.
    int other = 1;
    while (other < 10 && ui.Results()->CellText(other, 3) == ui.Results()->CellText(0, 3)) ++other;
    QVERIFY(other < 10);
    const QString otherMember = ToQString(ToText(ui.Results()->CellText(other, 3)).substr(7));
    ui.ClickRow(other);
    QTRY_VERIFY(ui.window->Members()->List()->CellText(0, 0).contains(otherMember.left(otherMember.indexOf('.'))));
    QCOMPARE(ui.window->Members(), first);  // no second window
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
}

void ActivationTest::escapeClosesMemberWindowUntilTheNextActivation() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    QTest::keyClick(ui.window->Members()->List(), Qt::Key_Escape);
    QTRY_VERIFY(ui.window->Members() == nullptr);  // closed and gone
    QVERIFY(ui.window->isVisible());
    ui.ClickRow(1);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    QTRY_COMPARE(ui.window->Members()->pos(), DockedPlace(*ui.window));
    QTRY_VERIFY(ui.window->Members()->List()->RowCount() > 0);
}

void ActivationTest::arrowKeysActivateEachRow() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    // The member window is in before the key, and the list has the focus.
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    ui.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ui.window.get()));
    ui.Results()->setFocus(Qt::OtherFocusReason);
    site.ClearLog();
    QTest::keyClick(ui.Results(), Qt::Key_Down);
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    const std::string detail = ToText(ui.Results()->CellText(1, 2));
    QCOMPARE(ui.opener.opened[1], site.Root() + "s/" + detail.substr(5, detail.find('.') - 5));
    QTRY_COMPARE(CountTargets(site, "/member/"), 1);
    QCOMPARE(CountTargets(site, "/file/"), 1);
}

void ActivationTest::memberWindowStaysDocked() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    MemberWindow* members = ui.window->Members();
    ui.window->move(100, 120);
    QTRY_COMPARE(members->pos(), QPoint(100 + 717, 120));
    members->move(5, 5);  // dragged away, it springs back
    QTRY_COMPARE(members->pos(), QPoint(100 + 717, 120));
}

void ActivationTest::closingSearchWindowClosesMemberWindow() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    QSignalSpy closed(ui.window.get(), &SearchWindow::closed);
    ui.window->close();
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY(ui.window->Members() == nullptr);
}

QTEST_MAIN(ActivationTest)
#include "ActivationTest.moc"
