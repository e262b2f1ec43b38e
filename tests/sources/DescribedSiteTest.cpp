#include "sources/DescribedSite.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "web/CurlExchange.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;
using testing::LoopbackServer;
using testing::RawResponse;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

constexpr char kRows[] =
    "(?s)<li class=\"item\">.*?<a href=\"(?<link>[^\"]*)\">(?<title>.*?)</a>.*?<em>(?<time>[^<]*)</em>";

std::string Row(const std::string& link, const std::string& title, const std::string& time) {
    return "<li class=\"item\"><a href=\"" + link + "\">" + title + "</a> <em>" + time + "</em></li>\n";
}

const std::string kUtf8Head = "<html><head><meta charset=\"utf-8\"></head><body><ul>\n";

// A site whose pages are given by path (without the query); the search page
// answers for every query.
class Site {
  public:
    explicit Site(std::map<std::string, std::string> pages)
        : pages_(std::move(pages)), server_([this](const RecordedRequest& request) {
              const std::string path = request.target.substr(0, request.target.find('?'));
              const auto found = pages_.find(path);
              if (found == pages_.end()) return Script{Step::Send(RawResponse(404, "Not Found", ""))};
              return Script{Step::Send(RawResponse(200, "OK", found->second))};
          }) {}
    [[nodiscard]] std::string Url(const std::string& path = "/") const { return server_.Url(path); }
    [[nodiscard]] std::vector<RecordedRequest> Requests() const { return server_.Requests(); }

  private:
    std::map<std::string, std::string> pages_;
    LoopbackServer server_;
};

SiteRules RulesFor(const Site& site, Json changes = Json::object()) {
    Json rules{{"name", "示例"},         {"root", site.Url("/list/")},
               {"search", "s?q={keyword}&p={page}"}, {"rows", kRows},
               {"probe", "电影"}};
    if (changes.is_object()) rules.update(changes);
    SiteRulesRead read = ParseSiteRules(rules.dump(), "site.json");
    EXPECT_TRUE(read.rules) << read.error;
    return read.rules.value_or(SiteRules{});
}

struct SearchCase {
    const char* what;
    Json rules;
    std::string page;
    int pageNumber = 1;
    std::vector<std::string> titles;
    std::vector<std::string> items;
    int lastPage = 0;
    bool morePages = false;
    int droppedLinks = 0;
};

TEST(DescribedSiteTest, SearchPagesAreReadByTheRules) {
    const std::string threeRows = kUtf8Head + Row("/d/1", " <b>Ha</b>llo &amp; 世界 ", "2024-05-01") +
                                  Row("../d/2", "第二", "昨天") + Row("d/3?a=1&amp;b=2", "三", "2024/05/01 12:30");
    const std::string shares =
        kUtf8Head + Row("https://pan.baidu.com/s/1abc?pwd=ab12", "甲", "") +
        Row("javascript:alert(1)", "坏", "") + Row("magnet:?xt=urn:btih:0123", "乙", "") +
        Row("ftp://example.org/x", "坏", "") + Row("", "没有链接", "") + Row("/x", "", "");
    const SearchCase cases[] = {
        {"detail pages, relative links, tags and entities, lastPage by pages",
         {{"lastPage", "共\\s*(?<pages>\\d+)\\s*页"}},
         threeRows + "<p>共 3 页</p>",
         1,
         {"Hallo & 世界", "第二", "三"},
         {"/d/1", "/d/2", "/list/d/3?a=1&b=2"},
         3,
         true},
        {"lastPage by count and page size", {{"lastPage", "共(?<count>\\d+)条"}, {"pageSize", 2}},
         threeRows + "共5条", 3, {"Hallo & 世界", "第二", "三"}, {"/d/1", "/d/2", "/list/d/3?a=1&b=2"}, 3, false},
        {"no lastPage rule: more pages while a page has rows", {}, threeRows, 2,
         {"Hallo & 世界", "第二", "三"}, {"/d/1", "/d/2", "/list/d/3?a=1&b=2"}, 0, true},
        {"a later page without rows is the end", {}, kUtf8Head + "</ul>", 4, {}, {}, 0, false},
        {"the lastPage rule not matching leaves paging to the rows", {{"lastPage", "共(?<pages>\\d+)页"}},
         threeRows, 1, {"Hallo & 世界", "第二", "三"}, {"/d/1", "/d/2", "/list/d/3?a=1&b=2"}, 0, true},
        {"share links: bad schemes dropped, empty titles and links skipped", {{"linkIsShare", true}}, shares, 1,
         {"甲", "乙"}, {"https://pan.baidu.com/s/1abc?pwd=ab12", "magnet:?xt=urn:btih:0123"}, 0, true, 2},
        {"optional groups missing",
         {{"rows", "<a href=\"(?<link>[^\"]*)\">(?<title>[^<]*)</a>"}},
         kUtf8Head + "<a href=\"/d/9\">九</a>", 1, {"九"}, {"/d/9"}, 0, true},
    };
    for (const SearchCase& c : cases) {
        Site site({{"/list/s", c.page}});
        DescribedSite source(RulesFor(site, c.rules));
        CurlExchange exchange;
        SourceQuery query;
        query.keyword = "电影";
        query.page = c.pageNumber;
        const SourceAnswer answer = source.Search(query, exchange, nullptr);
        EXPECT_TRUE(answer.ok) << c.what << ": " << answer.error;
        std::vector<std::string> titles, items;
        for (const SourceRow& row : answer.rows) {
            titles.push_back(row.title);
            const bool web = row.item.starts_with("http://127.0.0.1");
            items.push_back(web ? row.item.substr(site.Url("").size()) : row.item);
            if (!source.Rules().linkIsShare) {
                EXPECT_EQ(row.detailLink, row.item) << c.what;
            } else {
                EXPECT_EQ(row.shareLink, row.item) << c.what;
            }
        }
        EXPECT_EQ(titles, c.titles) << c.what;
        EXPECT_EQ(items, c.items) << c.what;
        EXPECT_EQ(answer.lastPage, c.lastPage) << c.what;
        EXPECT_EQ(answer.morePages, c.morePages) << c.what;
        EXPECT_EQ(answer.droppedLinks, c.droppedLinks) << c.what;
        if (c.titles.size() == 3 && c.what[0] == 'd') {
            EXPECT_EQ(answer.rows[0].timeMs, 1714521600000);
            EXPECT_EQ(answer.rows[1].timeMs, 0);
            EXPECT_EQ(answer.rows[2].timeMs, 1714521600000 + 45000000);
        }
        if (source.Rules().linkIsShare && !answer.rows.empty()) {
            EXPECT_EQ(answer.rows[0].cloud, "baidu");
            EXPECT_EQ(answer.rows[0].code, "ab12");
        }
    }
}

TEST(DescribedSiteTest, TheKeywordAndPagesGoInTheSitesEncoding) {
    // A GBK page that declares no charset is read in the rules' encoding.
    const std::string gbkPage = Utf8ToCp936(Row("/d/1", "电影一", "2024-05-01"));
    Site site({{"/list/s", gbkPage}});
    for (const auto& [encoding, firstPage, target] :
         std::vector<std::tuple<std::string, int, std::string>>{
             {"gbk", 0, "/list/s?q=%B5%E7%D3%B0&p=1"},
             {"utf-8", 1, "/list/s?q=%E7%94%B5%E5%BD%B1&p=2"}}) {
        DescribedSite source(RulesFor(site, {{"encoding", encoding}, {"firstPage", firstPage}}));
        CurlExchange exchange;
        SourceQuery query;
        query.keyword = "电影";
        query.page = 2;
        const SourceAnswer answer = source.Search(query, exchange, nullptr);
        EXPECT_EQ(site.Requests().back().target, target);
        if (encoding == "gbk") {
            ASSERT_EQ(answer.rows.size(), 1u);
            EXPECT_EQ(answer.rows[0].title, "电影一");
        }
    }
    DescribedSite big5(RulesFor(site, {{"encoding", "big5"}}));
    CurlExchange exchange;
    SourceQuery query;
    query.keyword = "电影";  // simplified characters Big5 cannot hold
    EXPECT_EQ(big5.Search(query, exchange, nullptr).error, "搜索内容中有网站无法接收的字符");
}

TEST(DescribedSiteTest, FailuresAreOneLine) {
    Site site({{"/list/s", kUtf8Head + "<div class=\"new-layout\">nothing the rules know</div>"}});
    CurlExchange exchange;
    SourceQuery query;
    query.keyword = "x";
    DescribedSite changed(RulesFor(site));
    SourceAnswer answer = changed.Search(query, exchange, nullptr);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "rows 没有匹配（规则可能已失效）");

    DescribedSite missing(RulesFor(site, {{"search", "/gone?q={keyword}"}}));
    answer = missing.Search(query, exchange, nullptr);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "404 Not Found");
}

TEST(DescribedSiteTest, ACatastrophicPatternFailsThatSourceInBoundedTime) {
    std::string page(1 << 20, 'a');
    Site site({{"/list/s", page}});
    DescribedSite source(RulesFor(site, {{"rows", "(?<title>(?<link>a+)+)$b"}}));
    CurlExchange exchange;
    SourceQuery query;
    query.keyword = "x";
    const auto start = std::chrono::steady_clock::now();
    const SourceAnswer answer = source.Search(query, exchange, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "规则匹配超出限度");
    EXPECT_EQ(source.Health({}, exchange, nullptr).detail, "规则匹配超出限度");
}

TEST(DescribedSiteTest, APageOver8MiBIsCutAndWhatCameIsRead) {
    std::string page = kUtf8Head + Row("/d/1", "一", "");
    page.resize(kMostDescribedPageBytes + (1 << 20), ' ');
    Site site({{"/list/s", page}});
    DescribedSite source(RulesFor(site, {{"rows", "<a href=\"(?<link>[^\"]*)\">(?<title>[^<]*)</a>"}}));
    CurlExchange exchange;
    SourceQuery query;
    query.keyword = "x";
    const SourceAnswer answer = source.Search(query, exchange, nullptr);
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(answer.cut);
    EXPECT_EQ(answer.rows.size(), 1u);
}

TEST(DescribedSiteTest, DetailPagesGiveTheShareByRuleOrByTheCloudRules) {
    const std::string detail = kUtf8Head +
                               "<a href=\"https://example.org/about\">关于</a>"
                               "<a href=\"https://pan.baidu.com/s/1xyz\">下载</a> 提取码：qw12 "
                               "<a href=\"/jump?to=pan\">网盘</a> 访问码：zz99";
    Site site({{"/d/1", detail}});
    CurlExchange exchange;
    DescribedSite byClouds(RulesFor(site));
    DetailPage page = byClouds.ResolveShare(site.Url("/d/1"), exchange, nullptr, {});
    EXPECT_TRUE(page.ok);
    EXPECT_EQ(page.shareLink, "https://pan.baidu.com/s/1xyz");
    EXPECT_EQ(page.code, "qw12");
    EXPECT_EQ(page.cloud, "baidu");

    DescribedSite byRule(RulesFor(
        site, {{"share", "href=\"(?<link>/jump[^\"]*)\"[^>]*>.*?访问码：(?<code>\\w{4})"}}));
    page = byRule.ResolveShare(site.Url("/d/1"), exchange, nullptr, {});
    EXPECT_EQ(page.shareLink, site.Url("/jump?to=pan"));
    EXPECT_EQ(page.code, "zz99");

    DescribedSite badScheme(RulesFor(site, {{"share", "(?<link>javascript:x)|href=\"(?<link2>x)"}}));
    page = badScheme.ResolveShare(site.Url("/d/1"), exchange, nullptr, {});
    EXPECT_TRUE(page.shareLink.empty());
}

struct HealthCase {
    const char* what;
    Json rules;
    std::map<std::string, std::string> pages;
    std::string detail;
    bool ok = false;
};

TEST(DescribedSiteTest, HealthSaysWhichRuleFailed) {
    const std::string rows = kUtf8Head + Row("/d/1", "一", "2024-05-01") + Row("/d/2", "二", "不详");
    const std::string detail = "<a href=\"https://pan.quark.cn/s/abcd\">下载</a>";
    const HealthCase cases[] = {
        {"all rules work", {{"lastPage", "共(?<pages>\\d+)页"}},
         {{"/list/s", rows + "共37页"}, {"/d/1", detail}},
         "正常：2 行，标题 2、链接 2、时间 1，末页 37", true},
        {"no optional groups, share links", {{"rows", "<a href=\"(?<link>[^\"]*)\">(?<title>[^<]*)</a>"}, {"linkIsShare", true}},
         {{"/list/s", rows}}, "正常：2 行，标题 2、链接 2", true},
        {"a changed layout", {}, {{"/list/s", kUtf8Head + "<table></table>"}}, "rows 没有匹配"},
        {"a row without its link", {}, {{"/list/s", rows + Row("", "三", "")}}, "第 3 行没有 link"},
        {"a row without its title", {}, {{"/list/s", Row("/d/0", "<b> </b>", "") + rows}}, "第 1 行没有 title"},
        {"lastPage matches nothing", {{"lastPage", "共(?<pages>\\d+)页"}},
         {{"/list/s", rows}, {"/d/1", detail}}, "lastPage 没有匹配"},
        {"a detail page without a share", {}, {{"/list/s", rows}, {"/d/1", "<p>已删除</p>"}},
         "详情页没有找到分享链接"},
        {"the search page does not load", {}, {}, "连接失败：404 Not Found"},
    };
    for (const HealthCase& c : cases) {
        Site site(c.pages);
        DescribedSite source(RulesFor(site, c.rules));
        CurlExchange exchange;
        const SourceHealth health = source.Health({}, exchange, nullptr);
        EXPECT_EQ(health.detail, c.detail) << c.what;
        EXPECT_EQ(health.state == SourceHealth::State::Ok, c.ok) << c.what;
    }
}

TEST(DescribedSiteTest, SeveralThreadsSearchOneSiteAtOnce) {
    std::string page = kUtf8Head;
    for (int i = 0; i < 50; ++i) page += Row("/d/" + std::to_string(i), "行" + std::to_string(i), "2024-05-01");
    Site site({{"/list/s", page}});
    DescribedSite source(RulesFor(site));
    std::vector<std::size_t> counts(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < counts.size(); ++t) {
        threads.emplace_back([&, t] {
            CurlExchange exchange;
            SourceQuery query;
            query.keyword = "x";
            for (int i = 0; i < 5; ++i) counts[t] += source.Search(query, exchange, nullptr).rows.size();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t count : counts) EXPECT_EQ(count, 250u);
}

}  // namespace
}  // namespace trevolin
