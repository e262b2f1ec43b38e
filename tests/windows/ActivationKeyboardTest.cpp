// Opening result rows from the keyboard: the focus must rest on a row before
// it opens, Enter opens at once, Tab leaves the list.

#include <QApplication>

#include "tests/windows/AppTestSupport.h"
#include "site/SampleSite.h"
#include "windows/RepeatedOpenGuard.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

void SearchAndFocusList(const WindowUnderTest& ui, const QString& keyword) {
    ui.SearchFor(keyword);
    QTRY_COMPARE(ui.Results()->RowCount(), 10);
    QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
    ui.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ui.window.get()));
}

}  // namespace

class ActivationKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void focusArrivingByTabOpensNothing();
    void arrowKeysOpenWhereTheFocusRests();
    void enterOpensTheFocusedRowAgain();
    void clickDuringTheRestOpensAtOnce();
    void tabLeavesEitherList_data();
    void tabLeavesEitherList();
};

void ActivationKeyboardTest::focusArrivingByTabOpensNothing() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndFocusList(ui, Q("abc"));
    ui.Find<QPushButton>("全网搜索")->setFocus();
    QTest::keyClick(ui.Find<QPushButton>("全网搜索"), Qt::Key_Tab);
    QTRY_VERIFY(ui.Results()->hasFocus());
    QTest::qWait(2 * ReportList::kRestMs);
    QVERIFY(ui.opener.opened.empty());
    QCOMPARE(ui.Results()->CurrentRow(), -1);
    QCOMPARE(site.RequestedTargets().size(), 1u);  // the search only
}

void ActivationKeyboardTest::arrowKeysOpenWhereTheFocusRests() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndFocusList(ui, Q("abc"));
    ui.ClickRow(0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    // The member window is in before the keys, and the list has the focus.
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    ui.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ui.window.get()));
    ui.Results()->setFocus(Qt::OtherFocusReason);
    // Down, Down, Down, Up, End, Page Up, Down: the focus stops on row 1.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End,
                        Qt::Key_PageUp, Qt::Key_Down}) {
        QTest::keyClick(ui.Results(), key);
    }
    QCOMPARE(ui.Results()->CurrentRow(), 1);
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    QCOMPARE(ui.opener.opened[1], ShareLinkOfRow(ui, site.Root(), 1));
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 2u);
    // Moving away and back before the focus rests opens nothing new.
    QTest::keyClick(ui.Results(), Qt::Key_Down);
    QTest::keyClick(ui.Results(), Qt::Key_Up);
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 2u);
    // Nor does a row the focus passes on its way out of the list.
    ui.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ui.window.get()));
    ui.Results()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(ui.Results()->hasFocus());
    QTest::keyClick(ui.Results(), Qt::Key_Down);
    QTest::keyClick(ui.Results(), Qt::Key_Tab);
    QVERIFY(!ui.Results()->hasFocus());
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 2u);
}

void ActivationKeyboardTest::enterOpensTheFocusedRowAgain() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    // The same link opens again only after a pause, measured on this clock.
    ManualClock clock;
    ui.window->findChild<RepeatedOpenGuard*>()->SetClock(clock.Reader());
    SearchAndFocusList(ui, Q("abc"));
    ui.ClickRow(3);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    clock.Advance(RepeatedOpenGuard::kRepeatMs);
    QTest::keyClick(ui.Results(), Qt::Key_Return);
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    clock.Advance(RepeatedOpenGuard::kRepeatMs);
    QTest::keyClick(ui.Results(), Qt::Key_Enter);  // the keypad's
    QTRY_COMPARE(ui.opener.opened.size(), 3u);
    for (const Text& link : ui.opener.opened) QCOMPARE(link, ShareLinkOfRow(ui, site.Root(), 3));
    // Enter does not wait for the focus to rest.
    QTest::keyClick(ui.Results(), Qt::Key_Down);
    QTest::keyClick(ui.Results(), Qt::Key_Return);
    QTRY_COMPARE(ui.opener.opened.size(), 4u);
    QCOMPARE(ui.opener.opened[3], ShareLinkOfRow(ui, site.Root(), 4));
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 4u);
}

void ActivationKeyboardTest::clickDuringTheRestOpensAtOnce() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndFocusList(ui, Q("abc"));
    ui.ClickRow(0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QTest::keyClick(ui.Results(), Qt::Key_Down);
    ui.ClickRow(1);  // the row the focus is resting on
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    QCOMPARE(ui.opener.opened[1], ShareLinkOfRow(ui, site.Root(), 1));
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 2u);
}

void ActivationKeyboardTest::tabLeavesEitherList_data() {
    QTest::addColumn<bool>("memberList");
    QTest::addColumn<bool>("backwards");
    QTest::newRow("result list, Tab") << false << false;
    QTest::newRow("result list, Shift+Tab") << false << true;
    QTest::newRow("member list, Tab") << true << false;
    QTest::newRow("member list, Shift+Tab") << true << true;
}

void ActivationKeyboardTest::tabLeavesEitherList() {
    QFETCH(bool, memberList);
    QFETCH(bool, backwards);
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndFocusList(ui, Q("abc"));
    ui.ClickRow(2);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->List()->RowCount() > 1);
    ReportList* list = memberList ? ui.window->Members()->List() : ui.Results();
    list->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list->window()));
    list->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(list->hasFocus());
    if (memberList) list->setCurrentIndex(list->model()->index(0, 0));
    const QModelIndex before = list->currentIndex();
    QTest::keyClick(list, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    if (!memberList) {
        QTRY_VERIFY(!list->hasFocus());
    } else {
        // The member window has nothing else to focus; the cell stays put.
        QCOMPARE(list->currentIndex(), before);
    }
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 1u);
}

QTEST_MAIN(ActivationKeyboardTest)
#include "ActivationKeyboardTest.moc"
