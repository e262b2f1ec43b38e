// MemberWindow stays on the screen: beside SearchWindow on the right where
// that fits, else on its left side, else pushed inside the screen's
// available area. The rule alone over screens and places, then the two
// windows on two offscreen screens (1366x768 and 1920x1080 side by side,
// with frames), moved around.

#include "site/SampleSite.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/MemberDock.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

constexpr QSize kSearchFrame{706, 371};  // the layout's outer size, title bar included
constexpr QSize kMemberFrame{342, 369};  // no title bar, no border

QRect SearchAt(int x, int y) { return {QPoint(x, y), kSearchFrame}; }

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
    void memberWindowStaysOnTheScreen_data();
    void memberWindowStaysOnTheScreen();
    void memberWindowFollowsAResize_data();
    void memberWindowFollowsAResize();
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
    // Neither fits: inside the area, over SearchWindow.
    QTest::newRow("1366x768, centred (22 px past): inside")
        << small << SearchAt(330, 198) << QPoint(1024, 198);
    QTest::newRow("1366x768, left side one pixel past: inside")
        << small << SearchAt(352, 198) << QPoint(1024, 198);
    QTest::newRow("no screen known: right") << QRect() << SearchAt(2000, 900) << QPoint(2717, 900);
    QTest::newRow("narrower than the window")
        << QRect(0, 0, 300, 300) << SearchAt(0, 0) << QPoint(0, 0);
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
        << second << SearchAt(2250, 198) << QPoint(2944, 198);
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
}

void MemberDockTest::memberWindowStaysOnTheScreen_data() {
    // Offscreen frames are 2 pixels wide: SearchWindow's frame is 710 x 350.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QPoint>("search");  // its frame's corner, on the screen
    QTest::addColumn<QPoint>("member");  // on the same screen

    QTest::newRow("1366x768, centred") << Q("1366x768") << QPoint(328, 209) << QPoint(1024, 209);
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
        << Q("1366x768") << QPoint(0, 209) << QSize(1106, 346) << QPoint(1024, 209);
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

QTEST_MAIN(MemberDockTest)
#include "MemberDockTest.moc"
