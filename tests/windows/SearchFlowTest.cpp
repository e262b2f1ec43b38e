// Searching and paging against a site on loopback, with the window staying
// responsive and the newest load winning.

#include <QScrollBar>
#include <QSignalSpy>
#include <atomic>
#include <mutex>

#include "site/SampleSite.h"
#include "site/SitePages.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SiteScript.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/ElidingLabel.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// The sample site's answers, with a delay for keywords that start with "slow".
class DelayingSite {
  public:
    DelayingSite()
        : server_([this](const RecordedRequest& request) {
              Script script = SiteScript(site::Respond(request.target, server_.Url("/")));
              if (site::KeywordOf(request.target).rfind("slow", 0) == 0) {
                  script.insert(script.begin(), Step::Pause(1500));
              }
              return script;
          }) {}

    std::string Root() const { return server_.Url("/"); }
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.Requests()) targets.push_back(request.target);
        return targets;
    }

  private:
    LoopbackServer server_;
};

// Collects what is logged under trevolin.loads while it lives.
class LoadLogCapture {
  public:
    LoadLogCapture() { previous_ = qInstallMessageHandler(&LoadLogCapture::Handle); }
    ~LoadLogCapture() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    static QStringList Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QLatin1String(context.category) != QLatin1String("trevolin.loads")) return;
        std::lock_guard lock(mutex_);
        lines_ << message;
    }
    static inline std::mutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_;
};

}  // namespace

class SearchFlowTest : public QObject {
    Q_OBJECT

  private slots:
    void searchFillsRowsAndLabels();
    void pagingFetchesTheRightPages();
    void quickNextClicksShowTheNextPage();
    void refusedClicksOnlyShowTheirMessage();
    void keywordTheSiteCannotReceiveIsRefused_data();
    void keywordTheSiteCannotReceiveIsRefused();
    void newestSearchWins();
    void siteDownSaysWhatWentWrong();
    void fillingNeverActivatesARow();
    void longFailureTextIsCutWithTheWholeTextInTheTooltip();
    void everyCellHasItsWholeTextAsTooltip();
    void aNewPageStartsAtItsTop();
    void aFailedLoadWritesOneLogLine();
};

void SearchFlowTest::searchFillsRowsAndLabels() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.Click("全网搜索");
    QTRY_COMPARE(ui.Results()->RowCount(), 10);
    QCOMPARE(ui.Results()->CellText(0, 0), Q("相关【C语言】资源"));
    QVERIFY(ui.Results()->CellText(0, 1).startsWith(Q("C语言 资料合集 第1份.")));
    QVERIFY(ui.Results()->CellText(0, 2).startsWith(Q("file/")));
    QVERIFY(ui.Results()->CellText(0, 3).startsWith(Q("member/")));
    QVERIFY(ui.CountLabel()->text().startsWith(Q("当前找到资源数为：")));
    QVERIFY(ui.CountLabel()->text().endsWith(Q("0_个")));
    QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【1】"));
    QCOMPARE(
        ui.window->windowTitle(),
        Q("Trevolin_V1.0版本_后续更新请联系作者;By_Halvane_获取_QQ：1234567890 QQ：2345678901"));
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/search.asp?wd=C%D3%EF%D1%D4"});
    QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);

    // Enter in the keyword box searches too; what was typed is what is searched.
    site.ClearLog();
    ui.KeywordBox()->setText(Q("C++"));
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Return);
    QTRY_COMPARE(ui.Results()->CellText(0, 0), Q("相关【C++】资源"));
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/search.asp?wd=C%2B%2B"});
}

void SearchFlowTest::pagingFetchesTheRightPages() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    const struct {
        const char* action;  // "search", "next", "jump"
        const char* pageBox;
        const char* target;
        const char* label;
    } clicks[] = {
        {"search", "", "/search.asp?wd=abc", "【1】"},
        {"next", "", "/search.asp?r=0&wd=abc&p=&page=1", "【2】"},
        {"next", "", "/search.asp?r=0&wd=abc&p=&page=2", "【3】"},
        {"jump", "5", "/search.asp?r=0&wd=abc&p=&page=4", "【5】"},
        {"next", "5", "/search.asp?r=0&wd=abc&p=&page=5", "【6】"},
        {"jumpEnter", "1", "/search.asp?r=0&wd=abc&p=&page=0", "【1】"},
        {"search", "", "/search.asp?r=0&wd=abc", "【1】"},
    };
    ui.KeywordBox()->setText("abc");
    for (const auto& click : clicks) {
        site.ClearLog();
        ui.PageBox()->setText(Q(click.pageBox));
        const std::string action = click.action;
        if (action == "search") ui.Click("全网搜索");
        if (action == "next") ui.Click("下一页按钮");
        if (action == "jump") ui.Click("跳转按钮");
        if (action == "jumpEnter") QTest::keyClick(ui.PageBox(), Qt::Key_Return);
        QTRY_COMPARE(site.RequestedTargets(), std::vector<std::string>{click.target});
        QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);  // the page has been applied
        QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：") + Q(click.label));
    }
    // The sample site has more than one page for "abc"; page 2's first row is the 11th.
    ui.Click("下一页按钮");
    QTRY_COMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【2】"));
    QTRY_VERIFY(ui.Results()->CellText(0, 1).contains(Q("第11份")));
}

void SearchFlowTest::quickNextClicksShowTheNextPage() {
    // Two clicks on next page while the first one still loads: page 2 is
    // shown, not skipped, and the label changes only when a page is in.
    DelayingSite site;
    WindowUnderTest ui(site.Root());
    ui.KeywordBox()->setText(Q("slowpaging"));
    ui.Click("全网搜索");
    QTRY_COMPARE_WITH_TIMEOUT(ui.PageLabel()->text(), Q("当前资源页码为：【1】"), 5000);
    QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
    ui.Click("下一页按钮");
    QTest::qWait(100);
    ui.Click("下一页按钮");
    QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【1】"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.window->cursor().shape(), Qt::ArrowCursor, 5000);
    QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【2】"));
    QVERIFY(ui.Results()->CellText(0, 1).contains(Q("第11份")));
    const std::vector<std::string> targets = site.Targets();
    QCOMPARE(targets.back(), std::string("/search.asp?r=0&wd=slowpaging&p=&page=1"));
    for (const std::string& target : targets) QVERIFY(target.find("page=2") == std::string::npos);
}

void SearchFlowTest::refusedClicksOnlyShowTheirMessage() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    const QString firstCaption = ui.window->windowTitle();
    ui.Click("下一页按钮");
    ui.PageBox()->setText(Q("0"));
    ui.Click("跳转按钮");
    ui.PageBox()->clear();
    ui.Click("跳转按钮");
    QCOMPARE(ui.notifier.shown.size(), 3u);
    QCOMPARE(ToQString(ui.notifier.shown[0]), Q("请先搜索内容，谢谢！"));
    QCOMPARE(ToQString(ui.notifier.shown[1]), Q("当前欲跳转的页面为空_请输入需要跳转的页面"));
    QCOMPARE(ToQString(ui.notifier.shown[2]), Q("当前欲跳转的页面为空_请输入需要跳转的页面"));
    QTest::qWait(200);
    QVERIFY(site.RequestedTargets().empty());
    QCOMPARE(ui.PageLabel()->text(), QString());
    QCOMPARE(ui.window->windowTitle(), firstCaption);
}

void SearchFlowTest::keywordTheSiteCannotReceiveIsRefused_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("named");  // "" when the keyword goes out
    QTest::newRow("Korean, search") << Q("한국어") << "search" << Q("한、국、어");
    QTest::newRow("Korean, Enter") << Q("한국어") << "enter" << Q("한、국、어");
    QTest::newRow("Korean, next page") << Q("한국어") << "next" << Q("한、국、어");
    QTest::newRow("Korean, jump") << Q("한국어") << "jump" << Q("한、국、어");
    QTest::newRow("emoji beside Chinese") << Q("C语言😀") << "search" << Q("😀");
    QTest::newRow("each character named once") << Q("a한b한😀😀") << "search" << Q("한、😀");
    QTest::newRow("Chinese and full-width signs go out")
        << Q("资源：【C++】") << "search" << QString();
}

void SearchFlowTest::keywordTheSiteCannotReceiveIsRefused() {
    QFETCH(QString, keyword);
    QFETCH(QString, action);
    QFETCH(QString, named);
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    const QString caption = ui.window->windowTitle();
    ui.KeywordBox()->setText(keyword);
    ui.PageBox()->setText(Q("2"));
    if (action == Q("search")) ui.Click("全网搜索");
    if (action == Q("enter")) QTest::keyClick(ui.KeywordBox(), Qt::Key_Return);
    if (action == Q("next")) ui.Click("下一页按钮");
    if (action == Q("jump")) ui.Click("跳转按钮");
    if (named.isEmpty()) {
        QTRY_COMPARE(site.RequestedTargets().size(), 1u);
        QVERIFY(ui.notifier.shownUnicode.empty());
        return;
    }
    QCOMPARE(ui.notifier.shownUnicode.size(), 1u);
    QCOMPARE(QString::fromStdU16String(ui.notifier.shownUnicode[0]),
             Q("搜索内容中有网站无法接收的字符：") + named + Q("，请修改后再搜索"));
    QVERIFY(ui.notifier.shown.empty());
    QTest::qWait(200);
    QVERIFY(site.RequestedTargets().empty());
    QCOMPARE(ui.window->windowTitle(), caption);
    QCOMPARE(ui.PageLabel()->text(), QString());
}

void SearchFlowTest::newestSearchWins() {
    DelayingSite site;
    WindowUnderTest ui(site.Root());
    ui.SearchFor("slowpoke");
    QTRY_COMPARE(ui.window->cursor().shape(), Qt::BusyCursor);
    // The window answers while the page loads.
    QElapsedTimer clock;
    clock.start();
    ui.SearchFor("quick");
    QVERIFY(clock.elapsed() < 500);
    QTRY_COMPARE(ui.Results()->CellText(0, 0), Q("相关【quick】资源"));
    QVERIFY(ui.Results()->CellText(0, 1).startsWith(Q("quick ")));
    // Long after the slow page would have come, the rows are still the newest search's.
    QTest::qWait(2000);
    QVERIFY(ui.Results()->CellText(0, 1).startsWith(Q("quick ")));
    QCOMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【1】"));
    QCOMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
}

void SearchFlowTest::siteDownSaysWhatWentWrong() {
    std::uint16_t port = 0;
    {
        LoopbackServer gone([](const RecordedRequest&) { return Script{}; });
        port = gone.port();
    }
    WindowUnderTest ui("http://127.0.0.1:" + std::to_string(port) + "/");
    ui.Results()->SetRows({{Q("old"), Q("old"), Q("old"), Q("old")}});
    ui.Click("全网搜索");
    QTRY_COMPARE(ui.CountLabel()->text(), Q("搜索失败：711 发送请求失败!"));
    QCOMPARE(ui.Results()->RowCount(), 0);

    LoopbackServer notFound([](const RecordedRequest&) {
        return Script{Step::Send(RawResponse(500, "Internal Server Error", "oops"))};
    });
    WindowUnderTest second(notFound.Url("/"));
    second.Click("全网搜索");
    QTRY_COMPARE(second.CountLabel()->text(), Q("搜索失败：500 Internal Server Error"));

    // A page cut off mid-body says so, and lists the rows that did arrive.
    LoopbackServer cutOff([](const RecordedRequest& request) {
        std::string page = site::Respond(request.target, "http://127.0.0.1/").body;
        page.resize(page.size() / 2);
        return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + page),
                      Step::Reset()};
    });
    WindowUnderTest third(cutOff.Url("/"));
    third.Click("全网搜索");
    QTRY_COMPARE(third.CountLabel()->text(), Q("搜索失败：713 读取数据失败!"));
    QVERIFY(third.Results()->RowCount() > 0);
    QVERIFY(third.Results()->RowCount() < 10);
    QCOMPARE(third.PageLabel()->text(), Q("当前资源页码为：【1】"));
}

void SearchFlowTest::fillingNeverActivatesARow() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    QSignalSpy activations(ui.Results(), &ReportList::rowActivated);
    ui.Click("全网搜索");
    QTRY_COMPARE(ui.Results()->RowCount(), 10);
    ui.Results()->setFocus(Qt::TabFocusReason);
    ui.Click("下一页按钮");
    QTRY_COMPARE(ui.PageLabel()->text(), Q("当前资源页码为：【2】"));
    QTest::qWait(100);
    QCOMPARE(activations.count(), 0);
    QVERIFY(ui.opener.opened.empty());
    for (const std::string& target : site.RequestedTargets())
        QVERIFY(target.rfind("/search.asp", 0) == 0);
}

void SearchFlowTest::longFailureTextIsCutWithTheWholeTextInTheTooltip() {
    LoopbackServer failing([](const RecordedRequest&) {
        return Script{Step::Send(
            RawResponse(502, "Bad Gateway: the upstream server did not answer", "oops"))};
    });
    WindowUnderTest ui(failing.Url("/"));
    ui.Click("全网搜索");
    const QString whole = Q("搜索失败：502 Bad Gateway: the upstream server did not answer");
    QTRY_COMPARE(ui.CountLabel()->text(), whole);
    auto* label = static_cast<ElidingLabel*>(ui.CountLabel());
    const QString shown = label->ShownText();
    QVERIFY2(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)),
             qPrintable(shown));
    QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
    QCOMPARE(label->toolTip(), whole + Q("\n") + QString::fromStdString(failing.Url("/")) +
                                   Q("search.asp?wd=C%D3%EF%D1%D4"));

    // A count fits and is shown whole, its tooltip the same text.
    site::SampleSite site;
    WindowUnderTest fine(site.Root());
    fine.Click("全网搜索");
    QTRY_VERIFY(fine.CountLabel()->text().endsWith(Q("_个")));
    QCOMPARE(static_cast<ElidingLabel*>(fine.CountLabel())->ShownText(), fine.CountLabel()->text());
    QCOMPARE(fine.CountLabel()->toolTip(), fine.CountLabel()->text());
}

void SearchFlowTest::everyCellHasItsWholeTextAsTooltip() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.SearchFor(Q("一个很长很长的关键词，好让标题放不下"));
    QTRY_COMPARE(ui.Results()->RowCount(), 10);
    bool someCut = false;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QString text = ui.Results()->CellText(row, column);
            QCOMPARE(ui.Results()->model()->index(row, column).data(Qt::ToolTipRole).toString(),
                     text);
            someCut |= ui.Results()->fontMetrics().horizontalAdvance(text) >
                       ui.Results()->columnWidth(column);
        }
    }
    QVERIFY(someCut);  // the case the tooltips are for
}

void SearchFlowTest::aNewPageStartsAtItsTop() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.SearchFor(Q("abc"));
    QTRY_COMPARE(ui.Results()->RowCount(), 10);
    QScrollBar* bar = ui.Results()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);  // page 1 does not fit, so it can be scrolled
    ui.Results()->scrollToBottom();
    QCOMPARE(bar->value(), bar->maximum());
    const QStringList pages[] = {{Q("next")}, {Q("jump"), Q("3")}};
    for (const QStringList& click : pages) {
        ui.Results()->scrollToBottom();
        const QString before = ui.PageLabel()->text();
        if (click[0] == Q("next")) {
            ui.Click("下一页按钮");
        } else {
            ui.PageBox()->setText(click[1]);
            ui.Click("跳转按钮");
        }
        QTRY_VERIFY(ui.PageLabel()->text() != before);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(ui.Results()->rowAt(0), 0);
    }
}

void SearchFlowTest::aFailedLoadWritesOneLogLine() {
    std::uint16_t port = 0;
    {
        LoopbackServer gone([](const RecordedRequest&) { return Script{}; });
        port = gone.port();
    }
    const QString goneRoot = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    LoadLogCapture capture;
    {
        WindowUnderTest ui(goneRoot.toStdString());
        ui.Click("全网搜索");
        QTRY_COMPARE(ui.CountLabel()->text(), Q("搜索失败：711 发送请求失败!"));
    }
    const QStringList lines = LoadLogCapture::Lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(goneRoot + Q("search.asp?wd=C%D3%EF%D1%D4")) &&
                 lines[0].contains(Q("711 发送请求失败!")) && lines[0].contains(Q("result page")),
             qPrintable(lines[0]));

    // A load that succeeds writes nothing at the default level.
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    ui.Click("全网搜索");
    QTRY_COMPARE(ui.Results()->RowCount(), 10);
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->List()->RowCount() > 0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QCOMPARE(LoadLogCapture::Lines().size(), 1);

    // A row whose detail and member pages are both missing: a line for each.
    ui.SearchFor(Q("边界用例"));
    QTRY_COMPARE(ui.Results()->RowCount(), 6);
    ui.ClickRow(5);
    QTRY_COMPARE(LoadLogCapture::Lines().size(), 3);
    QStringList pages = LoadLogCapture::Lines().mid(1);
    pages.sort();
    const QString root = QString::fromStdString(site.Root());
    QVERIFY2(pages[0].startsWith(Q("detail page ") + root + Q("file/edge-missing.html")) &&
                 pages[0].endsWith(Q("404 Not Found")),
             qPrintable(pages[0]));
    QVERIFY2(pages[1].startsWith(Q("member page ") + root + Q("member/edge-missing.html")) &&
                 pages[1].endsWith(Q("404 Not Found")),
             qPrintable(pages[1]));
}

QTEST_MAIN(SearchFlowTest)
#include "SearchFlowTest.moc"
