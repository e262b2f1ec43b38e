// The sample site's second layout (/v2/): the shape of its pages, and the
// example rules file read against them with the client's regex engine, so
// that the pages and the file cannot drift apart.

#include "site/NewLayoutPages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "regex/RegexMatcher.h"
#include "site/SampleSite.h"
#include "text/CodePage.h"
#include "text/PageDecoder.h"
#include "tests/site/RawHttp.h"

namespace trevolin {
namespace {

const std::string kRoot = "http://127.0.0.1:8930/";
const std::string kKeyword = "C语言";
const std::string kSearch = "/v2/search?q=C%E8%AF%AD%E8%A8%80";  // kKeyword, UTF-8

int Occurrences(const std::string& body, const std::string& part) {
    int count = 0;
    for (std::size_t at = body.find(part); at != std::string::npos; at = body.find(part, at + 1)) ++count;
    return count;
}

// N of "共 N 页".
int PagesOf(const std::string& body) {
    const std::size_t at = body.find("共 ");
    if (at == std::string::npos) return -1;
    return std::stoi(body.substr(at + std::string("共 ").size()));
}

TEST(NewLayoutPagesTest, PagesHaveTheirShape) {
    const std::string code = site::NewLayoutShareCode(kKeyword, 4);  // its share takes a code
    struct Case {
        std::string target;
        int status;
        std::vector<std::string> contains;
        std::string notContains;  // empty for none
    };
    const std::vector<Case> cases = {
        {"/v2/", 200, {"<meta charset=\"utf-8\">", "示例资源站（新版）", "action=\"/v2/search\""}, ""},
        {kSearch,
         200,
         {"<meta charset=\"utf-8\">", "页</p>",
          "<li class=\"item\">\n<a class=\"title\" href=\"d/" + site::NewLayoutShareCode(kKeyword, 0) +
              ".html\"><b>C语言</b> &amp; 资料合集 第1份</a>\n<span class=\"time\">2024-05-",
          "第2份 <span class=\"tag\">&quot;精选&quot;</span></a>", "<a class=\"poster\" href=\"/v2/u/",
          "href=\"search?q=C%E8%AF%AD%E8%A8%80&amp;p=2\">下一页</a>"},
         "上一页"},
        // The keyword is shown as text, never as markup.
        {"/v2/search?q=%3Ca%3E%26", 200, {"<b>&lt;a&gt;&amp;</b> &amp; 资料合集"}, "<b><a>"},
        {kSearch + "&p=2", 200, {"第11份", "上一页", "下一页"}, "第1份<"},
        {kSearch + "&p=0", 200, {"共 "}, "<li class=\"item\">"},
        {kSearch + "&p=2147483647", 200, {"共 "}, "<li class=\"item\">"},
        {kSearch + "&p=-2147483648", 200, {"共 "}, "<li class=\"item\">"},
        {"/v2/d/" + code + ".html",
         200,
         {"<meta charset=\"utf-8\">",
          "<a class=\"share\" href=\"" + kRoot + "s/" + code + "\"",
          "<p class=\"code\">提取码：" + site::GivenCode(code).value_or("?") + "</p>"},
         ""},
        {"/v2/d/" + site::NewLayoutShareCode(kKeyword, 0) + ".html", 200, {"class=\"share\""}, "提取码"},
        {"/v2/u/lanshan", 200, {"<a href=\"" + kRoot + "s/lanshan-1\">"}, ""},
        {"/v2/nothing", 404, {"<meta charset=\"utf-8\">", "页面不存在"}, ""},
        {"/v2/d/abc.html", 404, {"页面不存在"}, ""},
        {"/v2/d/12-3.htm", 404, {"页面不存在"}, ""},
        {"/v2/d/.html", 404, {"页面不存在"}, ""},
        {"/v2/u/../s/1-1", 404, {"页面不存在"}, ""},
        {"/v2/u/", 404, {"页面不存在"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_TRUE(site::IsNewLayoutTarget(c.target));
        const site::SitePage page = site::RespondNewLayout(c.target, kRoot);
        EXPECT_EQ(page.status, c.status);
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
        for (const std::string& part : c.contains) EXPECT_NE(page.body.find(part), std::string::npos) << part;
        if (!c.notContains.empty()) {
            EXPECT_EQ(page.body.find(c.notContains), std::string::npos);
        }
    }
    for (const char* target : {"/", "/v2x", "/search.asp?wd=v2", "/s/v2/"}) {
        EXPECT_FALSE(site::IsNewLayoutTarget(target)) << target;
    }
}

TEST(NewLayoutPagesTest, PagesAreUtf8AsTheyDeclare) {
    for (const std::string& target : {kSearch, kSearch + "&p=3", std::string("/v2/d/1-4.html"),
                                      std::string("/v2/u/moxi"), std::string("/v2/gone")}) {
        SCOPED_TRACE(target);
        const std::string body = site::RespondNewLayout(target, kRoot).body;
        // Read as the client reads a site's page: by its own declaration.
        EXPECT_EQ(PageCharset(body, "", PageOrder::Site), "utf-8");
        EXPECT_EQ(Utf16ToUtf8(DecodePage(body, "", PageOrder::Site)), body);
    }
}

TEST(NewLayoutPagesTest, PagesHoldTenRowsEachAndTheRestOnTheLast) {
    for (const char* keyword : {"C%E8%AF%AD%E8%A8%80", "abc", "%E7%94%B5%E5%BD%B1", ""}) {
        SCOPED_TRACE(keyword);
        const std::string search = std::string("/v2/search?q=") + keyword;
        const int pages = PagesOf(site::RespondNewLayout(search, kRoot).body);
        EXPECT_GE(pages, 5);
        std::map<std::string, int> details;
        int total = 0;
        for (int page = 1; page <= pages + 1; ++page) {
            const std::string body = site::RespondNewLayout(search + "&p=" + std::to_string(page), kRoot).body;
            EXPECT_EQ(PagesOf(body), pages);
            const int rows = Occurrences(body, "<li class=\"item\">");
            const int expected = page < pages ? 10 : page == pages ? rows : 0;
            EXPECT_EQ(rows, expected) << page;
            if (page == pages) {
                EXPECT_TRUE(rows >= 1 && rows <= 10) << rows;
            }
            total += rows;
            for (std::size_t at = body.find("href=\"d/"); at != std::string::npos; at = body.find("href=\"d/", at + 1)) {
                ++details[body.substr(at, body.find('"', at + 6) - at)];
            }
        }
        EXPECT_EQ(static_cast<int>(details.size()), total);  // no row twice
        // Without p, the first page.
        EXPECT_EQ(site::RespondNewLayout(search, kRoot).body, site::RespondNewLayout(search + "&p=1", kRoot).body);
    }
}

TEST(NewLayoutPagesTest, ServedAsUtf8BesideTheFirstLayout) {
    site::SampleSite site;
    ASSERT_TRUE(site.ok());
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {kSearch + "&p=2", "HTTP/1.1 200 OK", "utf-8"},
        {"/v2/d/1-4.html", "HTTP/1.1 200 OK", "utf-8"},
        {"/v2/nothing", "HTTP/1.1 404 Not Found", "utf-8"},
        {"/search.asp?wd=abc", "HTTP/1.1 200 OK", "gbk"},
        {"/v3/", "HTTP/1.1 404 Not Found", "gbk"},
    };
    for (const auto& [target, statusLine, charset] : cases) {
        SCOPED_TRACE(target);
        const testing::RawResponse response =
            testing::RawExchange(site.port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(response.statusLine, statusLine);
        EXPECT_NE(response.head.find("\r\nContent-Type: text/html; charset=" + charset + "\r\n"), std::string::npos);
    }
    // The share links lead to the port the site got.
    const std::string detail = testing::RawExchange(site.port(), "GET /v2/d/1-4.html HTTP/1.1\r\nHost: x\r\n\r\n").body;
    EXPECT_NE(detail.find("href=\"" + site.Root() + "s/1-4\""), std::string::npos);
}

// The example rules file, read against the pages it describes.

nlohmann::json ExampleRules() {
    std::ifstream file(TREVOLIN_SITE_RULES_EXAMPLE);
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// The number of the group `(?<name>...)`: groups count by their opening
// parentheses, and "(?" opens no group unless a name follows.
int GroupNumber(const std::string& pattern, const std::string& name) {
    int number = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (inClass) {
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
        } else if (c == '(') {
            const bool named = pattern.compare(i, 3, "(?<") == 0 && pattern[i + 3] != '=' && pattern[i + 3] != '!';
            if (pattern.compare(i, 2, "(?") != 0 || named) ++number;
            if (named && pattern.compare(i + 3, name.size() + 1, name + ">") == 0) return number;
        }
    }
    return 0;
}

struct Match {
    std::map<std::string, std::string> groups;  // UTF-8; an unset group is empty
};

// Every match of `pattern` over the UTF-8 page, its named groups by name.
std::vector<Match> MatchAll(const std::string& pattern, const std::string& page, const std::vector<std::string>& names) {
    RegexMatcher matcher;
    const RegexMatcher::Subject subject =
        std::make_shared<const std::u16string>(DecodePage(page, "", PageOrder::Site));
    EXPECT_TRUE(matcher.Create(Utf8ToCp936(pattern), subject)) << pattern;
    std::vector<Match> matches;
    for (int n = 1; n <= matcher.MatchCount(); ++n) {
        Match match;
        for (const std::string& name : names) {
            const int group = GroupNumber(pattern, name);
            EXPECT_GT(group, 0) << name;
            match.groups[name] = Utf16ToUtf8(matcher.SubmatchView(n, group));
        }
        matches.push_back(std::move(match));
    }
    return matches;
}

TEST(NewLayoutPagesTest, TheExampleRulesReadEveryFieldOfThePages) {
    const nlohmann::json rules = ExampleRules();
    ASSERT_TRUE(rules.is_object()) << TREVOLIN_SITE_RULES_EXAMPLE;
    ASSERT_EQ(rules.value("root", ""), kRoot + "v2/");
    EXPECT_EQ(rules.value("encoding", ""), "utf-8");
    EXPECT_EQ(rules.value("linkIsShare", true), false);
    const std::string keyword = rules.value("probe", "");
    ASSERT_FALSE(keyword.empty());

    // The search address as the client makes it: the keyword percent-encoded
    // UTF-8, the page from firstPage on.
    std::string encoded;
    for (unsigned char c : keyword) {
        static const char hex[] = "0123456789ABCDEF";
        encoded += std::isalnum(c) != 0 ? std::string(1, static_cast<char>(c))
                                        : std::string{'%', hex[c >> 4], hex[c & 15]};
    }
    auto searchTarget = [&](int page) {
        std::string search = rules.value("search", "");
        search.replace(search.find("{keyword}"), 9, encoded);
        search.replace(search.find("{page}"), 6, std::to_string(page));
        return "/v2/" + search;
    };
    const int first = rules.value("firstPage", 0);
    const std::string firstPage = site::RespondNewLayout(searchTarget(first), kRoot).body;
    const std::vector<Match> last = MatchAll(rules.value("lastPage", ""), firstPage, {"pages"});
    ASSERT_EQ(last.size(), 1u);
    const int pages = std::stoi(last[0].groups.at("pages"));
    EXPECT_EQ(pages, PagesOf(firstPage));

    for (const int page : {first, first + pages - 1}) {
        SCOPED_TRACE(page);
        const std::string body = site::RespondNewLayout(searchTarget(page), kRoot).body;
        const std::vector<Match> rows = MatchAll(rules.value("rows", ""), body, {"link", "title", "time", "member"});
        ASSERT_EQ(static_cast<int>(rows.size()), Occurrences(body, "<li class=\"item\">"));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int index = (page - first) * 10 + static_cast<int>(i);
            const std::map<std::string, std::string>& row = rows[i].groups;
            SCOPED_TRACE(index);
            const std::string code = site::NewLayoutShareCode(keyword, index);
            EXPECT_EQ(row.at("link"), "d/" + code + ".html");
            EXPECT_EQ(row.at("title").rfind("<b>" + keyword + "</b> &amp; 资料合集 第" + std::to_string(index + 1) + "份", 0), 0u)
                << row.at("title");
            EXPECT_EQ(row.at("time").size(), std::string("2024-05-01 12:30").size()) << row.at("time");
            EXPECT_EQ(row.at("member").empty(), index % 3 == 2) << row.at("member");
            EXPECT_EQ(row.at("member").rfind(index % 3 == 2 ? "" : "/v2/u/", 0), 0u);

            // The detail page, and the share and code on it.
            const std::string detail = site::RespondNewLayout("/v2/" + row.at("link"), kRoot).body;
            const std::vector<Match> shares = MatchAll(rules.value("share", ""), detail, {"link", "code"});
            ASSERT_EQ(shares.size(), 1u);
            EXPECT_EQ(shares[0].groups.at("link"), kRoot + "s/" + code);
            EXPECT_EQ(shares[0].groups.at("code"), site::GivenCode(code).value_or(""));
        }
    }
}

}  // namespace
}  // namespace trevolin
