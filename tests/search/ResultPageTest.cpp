#include "search/ResultPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "web/CancelToken.h"
#include "web/CodePages.h"

namespace trevolin {
namespace {

using testing::RawResponse;
using testing::LoopbackServer;
using testing::ReadFixture;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

// A fixture page's text, as a load of that page makes it.
std::u16string FixtureText(const std::string& name) {
    return PageTextUtf16(Bytes(ReadFixture(name)));
}

TEST(ResultPageTest, RowsPairedByMatchNumber) {
    const ResultPage page = ParseResultPage(FixtureText("result_page.html"));
    ASSERT_TRUE(page.ok);
    ASSERT_EQ(page.rows.size(), 4u);
    EXPECT_EQ(page.rows[0].title, u"C语言 入门教程 第1讲.pdf");
    EXPECT_EQ(page.rows[0].detailLink, u"file/1.html");
    EXPECT_EQ(page.rows[0].memberLink, u"member/101.html");
    EXPECT_EQ(page.rows[2].detailLink, u"file/3.html");
    // The row pattern matched a fourth time; the other two did not.
    EXPECT_EQ(page.rows[3].detailLink, u"file/4.html");
    EXPECT_EQ(page.rows[3].title, u"");
    EXPECT_EQ(page.rows[3].memberLink, u"");
    EXPECT_EQ(page.countText, "37");
}

TEST(ResultPageTest, CancelledParseStopsWithNoRows) {
    const std::u16string fixture = FixtureText("result_page.html");
    CancelToken live;
    EXPECT_EQ(ParseResultPage(fixture, &live).rows.size(), 4u);
    CancelToken cancelled;
    cancelled.Cancel();
    const ResultPage page = ParseResultPage(fixture, &cancelled);
    EXPECT_FALSE(page.ok);
    EXPECT_TRUE(page.rows.empty());
}

TEST(ResultPageTest, NoRowMatchMeansNoRowsWhateverElseMatches) {
    const ResultPage page = ParseResultPage(
        u"target=\"_blank\">t</a>&nbsp;&nbsp;<tr><td><div "
        u"class=\"fgx\"></div>共搜索到：<em>5</em>");
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(CountLabelText(page.countText), "当前找到资源数为：50_个"_cp);
}

// A result row as the site writes it; no member block when `member` is empty.
std::string Row(const std::string& detail, const std::string& title, const std::string& member) {
    std::string row = "<tr height=\"25\"><td><a href=\"" + detail + "\" target=\"_blank\">" +
                      title + "</a>&nbsp;&nbsp;";
    if (!member.empty()) {
        row += "<span class=\"m\">分享会员：</span><a href=\"" + member +
               "\" target=\"_blank\">会员</a>";
    }
    return row + "</td></tr>\n";
}

std::string Page(const std::string& head, const std::string& rows) {
    return "<html><head>" + head +
           "</head><body><table><tr><td><div class=\"fgx\"></div>共搜索到：<em>3</em>\n" + rows +
           "</table></body></html>";
}

struct LoadedRowsCase {
    const char* name;
    std::string body;
    std::vector<std::u16string> titles;
    std::vector<std::u16string> members;
};

// Titles reach the rows with every character of the page, in any charset the
// page declares, and a zero byte hides nothing after it.
TEST(ResultPageTest, LoadedRowsKeepEveryCharacter) {
    const std::string utf8 = "<meta charset=utf-8>";
    const std::string rows =
        Row("f/1", "한국어 😀 标题", "m/1") + Row("f/2", "镕堃", "m/2") + Row("f/3", "C++", "m/3");
    const std::vector<std::u16string> titles{u"한국어 😀 标题", u"镕堃", u"C++"};
    const std::vector<std::u16string> members{u"m/1", u"m/2", u"m/3"};
    const LoadedRowsCase cases[] = {
        {"utf-8", Page(utf8, rows), titles, members},
        {"gbk",
         Utf8ToCp936(Page("<meta charset=gbk>", Row("f/1", "镕堃 中文", "m/1"))),
         {u"镕堃 中文"},
         {u"m/1"}},
        {"utf-8, zero byte after the second row",
         Page(utf8, Row("f/1", "한국어 😀 标题", "m/1") + Row("f/2", "镕堃", "m/2") + '\0' +
                        Row("f/3", "C++", "m/3")),
         titles, members},
        {"gbk undeclared, zero byte after the second row",
         Utf8ToCp936(Page("", Row("f/1", "镕", "m/1") + Row("f/2", "堃", "m/2"))) + '\0' +
             Utf8ToCp936(Row("f/3", "中", "m/3")),
         {u"镕", u"堃", u"中"},
         members},
        // Rows pair by match number: the second row's missing member block
        // moves the third member link up, and the last row has none.
        {"member block missing",
         Page(utf8, Row("f/1", "a", "m/1") + Row("f/2", "b", "") + Row("f/3", "c", "m/3")),
         {u"a", u"b", u"c"},
         {u"m/1", u"m/3", u""}},
    };
    for (const LoadedRowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&c](const RecordedRequest&) {
            return Script{Step::Send(RawResponse(200, "OK", c.body))};
        });
        const ResultPage page = LoadResultPage(server.Url("/search.asp?wd=x"), nullptr);
        EXPECT_TRUE(page.ok);
        ASSERT_EQ(page.rows.size(), c.titles.size());
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            EXPECT_EQ(page.rows[i].title, c.titles[i]) << i;
            EXPECT_EQ(page.rows[i].detailLink,
                      u"f/" + std::u16string(1, static_cast<char16_t>(u'1' + i)))
                << i;
            EXPECT_EQ(page.rows[i].memberLink, c.members[i]) << i;
        }
    }
}

TEST(ResultPageTest, LabelTexts) {
    EXPECT_EQ(CountLabelText("37"), "当前找到资源数为：370_个"_cp);
    EXPECT_EQ(CountLabelText(""), "当前找到资源数为：0_个"_cp);
    EXPECT_EQ(CountLabelText("1.5万"_cp), "当前找到资源数为：15_个"_cp);
    EXPECT_EQ(CountLabelText("123456789012345"), "当前找到资源数为：1.234567890123e+015_个"_cp);
    EXPECT_EQ(PageLabelText(3), "当前资源页码为：【3】"_cp);
    EXPECT_EQ(ResultNameText("C语言"_cp), "相关【C语言】资源"_cp);
}

TEST(ResultPageTest, TheLastPageOnlyRises) {
    // The counts of the pages of one keyword, in the order they arrive: the
    // first decides, a larger one raises it, any other never lowers it.
    struct Case {
        std::vector<Text> counts;
        int last;
    };
    const Case cases[] = {
        {{"12"}, 12},
        {{"12", "3"}, 12},
        {{"12", ""}, 12},
        {{"12", "abc", "0"}, 12},
        {{"3", "7"}, 7},
        {{"3", "7", "5"}, 7},
        {{"", "4"}, 4},
        {{"1.5"}, 2},
    };
    for (const Case& c : cases) {
        // Every order of arrival after the first gives the same last page.
        std::vector<Text> later(c.counts.begin() + 1, c.counts.end());
        std::sort(later.begin(), later.end());
        do {
            int last = RaisedLastPage(0, c.counts.front());
            for (const Text& count : later) last = RaisedLastPage(last, count);
            EXPECT_EQ(last, c.last) << c.counts.front();
        } while (std::next_permutation(later.begin(), later.end()));
    }
}

TEST(ResultPageTest, LoadFromTheSite) {
    const std::string fixture = ReadFixture("result_page.html");
    LoopbackServer server([&fixture](const RecordedRequest& request) {
        if (request.target == "/missing") return Script{Step::Send(RawResponse(404, "Not Found", fixture))};
        return Script{Step::Send(RawResponse(200, "OK", fixture))};
    });
    const ResultPage page = LoadResultPage(server.Url("/search.asp?wd=x"), nullptr);
    EXPECT_TRUE(page.ok);
    EXPECT_EQ(page.rows.size(), 4u);

    // An error status is not a page of results, even with rows in its body.
    // A page cut short keeps its rows but is no page of results either.
    LoopbackServer shortBody([&fixture](const RecordedRequest&) {
        return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + fixture)};
    });
    const ResultPage cut = LoadResultPage(shortBody.Url("/search.asp?wd=x"), nullptr);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.rows.size(), 4u);
    EXPECT_EQ(cut.errorText, "713 读取数据失败!"_cp);

    const ResultPage missing = LoadResultPage(server.Url("/missing"), nullptr);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.rows.empty());
    EXPECT_EQ(missing.errorText, "404 Not Found");
    EXPECT_EQ(LoadFailureLabelText(missing.errorText), "搜索失败：404 Not Found"_cp);

    // A 200 page with neither the count nor a row is no result page.
    struct Answer {
        const char* what;
        std::string body;
        bool ok;
    };
    const Answer answers[] = {
        {"plain page", "<html><title>Welcome</title><p>It works</p></html>", false},
        {"random bytes", std::string("\x8f\x01\xfe<<\x00>>\xff", 10), false},
        {"empty body", "", false},
        {"a count of no results",
         "<meta charset=\"utf-8\"><tr><td><div class=\"fgx\"></div>共搜索到：<em>0</em>", true},
    };
    for (const Answer& answer : answers) {
        LoopbackServer other([&answer](const RecordedRequest&) {
            return Script{Step::Send(RawResponse(200, "OK", answer.body))};
        });
        const ResultPage page = LoadResultPage(other.Url("/search.asp?wd=x"), nullptr);
        EXPECT_EQ(page.ok, answer.ok) << answer.what;
        if (!answer.ok) {
            EXPECT_EQ(page.errorText, NotAResultPageText()) << answer.what;
        }
    }

    const std::uint16_t port = server.port();
    server.Stop();
    const ResultPage down = LoadResultPage("http://127.0.0.1:" + std::to_string(port) + "/", nullptr);
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.errorText, "711 发送请求失败!"_cp);
}

}  // namespace
}  // namespace trevolin
