// MemberWindow stays on the screen: beside SearchWindow on the right where
// that fits, else on its left side, else pushed inside the screen's
// available area - never over SearchWindow's title bar. The rule alone over
// screens and places, then the two windows on two offscreen screens
// (1366x768 and 1920x1080 side by side, with frames), moved around,
// maximised and minimised.

#include "site/SampleSite.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/MemberDock.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

constexpr QSize kSearchFrame{706, 371};  // the layout's outer size, title bar included
constexpr QSize kMemberFrame{342, 369};  // no title bar, no border

QRect SearchAt(int x, int y) { return {QPoint(x, y), kSearchFrame}; }

// The strip at the top of a frame that MemberWindow must leave free.
QRect TitleStrip(const QRect& frame, int titleBar) {
    return {frame.topLeft(), QSize(frame.width(), std::max(titleBar, kLeastTitleBarHeight))};
}
// The same of a window on the screen: offscreen frames have no title bar of
// their own, so the strip is as tall as the least one kept free.
QRect TitleStrip(const QWidget& window) {
    return TitleStrip(window.frameGeometry(), window.geometry().top() - window.frameGeometry().top());
}

QScreen* ScreenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name) return screen;
    }
    return nullptr;
}

}  // namespace

class MemberDockTest : public QObject {
    Q_OBJECT

  private slots:
    void placeFollowsTheRule_data();
    void placeFollowsTheRule();
    void placeLeavesTheTitleBarFree_data();
    void placeLeavesTheTitleBarFree();
    void memberWindowStaysOnTheScreen_data();
    void memberWindowStaysOnTheScreen();
    void memberWindowFollowsAResize_data();
    void memberWindowFollowsAResize();
    void memberWindowNeverCoversTheTitleBar_data();
    void memberWindowNeverCoversTheTitleBar();
    void memberWindowGoesWithAMinimisedSearchWindow();
};

void MemberDockTest::placeFollowsTheRule_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("search");
    QTest::addColumn<QPoint>("member");

    const QRect small(0, 0, 1366, 768);
    const QRect large(0, 0, 1920, 1080);
    // Right of SearchWindow: its left edge + 342 + 375, tops level.
    QTest::newRow("1920x1080, centred: right") << large << SearchAt(607, 354) << QPoint(1324, 354);
    QTest::newRow("1366x768, at the left edge: right")
        << small << SearchAt(0, 198) << QPoint(717, 198);
    QTest::newRow("1366x768, right side touches the edge")
        << small << SearchAt(307, 198) << QPoint(1024, 198);
    // Where the right side leaves the screen, the left side, 11 pixels apart.
    QTest::newRow("1366x768, at the right edge: left")
        << small << SearchAt(660, 198) << QPoint(307, 198);
    QTest::newRow("1366x768, left side touches the edge")
        << small << SearchAt(353, 198) << QPoint(0, 198);
    QTest::newRow("1920x1080, moved right (239 px past): left")
        << large << SearchAt(1100, 354) << QPoint(747, 354);
    // Neither fits: inside the area, over SearchWindow but below its title bar.
    QTest::newRow("1366x768, centred (22 px past): inside")
        << small << SearchAt(330, 198) << QPoint(1024, 230);
    QTest::newRow("1366x768, left side one pixel past: inside")
        << small << SearchAt(352, 198) << QPoint(1024, 230);
    QTest::newRow("no screen known: right") << QRect() << SearchAt(2000, 900) << QPoint(2717, 900);
    QTest::newRow("narrower than the window")
        << QRect(0, 0, 300, 300) << SearchAt(0, 0) << QPoint(0, 32);
    // Near the top or bottom: the side that fits across, its top inside.
    QTest::newRow("1920x1080, at the top") << large << SearchAt(607, 0) << QPoint(1324, 0);
    QTest::newRow("1920x1080, above the top") << large << SearchAt(607, -40) << QPoint(1324, 0);
    QTest::newRow("1920x1080, at the bottom") << large << SearchAt(607, 709) << QPoint(1324, 709);
    QTest::newRow("1920x1080, below the bottom")
        << large << SearchAt(607, 900) << QPoint(1324, 711);
    QTest::newRow("1920x1080, right and below the bottom")
        << large << SearchAt(1100, 900) << QPoint(747, 711);
    QTest::newRow("panel at the top, window under it")
        << QRect(0, 28, 1366, 740) << SearchAt(0, 10) << QPoint(717, 28);
    // Screens that do not start at the desktop's origin.
    const QRect second(1920, 0, 1366, 768);
    QTest::newRow("second screen, at its left edge: right")
        << second << SearchAt(1920, 198) << QPoint(2637, 198);
    QTest::newRow("second screen, centred: inside")
        << second << SearchAt(2250, 198) << QPoint(2944, 230);
    QTest::newRow("screen left of the first, at its right edge: left")
        << QRect(-1366, 0, 1366, 768) << SearchAt(-706, 198) << QPoint(-1059, 198);
}

void MemberDockTest::placeFollowsTheRule() {
    QFETCH(QRect, available);
    QFETCH(QRect, search);
    QFETCH(QPoint, member);
    const QPoint place = MemberDockPlace(search, kMemberFrame, available);
    QCOMPARE(place, member);
    if (available.width() >= kMemberFrame.width() && available.height() >= kMemberFrame.height())
        QVERIFY(available.contains(QRect(place, kMemberFrame)));
    QVERIFY(!QRect(place, kMemberFrame).intersects(TitleStrip(search, 0)));
}

void MemberDockTest::placeLeavesTheTitleBarFree_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("search");
    QTest::addColumn<int>("widened");
    QTest::addColumn<int>("titleBar");  // as the window manager frames it; 0 when unknown
    QTest::addColumn<QPoint>("member");

    const QRect small(0, 0, 1366, 768);
    const QRect panels(0, 28, 1366, 700);  // a panel above and one below
    // Neither side fits: just below the title bar, however tall it is.
    QTest::newRow("centred, title bar unknown")
        << small << SearchAt(330, 198) << 0 << 0 << QPoint(1024, 230);
    QTest::newRow("centred, 37 px title bar")
        << small << SearchAt(330, 198) << 0 << 37 << QPoint(1024, 235);
    QTest::newRow("at the top") << small << SearchAt(330, 0) << 0 << 30 << QPoint(1024, 32);
    QTest::newRow("above the top, the title bar half out")
        << small << SearchAt(330, -16) << 0 << 32 << QPoint(1024, 16);
    QTest::newRow("maximised")
        << small << QRect(0, 0, 1366, 768) << 656 << 30 << QPoint(1024, 32);
    QTest::newRow("maximised under a panel")
        << panels << QRect(0, 28, 1366, 700) << 656 << 37 << QPoint(1024, 65);
    // No room below the title bar: above SearchWindow, its bottom on its top.
    QTest::newRow("at the bottom") << small << SearchAt(330, 397) << 0 << 30 << QPoint(1024, 28);
    QTest::newRow("half below the bottom")
        << small << SearchAt(330, 600) << 0 << 30 << QPoint(1024, 231);
    QTest::newRow("low, over the bottom panel")
        << panels << SearchAt(330, 400) << 0 << 0 << QPoint(1024, 31);
    // Room for neither: below the title bar, leaving the area at the bottom.
    QTest::newRow("between the two, no room for either")
        << small << SearchAt(330, 368) << 0 << 0 << QPoint(1024, 400);
    // Beside SearchWindow nothing is over its title bar: the tops stay level.
    QTest::newRow("right side fits") << small << SearchAt(0, 0) << 0 << 30 << QPoint(717, 0);
    QTest::newRow("left side fits") << small << SearchAt(660, 0) << 0 << 30 << QPoint(307, 0);
}

void MemberDockTest::placeLeavesTheTitleBarFree() {
    QFETCH(QRect, available);
    QFETCH(QRect, search);
    QFETCH(int, widened);
    QFETCH(int, titleBar);
    QFETCH(QPoint, member);
    const QPoint place = MemberDockPlace(search, kMemberFrame, available, widened, titleBar);
    QCOMPARE(place, member);
    QVERIFY(!QRect(place, kMemberFrame).intersects(TitleStrip(search, titleBar)));
}

void MemberDockTest::memberWindowStaysOnTheScreen_data() {
    // Offscreen frames are 2 pixels wide: SearchWindow's frame is 710 x 350.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QPoint>("search");  // its frame's corner, on the screen
    QTest::addColumn<QPoint>("member");  // on the same screen

    // Over SearchWindow, below the title bar it leaves free.
    QTest::newRow("1366x768, centred") << Q("1366x768") << QPoint(328, 209) << QPoint(1024, 241);
    QTest::newRow("1366x768, at the left edge")
        << Q("1366x768") << QPoint(0, 209) << QPoint(717, 209);
    QTest::newRow("1366x768, at the right edge")
        << Q("1366x768") << QPoint(656, 209) << QPoint(303, 209);
    QTest::newRow("1920x1080, centred") << Q("1920x1080") << QPoint(605, 365) << QPoint(1322, 365);
    QTest::newRow("1920x1080, moved right")
        << Q("1920x1080") << QPoint(1100, 365) << QPoint(747, 365);
    QTest::newRow("1920x1080, at the bottom")
        << Q("1920x1080") << QPoint(605, 730) << QPoint(1322, 711);
}

void MemberDockTest::memberWindowStaysOnTheScreen() {
    QFETCH(QString, screen);
    QFETCH(QPoint, search);
    QFETCH(QPoint, member);
    QScreen* on = ScreenNamed(screen);
    QVERIFY2(on != nullptr, "the test runs on the offscreen screens of screens/two-screens.json");
    const QPoint origin = on->geometry().topLeft();

    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    MemberWindow* members = ui.window->Members();

    // Dragged there from the other screen: the member window follows.
    QScreen* other = ScreenNamed(screen == Q("1366x768") ? Q("1920x1080") : Q("1366x768"));
    ui.window->move(other->geometry().topLeft() + QPoint(40, 40));
    QTRY_COMPARE(ui.window->screen(), other);
    QTRY_VERIFY(other->availableGeometry().contains(members->frameGeometry()));
    ui.window->move(origin + search);
    QTRY_COMPARE(ui.window->screen(), on);
    QTRY_COMPARE(members->frameGeometry().topLeft(), origin + member);
    QVERIFY(on->availableGeometry().contains(members->frameGeometry()));
    // Dragged away by itself, it springs back.
    members->move(origin + QPoint(5, 5));
    QTRY_COMPARE(members->frameGeometry().topLeft(), origin + member);
}

void MemberDockTest::memberWindowFollowsAResize_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QPoint>("search");  // its frame's corner, on the screen
    QTest::addColumn<QSize>("size");     // SearchWindow's client area
    QTest::addColumn<QPoint>("member");  // on the same screen

    // Right of the wider window: as far past its new right edge as before.
    QTest::newRow("1920x1080, 300 wider")
        << Q("1920x1080") << QPoint(100, 365) << QSize(1006, 346) << QPoint(1117, 365);
    QTest::newRow("1366x768, 200 wider")
        << Q("1366x768") << QPoint(0, 209) << QSize(906, 346) << QPoint(917, 209);
    // The right side no longer fits: the left side, as on a move.
    QTest::newRow("1920x1080, 300 wider, right no longer fits")
        << Q("1920x1080") << QPoint(700, 365) << QSize(1006, 346) << QPoint(347, 365);
    QTest::newRow("1366x768, 400 wider, neither side fits")
        << Q("1366x768") << QPoint(0, 209) << QSize(1106, 346) << QPoint(1024, 241);
    // Taller only: tops stay level, the member window stays.
    QTest::newRow("1920x1080, 200 taller")
        << Q("1920x1080") << QPoint(100, 365) << QSize(706, 546) << QPoint(817, 365);
}

void MemberDockTest::memberWindowFollowsAResize() {
    QFETCH(QString, screen);
    QFETCH(QPoint, search);
    QFETCH(QSize, size);
    QFETCH(QPoint, member);
    QScreen* on = ScreenNamed(screen);
    QVERIFY2(on != nullptr, "the test runs on the offscreen screens of screens/two-screens.json");
    const QPoint origin = on->geometry().topLeft();

    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.window->move(origin + search);
    QTRY_COMPARE(ui.window->screen(), on);
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    MemberWindow* members = ui.window->Members();
    QTRY_COMPARE(members->frameGeometry().topLeft(), origin + search + QPoint(717, 0));

    ui.window->resize(size);
    QTRY_COMPARE(members->frameGeometry().topLeft(), origin + member);
    QVERIFY(on->availableGeometry().contains(members->frameGeometry()));
    // Back at the default size, back at its own place.
    ui.window->resize(SearchWindow::kSize);
    QTRY_COMPARE(members->frameGeometry().topLeft(), origin + search + QPoint(717, 0));
}

void MemberDockTest::memberWindowNeverCoversTheTitleBar_data() {
    QTest::addColumn<QPoint>("search");  // its frame's corner on the 1366x768 screen
    QTest::addColumn<bool>("maximised");
    QTest::newRow("centred") << QPoint(328, 209) << false;
    QTest::newRow("maximised") << QPoint(328, 209) << true;
    QTest::newRow("at the left edge") << QPoint(0, 209) << false;
    QTest::newRow("at the right edge") << QPoint(656, 209) << false;
    QTest::newRow("at the top") << QPoint(328, 0) << false;
    QTest::newRow("at the bottom") << QPoint(328, 418) << false;
    QTest::newRow("top left corner") << QPoint(0, 0) << false;
    QTest::newRow("bottom right corner") << QPoint(656, 418) << false;
    QTest::newRow("half the title bar above the screen") << QPoint(328, -16) << false;
}

void MemberDockTest::memberWindowNeverCoversTheTitleBar() {
    QFETCH(QPoint, search);
    QFETCH(bool, maximised);
    QScreen* on = ScreenNamed(Q("1366x768"));
    QVERIFY2(on != nullptr, "the test runs on the offscreen screens of screens/two-screens.json");

    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.window->move(on->geometry().topLeft() + search);
    QTRY_COMPARE(ui.window->screen(), on);
    if (maximised) {
        ui.window->showMaximized();
        QTRY_COMPARE(ui.window->frameGeometry().width(), on->availableGeometry().width());
    }
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    const QRect member = ui.window->Members()->frameGeometry();
    QVERIFY2(!member.intersects(TitleStrip(*ui.window)),
             qPrintable(QStringLiteral("member window at %1,%2").arg(member.x()).arg(member.y())));
    QVERIFY(on->availableGeometry().contains(member));
}

void MemberDockTest::memberWindowGoesWithAMinimisedSearchWindow() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    QPointer<MemberWindow> members = ui.window->Members();
    const QPoint docked = members->pos();

    ui.window->showMinimized();
    QTRY_VERIFY(!members->isVisible());
    ui.window->showNormal();
    QTRY_VERIFY(members->isVisible());
    QCOMPARE(members->pos(), docked);
    QCOMPARE(ui.window->Members(), members.data());

    // A member page answered while SearchWindow is minimised waits for it too.
    ui.window->showMinimized();
    QTRY_VERIFY(!members->isVisible());
    int other = 1;  // a row of another member
    while (other < 10 && ui.Results()->CellText(other, 3) == ui.Results()->CellText(0, 3)) ++other;
    QVERIFY(other < 10);
    const QString first = members->List()->CellText(0, 0);
    ui.Results()->Open(other);
    QTRY_VERIFY(members->List()->RowCount() > 0 && members->List()->CellText(0, 0) != first);
    QTest::qWait(50);
    QVERIFY(!members->isVisible());
    ui.window->showNormal();
    QTRY_VERIFY(members->isVisible());
    QCOMPARE(members->pos(), docked);

    // Once closed, it stays closed through a minimise and a restore.
    members->close();
    QTRY_VERIFY(members.isNull());
    ui.window->showMinimized();
    ui.window->showNormal();
    QTest::qWait(50);
    QVERIFY(ui.window->Members() == nullptr);
}

QTEST_MAIN(MemberDockTest)
#include "MemberDockTest.moc"
