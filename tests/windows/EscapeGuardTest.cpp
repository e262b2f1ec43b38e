// Esc ends the program only when the user meant it for the window: an Esc
// that arrives just after a menu or the keyword drop-down vanished by itself
// was meant for that popup and is swallowed; one after the user closed the
// popup, or a moment later, does its job. The moment is measured on a clock
// the test moves.

#include <QListView>
#include <QSignalSpy>

#include "site/SampleSite.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/EscapeGuard.h"
#include "windows/KeywordDropDown.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// Types into the keyword box as a keyboard would.
void Type(const WindowUnderTest& ui, const QString& typed) {
    for (const QChar character : typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(ui.KeywordBox(), &press);
    }
}

}  // namespace

class EscapeGuardTest : public QObject {
    Q_OBJECT

  private slots:
    void escapeAfterAPopupClosed_data();
    void escapeAfterAPopupClosed();
};

void EscapeGuardTest::escapeAfterAPopupClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("swallowed");  // the Esc that follows at once
    QTest::newRow("drop-down left with nothing to offer") << Q("emptied") << true;
    QTest::newRow("drop-down closed by a click beside it") << Q("clickBesideDropDown") << true;
    QTest::newRow("drop-down closed by Esc") << Q("escapeDropDown") << false;
    QTest::newRow("drop-down entry chosen by Enter") << Q("enterDropDown") << false;
    QTest::newRow("menu closed by a click beside it") << Q("clickBesideMenu") << true;
    QTest::newRow("menu closed by a new page") << Q("newPage") << true;
    QTest::newRow("menu closed by Esc") << Q("escapeMenu") << false;
    QTest::newRow("menu item chosen") << Q("chosen") << false;
    QTest::newRow("no popup at all") << Q("none") << false;
}

void EscapeGuardTest::escapeAfterAPopupClosed() {
    QFETCH(QString, how);
    QFETCH(bool, swallowed);
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ManualClock clock;
    ui.window->Escapes()->SetClock(clock.Reader());
    QSignalSpy closed(ui.window.get(), &SearchWindow::closed);
    SearchAndWait(ui, Q("abc"), 10);
    Activate(ui);
    KeywordDropDown* dropDown = ui.window->HistoryDropDown();
    QWidget* escapeTo = ui.Results();

    if (how.endsWith(Q("DropDown")) || how == Q("emptied")) {
        escapeTo = ui.KeywordBox();
        ui.KeywordBox()->setFocus();
        ui.KeywordBox()->clear();
        Type(ui, Q("b"));
        QTRY_VERIFY(dropDown->isVisible());
        if (how == Q("emptied")) {
            Type(ui, Q("zz"));
        } else if (how == Q("clickBesideDropDown")) {
            QTest::mouseClick(ui.Find<QLabel>("资源数"), Qt::LeftButton);
        } else if (how == Q("escapeDropDown")) {
            QTest::keyClick(ui.KeywordBox(), Qt::Key_Escape);
        } else {
            QTest::keyClick(ui.KeywordBox(), Qt::Key_Down);
            QTest::keyClick(ui.KeywordBox(), Qt::Key_Return);  // searches "abc" again
            QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
            Activate(ui);
            ui.KeywordBox()->setFocus();
        }
        QTRY_VERIFY(!dropDown->isVisible());
    } else if (how != Q("none")) {
        ui.ClickRow(2);
        RightClickRow(ui, 2);
        QMenu* menu = ResultMenu(ui);
        QTRY_VERIFY(menu->isVisible());
        if (how == Q("clickBesideMenu")) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-20, -20));
        } else if (how == Q("newPage")) {
            ui.window->NextPage();
            QTRY_COMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【2】"));
        } else if (how == Q("escapeMenu")) {
            QTest::keyClick(menu, Qt::Key_Escape);
        } else {
            Trigger(ui, "copyShareLink");
        }
        QTRY_VERIFY(!menu->isVisible());
        Activate(ui);
        ui.Results()->setFocus();
    }

    const auto pressEscape = [&ui, escapeTo] {
        Activate(ui);
        escapeTo->setFocus();
        QTest::keyClick(escapeTo, Qt::Key_Escape);
    };
    pressEscape();
    if (!swallowed) {
        QTRY_COMPARE(closed.count(), 1);
        return;
    }
    QTest::qWait(20);
    QCOMPARE(closed.count(), 0);
    QVERIFY(ui.window->isVisible());
    // Still within the moment: swallowed too. Past it, Esc ends the window.
    clock.Advance(EscapeGuard::kQuietMs - 1);
    pressEscape();
    QTest::qWait(20);
    QCOMPARE(closed.count(), 0);
    clock.Advance(1);
    pressEscape();
    QTRY_COMPARE(closed.count(), 1);
}

QTEST_MAIN(EscapeGuardTest)
#include "EscapeGuardTest.moc"
