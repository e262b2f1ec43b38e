// The windows under pressure: bursts of clicks against a slow site, long
// pages, holding an arrow key, closing during a load that never ends.

#include <QElapsedTimer>
#include <QSignalSpy>

#include <random>

#include "tests/windows/AppTestSupport.h"
#include "site/SampleSite.h"
#include "site/SitePages.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SiteScript.h"
#include "text/CodePage.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

std::string Rows(int count, const char* separator) {
    std::string rows;
    for (int i = 0; i < count; ++i) {
        rows += "<tr height=\"25\"><td><a href=\"file/" + std::to_string(i) +
                ".html\" target=\"_blank\">row" + std::to_string(i) + "</a>&nbsp;&nbsp;" +
                Utf8ToCp936("<span>分享会员：</span>") + "<a href=\"member/" + std::to_string(i % 5) +
                ".html\" target=\"_blank\">m</a></td></tr>" + separator;
    }
    return rows;
}

// The sample site, except: "hang" never answers, "slow..." answers late,
// "rowsN" lists N rows, "oneline" is one line of about a megabyte.
class TestSite {
public:
    TestSite()
        : server_([this](const RecordedRequest& request) {
              const std::string keyword = site::KeywordOf(request.target);
              if (keyword == "hang") return Script{Step::Hold()};
              if (keyword.rfind("rows", 0) == 0) {
                  return Script{Step::Send(RawResponse(200, "OK", Rows(std::stoi(keyword.substr(4)), "\n")))};
              }
              if (keyword == "oneline") return Script{Step::Send(RawResponse(200, "OK", Rows(5000, "")))};
              Script script = SiteScript(site::Respond(request.target, server_.Url("/")));
              if (keyword.rfind("slow", 0) == 0) script.insert(script.begin(), Step::Pause(300));
              return script;
          }) {}

    std::string Root() const { return server_.Url("/"); }

private:
    LoopbackServer server_;
};

}  // namespace

class RobustnessTest : public QObject {
    Q_OBJECT

private slots:
    void burstOfClicksEndsWithTheLastOne();
    void longPages();
    void holdingTheArrowKeyThroughTheList();
    void closingDuringAHangingLoadIsPrompt();
};

void RobustnessTest::burstOfClicksEndsWithTheLastOne() {
    TestSite site;
    WindowUnderTest ui(site.Root());
    std::mt19937 random(7);
    QString lastKeyword;
    for (int click = 0; click < 50; ++click) {
        const QString keyword = QStringLiteral("slow%1").arg(random() % 4);
        ui.KeywordBox()->setText(keyword);
        switch (random() % 3) {
            case 0: ui.Click("全网搜索"); break;
            case 1: ui.Click("下一页按钮"); break;
            default:
                ui.PageBox()->setText(QString::number(static_cast<int>(random() % 5)));
                ui.Click("跳转按钮");
        }
        QTest::qWait(static_cast<int>(random() % 40));
    }
    // The last click decides: a search for a known keyword.
    ui.KeywordBox()->setText(QStringLiteral("slowfinal"));
    ui.Click("全网搜索");
    QTRY_COMPARE_WITH_TIMEOUT(ui.window->cursor().shape(), Qt::ArrowCursor, 10000);
    QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【1】"));
    QCOMPARE(ui.Results()->RowCount(), 10);
    QVERIFY(ui.Results()->CellText(0, 1).startsWith(QStringLiteral("slowfinal ")));
    QVERIFY(ui.Results()->CellText(9, 1).startsWith(QStringLiteral("slowfinal ")));
}

void RobustnessTest::longPages() {
    TestSite site;
    WindowUnderTest ui(site.Root());
    ui.SearchFor(QStringLiteral("rows10000"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.Results()->RowCount(), 10000, 20000);
    QCOMPARE(ui.Results()->CellText(9999, 1), QStringLiteral("row9999"));
    QCOMPARE(ui.Results()->CellText(9999, 3), QStringLiteral("member/4.html"));

    ui.SearchFor(QStringLiteral("oneline"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.Results()->RowCount(), 5000, 20000);
    QCOMPARE(ui.Results()->CellText(4999, 2), QStringLiteral("file/4999.html"));
}

void RobustnessTest::holdingTheArrowKeyThroughTheList() {
    TestSite site;
    WindowUnderTest ui(site.Root());
    ui.SearchFor(QStringLiteral("rows200"));
    QTRY_COMPARE(ui.Results()->RowCount(), 200);
    ui.ClickRow(0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    for (int row = 1; row < 200; ++row) QTest::keyClick(ui.Results(), Qt::Key_Down);
    QCOMPARE(ui.Results()->CurrentRow(), 199);
    // Only the row where the focus stopped opens, and its member is listed.
    QTRY_COMPARE(ui.opener.opened.size(), 2u);
    QCOMPARE(ui.opener.opened.back(), site.Root() + "s/199");
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->List()->RowCount() >= 6);
    QTRY_VERIFY(ui.window->Members()->List()->CellText(0, 0).contains(QStringLiteral("4")));
    QTest::qWait(2 * ReportList::kRestMs);
    QCOMPARE(ui.opener.opened.size(), 2u);
}

void RobustnessTest::closingDuringAHangingLoadIsPrompt() {
    TestSite site;
    auto ui = std::make_unique<WindowUnderTest>(site.Root());
    ui->SearchFor(QStringLiteral("hang"));
    QTest::qWait(200);
    QSignalSpy closed(ui->window.get(), &SearchWindow::closed);
    QElapsedTimer clock;
    clock.start();
    ui->window->close();
    ui.reset();  // what the program does after its event loop ends
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(closed.count(), 1);
}

QTEST_MAIN(RobustnessTest)
#include "RobustnessTest.moc"
