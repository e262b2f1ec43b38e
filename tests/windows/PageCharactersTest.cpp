// Every character of a page reaches the screen: a UTF-8 result page and
// member page whose titles hold Korean, emoji and characters only GBK has
// show them exactly, in the cells and in their tooltips; a GBK page shows as
// it always did; a zero byte in a page hides nothing after it.

#include "tests/support/LoopbackServer.h"
#include "tests/windows/AppTestSupport.h"
#include "text/CodePage.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

const char* const kTitles[] = {"한국어 😀 标题", "镕堃 𠀀 résumé", "plain title"};

std::string Head(const std::string& charset) {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset +
           "\"></head><body>\n";
}

// A result page in UTF-8 (or, with `gbk`, the same titles GBK can hold in GBK).
std::string ResultPage(bool gbk) {
    std::string body = Head(gbk ? "gbk" : "utf-8") + "<table>\n";
    for (int i = 0; i < 3; ++i) {
        const std::string title = gbk ? Utf8ToCp936("标题镕堃") : kTitles[i];
        body += "<tr height=\"25\"><td><a href=\"file/" + std::to_string(i) +
                ".html\" target=\"_blank\">" + title + "</a>&nbsp;&nbsp;" +
                (gbk ? Utf8ToCp936("<span>分享会员：</span>") : "<span>分享会员：</span>") +
                "<a href=\"member/1.html\" target=\"_blank\">m</a></td></tr>\n";
    }
    return body + "</table></body></html>\n";
}

std::string MemberPageHtml() {
    std::string body = Head("utf-8") + "<ul>\n";
    for (int i = 0; i < 5; ++i) body += "<li><a href=\"/nav\" title=\"n\">n</a></li>\n";
    for (const char* title : kTitles) {
        body += "<li><a href=\"https://pan.example.com/s/1\" title=\"t\">" + std::string(title) +
                "</a></li>\n";
    }
    return body + "</ul></body></html>\n";
}

}  // namespace

class PageCharactersTest : public QObject {
    Q_OBJECT

  private slots:
    void utf8TitlesKeepEveryCharacter();
    void gbkTitlesShowAsBefore();
    void zeroByteHidesNothing();
};

void PageCharactersTest::utf8TitlesKeepEveryCharacter() {
    LoopbackServer site([](const RecordedRequest& request) {
        const bool member = request.target.rfind("/member/", 0) == 0;
        return Script{
            Step::Send(RawResponse(200, "OK", member ? MemberPageHtml() : ResultPage(false)))};
    });
    WindowUnderTest ui(site.Url("/"));
    SearchAndWait(ui, Q("x"), 3);
    const QAbstractItemModel* view = ui.Results()->model();
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(ui.Results()->CellText(row, 1), Q(kTitles[row]));
        QCOMPARE(view->index(row, 1).data(Qt::ToolTipRole).toString(), Q(kTitles[row]));
    }
    ui.ClickRow(0);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->List()->RowCount() == 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(ui.window->Members()->List()->CellText(row, 0), Q(kTitles[row]));
    }
}

void PageCharactersTest::gbkTitlesShowAsBefore() {
    LoopbackServer site([](const RecordedRequest&) {
        return Script{Step::Send(RawResponse(200, "OK", ResultPage(true)))};
    });
    WindowUnderTest ui(site.Url("/"));
    SearchAndWait(ui, Q("x"), 3);
    QCOMPARE(ui.Results()->CellText(2, 1), Q("标题镕堃"));
}

void PageCharactersTest::zeroByteHidesNothing() {
    const std::string zero(1, '\0');
    std::string result = ResultPage(false);
    result.insert(result.rfind("<tr"), zero);  // after the second row
    result.insert(result.rfind("<tr"),
                  zero + "<tr><td><div class=\"fgx\"></div>共搜索到：<em>7</em>" + zero);
    std::string members = MemberPageHtml();
    members.insert(members.find("<li>", members.find("한국어") - 60), zero);
    // The share is on this server too: its check, after the selection, stays here.
    LoopbackServer site([&](const RecordedRequest& request) {
        const std::string detail = "<p>" + zero +
                                   "</p><div align=\"center\">\r\n\t\t\t\t\t\t<a href=\"" +
                                   site.Url("/s/1") + "\">";
        const std::string& body = request.target.rfind("/member/", 0) == 0 ? members
                                  : request.target.rfind("/file/", 0) == 0 ? detail
                                                                           : result;
        return Script{Step::Send(RawResponse(200, "OK", body))};
    });
    WindowUnderTest ui(site.Url("/"));
    ui.SearchFor(Q("x"));
    QTRY_COMPARE(ui.Results()->RowCount(), 3);
    QCOMPARE(ui.Results()->CellText(2, 1), Q(kTitles[2]));
    QCOMPARE(ui.CountLabel()->text(), Q("当前找到资源数为：70_个"));
    ui.ClickRow(1);
    QTRY_COMPARE(ui.opener.opened, std::vector<Text>{site.Url("/s/1")});
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->List()->RowCount() == 3);
}

QTEST_MAIN(PageCharactersTest)
#include "PageCharactersTest.moc"
