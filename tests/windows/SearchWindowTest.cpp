// SearchWindow as it is created, its clock and contact links, closing.

#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QSignalSpy>

#include "tests/windows/AppTestSupport.h"
#include "text/TextOps.h"
#include "windows/Captions.h"

using namespace trevolin;
using namespace trevolin::testing;

class SearchWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void captionsAndTexts();
    void controlGeometry_data();
    void controlGeometry();
    void listsAndFonts();
    void windowFlags();
    void clockTicks();
    void contactLabelsOpenOnPress();
    void escapeClosesEverything();
    void backgroundPressDragsTheWindow();
};

void SearchWindowTest::captionsAndTexts() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    // The title is compared whole, so any change to its version or account text fails here;
    // SecondCaption takes the same two account constants and differs only in its middle phrase.
    QCOMPARE(ui.window->windowTitle(),
             Q("Trevolin_V1.0版本_联系软件作者;By_Halvane_获取_QQ：1234567890 QQ：2345678901"));
    QCOMPARE(
        ToQString(SecondCaption(kAccount1, kAccount2)),
        Q("Trevolin_V1.0版本_后续更新请联系作者;By_Halvane_获取_QQ：1234567890 QQ：2345678901"));
    QCOMPARE(ui.KeywordBox()->text(), Q("C语言"));
    QCOMPARE(ui.Find<QGroupBox>("分组框1")->title(), Q("全网资源搜索神器"));
    QCOMPARE(ui.Find<QLabel>("搜索标签")->text(), Q("请输入需要查找的资源内容："));
    QCOMPARE(ui.Find<QPushButton>("全网搜索")->text(), Q("全网搜索资源"));
    // The clock label starts empty, and clockTicks shows that it is filled only later, by a timer.
    QCOMPARE(ui.Find<QLabel>("标签4")->text(), QString());
    QCOMPARE(ui.CountLabel()->text(), Q("当前找到资源数为："));
    QCOMPARE(ui.Find<QLabel>("标签1")->text(), Q("跳转到第"));
    // The page box and the page label stay empty because no search has run yet.
    QCOMPARE(ui.PageBox()->text(), QString());
    QCOMPARE(ui.Find<QLabel>("标签2")->text(), Q("页"));
    QCOMPARE(ui.Find<QPushButton>("跳转按钮")->text(), Q("跳转"));
    QCOMPARE(ui.PageLabel()->text(), QString());
    QCOMPARE(ui.Find<QPushButton>("下一页按钮")->text(), Q("下一页资源"));
    QCOMPARE(ui.Find<QLabel>("透明标签1")->text(), Q("联系并添加作者"));
    QCOMPARE(ui.Find<QLabel>("透明标签2")->text(), Q("获取更多更好玩儿的软件作者群"));
    QCOMPARE(ui.Results()->RowCount(), 0);
    // No member window exists on a fresh search window; Members() stays null until something opens
    // one.
    QVERIFY(ui.window->Members() == nullptr);
}

// The row tag doubles as the control's object name, so a failing row names the control that moved;
// the rectangles are in the group box's coordinates, not the window's.
void SearchWindowTest::controlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    const struct {
        const char* name;
        QRect geometry;
    } rows[] = {
        {"搜索标签", {22, 20, 152, 32}},  {"搜索框", {190, 20, 352, 32}},
        {"全网搜索", {545, 20, 149, 32}}, {"超级列表框1", {3, 58, 691, 186}},
        {"标签4", {14, 251, 272, 24}},    {"资源数", {14, 276, 191, 34}},
        {"标签1", {230, 278, 56, 32}},    {"页数_编辑框", {302, 276, 40, 32}},
        {"标签2", {358, 276, 16, 34}},    {"跳转按钮", {382, 276, 32, 32}},
        {"标签3", {424, 276, 163, 32}},   {"下一页按钮", {598, 271, 96, 32}},
        {"透明标签1", {18, 314, 96, 16}}, {"透明标签2", {127, 314, 176, 16}},
    };
    for (const auto& row : rows) QTest::newRow(row.name) << Q(row.name) << row.geometry;
}

void SearchWindowTest::controlGeometry() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    WindowUnderTest ui("http://127.0.0.1:9/");
    auto* group = ui.Find<QGroupBox>("分组框1");
    // Every listed control must be a direct child of the group box at (2, 4) sized 702×340, so its
    // geometry is checked relative to that box.
    QCOMPARE(group->geometry(), QRect(2, 4, 702, 340));
    // findChild searches recursively from the window, so a control nested deeper would also be
    // found; the parent comparison below rules that out.
    QWidget* control = ui.window->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), group);
    QCOMPARE(control->geometry(), geometry);
}

void SearchWindowTest::listsAndFonts() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    ReportList* list = ui.Results();
    const QStringList headings = {Q("资源名称"), Q("会员名称"), Q("资源分享地址"),
                                  Q("资源所属会员网盘全部资源")};
    // Pixel widths, indexed by column in the same order as the headings.
    const int widths[] = {160, 160, 180, 180};
    QCOMPARE(list->ColumnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(list->Heading(c), headings[c]);
        QCOMPARE(list->columnWidth(c), widths[c]);
    }
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(list->showGrid());
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The same highlight colour in the inactive and active groups keeps the selected row marked
    // when the window loses focus.
    QCOMPARE(list->palette().color(QPalette::Inactive, QPalette::Highlight),
             list->palette().color(QPalette::Active, QPalette::Highlight));

    QCOMPARE(list->font().pixelSize(), 12);
    QCOMPARE(list->font().weight(), QFont::Bold);
    QCOMPARE(ui.PageLabel()->font().pixelSize(), 12);
    QCOMPARE(ui.PageLabel()->font().weight(), QFont::Bold);
    QCOMPARE(ui.KeywordBox()->font().pixelSize(), 19);
    QCOMPARE(ui.KeywordBox()->font().weight(), QFont::Bold);
    // Only the count label is checked to stay in normal weight, so a bold font set on the whole
    // group box would fail here.
    QVERIFY(ui.CountLabel()->font().weight() != QFont::Bold);

    // The two contact links are told apart by their WindowText colour: red for the first, blue for
    // the second.
    QCOMPARE(ui.Find<QLabel>("透明标签1")->palette().color(QPalette::WindowText),
             QColor(255, 0, 0));
    QCOMPARE(ui.Find<QLabel>("透明标签2")->palette().color(QPalette::WindowText),
             QColor(0, 0, 255));
}

void SearchWindowTest::windowFlags() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    const Qt::WindowFlags flags = ui.window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(ui.window->windowType(), Qt::Tool);  // no task-bar entry
    // The layout's size at first and at least; the user may enlarge it.
    QCOMPARE(ui.window->size(), SearchWindow::kSize);
    QCOMPARE(ui.window->minimumSize(), SearchWindow::kSize);
    // QWIDGETSIZE_MAX in both directions means that no maximum size was set.
    QCOMPARE(ui.window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void SearchWindowTest::clockTicks() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    QLabel* clock = ui.Find<QLabel>("标签4");
    // The clock is filled by a timer, so the text is polled for up to 2.5 seconds; if it is still
    // empty after that, the timer never wrote to it.
    QTRY_VERIFY_WITH_TIMEOUT(!clock->text().isEmpty(), 2500);
    QVERIFY(clock->text().startsWith(Q("当前系统日期时间为：")));
    // Only the year is compared with the current date, so a minute or second that rolls over
    // between the tick and this read does not matter.
    const DateTime now = CurrentDateTime();
    QVERIFY2(clock->text().contains(QString::number(now.year) + Q("年")),
             qPrintable(clock->text()));
    // Fixed values pin the format: 2024-05-03 14:05:09 gives "5月3日14时5分9秒", with no zero padding
    // anywhere.
    QCOMPARE(ToQString(ClockText({2024, 5, 3, 14, 5, 9})),
             Q("当前系统日期时间为：2024年5月3日14时5分9秒"));
    // At exactly midnight, 0:00:00, the time part is left out and only the date remains.
    QCOMPARE(ToQString(ClockText({2024, 5, 3, 0, 0, 0})), Q("当前系统日期时间为：2024年5月3日"));
}

void SearchWindowTest::contactLabelsOpenOnPress() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    QTest::mousePress(ui.Find<QLabel>("透明标签1"), Qt::LeftButton);
    // opened and shown record each call, so each left press adds one entry to both.
    QCOMPARE(ui.opener.opened.size(), 1u);
    QCOMPARE(ToQString(ui.opener.opened[0]),
             Q("tencent://AddContact/?fromId=50&fromSubId=1&subcmd=all&uin=1234567890"));
    QCOMPARE(ui.notifier.shown.size(), 1u);
    QCOMPARE(ToQString(ui.notifier.shown[0]), Q("正在添加，请选择QQ"));

    QTest::mousePress(ui.Find<QLabel>("透明标签2"), Qt::LeftButton);
    QCOMPARE(ui.opener.opened.size(), 2u);
    QCOMPARE(ui.opener.opened[1], kGroupLink);
    // The group link also shows a notice, but its text is not checked here.
    QCOMPARE(ui.notifier.shown.size(), 2u);

    QTest::mousePress(ui.Find<QLabel>("透明标签2"), Qt::RightButton);
    // A right-button press leaves the count at two: only a left press opens a link.
    QCOMPARE(ui.opener.opened.size(), 2u);
}

void SearchWindowTest::escapeClosesEverything() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    // The spy is attached before the key press, so the closed signal is counted even if it is
    // emitted synchronously.
    QSignalSpy closed(ui.window.get(), &SearchWindow::closed);
    ui.window->activateWindow();
    ui.KeywordBox()->setFocus();
    // Escape goes to the keyword box, so the window has to be active to receive the key; the wait
    // covers the window manager's delay in activating it.
    QVERIFY(QTest::qWaitForWindowActive(ui.window.get()));
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Escape);
    // QTRY_COMPARE polls because the close may happen through a queued event rather than during
    // keyClick.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!ui.window->isVisible());
}

void SearchWindowTest::backgroundPressDragsTheWindow() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    // The window manager can apply a move later, so the test waits until the window really sits at
    // (100, 100) before dragging.
    ui.window->move(100, 100);
    QTRY_COMPARE(ui.window->pos(), QPoint(100, 100));
    // A spot of the group box with no control on it: its background.
    QWidget* group = ui.Find<QGroupBox>("分组框1");
    const QPoint spot(650, 320);
    // childAt returning null shows the press lands on the group box's background; a control under
    // the point would take the press itself.
    QVERIFY(group->childAt(spot) == nullptr);
    QTest::mousePress(group, Qt::LeftButton, {}, spot);
    QTest::mouseMove(group, spot + QPoint(30, 20));
    QTest::mouseRelease(group, Qt::LeftButton, {}, spot + QPoint(30, 20));
    // The window follows the drag offset: (100, 100) plus (30, 20) gives (130, 120).
    QTRY_COMPARE(ui.window->pos(), QPoint(130, 120));
}

// QTEST_MAIN creates the application and runs each private slot; the moc include is needed because
// a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(SearchWindowTest)
#include "SearchWindowTest.moc"
