// MemberWindow opens what it lists: a double-click, Enter or its context menu
// opens a share's link as it opens (with its code where the cloud takes it),
// only when it is a web link; the menu also copies that link, never the text
// a cell shows.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

#include "session/MemberModel.h"
#include "shares/ExtractionCode.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/RowNote.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

const Text kWebLink = "https://pan.example.com/s/abc-1";
const Text kScriptLink = "javascript:alert(1)";

struct MemberWindowUnderTest {
    RecordingOpener opener;
    MemberModel shares;
    MemberWindow window{&opener, &shares};

    MemberWindowUnderTest()
        : MemberWindowUnderTest(
              {MemberEntryOf(Q("网页链接.zip"), ToQString(kWebLink), kWebLink),
               MemberEntryOf(Q("脚本链接.zip"), ToQString(kScriptLink), kScriptLink),
               MemberEntryOf(Q("三.zip"), Q("http://a b"), "http://a b")}) {}
    explicit MemberWindowUnderTest(std::vector<MemberEntry> rows) {
        window.setAttribute(Qt::WA_DeleteOnClose, false);  // it lives on the stack here
        shares.Replace(std::move(rows));
        window.show();
        window.activateWindow();
    }
    ReportList* List() const { return window.List(); }
    QPoint RowCentre(int row) const {
        return List()->visualRect(List()->model()->index(row, 0)).center();
    }
    RowNote* Note() const { return List()->findChild<RowNote*>(Q("rowNote")); }
    QMenu* Menu() const { return window.findChild<QMenu*>(Q("shareMenu")); }
    void OpenMenu(int row) const {
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, RowCentre(row));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, RowCentre(row),
                               List()->viewport()->mapToGlobal(RowCentre(row)));
        QCoreApplication::sendEvent(List()->viewport(), &menu);
    }
};

}  // namespace

class MemberWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void opensOnlyOnDoubleClickOrEnter_data();
    void opensOnlyOnDoubleClickOrEnter();
    void menuOpensAndCopies();
    void actsOnTheLinkAsItOpens_data();
    void actsOnTheLinkAsItOpens();
    void tooltipsShowWholeTexts();
};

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
    QTest::qWait(2 * ReportList::kRestMs);
    QVERIFY(ui.opener.opened.empty());

    if (how == Q("double-click")) {
        QTest::mouseDClick(ui.List()->viewport(), Qt::LeftButton, {}, ui.RowCentre(row));
    } else if (how == Q("enter")) {
        QTest::keyClick(ui.List(), Qt::Key_Return);
    } else {
        ui.OpenMenu(row);
        QTRY_VERIFY(ui.Menu()->isVisible());
        ui.window.findChild<QAction*>(Q("openShareLink"))->trigger();
    }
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
    QCOMPARE(texts, (QStringList{Q("打开分享链接"), Q("复制分享链接")}));
    QVERIFY(ui.opener.opened.empty());  // the right-click opened nothing
    ui.window.findChild<QAction*>(Q("copyShareLink"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), ToQString(kScriptLink));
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
    shown.openLink = LinkToOpen(shown.link, shown.code);
    MemberWindowUnderTest ui(
        {shown, MemberEntryOf(Q("115.zip"), Q("https://115.com/s/sw1?pwd=ab12"),
                              "https://115.com/s/sw1?pwd=ab12")});
    QVERIFY(ui.List()->CellText(row, 1) != QString::fromLatin1(link));
    QGuiApplication::clipboard()->clear();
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

void MemberWindowTest::tooltipsShowWholeTexts() {
    MemberWindowUnderTest ui;
    for (int row = 0; row < ui.List()->RowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            QCOMPARE(ui.List()->model()->index(row, column).data(Qt::ToolTipRole).toString(),
                     ui.List()->CellText(row, column));
        }
    }
}

QTEST_MAIN(MemberWindowTest)
#include "MemberWindowTest.moc"
