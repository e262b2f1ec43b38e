// The search box's history: what was searched in an earlier run is offered
// again, most recent first, among the entries holding what is typed; Delete
// removes an entry, 清除搜索历史 all of them, and the menu's switches stay as
// the user left them.

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "session/KeywordHistory.h"
#include "store/Store.h"
#include "tests/windows/AppTestSupport.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

std::shared_ptr<Store> OpenStore(const QTemporaryDir& dir) {
    Store::Opened opened =
        Store::Open(dir.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString());
    return std::move(opened.store);
}

// What the drop-down offers after `typed` is typed into an empty box.
QStringList Offered(const WindowUnderTest& ui, const QString& typed) {
    ui.window->activateWindow();
    (void)QTest::qWaitForWindowActive(ui.window.get());
    ui.KeywordBox()->clear();
    ui.KeywordBox()->setFocus();
    // Typed as a keyboard would, Chinese characters too, so the drop-down
    // reacts as it does to a person.
    for (const QChar character : typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(ui.KeywordBox(), &press);
    }
    QCompleter* completer = ui.window->KeywordCompleter();
    QStringList offered;
    for (int row = 0; row < completer->completionCount(); ++row) {
        offered << completer->completionModel()->index(row, 0).data().toString();
    }
    return offered;
}

void SearchWithEnter(const WindowUnderTest& ui, const QString& keyword) {
    ui.KeywordBox()->setText(keyword);
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Return);
}

}  // namespace

class KeywordHistoryTest : public QObject {
    Q_OBJECT

  private slots:
    void earlierSearchesAreOfferedAfterARestart();
    void deleteRemovesTheEntryUnderTheCursor();
    void clearingFromTheBoxMenuEmptiesIt();
    void escapeClosesTheDropDownOnly();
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
    QVERIFY(ui.window->KeywordCompleter()->popup()->isVisible());
    QCOMPARE(Offered(ui, Q("us")), QStringList{Q("Rust")});
    QCOMPARE(Offered(ui, Q("语")), QStringList{Q("C语言")});

    // Choosing an entry puts it in the box; Enter then searches with it.
    const int searches = CountTargets(site, "/search");
    Offered(ui, Q("cl"));
    QAbstractItemView* popup = ui.window->KeywordCompleter()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(ui.KeywordBox()->text(), Q("clang"));
    QCOMPARE(CountTargets(site, "/search"), searches);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_COMPARE(CountTargets(site, "/search"), searches + 1);
    QVERIFY(!popup->isVisible());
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
        QAbstractItemView* popup = ui.window->KeywordCompleter()->popup();
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(popup->currentIndex().data().toString(), Q("a2"));
        QTest::keyClick(popup, Qt::Key_Delete);
        // Gone from the drop-down, which stays open on the next entry.
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->currentIndex().data().toString(), Q("a3"));
        QCOMPARE(ui.window->KeywordCompleter()->completionCount(), 2);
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
    QAbstractItemView* popup = ui.window->KeywordCompleter()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QVERIFY(ui.window->isVisible());
    // With no drop-down, Esc ends the window as it always did.
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Escape);
    QTRY_VERIFY(!ui.window->isVisible());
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
