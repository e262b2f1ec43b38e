// What a user without a mouse, or without results yet, still reaches: the
// row menu by Shift+F10 as by the Menu key, 筛选… and 设置… from a list with no
// row under the pointer, the prefilled keyword that typing replaces, and a
// filter bar drop-down that Esc closes by itself.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QSignalSpy>
#include <QStyleHints>

#include "site/SampleSite.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/FilterBar.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// Looks the menu up by its object name, so it is null until a list with no rows has first asked
// for a menu; the test checks for that before using it.
QMenu* EmptyListMenu(const WindowUnderTest& ui) { return ui.Find<QMenu>("emptyListMenu"); }

// Right-clicks the list at `at`, in its viewport's coordinates.
void RightClick(ReportList* list, QPoint at) {
    // The press and release alone raise no context menu event, so one is sent by hand between
    // them, with the point in both viewport and global coordinates, as a real right-click delivers
    // it.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &menu);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
}

}  // namespace

class KeyboardPathsTest : public QObject {
    Q_OBJECT

  private slots:
    void shiftF10OpensTheRowMenu_data();
    void shiftF10OpensTheRowMenu();
    void anEmptyListOffersFilterAndSettings_data();
    void anEmptyListOffersFilterAndSettings();
    void prefilledKeywordIsReplacedByTyping_data();
    void prefilledKeywordIsReplacedByTyping();
    void escapeInAFilterDropDownClosesItOnly_data();
    void escapeInAFilterDropDownClosesItOnly();
};

void KeyboardPathsTest::shiftF10OpensTheRowMenu_data() {
    QTest::addColumn<QString>("list");
    QTest::newRow("page list") << Q("page");
    QTest::newRow("filter bar's list") << Q("loaded");
    QTest::newRow("member list") << Q("member");
}

// Each row covers one list with its own way to the menu: the page list, the filter bar's list over
// every loaded page, and the member list that clicking row 6 fills.
void KeyboardPathsTest::shiftF10OpensTheRowMenu() {
    QFETCH(QString, list);
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(6);
    // The member case uses row 2, so the wait is for more than two rows, not just for the list to
    // exist.
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->List()->RowCount() > 2);
    // Emptied first, so the compare sees only what this run's copy action put there.
    QGuiApplication::clipboard()->clear();

    if (list == Q("member")) {
        ReportList* shares = ui.window->Members()->List();
        shares->setCurrentIndex(shares->model()->index(2, 0));
        QTest::keyClick(shares, Qt::Key_F10, Qt::ShiftModifier);
        // The member list has its own menu and action under the members widget, not the result
        // menu the other two lists share.
        auto* menu = ui.window->Members()->findChild<QMenu*>(Q("shareMenu"));
        QTRY_VERIFY(menu->isVisible());
        ui.window->Members()->findChild<QAction*>(Q("copyShareLink"))->trigger();
        menu->hide();
        QCOMPARE(QGuiApplication::clipboard()->text(), shares->CellText(2, 1));
        return;
    }
    ReportList* rows = ui.Results();
    if (list == Q("loaded")) {
        ui.window->ShowFilterBar(true);
        rows = ui.window->LoadedResults();
        QTRY_COMPARE(rows->model()->rowCount(), 10);
        // The bar's list has its own current row, so it is set to 6 by hand to match the row the
        // page list got from the click.
        rows->setCurrentIndex(rows->model()->index(6, 0));
    }
    QCOMPARE(rows->CurrentRow(), 6);
    QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(ResultMenu(ui)->isVisible());
    Trigger(ui, "copyDetailPageUrl");
    // The copied detail page URL is expected to be the site root followed by the text of column 2
    // of row 6.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromStdString(site.Root()) + rows->CellText(6, 2));
}

void KeyboardPathsTest::anEmptyListOffersFilterAndSettings_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<QString>("action");
    QTest::newRow("right-click, 筛选…") << false << Q("openFilterBar");
    QTest::newRow("right-click, 设置…") << false << Q("openSettings");
    QTest::newRow("Menu key, 筛选…") << true << Q("openFilterBar");
}

void KeyboardPathsTest::anEmptyListOffersFilterAndSettings() {
    QFETCH(bool, byKeyboard);
    QFETCH(QString, action);
    WindowUnderTest ui("http://127.0.0.1:9/");
    QCOMPARE(ui.Results()->RowCount(), 0);  // before any search
    if (byKeyboard) {
        // A keyboard context menu event carries no pointer position, only the list's top-left
        // corner, as the Menu key gives.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, {}, ui.Results()->mapToGlobal(QPoint()));
        QCoreApplication::sendEvent(ui.Results(), &menuKey);
    } else {
        RightClick(ui.Results(), ui.Results()->viewport()->rect().center());
    }
    QMenu* menu = EmptyListMenu(ui);
    QVERIFY(menu != nullptr);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!ResultMenu(ui)->isVisible());
    QStringList texts;
    for (const QAction* item : menu->actions()) texts << item->text();
    // The empty list's menu has exactly these two entries, in this order, and nothing that acts on
    // a row.
    QCOMPARE(texts, (QStringList{Q("筛选…"), Q("设置…")}));

    // The action is found across the whole window by object name and triggered directly, so the
    // menu is hidden by hand afterwards.
    ui.window->findChild<QAction*>(action)->trigger();
    menu->hide();
    if (action == Q("openFilterBar")) {
        QVERIFY(ui.window->FilterBarOpen());
        // The bar's list is empty too, and offers the same.
        RightClick(ui.window->LoadedResults(),
                   ui.window->LoadedResults()->viewport()->rect().center());
        // The same menu object comes back for the bar's empty list, which is why no second lookup
        // is made.
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
    } else {
        QTRY_VERIFY(ui.window->SettingsWindow() != nullptr);
        // Rejected so the settings dialog does not stay open after the row ends.
        ui.window->SettingsWindow()->reject();
    }
}

void KeyboardPathsTest::prefilledKeywordIsReplacedByTyping_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("the window's first focus") << Q("window");
    QTest::newRow("a click") << Q("click");
    QTest::newRow("Shift+Tab") << Q("backtab");
}

void KeyboardPathsTest::prefilledKeywordIsReplacedByTyping() {
    QFETCH(QString, focus);
    WindowUnderTest ui("http://127.0.0.1:9/");
    QLineEdit* box = ui.KeywordBox();
    auto* button = ui.Find<QPushButton>("全网搜索");
    QCOMPARE(box->text(), Q("C语言"));
    // For a click and for Shift+Tab the focus starts on the search button, so the box gets it by
    // that route; otherwise the window's own first focus lands there.
    if (focus != Q("window")) button->setFocus();
    Activate(ui);
    if (focus == Q("click")) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    } else if (focus == Q("backtab")) {
        QTest::keyClick(button, Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QTRY_VERIFY(box->hasFocus());
    // The whole prefilled word is selected, so the first key typed replaces it instead of adding
    // to it.
    QTRY_COMPARE(box->selectedText(), Q("C语言"));
    QTest::keyClicks(box, Q("rust"));
    QCOMPARE(box->text(), Q("rust"));

    // Only the first time: back in the box later, what is there stays put.
    button->setFocus();
    // The click goes near the right edge, and waits past the double-click interval, so no
    // selection comes from the mouse; any selection seen would be the prefill rule firing again.
    box->setText(Q("C语言"));
    // Late enough after any earlier click not to make a double-click, which selects a word.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 2, box->height() / 2),
                      QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTRY_VERIFY(box->hasFocus());
    QTest::qWait(20);
    QVERIFY(!box->hasSelectedText());
}

void KeyboardPathsTest::escapeInAFilterDropDownClosesItOnly_data() {
    QTest::addColumn<QString>("dropDown");
    QTest::newRow("net disk") << Q("filterCloud");
    QTest::newRow("state") << Q("filterState");
}

void KeyboardPathsTest::escapeInAFilterDropDownClosesItOnly() {
    QFETCH(QString, dropDown);
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    QSignalSpy closed(ui.window.get(), &SearchWindow::closed);
    SearchAndWait(ui, Q("abc"), 10);
    Activate(ui);
    ui.window->ShowFilterBar(true);
    auto* combo = ui.window->Filters()->findChild<QComboBox*>(dropDown);
    QVERIFY(combo != nullptr);
    combo->setFocus(Qt::TabFocusReason);
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    // Waiting for Qt to report an active popup makes sure the next Esc is delivered to the
    // drop-down and not to the window.
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);

    // The Esc goes to the popup's own view, where a user's key would arrive while it is open.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTRY_VERIFY(!combo->view()->isVisible());
    QVERIFY(ui.window->FilterBarOpen());
    QVERIFY(ui.window->isVisible());
    QCOMPARE(closed.count(), 0);

    // The drop-down the user closed leaves the next Esc to the bar, then the window.
    QTRY_VERIFY(combo->hasFocus());
    // With the drop-down gone, one Esc closes the bar and the next, from the page list, closes the
    // window, so the close signal fires exactly once.
    QTest::keyClick(combo, Qt::Key_Escape);
    QVERIFY(!ui.window->FilterBarOpen());
    QTest::keyClick(ui.Results(), Qt::Key_Escape);
    QTRY_COMPARE(closed.count(), 1);
}

QTEST_MAIN(KeyboardPathsTest)
#include "KeyboardPathsTest.moc"
