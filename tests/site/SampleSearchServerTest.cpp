// The sample search server over the wire: PanSou's paths, a keyword in
// UTF-8, the answer that grows, and links that lead to the sample site.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "site/SampleSearchServer.h"
#include "site/SampleSite.h"
#include "text/CodePage.h"

namespace trevolin {
namespace {

using nlohmann::json;

class SampleSearchServerTest : public ::testing::Test {
  protected:
    site::SampleSite site_;
    site::SampleSearchServer server_{0, site_.Root()};
    httplib::Client client_{"127.0.0.1", server_.port()};

    void SetUp() override {
        // Targets go out as written, '+' and escapes included.
        client_.set_url_encode(false);
        ASSERT_TRUE(site_.ok());
        ASSERT_TRUE(server_.ok());
    }

    // The answer's JSON after checking its status and type; null when either is wrong.
    json Answer(const httplib::Result& result, int status) {
        EXPECT_TRUE(result);
        if (!result) return nullptr;
        EXPECT_EQ(result->status, status) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
        return json::parse(result->body, nullptr, false);
    }
    json Get(const std::string& target, int status = 200) {
        return Answer(client_.Get(target), status);
    }
    json Post(const std::string& body, int status = 200) {
        return Answer(client_.Post("/api/search", body, "application/json"), status);
    }
};

std::set<std::string> UrlsOf(const json& answer, std::set<std::string>* kinds = nullptr) {
    std::set<std::string> urls;
    for (const auto& [kind, rows] : answer.at("data").at("merged_by_type").items()) {
        if (kinds) kinds->insert(kind);
        for (const json& row : rows) urls.insert(row.at("url").get<std::string>());
    }
    return urls;
}

TEST_F(SampleSearchServerTest, AnswersAUtf8KeywordWithRowsLeadingToTheSite) {
    // "电影 2024", percent-encoded UTF-8 with + for the space.
    const json answer = Get("/api/search?kw=%E7%94%B5%E5%BD%B1+2024&res=merge&src=all");
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer.at("code"), 0);
    EXPECT_EQ(answer.at("message"), "success");
    const json& data = answer.at("data");
    EXPECT_GE(data.at("total").get<int>(), 25);
    int siteLinks = 0;
    for (const auto& [kind, rows] : data.at("merged_by_type").items()) {
        for (const json& row : rows) {
            EXPECT_EQ(row.at("note").get<std::string>().rfind("电影 2024 ", 0), 0u) << row;
            const std::string url = row.at("url");
            if (url.rfind(site_.Root() + "s/", 0) != 0) continue;
            ++siteLinks;
            // The share pages are the running site's.
            const std::string password = row.at("password");
            httplib::Client site("127.0.0.1", site_.port());
            const httplib::Result page = site.Get(url.substr(site_.Root().size() - 1) +
                                                  (password.empty() ? "" : "?pwd=" + password));
            ASSERT_TRUE(page) << url;
            if (!password.empty()) {
                EXPECT_NE(page->body.find("示例网盘分享页"_cp), std::string::npos) << url;
            }
        }
    }
    EXPECT_GE(siteLinks, 15);
}

TEST_F(SampleSearchServerTest, ASecondAskWithinAMinuteAddsRows) {
    const std::string target = "/api/search?kw=abc&res=merge&src=all";
    const std::set<std::string> first = UrlsOf(Get(target));
    const json second = Get(target);
    const std::set<std::string> more = UrlsOf(second);
    EXPECT_GT(more.size(), first.size());
    EXPECT_TRUE(std::includes(more.begin(), more.end(), first.begin(), first.end()));
    EXPECT_EQ(second.at("data").at("total"), more.size());
    EXPECT_EQ(UrlsOf(Get(target)), more);
    // Another keyword starts with its first answer.
    const std::size_t otherFirst = UrlsOf(Get("/api/search?kw=abd")).size();
    EXPECT_LT(otherFirst, UrlsOf(Get("/api/search?kw=abd")).size());
}

TEST_F(SampleSearchServerTest, PostAnswersAsGetDoes) {
    // Both asked once before, so both get the complete answer.
    Get("/api/search?kw=%E7%94%B5%E5%BD%B1");
    const json byGet =
        Get("/api/search?kw=%E7%94%B5%E5%BD%B1&res=merge&src=all&cloud_types=baidu,quark");
    const json byPost =
        Post(R"({"kw":"电影","res":"merge","src":"all","cloud_types":["baidu","quark"]})");
    ASSERT_TRUE(byPost.is_object());
    EXPECT_EQ(byPost, byGet);
    std::set<std::string> kinds;
    UrlsOf(byPost, &kinds);
    EXPECT_EQ(kinds, (std::set<std::string>{"baidu", "quark"}));
}

TEST_F(SampleSearchServerTest, AnEmptyKeywordOrABadBodyIs400WithAMessage) {
    const std::vector<json> answers = {
        Get("/api/search?kw=&res=merge&src=all", 400),
        Get("/api/search?res=merge", 400),
        Get("/api/search?kw=%20%20", 400),
        Post(R"({"kw":""})", 400),
        Post("kw=abc", 400),
    };
    for (const json& answer : answers) {
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer.at("code"), 400);
        EXPECT_FALSE(answer.at("message").get<std::string>().empty()) << answer;
    }
}

TEST_F(SampleSearchServerTest, Health) {
    const json health = Get("/api/health");
    ASSERT_TRUE(health.is_object());
    EXPECT_EQ(health.at("status"), "ok");
    EXPECT_EQ(health.at("auth_enabled"), false);
    EXPECT_EQ(health.at("plugins_enabled"), true);
    EXPECT_EQ(health.at("channels_count"), health.at("channels").size());
    EXPECT_TRUE(health.at("plugin_count").is_number_integer());
}

TEST(SampleSearchServerPortTest, APortAlreadyServedIsRefused) {
    site::SampleSite site;
    ASSERT_TRUE(site.ok());
    const site::SampleSearchServer server(site.port(), site.Root());
    EXPECT_FALSE(server.ok());
    EXPECT_EQ(server.port(), 0);
}

}  // namespace
}  // namespace trevolin
