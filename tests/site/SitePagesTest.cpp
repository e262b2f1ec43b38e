// The site's pages as bytes: the details the client's parsing depends on.

#include "site/SitePages.h"

#include <gtest/gtest.h>

#include "text/CodePage.h"

namespace trevolin {
namespace {

const std::string kRoot = "http://127.0.0.1:8930/";

struct PageCase {
    std::string target;
    int status;
    std::string contains;     // bytes the body must hold; empty for none
    std::string notContains;  // bytes it must not hold; empty for none
};

TEST(SitePagesTest, PagesHoldTheBytesTheClientReads) {
    const std::string tabs6(6, '\t');
    const std::string tabs5(5, '\t');
    const std::string row = "<tr height=\"25\">";
    const std::vector<PageCase> cases = {
        {"/", 200, "示例资源搜索站"_cp, ""},
        {"/search.asp?wd=abc", 200, "共搜索到：<em>"_cp, ""},
        {"/search.asp?r=0&wd=abc&p=&page=1", 200, "abc 资料合集 第11份."_cp, ""},
        // Pages far past the end, either way, list nothing rather than overflow.
        {"/search.asp?wd=abc&page=2147483647", 200, "</table>", row},
        {"/search.asp?wd=abc&page=-2147483648", 200, "</table>", row},
        {"/search.asp?wd=%B1%DF%BD%E7%D3%C3%C0%FD", 200, "file/edge-fivetabs.html", ""},
        // The share link follows a CR LF and six tabs, except in the edge cases.
        {"/file/123-4.html", 200, "<div align=\"center\">\r\n" + tabs6 + "<a href=\"" + kRoot + "s/123-4\"", ""},
        {"/file/edge-fivetabs.html", 200, "\r\n" + tabs5 + "<a href=", tabs6},
        {"/file/edge-lf.html", 200, "\">\n" + tabs6 + "<a href=", "\r\n" + tabs6},
        {"/file/edge-file.html", 200, tabs6 + "<a href=\"file:///etc/passwd\"", ""},
        {"/file/edge-missing.html", 404, "404", ""},
        {"/member/3.html", 200, "<ul class=\"shares\">\n<li><a href=\"https://pan.example.com/s/3-1\"", ""},
        {"/member/edge-five.html", 200, "<ul class=\"shares\">\n</ul>", ""},
        {"/member/edge-empty.html", 200, "title=\"\"></a>", ""},
        {"/member/edge-missing.html", 404, "404", ""},
        {"/s/abc", 200, "<p>abc</p>", ""},
        {"/nothing", 404, "404", ""},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.target);
        const site::SitePage page = site::Respond(c.target, kRoot);
        EXPECT_EQ(page.status, c.status);
        if (!c.contains.empty()) {
            EXPECT_NE(page.body.find(c.contains), std::string::npos);
        }
        if (!c.notContains.empty()) {
            EXPECT_EQ(page.body.find(c.notContains), std::string::npos);
        }
    }
}

TEST(SitePagesTest, ResultPagesHoldTenRowsAndTheRest) {
    auto rows = [](const std::string& target) {
        const std::string body = site::Respond(target, kRoot).body;
        int count = 0;
        for (std::size_t at = body.find("<tr height"); at != std::string::npos; at = body.find("<tr height", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::string body = site::Respond("/search.asp?wd=abc", kRoot).body;
    const std::size_t count = body.find("<em>") + 4;
    const int pages = std::stoi(body.substr(count, body.find('<', count) - count));
    int total = 0;
    for (int page = 0; page < pages; ++page) {
        const int shown = rows("/search.asp?wd=abc&page=" + std::to_string(page));
        if (page + 1 < pages) {
            EXPECT_EQ(shown, 10) << page;
        }
        EXPECT_GT(shown, 0) << page;
        total += shown;
    }
    EXPECT_EQ(rows("/search.asp?wd=abc&page=" + std::to_string(pages)), 0);
    EXPECT_GT(total, (pages - 1) * 10);
}

TEST(SitePagesTest, KeywordOfDecodesTheQueryValue) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/search.asp?r=0&wd=C%D3%EF%D1%D4&p=&page=1", "C语言"_cp},
        {"/search.asp?r=0&wd=C%2B%2B&p=&page=1", "C++"},
        {"/search.asp?wd=a+b", "a b"},
        {"/search.asp?wd=%zz%4", "%zz%4"},  // broken escapes stay as they are
        {"/search.asp?page=1", ""},
        {"/search.asp", ""},
    };
    for (const auto& [target, keyword] : cases) EXPECT_EQ(site::KeywordOf(target), keyword) << target;
}

}  // namespace
}  // namespace trevolin
