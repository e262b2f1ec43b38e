/*
 * Drives SiteSource against a canned exchange. Search and Health build a request from the root and
 * a keyword, send it through the exchange they are given, and turn the reply into rows or a health
 * verdict. ScriptedExchange records each request so the tests can check the URL and proxy that
 * went out. Answer builds the reply, optionally marked as cut short.
 */
#include "sources/SiteSource.h"

#include <gtest/gtest.h>

#include <vector>

#include "search/Paging.h"
#include "tests/support/Fixtures.h"
#include "text/CodePage.h"
#include "web/HttpExchange.h"

namespace trevolin {
namespace {

using testing::ReadFixture;

// Answers every request with one response and keeps the requests.
class ScriptedExchange final : public HttpExchange {
  public:
    explicit ScriptedExchange(HttpResponse response) : response_(std::move(response)) {}
    // The cancel token is ignored; the same response comes back however many times Send is called.
    HttpResponse Send(const HttpRequest& request, CancelToken*) override {
        requests.push_back(request);
        return response_;
    }
    std::vector<HttpRequest> requests;

  private:
    HttpResponse response_;
};

// Builds a response with a minimal header block. A cut-short response also carries
// HttpError::ReadFailed, pairing the flag with an error as the failure case below expects.
HttpResponse Answer(int status, const std::string& reason, std::string body, bool cutShort = false) {
    HttpResponse response;
    response.status = status;
    response.reason = reason;
    response.headerBlock = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n\r\n";
    response.body = Bytes(std::move(body));
    response.cutShort = cutShort;
    if (cutShort) response.error = HttpError::ReadFailed;
    return response;
}

const Text kRoot = "http://site.example/";

TEST(SiteSourceTest, FirstResultPageThroughTheExchangeGiven) {
    ScriptedExchange exchange(Answer(200, "OK", ReadFixture("result_page.html")));
    SiteSource site(kRoot);
    EXPECT_EQ(site.Name(), "site");
    const SourceAbilities abilities = site.Abilities();
    EXPECT_TRUE(abilities.pages && abilities.detailPages && abilities.memberPages);

    SourceQuery query;
    // The keyword mixes Chinese text, a space and an ampersand, so the URL comparison covers the
    // code page conversion and whatever escaping Paging applies.
    query.keyword = "C语言 a&b";
    query.proxy.fixed = "127.0.0.1:3128";
    const SourceAnswer answer = site.Search(query, exchange, nullptr);
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(exchange.requests.size(), 1u);
    // The expected URL is built the way the source must build it: the keyword converted to code
    // page 936, then placed by Paging under the root.
    EXPECT_EQ(exchange.requests[0].url, Paging(kRoot).Search(Utf8ToCp936(query.keyword)).url);
    // The proxy set on the query is carried onto the request unchanged.
    EXPECT_EQ(exchange.requests[0].proxy, "127.0.0.1:3128");
    ASSERT_EQ(answer.rows.size(), 4u);
    EXPECT_EQ(answer.rows[0].title, "C语言 入门教程 第1讲.pdf");
    // For this fixture the item and the detail link are the same relative link, and no share link
    // is filled in at search time.
    EXPECT_EQ(answer.rows[0].item, "file/1.html");
    EXPECT_EQ(answer.rows[0].detailLink, "file/1.html");
    EXPECT_EQ(answer.rows[0].memberLink, "member/101.html");
    EXPECT_TRUE(answer.rows[0].shareLink.empty());
    // A row without a member link gets an empty string rather than failing the search.
    EXPECT_EQ(answer.rows[3].memberLink, "");
}

TEST(SiteSourceTest, FailuresSayWhatTheSiteLoadSays) {
    SiteSource site(kRoot);
    SourceQuery query;
    query.keyword = "x";
    {
        // A non-200 status drops the rows even though the body is a valid result page; the error
        // is the status and reason.
        ScriptedExchange exchange(Answer(404, "Not Found", ReadFixture("result_page.html")));
        const SourceAnswer answer = site.Search(query, exchange, nullptr);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, "404 Not Found");
        EXPECT_TRUE(answer.rows.empty());
    }
    {
        // Cut short: not ok, but the rows that came stay.
        ScriptedExchange exchange(Answer(200, "OK", ReadFixture("result_page.html"), true));
        const SourceAnswer answer = site.Search(query, exchange, nullptr);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, "713 读取数据失败!");
        // A cut-short read still parses the body that arrived, so all 4 rows are kept alongside
        // the error.
        EXPECT_EQ(answer.rows.size(), 4u);
    }
    {
        // Code page 936 cannot hold the keyword: nothing goes out.
        ScriptedExchange exchange(Answer(200, "OK", ReadFixture("result_page.html")));
        // The query is reused from the block above. Only the keyword changes, to text that code
        // page 936 cannot encode, and the failure comes before any request is sent.
        query.keyword = "한국어";
        const SourceAnswer answer = site.Search(query, exchange, nullptr);
        EXPECT_FALSE(answer.ok);
        EXPECT_FALSE(answer.error.empty());
        EXPECT_TRUE(exchange.requests.empty());
    }
}

TEST(SiteSourceTest, HealthAsTheConnectionTestFindsIt) {
    struct Case {
        const char* name;
        HttpResponse response;
        SourceHealth::State state;
        std::string detail;
    };
    // A default response with only a connect error set, for a server that never answers.
    HttpResponse refused;
    refused.error = HttpError::CouldNotConnect;
    const std::vector<Case> cases{
        {"result page", Answer(200, "OK", ReadFixture("result_page.html")), SourceHealth::State::Ok,
         "连接成功：找到 4 条资源"},
        {"other page", Answer(200, "OK", "<html><title>Welcome</title></html>"),
         SourceHealth::State::Failed, "不像搜索结果页：200 OK"},
        {"missing", Answer(404, "Not Found", ""), SourceHealth::State::Failed, "连接失败：404 Not Found"},
    };
    SiteSource site(kRoot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedExchange exchange(c.response);
        // Health is given an empty query and searches the fixed probe keyword instead, as the URL
        // check below shows.
        const SourceHealth health = site.Health({}, exchange, nullptr);
        EXPECT_EQ(health.state, c.state);
        EXPECT_EQ(health.detail, c.detail);
        ASSERT_EQ(exchange.requests.size(), 1u);
        EXPECT_EQ(exchange.requests[0].url, Paging(kRoot).Search(Utf8ToCp936(SiteSource::kProbeKeyword)).url);
    }
    ScriptedExchange down(refused);
    const SourceHealth health = site.Health({}, down, nullptr);
    EXPECT_EQ(health.state, SourceHealth::State::Failed);
    // rfind from position 0 is a starts-with test. Only the prefix is fixed; the rest of the
    // detail depends on the connect error.
    EXPECT_EQ(health.detail.rfind("连接失败：", 0), 0u) << health.detail;
}

}  // namespace
}  // namespace trevolin
