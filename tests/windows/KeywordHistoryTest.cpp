// The search box's history: what was searched in an earlier run is offered
// again, most recent first, among the entries holding what is typed; Delete
// removes an entry, 清除搜索历史 all of them, and the menu's switches stay as
// the user left them. The drop-down never stands in the way: a click beside
// it does its own job, and the keyword chosen in it is the one searched.

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListView>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>

#include "session/KeywordHistory.h"
#include "store/Store.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/KeywordDropDown.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

std::shared_ptr<Store> OpenStore(const QTemporaryDir& dir) {
    Store::Opened opened =
        Store::Open(dir.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString());
    return std::move(opened.store);
}

KeywordDropDown* DropDown(const WindowUnderTest& ui) { return ui.window->HistoryDropDown(); }

// What the drop-down lists now; nothing while it is closed.
QStringList Shown(const WindowUnderTest& ui) {
    return DropDown(ui)->isVisible() ? DropDown(ui)->Entries() : QStringList{};
}

// Types `typed` into the keyword box as a keyboard would, Chinese characters
// too, so the drop-down reacts as it does to a person; '\b' is Backspace.
void Type(const WindowUnderTest& ui, const QString& typed) {
    for (const QChar character : typed) {
        if (character == QLatin1Char('\b')) {
            QTest::keyClick(ui.KeywordBox(), Qt::Key_Backspace);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(ui.KeywordBox(), &press);
    }
}

// What the drop-down offers after `typed` is typed into an empty box.
QStringList Offered(const WindowUnderTest& ui, const QString& typed) {
    ui.window->activateWindow();
    (void)QTest::qWaitForWindowActive(ui.window.get());
    ui.KeywordBox()->setFocus();
    ui.KeywordBox()->selectAll();
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Backspace);
    Type(ui, typed);
    return Shown(ui);
}

void SearchWithEnter(const WindowUnderTest& ui, const QString& keyword) {
    ui.KeywordBox()->setText(keyword);
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Return);
}

void Key(const WindowUnderTest& ui, Qt::Key key) { QTest::keyClick(ui.KeywordBox(), key); }

// A click as the window system delivers it: to the search window at the place
// of `at` in `widget`, whatever else is open.
void ClickThroughTheWindow(const WindowUnderTest& ui, QWidget* widget, QPoint at) {
    QTest::mouseClick(ui.window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(ui.window.get(), at));
}

}  // namespace

class KeywordHistoryTest : public QObject {
    Q_OBJECT

  private slots:
    void earlierSearchesAreOfferedAfterARestart();
    void deleteRemovesTheEntryUnderTheCursor();
    void clearingFromTheBoxMenuEmptiesIt();
    void escapeClosesTheDropDownOnly();
    void aClickBesideTheDropDownDoesItsOwnJob();
    void theDropDownListsTheEntriesHoldingTheText();
    void theChosenEntryIsSearchedAndPaged();
    void theDropDownUsesTheBoxFontUnderTheBox();
    void switchesStayAsTheUserLeftThem();
    void withoutAStoreTheHistoryLastsTheRun();
};

void KeywordHistoryTest::earlierSearchesAreOfferedAfterARestart() {
    site::SampleSite site;
    QTemporaryDir data;
    const std::shared_ptr<Store> earlier = OpenStore(data);
    {
        WindowUnderTest first(site.Root(), false, earlier);
        first.SearchFor(Q("C语言"));
        SearchWithEnter(first, Q("Rust"));
        first.SearchFor(Q("clang"));
        first.SearchFor(Q("C语言"));  // again: first now
    }
    // The program ends so: what the store has queued is written.
    earlier->Flush();
    WindowUnderTest ui(site.Root(), false, OpenStore(data));
    QCOMPARE(ui.window->History().Keywords(), (QStringList{Q("C语言"), Q("clang"), Q("Rust")}));
    // Entries that hold what is typed, in any case, the most recent first.
    QCOMPARE(Offered(ui, Q("C")), (QStringList{Q("C语言"), Q("clang")}));
    QCOMPARE(Offered(ui, Q("us")), QStringList{Q("Rust")});
    QCOMPARE(Offered(ui, Q("语")), QStringList{Q("C语言")});

    // Moving onto an entry puts it in the box; Enter then searches with it.
    const int searches = CountTargets(site, "/search");
    QCOMPARE(Offered(ui, Q("cl")), QStringList{Q("clang")});
    Key(ui, Qt::Key_Down);
    QCOMPARE(ui.KeywordBox()->text(), Q("clang"));
    QCOMPARE(CountTargets(site, "/search"), searches);
    Key(ui, Qt::Key_Return);
    QTRY_COMPARE(CountTargets(site, "/search"), searches + 1);
    QVERIFY(!DropDown(ui)->isVisible());
    QCOMPARE(ui.window->History().Keywords().first(), Q("clang"));
}

void KeywordHistoryTest::deleteRemovesTheEntryUnderTheCursor() {
    site::SampleSite site;
    QTemporaryDir data;
    const std::shared_ptr<Store> earlier = OpenStore(data);
    {
        WindowUnderTest ui(site.Root(), false, earlier);
        for (const char* keyword : {"a3", "a2", "a1", "b"}) ui.SearchFor(Q(keyword));
        QCOMPARE(Offered(ui, Q("a")), (QStringList{Q("a1"), Q("a2"), Q("a3")}));
        QListView* list = DropDown(ui)->List();
        Key(ui, Qt::Key_Down);
        Key(ui, Qt::Key_Down);
        QCOMPARE(list->currentIndex().data().toString(), Q("a2"));
        Key(ui, Qt::Key_Delete);
        // Gone from the drop-down, which stays open on the next entry.
        QCOMPARE(Shown(ui), (QStringList{Q("a1"), Q("a3")}));
        QCOMPARE(list->currentIndex().data().toString(), Q("a3"));
        QCOMPARE(ui.window->History().Keywords(), (QStringList{Q("b"), Q("a1"), Q("a3")}));
        // The box shows the entry under the cursor, as it does when moving.
        QCOMPARE(ui.KeywordBox()->text(), Q("a3"));
    }
    // The program ends so: what the store has queued is written.
    earlier->Flush();
    WindowUnderTest again(site.Root(), false, OpenStore(data));
    QCOMPARE(again.window->History().Keywords(), (QStringList{Q("b"), Q("a1"), Q("a3")}));
}

void KeywordHistoryTest::clearingFromTheBoxMenuEmptiesIt() {
    site::SampleSite site;
    QTemporaryDir data;
    const std::shared_ptr<Store> earlier = OpenStore(data);
    {
        WindowUnderTest ui(site.Root(), false, earlier);
        ui.SearchFor(Q("one"));
        ui.SearchFor(Q("two"));
        const QPoint at = ui.KeywordBox()->rect().center();
        emit ui.KeywordBox()->customContextMenuRequested(at);
        auto* menu = ui.KeywordBox()->findChild<QMenu*>(QStringLiteral("searchBoxMenu"));
        QVERIFY(menu != nullptr);
        QTRY_VERIFY(menu->isVisible());
        // The box's own items are still there, the history's comes last.
        QVERIFY(menu->actions().size() > 3);
        QAction* clear = menu->actions().last();
        QCOMPARE(clear->text(), Q("清除搜索历史"));
        QVERIFY(clear->isEnabled());
        clear->trigger();
        menu->close();
        // Emptied once the store has cleared it.
        QTRY_VERIFY(ui.window->History().Keywords().isEmpty());
        QCOMPARE(Offered(ui, Q("o")), QStringList{});
    }
    // The program ends so: what the store has queued is written.
    earlier->Flush();
    WindowUnderTest again(site.Root(), false, OpenStore(data));
    QVERIFY(again.window->History().Keywords().isEmpty());
}

void KeywordHistoryTest::escapeClosesTheDropDownOnly() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.SearchFor(Q("abc"));
    QCOMPARE(Offered(ui, Q("b")), QStringList{Q("abc")});
    Key(ui, Qt::Key_Escape);
    QVERIFY(!DropDown(ui)->isVisible());
    QVERIFY(ui.window->isVisible());
    // With no drop-down, Esc ends the window as it always did.
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Escape);
    QTRY_VERIFY(!ui.window->isVisible());
}

void KeywordHistoryTest::aClickBesideTheDropDownDoesItsOwnJob() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("gamma"), 10);
    ReportList* list = ui.Results();
    const struct {
        const char* widget;
        const char* pageBox;
        const char* target;  // the page asked for; null: a row's share link opens
    } clicks[] = {
        {"超级列表框1", "", nullptr},
        {"跳转按钮", "3", "/search.asp?wd=gam&p=&page=2"},
        {"下一页按钮", "", "/search.asp?r=0&wd=gam&p=&page=3"},
        {"全网搜索", "", "/search.asp?r=0&wd=gam"},
    };
    for (const auto& [widget, pageBox, target] : clicks) {
        ui.PageBox()->setText(Q(pageBox));
        QCOMPARE(Offered(ui, Q("gam")), QStringList{Q("gamma")});
        const std::size_t opened = ui.opener.opened.size();
        site.ClearLog();
        if (target == nullptr) {
            const QRect row = list->visualRect(list->model()->index(3, 1));
            ClickThroughTheWindow(ui, list->viewport(), row.center());
            QTRY_COMPARE(ui.opener.opened.size(), opened + 1);
        } else {
            auto* button = ui.Find<QPushButton>(widget);
            ClickThroughTheWindow(ui, button, button->rect().center());
            const auto asked = [&site, target = std::string(target)] {
                const std::vector<std::string> targets = site.RequestedTargets();
                return std::find(targets.begin(), targets.end(), target) != targets.end();
            };
            QTRY_VERIFY2(asked(), widget);
            QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
        }
        QVERIFY2(!DropDown(ui)->isVisible(), widget);
    }
}

void KeywordHistoryTest::theDropDownListsTheEntriesHoldingTheText() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    for (const char* keyword : {"alpha", "beta", "alpine"}) ui.SearchFor(Q(keyword));
    QCOMPARE(Offered(ui, Q("al")), (QStringList{Q("alpine"), Q("alpha")}));
    // Searched again, an entry moves to the top: what was listed for the same
    // text before must not come back.
    ui.SearchFor(Q("alpha"));
    QCOMPARE(ui.window->History().Keywords(), (QStringList{Q("alpha"), Q("alpine"), Q("beta")}));
    QCOMPARE(Offered(ui, Q("al")), (QStringList{Q("alpha"), Q("alpine")}));
    QCOMPARE(Offered(ui, {}), QStringList{});
    // Each keystroke lists anew: the entries holding the box's text, in any
    // case, the most recent first; none closes the drop-down.
    const struct {
        const char* typed;
        QStringList shown;
    } keystrokes[] = {
        {"A", {Q("alpha"), Q("alpine"), Q("beta")}},
        {"l", {Q("alpha"), Q("alpine")}},
        {"p", {Q("alpha"), Q("alpine")}},
        {"i", {Q("alpine")}},
        {"\b", {Q("alpha"), Q("alpine")}},
        {"h", {Q("alpha")}},
        {"x", {}},
        {"\b\b\b\b\b", {}},
    };
    for (const auto& [typed, shown] : keystrokes) {
        Type(ui, Q(typed));
        QCOMPARE(Shown(ui), shown);
    }
    // A search, from the drop-down or beside it, is listed the next time.
    ui.SearchFor(Q("ALPS"));
    QCOMPARE(Offered(ui, Q("al")), (QStringList{Q("ALPS"), Q("alpha"), Q("alpine")}));
    Key(ui, Qt::Key_Return);  // with no entry under the cursor: what was typed
    QTRY_COMPARE(ui.window->History().Keywords().first(), Q("al"));
    QVERIFY(!DropDown(ui)->isVisible());
    Type(ui, Q("p"));
    QCOMPARE(Shown(ui), (QStringList{Q("ALPS"), Q("alpha"), Q("alpine")}));
    Type(ui, Q("\b"));
    QCOMPARE(Shown(ui), (QStringList{Q("al"), Q("ALPS"), Q("alpha"), Q("alpine")}));
}

void KeywordHistoryTest::theChosenEntryIsSearchedAndPaged() {
    // Enter on the entry under the cursor, or a click on it.
    for (const bool byClick : {false, true}) {
        site::SampleSite site;
        WindowUnderTest ui(site.Root());
        for (const char* keyword : {"python", "java", "pytorch"}) {
            SearchAndWait(ui, Q(keyword), 10);
        }
        QCOMPARE(Offered(ui, Q("py")), (QStringList{Q("pytorch"), Q("python")}));
        site.ClearLog();
        if (byClick) {
            QListView* list = DropDown(ui)->List();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(1, 0)).center());
        } else {
            Key(ui, Qt::Key_Down);
            Key(ui, Qt::Key_Down);
            QCOMPARE(ui.KeywordBox()->text(), Q("python"));
            Key(ui, Qt::Key_Return);
        }
        QTRY_COMPARE(ui.Results()->CellText(0, 0), Q("相关【python】资源"));
        QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/search.asp?wd=python"});
        QCOMPARE(ui.KeywordBox()->text(), Q("python"));
        QVERIFY(!DropDown(ui)->isVisible());
        QCOMPARE(ui.window->History().Keywords(),
                 (QStringList{Q("python"), Q("pytorch"), Q("java")}));
        QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
        ui.Click("下一页按钮");
        QTRY_COMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【2】"));
        QCOMPARE(site.RequestedTargets().back(), "/search.asp?r=0&wd=python&p=&page=1");
        QCOMPARE(ui.Results()->CellText(0, 0), Q("相关【python】资源"));
    }
}

void KeywordHistoryTest::theDropDownUsesTheBoxFontUnderTheBox() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    for (int i = 1; i <= 9; ++i) ui.SearchFor(Q("关键词") + QString::number(i));
    QCOMPARE(Offered(ui, Q("关键")).size(), 9);
    QListView* list = DropDown(ui)->List();
    const QFontInfo shown(list->font());
    QCOMPARE(shown.family(), ui.KeywordBox()->fontInfo().family());
    QVERIFY2(shown.pixelSize() >= 15, qPrintable(QString::number(shown.pixelSize())));
    // Under the box, as wide as it; each entry whole in its row.
    const QLineEdit* box = ui.KeywordBox();
    QCOMPARE(DropDown(ui)->geometry().topLeft(), box->mapToGlobal(QPoint(0, box->height())));
    QCOMPARE(DropDown(ui)->width(), box->width());
    QVERIFY(list->visualRect(list->model()->index(0, 0)).height() >=
            QFontMetrics(list->font()).height());
    QVERIFY(DropDown(ui)->height() < 9 * list->sizeHintForRow(0));  // the rest scroll
}

void KeywordHistoryTest::switchesStayAsTheUserLeftThem() {
    site::SampleSite site;
    QTemporaryDir data;
    const auto action = [](const WindowUnderTest& ui, const char* name) {
        return ui.window->findChild<QAction*>(QString::fromLatin1(name));
    };
    const std::shared_ptr<Store> earlier = OpenStore(data);
    {
        WindowUnderTest ui(site.Root(), true, earlier);
        QVERIFY(action(ui, "autoCheck")->isChecked());
        QVERIFY(!action(ui, "hideDead")->isChecked());
        action(ui, "autoCheck")->setChecked(false);
        action(ui, "hideDead")->setChecked(true);
    }
    // The program ends so: what the store has queued is written.
    earlier->Flush();
    // The user's choice wins over the window's default.
    WindowUnderTest ui(site.Root(), true, OpenStore(data));
    QVERIFY(!action(ui, "autoCheck")->isChecked());
    QVERIFY(!ui.window->Session().AutoCheck());
    QVERIFY(action(ui, "hideDead")->isChecked());
}

void KeywordHistoryTest::withoutAStoreTheHistoryLastsTheRun() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.SearchFor(Q("here"));
    QCOMPARE(Offered(ui, Q("er")), QStringList{Q("here")});
}

QTEST_MAIN(KeywordHistoryTest)
#include "KeywordHistoryTest.moc"
