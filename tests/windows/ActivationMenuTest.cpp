// The result rows' context menu, the note that says why a row opened nothing,
// and the resolved share link in the row's tooltip.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

#include "site/SampleSite.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/RowNote.h"

using namespace trevolin;
using namespace trevolin::testing;

class ActivationMenuTest : public QObject {
    Q_OBJECT

  private slots:
    void menuActions_data();
    void menuActions();
    void menuKeyOpensTheMenuForTheFocusedRow();
    void rightClickedRowOpensOnALeftClick();
    void copyAfterOpeningUsesTheResolvedLink();
    void noteSaysWhyNothingOpened_data();
    void noteSaysWhyNothingOpened();
};

void ActivationMenuTest::menuActions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("opened");     // "share", "detail" or ""
    QTest::addColumn<QString>("clipboard");  // the same, or "" for untouched
    QTest::addColumn<int>("detailFetches");
    QTest::newRow("open share link") << "openShareLink"
                                     << "share"
                                     << "" << 1;
    QTest::newRow("copy share link") << "copyShareLink"
                                     << ""
                                     << "share" << 1;
    QTest::newRow("copy detail page address") << "copyDetailPageUrl"
                                              << ""
                                              << "detail" << 0;
    QTest::newRow("open detail page") << "openDetailPage"
                                      << "detail"
                                      << "" << 0;
}

void ActivationMenuTest::menuActions() {
    QFETCH(QString, action);
    QFETCH(QString, opened);
    QFETCH(QString, clipboard);
    QFETCH(int, detailFetches);
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    QGuiApplication::clipboard()->setText(Q("untouched"));
    site.ClearLog();

    // A right-click focuses the row and shows the menu, and opens nothing.
    RightClickRow(ui, 4);
    QTRY_VERIFY(ResultMenu(ui)->isVisible());
    QCOMPARE(ui.Results()->CurrentRow(), 4);
    QTest::qWait(2 * ReportList::kRestMs);
    QVERIFY(ui.opener.opened.empty());
    QVERIFY(site.RequestedTargets().empty());
    // The four actions on the row, the copy of link and code beside them and
    // the check asked for now, then the two switches of the background checks,
    // and the filter bar and 设置 last.
    const QStringList texts = {
        Q("打开分享链接"),   Q("复制分享链接"),         Q("复制链接和提取码"),
        Q("复制详情页地址"), Q("在浏览器中打开详情页"), Q("重新检查"),
        QString(),           Q("自动检查分享链接"),     Q("隐藏失效资源"),
        QString(),           Q("筛选…"),               Q("设置…")};
    QStringList shown;
    for (const QAction* item : ResultMenu(ui)->actions()) shown << item->text();
    QCOMPARE(shown, texts);

    Trigger(ui, action.toUtf8().constData());
    const std::string share = ShareLinkOfRow(ui, site.Root(), 4);
    const std::string detail = site.Root() + ToText(ui.Results()->CellText(4, 2));
    const auto expected = [&](const QString& which) {
        return which == Q("share") ? share : which == Q("detail") ? detail : std::string();
    };
    if (!opened.isEmpty()) {
        QTRY_COMPARE(ui.opener.opened.size(), 1u);
        QCOMPARE(ui.opener.opened[0], expected(opened));
    }
    if (!clipboard.isEmpty()) {
        QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                     QString::fromStdString(expected(clipboard)));
    }
    QTest::qWait(200);
    QCOMPARE(CountTargets(site, "/file/"), detailFetches);
    if (opened.isEmpty()) QVERIFY(ui.opener.opened.empty());
    if (clipboard.isEmpty()) QCOMPARE(QGuiApplication::clipboard()->text(), Q("untouched"));
}

void ActivationMenuTest::menuKeyOpensTheMenuForTheFocusedRow() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(6);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, {}, {});
    QCoreApplication::sendEvent(ui.Results(), &menuKey);
    QTRY_VERIFY(ResultMenu(ui)->isVisible());
    Trigger(ui, "copyDetailPageUrl");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromStdString(site.Root()) + ui.Results()->CellText(6, 2));
}

void ActivationMenuTest::rightClickedRowOpensOnALeftClick() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(2);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    RightClickRow(ui, 5);
    QTRY_VERIFY(ResultMenu(ui)->isVisible());
    ResultMenu(ui)->hide();
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 1u);
    // Focused by the right-click but never opened, the row opens when clicked.
    ui.ClickRow(5);
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    QCOMPARE(ui.opener.opened[1], ShareLinkOfRow(ui, site.Root(), 5));
}

void ActivationMenuTest::copyAfterOpeningUsesTheResolvedLink() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("abc"), 10);
    ui.ClickRow(1);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    const QString share = ToQString(ui.opener.opened[0]);
    // The row's tooltip now shows the share link under each cell's text.
    const QString tip = ui.Results()->model()->index(1, 1).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(ui.Results()->CellText(1, 1)) && tip.contains(share), qPrintable(tip));
    QVERIFY(!ui.Results()->model()->index(0, 1).data(Qt::ToolTipRole).toString().contains(Q("s/")));

    site.ClearLog();
    QGuiApplication::clipboard()->clear();
    RightClickRow(ui, 1);
    QTRY_VERIFY(ResultMenu(ui)->isVisible());
    Trigger(ui, "copyShareLink");
    QCOMPARE(QGuiApplication::clipboard()->text(), share);  // at once, from what is known
    QTest::qWait(200);
    QCOMPARE(CountTargets(site, "/file/"), 0);
    QCOMPARE(ui.opener.opened.size(), 1u);
}

void ActivationMenuTest::noteSaysWhyNothingOpened_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("action");  // "" for a click on the row
    QTest::addColumn<QString>("note");
    const QString noLink = Q("详情页中没有分享链接");
    const QString notWeb = Q("链接不是网页地址，未打开");
    const QString failed = Q("详情页加载失败：404 Not Found");
    QTest::newRow("five tabs: no link") << 1 << "" << noLink;
    QTest::newRow("lone line feed: no link") << 2 << "" << noLink;
    QTest::newRow("file: link") << 3 << "" << notWeb;
    QTest::newRow("javascript: link") << 4 << "" << notWeb;
    QTest::newRow("missing detail page") << 5 << "" << failed;
    QTest::newRow("menu open, javascript: link") << 4 << "openShareLink" << notWeb;
    QTest::newRow("menu copy, missing detail page") << 5 << "copyShareLink" << failed;
    QTest::newRow("menu copy, no link") << 1 << "copyShareLink" << noLink;
}

void ActivationMenuTest::noteSaysWhyNothingOpened() {
    QFETCH(int, row);
    QFETCH(QString, action);
    QFETCH(QString, note);
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("边界用例"), 6);
    QGuiApplication::clipboard()->setText(Q("untouched"));
    QVERIFY(!Note(ui)->isVisible());
    if (action.isEmpty()) {
        ui.ClickRow(row);
    } else {
        RightClickRow(ui, row);
        QTRY_VERIFY(ResultMenu(ui)->isVisible());
        Trigger(ui, action.toUtf8().constData());
    }
    QTRY_VERIFY(Note(ui)->isVisible());
    // The row's member page may have something to say as well, on a line of its own.
    QTRY_VERIFY2(Note(ui)->text().split(QLatin1Char('\n')).contains(note),
                 qPrintable(Note(ui)->text()));
    // Beside the row, inside the list, and no message box.
    const QRect rowRect = ui.Results()->visualRect(ui.Results()->model()->index(row, 0));
    const QPoint rowTop = ui.Results()->viewport()->mapTo(ui.Results(), rowRect.topLeft());
    QVERIFY(qAbs(Note(ui)->y() - rowTop.y()) <= 2 * rowRect.height() + Note(ui)->height());
    QVERIFY(ui.Results()->rect().contains(Note(ui)->geometry()));
    QVERIFY(ui.notifier.shown.empty());
    QVERIFY(ui.opener.opened.empty());
    QCOMPARE(QGuiApplication::clipboard()->text(), Q("untouched"));
    // A new page takes it away.
    ui.Click("全网搜索");
    QTRY_VERIFY(!Note(ui)->isVisible());
}

QTEST_MAIN(ActivationMenuTest)
#include "ActivationMenuTest.moc"
