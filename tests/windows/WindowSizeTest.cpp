// SearchWindow enlarged by the user: the list takes the room, the controls
// above it keep their places, those below keep to the bottom; room for a
// filter bar above the list; the frame kept for the next run unless no
// screen would show its title bar. Runs on two offscreen screens (1366x768
// and 1920x1080 right of it, with frames).

#include <QGroupBox>
#include <QScreen>
#include <QTemporaryDir>

#include "session/Settings.h"
#include "store/Store.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/FilterBar.h"
#include "windows/SavedFrame.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

const std::string kNoSite = "http://127.0.0.1:9/";

// How a control follows the window's size.
enum class Follows { Top, Bottom, Both };

std::shared_ptr<Store> OpenStore(const QTemporaryDir& dir) {
    return Store::Open(dir.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString()).store;
}

// What the store holds for the next run, once its queued writes are in.
std::string SavedFrame(const std::shared_ptr<Store>& store) {
    store->Flush();
    return Settings(store).Value(Settings::WindowFrame);
}

// Where a window with no frame saved stands: centred on the primary screen.
QPoint CentredPlace() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return area.center() -
           QPoint(SearchWindow::kSize.width() / 2, SearchWindow::kSize.height() / 2);
}

QRect Frame(const WindowUnderTest& ui) { return {ui.window->pos(), ui.window->size()}; }

}  // namespace

Q_DECLARE_METATYPE(Follows)

class WindowSizeTest : public QObject {
    Q_OBJECT

  private slots:
    void controlsFollowTheirEdges_data();
    void controlsFollowTheirEdges();
    void filterBarTakesItsHeightFromTheList_data();
    void filterBarTakesItsHeightFromTheList();
    void frameIsKeptForTheNextRun();
    void savedFrameIsRestoredWhereItCanBeGrabbed_data();
    void savedFrameIsRestoredWhereItCanBeGrabbed();
};

void WindowSizeTest::controlsFollowTheirEdges_data() {
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("size");
    const QSize least = SearchWindow::kSize;
    QTest::newRow("wider and taller") << QSize(1000, 600) << QSize(1000, 600);
    QTest::newRow("wider only") << QSize(900, 346) << QSize(900, 346);
    QTest::newRow("taller only") << QSize(706, 500) << QSize(706, 500);
    QTest::newRow("smaller: the least size") << QSize(500, 200) << least;
    QTest::newRow("narrower, taller") << QSize(600, 450) << QSize(706, 450);
}

void WindowSizeTest::controlsFollowTheirEdges() {
    QFETCH(QSize, asked);
    QFETCH(QSize, size);
    const struct {
        const char* name;
        Follows follows;
    } controls[] = {
        {"分组框1", Follows::Both},       {"搜索标签", Follows::Top},
        {"搜索框", Follows::Top},         {"全网搜索", Follows::Top},
        {"超级列表框1", Follows::Both},   {"标签4", Follows::Bottom},
        {"资源数", Follows::Bottom},      {"标签1", Follows::Bottom},
        {"页数_编辑框", Follows::Bottom}, {"标签2", Follows::Bottom},
        {"跳转按钮", Follows::Bottom},    {"标签3", Follows::Bottom},
        {"下一页按钮", Follows::Bottom},  {"透明标签1", Follows::Bottom},
        {"透明标签2", Follows::Bottom},
    };
    WindowUnderTest ui(kNoSite);
    QCOMPARE(ui.window->size(), SearchWindow::kSize);
    std::vector<QRect> before;
    for (const auto& control : controls) {
        QWidget* widget = ui.Find<QWidget>(control.name);
        QVERIFY2(widget != nullptr, control.name);
        before.push_back(widget->geometry());
    }

    ui.window->resize(asked);
    QTRY_COMPARE(ui.window->size(), size);
    const int wider = size.width() - SearchWindow::kSize.width();
    const int taller = size.height() - SearchWindow::kSize.height();
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const QRect was = before[i];
        QRect expected = was;
        if (controls[i].follows == Follows::Bottom) expected = was.translated(0, taller);
        if (controls[i].follows == Follows::Both) expected = was.adjusted(0, 0, wider, taller);
        const QRect now = ui.Find<QWidget>(controls[i].name)->geometry();
        QVERIFY2(now == expected,
                 qPrintable(Q(controls[i].name) + Q(" at ") + QVariant(now).toString()));
    }
    // The titles' column takes the extra width, in both lists.
    for (ReportList* list : {ui.Results(), ui.window->LoadedResults()}) {
        QCOMPARE(list->columnWidth(1), 160 + wider);
        QCOMPARE(list->columnWidth(2), 180);
    }
    // Back at the default size, every control is where it was.
    ui.window->resize(SearchWindow::kSize);
    QTRY_COMPARE(ui.window->size(), SearchWindow::kSize);
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        QCOMPARE(ui.Find<QWidget>(controls[i].name)->geometry(), before[i]);
    }
    QCOMPARE(ui.Results()->columnWidth(1), 160);
}

void WindowSizeTest::filterBarTakesItsHeightFromTheList_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("default size") << SearchWindow::kSize;
    QTest::newRow("enlarged") << QSize(906, 446);
}

void WindowSizeTest::filterBarTakesItsHeightFromTheList() {
    QFETCH(QSize, size);
    // The page's list for this size, in the group box.
    const QRect list = QRect(3, 58, 691, 186)
                           .adjusted(0, 0, size.width() - SearchWindow::kSize.width(),
                                     size.height() - SearchWindow::kSize.height());
    WindowUnderTest ui(kNoSite);
    ui.window->resize(size);
    QTRY_COMPARE(ui.window->size(), size);
    // The bar and its list are made when the bar first opens.
    QVERIFY(ui.Find<QWidget>("filterBar") == nullptr);
    ui.window->ShowFilterBar(true);
    auto* bar = ui.Find<QWidget>("filterBar");
    auto* loaded = ui.Find<QWidget>("loadedResults");
    QVERIFY(bar != nullptr && loaded != nullptr);
    QVERIFY(bar->isVisible() && loaded->isVisible());
    QCOMPARE(bar->geometry(), QRect(list.topLeft(), QSize(list.width(), FilterBar::kHeight)));
    QCOMPARE(loaded->geometry(), list.adjusted(0, FilterBar::kHeight, 0, 0));
    // Enlarged with the bar open: the bar widens, the list below it grows.
    ui.window->resize(size + QSize(50, 40));
    QTRY_COMPARE(loaded->geometry(), list.adjusted(0, FilterBar::kHeight, 50, 40));
    QCOMPARE(bar->geometry(), QRect(list.topLeft(), QSize(list.width() + 50, FilterBar::kHeight)));

    // Closed, the page's list has all the room back.
    ui.window->ShowFilterBar(false);
    QVERIFY(ui.Results()->isVisible());
    QCOMPARE(ui.Results()->geometry(), list.adjusted(0, 0, 50, 40));
}

void WindowSizeTest::frameIsKeptForTheNextRun() {
    QTemporaryDir data;
    const std::shared_ptr<Store> store = OpenStore(data);
    {
        // Neither moved nor resized: the next run centres it again.
        WindowUnderTest first(kNoSite, false, store);
        QCOMPARE(first.window->pos(), CentredPlace());
        first.window->close();
    }
    QCOMPARE(SavedFrame(store), std::string());

    const QRect moved(1500, 100, 900, 500);  // on the second screen
    {
        WindowUnderTest second(kNoSite, false, store);
        QCOMPARE(second.window->pos(), CentredPlace());
        second.window->move(moved.topLeft() + QPoint(-20, 0));
        second.window->move(moved.topLeft());
        second.window->resize(moved.size());
        // Kept once the drag rests, not at every step, and without closing.
        QCOMPARE(SavedFrame(store), std::string());
        QTRY_COMPARE(SavedFrame(store), std::string("1500,100,900,500"));
    }
    {
        WindowUnderTest third(kNoSite, false, OpenStore(data));
        QTRY_COMPARE(Frame(third), moved);
        QCOMPARE(third.window->screen()->name(), Q("1920x1080"));
        // Closing keeps the frame it has then.
        third.window->resize(800, 400);
        QTRY_COMPARE(third.window->size(), QSize(800, 400));
        third.window->close();
    }
    QCOMPARE(SavedFrame(store), std::string("1500,100,800,400"));
}

void WindowSizeTest::savedFrameIsRestoredWhereItCanBeGrabbed_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QRect>("frame");  // a null rectangle: centred, at the size saved if any
    QTest::newRow("on the first screen") << Q("30,40,760,420") << QRect(30, 40, 760, 420);
    QTest::newRow("on the second screen") << Q("2000,600,706,346") << QRect(2000, 600, 706, 346);
    QTest::newRow("across both screens") << Q("1000,50,706,346") << QRect(1000, 50, 706, 346);
    QTest::newRow("smaller than the least size") << Q("30,40,300,200") << QRect(30, 40, 706, 346);
    QTest::newRow("100 pixels of the title bar on the screen")
        << Q("-606,40,706,346") << QRect(-606, 40, 706, 346);
    QTest::newRow("below the first screen, left of the second") << Q("100,900,706,346") << QRect();
    QTest::newRow("far away") << Q("9000,9000,706,346") << QRect();
    QTest::newRow("far away, larger: the size stays") << Q("9000,9000,800,400") << QRect();
    QTest::newRow("title bar above the screens") << Q("30,-200,706,346") << QRect();
    QTest::newRow("99 pixels of the title bar on the screen") << Q("-607,40,706,346") << QRect();
    QTest::newRow("no frame") << Q("30,40,706") << QRect();
    QTest::newRow("no size") << Q("30,40,0,346") << QRect();
    QTest::newRow("not numbers") << Q("a,b,c,d") << QRect();
}

void WindowSizeTest::savedFrameIsRestoredWhereItCanBeGrabbed() {
    QFETCH(QString, saved);
    QFETCH(QRect, frame);
    QTemporaryDir data;
    {
        const std::shared_ptr<Store> store = OpenStore(data);
        Settings(store).Set(Settings::WindowFrame, saved.toStdString());
    }
    WindowUnderTest ui(kNoSite, false, OpenStore(data));
    if (frame.isNull()) {
        // A place on no screen is forgotten; a readable size is kept.
        const std::optional<QRect> read = ParseSavedFrame(saved.toStdString());
        const QSize size =
            read ? read->size().expandedTo(SearchWindow::kSize) : SearchWindow::kSize;
        QCOMPARE(Frame(ui).size(), size);
        if (size == SearchWindow::kSize) QCOMPARE(Frame(ui).topLeft(), CentredPlace());
    } else {
        QCOMPARE(Frame(ui), frame);
    }
}

QTEST_MAIN(WindowSizeTest)
#include "WindowSizeTest.moc"
