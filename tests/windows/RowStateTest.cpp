// What the result list shows of its own state: the count label says how many
// rows 隐藏失效资源 hides, a row the user is at does not vanish from under the
// pointer or the selection, column 0's text keeps its place whatever the
// row's icon, a copy says so at the row, and a link the desktop did not open
// says why.

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include "tests/windows/AppTestSupport.h"
#include "tests/windows/ShareSite.h"
#include "windows/Captions.h"
#include "windows/ElidingLabel.h"
#include "windows/PressableLabel.h"
#include "windows/ShareStateIcons.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

QAction* Action(const WindowUnderTest& ui, const char* name) {
    return ui.window->findChild<QAction*>(QString::fromLatin1(name));
}

ElidingLabel* Count(const WindowUnderTest& ui) { return ui.Find<ElidingLabel>("资源数"); }

const QString kNoHandler = Q("没有能打开这个链接的程序（xdg-open 退出码 3）");

// Where the list draws the text of a cell, as its delegate lays the cell out.
int TextLeft(const ReportList& list, const QModelIndex& index) {
    struct Layout : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } layout;
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualRect(index);
    const int icon = list.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
    option.decorationSize = QSize(icon, icon);
    layout.initStyleOption(&option, index);
    return list.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &list).left();
}

void MovePointerTo(const WindowUnderTest& ui, int viewRow) {
    QWidget* viewport = ui.Results()->viewport();
    const QPoint at = ui.Results()->visualRect(ui.Results()->model()->index(viewRow, 1)).center();
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

void PointerLeaves(const WindowUnderTest& ui) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(ui.Results()->viewport(), &leave);
}

// The note shows `line` beside the list row shown at `viewRow`.
bool NoteAt(const WindowUnderTest& ui, int viewRow, const QString& line) {
    RowNote* note = Note(ui);
    if (!note->isVisible() || !note->text().split(QLatin1Char('\n')).contains(line)) return false;
    const QRect row = ui.Results()->visualRect(ui.Results()->model()->index(viewRow, 0));
    const QPoint top = ui.Results()->viewport()->mapTo(ui.Results(), row.topLeft());
    return qAbs(note->y() - top.y()) <= 2 * row.height() + note->height() &&
           ui.Results()->rect().contains(note->geometry());
}

}  // namespace

class RowStateTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void countLabelSaysHowManyRowsAreHidden();
    void selectedRowHidesOnceTheSelectionMoves();
    void pointedRowHidesOnceThePointerLeaves();
    void columnZeroTextKeepsItsPlace();
    void copySaysSoAtTheRow_data();
    void copySaysSoAtTheRow();
    void failedOpenSaysWhyAtTheRow_data();
    void failedOpenSaysWhyAtTheRow();
    void failedContactLinkSaysWhyOnceTheNoticeIsClosed_data();
    void failedContactLinkSaysWhyOnceTheNoticeIsClosed();
    void failedMemberShareSaysWhyAtItsRow();

  private:
    QTemporaryDir config_;
};

void RowStateTest::initTestCase() { QVERIFY(UseSampleCloudRules(config_)); }

void RowStateTest::countLabelSaysHowManyRowsAreHidden() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root(), true);
    SearchAndWait(ui, Q("x"), 10);
    QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    const QString plain = Q("当前找到资源数为：90_个");
    QCOMPARE(Count(ui)->text(), plain);

    // Rows 1, 2, 6 and 7 are dead.
    Action(ui, "hideDead")->setChecked(true);
    QCOMPARE(ui.Results()->model()->rowCount(), 6);
    QCOMPARE(Count(ui)->text(), plain + Q("\n（已隐藏 4 个失效）"));
    QCOMPARE(Count(ui)->toolTip(), Q("当前找到资源数为：90_个（已隐藏 4 个失效）"));
    // Readable in the label: both lines whole, and room for both.
    QVERIFY2(!Count(ui)->ShownText().contains(QChar(0x2026)), qPrintable(Count(ui)->ShownText()));
    QVERIFY(2 * Count(ui)->fontMetrics().lineSpacing() <= Count(ui)->contentsRect().height());

    Action(ui, "hideDead")->setChecked(false);
    QCOMPARE(ui.Results()->model()->rowCount(), 10);
    QCOMPARE(Count(ui)->text(), plain);
    QCOMPARE(Count(ui)->toolTip(), plain);
    Action(ui, "hideDead")->setChecked(true);
    QCOMPARE(Count(ui)->text(), plain + Q("\n（已隐藏 4 个失效）"));

    // Hiding the dead row the menu was opened on opens no other row.
    Action(ui, "hideDead")->setChecked(false);
    RightClickRow(ui, 1);
    Trigger(ui, "hideDead");
    QCOMPARE(ui.Results()->model()->rowCount(), 6);
    QTest::qWait(2 * ReportList::kRestMs);
    QVERIFY(ui.opener.opened.empty());

    // The next page hides nothing until its own verdicts arrive.
    ui.Click("下一页按钮");
    QTRY_COMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【2】"));
    QCOMPARE(Count(ui)->text().contains(Q("已隐藏")), ui.Results()->model()->rowCount() < 10);
    QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    QTRY_COMPARE(Count(ui)->text(), plain + Q("\n（已隐藏 4 个失效）"));
}

void RowStateTest::selectedRowHidesOnceTheSelectionMoves() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root());  // a row is checked when it is selected
    Action(ui, "hideDead")->setChecked(true);
    SearchAndWait(ui, Q("x"), 10);
    const QAbstractItemModel* view = ui.Results()->model();
    ui.ClickRow(1);
    QTRY_COMPARE(StateOf(ui, 1), ShareState::Dead);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QTest::qWait(100);
    // Still listed, with the icon that says it is dead, and still selected.
    QCOMPARE(view->rowCount(), 10);
    QCOMPARE(ui.Results()->CurrentRow(), 1);
    QCOMPARE(view->index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
             ShareStateIcon(ShareState::Dead).cacheKey());
    QCOMPARE(Count(ui)->text(), Q("当前找到资源数为：90_个"));

    ui.ClickRow(3);
    QTRY_COMPARE(view->rowCount(), 9);
    QCOMPARE(ui.Results()->CurrentRow(), 3);
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    QCOMPARE(ui.opener.opened[1], site.ShareLink(0, 3));
    QCOMPARE(Count(ui)->text(), Q("当前找到资源数为：90_个\n（已隐藏 1 个失效）"));

    // Row 7 (view row 6) turns dead while selected; switching the hiding off
    // and on hides it at once, and the row that takes the focus opens nothing.
    ui.ClickRow(6);
    QTRY_COMPARE(StateOf(ui, 7), ShareState::Dead);
    QTRY_COMPARE(ui.opener.opened.size(), 3u);
    QCOMPARE(view->rowCount(), 9);
    Action(ui, "hideDead")->setChecked(false);
    QCOMPARE(view->rowCount(), 10);
    Action(ui, "hideDead")->setChecked(true);
    QCOMPARE(view->rowCount(), 8);
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 3u);
}

void RowStateTest::pointedRowHidesOnceThePointerLeaves() {
    ShareSite site(10);
    WindowUnderTest ui(site.Root());
    Action(ui, "hideDead")->setChecked(true);
    SearchAndWait(ui, Q("x"), 10);
    const QAbstractItemModel* view = ui.Results()->model();
    MovePointerTo(ui, 6);
    ui.window->Session().Recheck(6);
    QTRY_COMPARE(StateOf(ui, 6), ShareState::Dead);
    QTest::qWait(100);
    QCOMPARE(view->rowCount(), 10);
    // A row the user is not at hides as soon as its verdict arrives.
    ui.window->Session().Recheck(2);
    QTRY_COMPARE(view->rowCount(), 9);
    QCOMPARE(view->index(5, 1).data().toString(), Q("t0-6"));
    QCOMPARE(Count(ui)->text(), Q("当前找到资源数为：90_个\n（已隐藏 1 个失效）"));
    // Moving over other rows keeps it; leaving the list hides it.
    MovePointerTo(ui, 2);
    QTest::qWait(100);
    QCOMPARE(view->rowCount(), 9);
    PointerLeaves(ui);
    QTRY_COMPARE(view->rowCount(), 8);
    QCOMPARE(Count(ui)->text(), Q("当前找到资源数为：90_个\n（已隐藏 2 个失效）"));
}

void RowStateTest::columnZeroTextKeepsItsPlace() {
    ShareSite site(5);
    WindowUnderTest ui(site.Root());  // checks off: no row has a verdict yet
    SearchAndWait(ui, Q("x"), 5);
    ReportList& list = *ui.Results();
    const QModelIndex first = list.model()->index(0, 0);
    const int before = TextLeft(list, first);
    QCOMPARE(TextLeft(list, list.model()->index(1, 0)), before);
    ui.ClickRow(0);
    QTRY_COMPARE(StateOf(ui, 0), ShareState::Alive);
    QCOMPARE(TextLeft(list, first), before);
    QCOMPARE(TextLeft(list, list.model()->index(1, 0)), before);  // still without a verdict
}

void RowStateTest::copySaysSoAtTheRow_data() {
    QTest::addColumn<bool>("autoCheck");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("action");
    QTest::newRow("share link, known") << true << 4 << "copyShareLink";
    QTest::newRow("share link, detail page loaded first") << false << 3 << "copyShareLink";
    QTest::newRow("link and code") << true << 4 << "copyLinkAndCode";
    QTest::newRow("detail page address") << false << 2 << "copyDetailPageUrl";
}

void RowStateTest::copySaysSoAtTheRow() {
    QFETCH(bool, autoCheck);
    QFETCH(int, row);
    QFETCH(QString, action);
    ShareSite site(5);
    WindowUnderTest ui(site.Root(), autoCheck);
    SearchAndWait(ui, Q("x"), 5);
    if (autoCheck) QTRY_VERIFY_WITH_TIMEOUT(Settled(ui), 10000);
    QGuiApplication::clipboard()->setText(Q("untouched"));
    RightClickRow(ui, row);
    QTRY_VERIFY(ResultMenu(ui)->isVisible());
    Trigger(ui, action.toUtf8().constData());
    QTRY_VERIFY(QGuiApplication::clipboard()->text() != Q("untouched"));
    QTRY_VERIFY2(NoteAt(ui, row, Q("已复制")), qPrintable(Note(ui)->text()));
    QVERIFY(ui.notifier.shown.empty());
}

void RowStateTest::failedOpenSaysWhyAtTheRow_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("action");  // "" for a click on the row
    QTest::addColumn<bool>("later");      // the failure arrives after Open returned
    QTest::newRow("click") << 1 << "" << false;
    QTest::newRow("click, xdg-open ends later") << 3 << "" << true;
    QTest::newRow("menu open share link") << 2 << "openShareLink" << false;
    QTest::newRow("menu open detail page") << 4 << "openDetailPage" << true;
}

void RowStateTest::failedOpenSaysWhyAtTheRow() {
    QFETCH(int, row);
    QFETCH(QString, action);
    QFETCH(bool, later);
    ShareSite site(5);
    WindowUnderTest ui(site.Root());
    ui.opener.failure = kNoHandler;
    ui.opener.failLater = later;
    SearchAndWait(ui, Q("x"), 5);
    if (action.isEmpty()) {
        ui.ClickRow(row);
    } else {
        RightClickRow(ui, row);
        QTRY_VERIFY(ResultMenu(ui)->isVisible());
        Trigger(ui, action.toUtf8().constData());
    }
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QTRY_VERIFY2(NoteAt(ui, row, Q("无法打开浏览器：") + kNoHandler), qPrintable(Note(ui)->text()));
    QVERIFY(ui.notifier.shown.empty());
}

void RowStateTest::failedContactLinkSaysWhyOnceTheNoticeIsClosed_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<bool>("later");
    QTest::newRow("add the author, no xdg-open") << QByteArray("透明标签1") << false;
    QTest::newRow("add the author, xdg-open fails") << QByteArray("透明标签1") << true;
    QTest::newRow("join the group, no xdg-open") << QByteArray("透明标签2") << false;
}

void RowStateTest::failedContactLinkSaysWhyOnceTheNoticeIsClosed() {
    QFETCH(QByteArray, label);
    QFETCH(bool, later);
    WindowUnderTest ui("http://127.0.0.1:9/");
    ui.opener.failure = kNoHandler;
    ui.opener.failLater = later;
    bool noteUnderTheNotice = false;
    ui.notifier.whileShown = [&] {
        QTest::qWait(100);  // the box's own event loop, where a later failure arrives
        noteUnderTheNotice = Note(ui)->isVisible();
    };
    QTest::mouseClick(ui.Find<PressableLabel>(label.constData()), Qt::LeftButton);
    QCOMPARE(ui.notifier.shown, std::vector<Text>{ContactNotice()});
    QCOMPARE(ui.opener.opened.size(), 1u);
    QVERIFY(!noteUnderTheNotice);
    // Over the list's first row: the list is empty before any search.
    QTRY_VERIFY2(NoteAt(ui, 0, Q("无法打开浏览器：") + kNoHandler), qPrintable(Note(ui)->text()));
}

void RowStateTest::failedMemberShareSaysWhyAtItsRow() {
    ShareSite site(1);
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("x"), 1);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr &&
                ui.window->Members()->List()->RowCount() == kMemberShares);
    ui.opener.failure = kNoHandler;
    ReportList* shares = ui.window->Members()->List();
    const QPoint at = shares->visualRect(shares->model()->index(2, 0)).center();
    QTest::mouseDClick(shares->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    auto* note = shares->findChild<RowNote*>(QStringLiteral("rowNote"));
    QTRY_VERIFY(note->isVisible());
    QVERIFY2(note->text().split(QLatin1Char('\n')).contains(Q("无法打开浏览器：") + kNoHandler),
             qPrintable(note->text()));
}

QTEST_MAIN(RowStateTest)
#include "RowStateTest.moc"
