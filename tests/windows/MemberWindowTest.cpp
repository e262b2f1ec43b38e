// MemberWindow opens what it lists: a double-click, Enter or its context menu
// opens a share's link as it opens (with its code where the cloud takes it),
// only when it is a web link; the menu also copies that link, never the text
// a cell shows, or copies it with its code, saying so at the row, and asks
// for a share to be checked again. Its tooltips show while another window is
// active.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QToolTip>

#include "session/MemberModel.h"
#include "shares/ExtractionCode.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/RowNote.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

const Text kWebLink = "https://pan.example.com/s/abc-1";
const Text kScriptLink = "javascript:alert(1)";

// Holds the opener, the share model and the window. Members are built in declaration order, so
// `opener` and `shares` exist before `window` takes their addresses. They are destroyed in
// reverse, so the window goes first.
struct MemberWindowUnderTest {
    RecordingOpener opener;
    MemberModel shares;
    MemberWindow window{&opener, &shares};

    // Three default rows that the tests address by index: 0 is a web link, 1 uses the javascript:
    // scheme, and 2 is an http link with a blank in it.
    MemberWindowUnderTest()
        : MemberWindowUnderTest(
              {MemberEntryOf(Q("网页链接.zip"), ToQString(kWebLink), kWebLink),
               MemberEntryOf(Q("脚本链接.zip"), ToQString(kScriptLink), kScriptLink),
               MemberEntryOf(Q("三.zip"), Q("http://a b"), "http://a b")}) {}
    // The rows are replaced before the window is shown, so the list is already filled on first
    // display. Activating the window lets a Return key click reach the list.
    explicit MemberWindowUnderTest(std::vector<MemberEntry> rows) {
        window.setAttribute(Qt::WA_DeleteOnClose, false);  // it lives on the stack here
        shares.Replace(std::move(rows));
        window.show();
        window.activateWindow();
    }
    ReportList* List() const { return window.List(); }
    // Centre of the row's column-0 cell, in viewport coordinates. This is the point that clicks,
    // double-clicks and menu events aim at.
    QPoint RowCentre(int row) const {
        return List()->visualRect(List()->model()->index(row, 0)).center();
    }
    // Looked up by object name under the list; the tests expect the note to exist even while
    // hidden.
    RowNote* Note() const { return List()->findChild<RowNote*>(Q("rowNote")); }
    QMenu* Menu() const { return window.findChild<QMenu*>(Q("shareMenu")); }
    // The right-button click makes the row current. The separately sent QContextMenuEvent,
    // carrying both the local point and its global mapping, is what asks the window for its menu.
    void OpenMenu(int row) const {
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, RowCentre(row));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, RowCentre(row),
                               List()->viewport()->mapToGlobal(RowCentre(row)));
        QCoreApplication::sendEvent(List()->viewport(), &menu);
    }
};

}  // namespace

// Each private slot is a test QTest runs; a slot ending in _data supplies the rows for the test of
// the same name.
class MemberWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void opensOnlyOnDoubleClickOrEnter_data();
    void opensOnlyOnDoubleClickOrEnter();
    void menuOpensAndCopies();
    void actsOnTheLinkAsItOpens_data();
    void actsOnTheLinkAsItOpens();
    void tooltipsShowWholeTexts();
    void tooltipsShowWhileAnotherWindowIsActive();
    void copiesTheLinkWithItsCode_data();
    void copiesTheLinkWithItsCode();
    void recheckAsksForTheRowsShare();
};

// `how` picks the gesture, `row` indexes the default rows, and `opens` says whether the opener
// must record row 0's web link or the refusal note must show instead.
void MemberWindowTest::opensOnlyOnDoubleClickOrEnter_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("opens");
    QTest::newRow("double-click, web link") << "double-click" << 0 << true;
    QTest::newRow("Enter, web link") << "enter" << 0 << true;
    QTest::newRow("menu, web link") << "menu" << 0 << true;
    QTest::newRow("double-click, javascript: link") << "double-click" << 1 << false;
    QTest::newRow("Enter, javascript: link") << "enter" << 1 << false;
    QTest::newRow("menu, javascript: link") << "menu" << 1 << false;
    QTest::newRow("double-click, link with a blank") << "double-click" << 2 << false;
}

void MemberWindowTest::opensOnlyOnDoubleClickOrEnter() {
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(bool, opens);
    MemberWindowUnderTest ui;
    // A single click only selects.
    QTest::mouseClick(ui.List()->viewport(), Qt::LeftButton, {}, ui.RowCentre(row));
    QCOMPARE(ui.List()->CurrentRow(), row);
    // Waiting twice the list's rest time lets any delayed reaction to the single click happen
    // first. The opener staying empty then shows that a click alone never opens.
    QTest::qWait(2 * ReportList::kRestMs);
    QVERIFY(ui.opener.opened.empty());

    if (how == Q("double-click")) {
        QTest::mouseDClick(ui.List()->viewport(), Qt::LeftButton, {}, ui.RowCentre(row));
    } else if (how == Q("enter")) {
        QTest::keyClick(ui.List(), Qt::Key_Return);
    } else {
        ui.OpenMenu(row);
        QTRY_VERIFY(ui.Menu()->isVisible());
        // The action is found by object name on the window and triggered directly, not clicked
        // inside the menu.
        ui.window.findChild<QAction*>(Q("openShareLink"))->trigger();
    }
    // An accepted open records exactly one link and leaves the note hidden. A refused one records
    // nothing and shows the note with its refusal text.
    if (opens) {
        QCOMPARE(ui.opener.opened, std::vector<Text>{kWebLink});
        QVERIFY(!ui.Note()->isVisible());
    } else {
        QVERIFY(ui.opener.opened.empty());
        QVERIFY(ui.Note()->isVisible());
        QCOMPARE(ui.Note()->text(), Q("链接不是网页地址，未打开"));
    }
}

void MemberWindowTest::menuOpensAndCopies() {
    MemberWindowUnderTest ui;
    ui.OpenMenu(1);
    QTRY_VERIFY(ui.Menu()->isVisible());
    QStringList texts;
    for (const QAction* action : ui.Menu()->actions()) texts << action->text();
    // The menu must hold exactly these four actions, in this order.
    QCOMPARE(texts, (QStringList{Q("打开分享链接"), Q("复制分享链接"), Q("复制链接和提取码"),
                                 Q("重新检查")}));
    QVERIFY(ui.opener.opened.empty());  // the right-click opened nothing
    QVERIFY(!ui.Note()->isVisible());
    ui.window.findChild<QAction*>(Q("copyShareLink"))->trigger();
    // The javascript: link is copied even though opening it is refused: copying checks no scheme.
    QCOMPARE(QGuiApplication::clipboard()->text(), ToQString(kScriptLink));
    QVERIFY(ui.Note()->isVisible());  // a copy says so at its row
    QCOMPARE(ui.Note()->text(), Q("已复制"));
    // Opening the menu again on row 0 and copying gives row 0's link, so the copy follows the row
    // the menu was opened on.
    ui.OpenMenu(0);
    QTRY_VERIFY(ui.Menu()->isVisible());
    ui.window.findChild<QAction*>(Q("copyShareLink"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), ToQString(kWebLink));
    QVERIFY(ui.opener.opened.empty());
}

void MemberWindowTest::actsOnTheLinkAsItOpens_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("link");
    // Row 0 shows a text that is not its link and opens with the code it
    // has; row 1 carries its code as ?pwd=, which its cloud takes as password.
    const QByteArray withCode("https://pan.baidu.com/s/1AbC?pwd=k7Xp");
    const QByteArray password("https://115.com/s/sw1?pwd=ab12&password=ab12");
    // Four gestures times two rows gives eight data rows.
    for (const char* how : {"copy", "double-click", "enter", "menu"}) {
        QTest::addRow("%s, code added", how) << Q(how) << 0 << withCode;
        QTest::addRow("%s, code under the cloud's name", how) << Q(how) << 1 << password;
    }
}

void MemberWindowTest::actsOnTheLinkAsItOpens() {
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(QByteArray, link);
    MemberEntry shown;
    shown.name = Q("带码.zip");
    shown.linkShown = Q("pan.baidu.com/s/1AbC 提取码：k7Xp");
    shown.link = "https://pan.baidu.com/s/1AbC";
    shown.code = "k7Xp";
    // `openLink` is derived from link and code here, and the window is expected to open or copy
    // that rather than `link` or the shown text.
    shown.openLink = LinkToOpen(shown.link, shown.code);
    MemberWindowUnderTest ui(
        {shown, MemberEntryOf(Q("115.zip"), Q("https://115.com/s/sw1?pwd=ab12"),
                              "https://115.com/s/sw1?pwd=ab12")});
    // The shown cell text must differ from the expected link, so a copy of the displayed text
    // cannot pass.
    QVERIFY(ui.List()->CellText(row, 1) != QString::fromLatin1(link));
    // Cleared so the opening paths can be checked to leave the clipboard empty.
    QGuiApplication::clipboard()->clear();
    // The left click makes the row current first, so Enter acts on it.
    QTest::mouseClick(ui.List()->viewport(), Qt::LeftButton, {}, ui.RowCentre(row));
    if (how == Q("copy") || how == Q("menu")) {
        ui.OpenMenu(row);
        QTRY_VERIFY(ui.Menu()->isVisible());
        const char* action = how == Q("copy") ? "copyShareLink" : "openShareLink";
        ui.window.findChild<QAction*>(Q(action))->trigger();
    } else if (how == Q("double-click")) {
        QTest::mouseDClick(ui.List()->viewport(), Qt::LeftButton, {}, ui.RowCentre(row));
    } else {
        QTest::keyClick(ui.List(), Qt::Key_Return);
    }
    if (how == Q("copy")) {
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(link));
        QVERIFY(ui.opener.opened.empty());
    } else {
        QCOMPARE(ui.opener.opened, std::vector<Text>{link.toStdString()});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }
}

// For every row, columns 0 and 1 carry a tooltip equal to the cell's full text.
void MemberWindowTest::tooltipsShowWholeTexts() {
    MemberWindowUnderTest ui;
    for (int row = 0; row < ui.List()->RowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            QCOMPARE(ui.List()->model()->index(row, column).data(Qt::ToolTipRole).toString(),
                     ui.List()->CellText(row, column));
        }
    }
}

void MemberWindowTest::tooltipsShowWhileAnotherWindowIsActive() {
    // A share checked two hours ago whose verdict gave a reason.
    MemberWindowUnderTest ui;
    // Row 0 is set to Unknown with a reason and a check time two hours back. The tooltip is
    // expected to render this as its state line with age and its reason line.
    ui.shares.SetState(0, ShareState::Unknown, Q("超时"),
                       QDateTime::currentMSecsSinceEpoch() - 2 * 3600 * 1000);
    // The search window is the active one while the user works: the member
    // window is shown without being activated.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QVERIFY(!ui.window.isActiveWindow());

    // Hiding first keeps a tooltip left from earlier from satisfying the visibility check.
    QToolTip::hideText();
    const QPoint cell = ui.List()->visualRect(ui.List()->model()->index(0, 1)).center();
    // Moving to a point three pixels left, then onto the centre, gives the viewport a real motion
    // that ends on the cell.
    QTest::mouseMove(ui.List()->viewport(), cell - QPoint(3, 0));
    QTest::mouseMove(ui.List()->viewport(), cell);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    // The tooltip begins with the cell's link and then adds the state and reason. qPrintable puts
    // the whole tip in the failure message.
    QVERIFY2(tip.startsWith(ToQString(kWebLink)), qPrintable(tip));
    QVERIFY2(tip.contains(Q("状态：未能确认（2 小时前检查）")), qPrintable(tip));
    QVERIFY2(tip.contains(Q("原因：超时")), qPrintable(tip));
    QToolTip::hideText();
}

void MemberWindowTest::copiesTheLinkWithItsCode_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("copied");  // empty: the action is off
    // Row 0's code sits beside its link, so the copied link is its openLink followed by that code.
    // Row 1's code, ab12, comes from its own link.
    QTest::newRow("a code given beside the link")
        << 0 << Q("链接：https://pan.baidu.com/s/1AbC?pwd=k7Xp 提取码：k7Xp");
    QTest::newRow("a code in the link")
        << 1 << Q("链接：https://115.com/s/sw1?pwd=ab12&password=ab12 提取码：ab12");
    QTest::newRow("no code") << 2 << QString();
}

void MemberWindowTest::copiesTheLinkWithItsCode() {
    QFETCH(int, row);
    QFETCH(QString, copied);
    MemberEntry coded = MemberEntryOf(Q("带码.zip"), Q("pan.baidu.com/s/1AbC 提取码：k7Xp"),
                                      "https://pan.baidu.com/s/1AbC");
    coded.code = "k7Xp";
    coded.openLink = LinkToOpen(coded.link, coded.code);
    // The three rows match the data rows 0 to 2; the third has no code at all.
    MemberWindowUnderTest ui({coded,
                              MemberEntryOf(Q("115.zip"), Q("https://115.com/s/sw1?pwd=ab12"),
                                            "https://115.com/s/sw1?pwd=ab12"),
                              MemberEntryOf(Q("无码.zip"), ToQString(kWebLink), kWebLink)});
    QGuiApplication::clipboard()->clear();
    ui.OpenMenu(row);
    QTRY_VERIFY(ui.Menu()->isVisible());
    auto* action = ui.window.findChild<QAction*>(Q("copyLinkAndCode"));
    // The action is enabled exactly when an expected text exists. The no-code row stops here, with
    // nothing triggered.
    QCOMPARE(action->isEnabled(), !copied.isEmpty());
    if (copied.isEmpty()) return;
    action->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QVERIFY(ui.Note()->isVisible());
    QCOMPARE(ui.Note()->text(), Q("已复制"));
    QVERIFY(ui.opener.opened.empty());
}

void MemberWindowTest::recheckAsksForTheRowsShare() {
    MemberWindowUnderTest ui;
    // Counts emissions of recheckRequested from the window.
    QSignalSpy asked(&ui.window, &MemberWindow::recheckRequested);
    ui.OpenMenu(2);
    QTRY_VERIFY(ui.Menu()->isVisible());
    ui.window.findChild<QAction*>(Q("recheck"))->trigger();
    QCOMPARE(asked.size(), 1);
    // The signal's first argument is the row index the menu was opened on.
    QCOMPARE(asked.at(0).at(0).toInt(), 2);
    QVERIFY(ui.opener.opened.empty());
}

QTEST_MAIN(MemberWindowTest)
#include "MemberWindowTest.moc"
