#include "search/ResultPage.h"

#include <gtest/gtest.h>

#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "web/CancelToken.h"

namespace trevolin {
namespace {

using testing::HttpResponse;
using testing::LoopbackServer;
using testing::ReadFixture;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

TEST(ResultPageTest, RowsPairedByMatchNumber) {
    const ResultPage page = ParseResultPage(ReadFixture("result_page.html"));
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
    const Text fixture = ReadFixture("result_page.html");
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
        "target=\"_blank\">t</a>&nbsp;&nbsp;<tr><td><div class=\"fgx\"></div>共搜索到：<em>5</em>"_cp);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(CountLabelText(page.countText), "当前找到资源数为：50_个"_cp);
}

TEST(ResultPageTest, LabelTexts) {
    EXPECT_EQ(CountLabelText("37"), "当前找到资源数为：370_个"_cp);
    EXPECT_EQ(CountLabelText(""), "当前找到资源数为：0_个"_cp);
    EXPECT_EQ(CountLabelText("1.5万"_cp), "当前找到资源数为：15_个"_cp);
    EXPECT_EQ(CountLabelText("123456789012345"), "当前找到资源数为：1.234567890123e+015_个"_cp);
    EXPECT_EQ(PageLabelText(3), "当前资源页码为：【3】"_cp);
    EXPECT_EQ(ResultNameText("C语言"_cp), "相关【C语言】资源"_cp);
}

TEST(ResultPageTest, LoadFromTheSite) {
    const std::string fixture = ReadFixture("result_page.html");
    LoopbackServer server([&fixture](const RecordedRequest& request) {
        if (request.target == "/missing") return Script{Step::Send(HttpResponse(404, "Not Found", fixture))};
        return Script{Step::Send(HttpResponse(200, "OK", fixture))};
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

    const std::uint16_t port = server.port();
    server.Stop();
    const ResultPage down = LoadResultPage("http://127.0.0.1:" + std::to_string(port) + "/", nullptr);
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.errorText, "711 发送请求失败!"_cp);
}

}  // namespace
}  // namespace trevolin
