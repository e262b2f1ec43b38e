/*
 * Checks how detail pages and member pages are read and loaded. Fixture pages are decoded as a
 * load would decode them and handed to the parsers for the share link and the member shares, and
 * links are screened by IsWebLink. LoadDetailPage and LoadMemberPage fetch from a LoopbackServer
 * whose script answers each request. The load tests check the ok flag, the error text in code page
 * 936, the share link, the code, cloud and opening link, and what is kept when a reply fails or is
 * cut short.
 */
#include "member/MemberPages.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "web/CodePages.h"

namespace trevolin {
namespace {

// The built-in cloud rules only: no user's rules file from this machine.
const bool kNoUserRules = setenv("XDG_CONFIG_HOME", "/nonexistent/trevolin-tests", 1) == 0;

using testing::RawResponse;
using testing::LoopbackServer;
using testing::ReadFixture;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

// A fixture page's text, as a load of that page makes it.
std::u16string FixtureText(const std::string& name) {
    // Decoding through PageTextUtf16 gives the parsers the same UTF-16 text a real load makes from
    // these bytes.
    return PageTextUtf16(Bytes(ReadFixture(name)));
}

// The link is found only after a CRLF and exactly six tabs: five tabs or a lone line feed give an
// empty link, as does empty text.
TEST(DetailPageTest, ShareLinkNeedsExactlyCrLfAndSixTabs) {
    const struct {
        const char* fixture;
        Text link;
    } cases[] = {
        {"detail_ok.html", "https://pan.example.com/s/1AbC"},
        {"detail_upper_case.html", "http://pan.example.com/s/UP"},
        {"detail_five_tabs.html", ""},
        {"detail_lone_lf.html", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ShareLinkOf(FixtureText(c.fixture)), c.link) << c.fixture;
    EXPECT_EQ(ShareLinkOf(u""), "");
}

// The first five list items are skipped; the fixture's eight shares follow, named 资源1.zip to
// 资源8.zip with links ending m1 to m8.
TEST(MemberPageTest, SharesFromTheSixthItemOn) {
    const std::vector<MemberShare> shares = SharesOf(FixtureText("member_page.html"));
    ASSERT_EQ(shares.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        // i stays below 8, so '1' + i is always a single digit from 1 to 8.
        const std::u16string number(1, static_cast<char16_t>(u'1' + i));
        EXPECT_EQ(shares[i].name, u"资源" + number + u".zip");
        EXPECT_EQ(shares[i].link, u"https://pan.example.com/s/m" + number);
    }
    EXPECT_TRUE(SharesOf(FixtureText("member_five_items.html")).empty());
    EXPECT_TRUE(SharesOf(u"").empty());
    // A share with an empty name is still kept when its link is there.
    const std::vector<MemberShare> unnamed = SharesOf(FixtureText("member_empty_name.html"));
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0].name, u"");
    EXPECT_EQ(unnamed[0].link, u"https://pan.example.com/s/e");
}

// Only http and https links, in any letter case, with a host after the "//", pass; other schemes,
// bare paths, an empty host, and text with a leading blank, tab or dash or an inner space or line
// feed are refused.
TEST(LinkSafetyTest, OnlyWebAddressesReachTheDesktop) {
    const struct {
        Text link;
        bool safe;
    } cases[] = {
        {"http://pan.example.com/s/1", true},
        {"https://pan.example.com/s/1", true},
        {"HTTPS://PAN.EXAMPLE.COM/s/1", true},
        {"hTtP://x", true},
        {"https://pan.example.com/s/资源"_cp, true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"vbscript:x", false},
        {"smb://host/share", false},
        {"ftp://host/x", false},
        {"/relative/path", false},
        {"pan.example.com/s/1", false},
        {" https://x", false},
        {"\thttps://x", false},
        {"-https://x", false},
        {"--help", false},
        {"https://x\ny", false},
        {"https://x y", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"http:x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWebLink(c.link), c.safe) << c.link;
}

// The server answers /gone.html with a 404, /file/1.html with the detail fixture and any other
// path with the member fixture.
TEST(MemberPagesTest, LoadsThroughTheSite) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.target == "/gone.html") return Script{Step::Send(RawResponse(404, "Not Found", ""))};
        const std::string body = request.target == "/file/1.html" ? ReadFixture("detail_ok.html")
                                                                  : ReadFixture("member_page.html");
        return Script{Step::Send(RawResponse(200, "OK", body))};
    });
    const Text root = server.Url("/");
    const DetailPage detail = LoadDetailPage(root + "file/1.html", nullptr);
    EXPECT_TRUE(detail.ok);
    EXPECT_EQ(detail.shareLink, "https://pan.example.com/s/1AbC");
    const MemberPage member = LoadMemberPage(root + "member/7.html", nullptr);
    EXPECT_TRUE(member.ok);
    EXPECT_EQ(member.shares.size(), 8u);
    // Two requests show that each load asks once, and that the member load asks for the path it
    // was given.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/member/7.html");

    // A failed load says why, for the note at the row.
    const DetailPage gone = LoadDetailPage(root + "gone.html", nullptr);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.errorText, "404 Not Found");
    EXPECT_EQ(gone.shareLink, "");
}

// A detail page in the site's format, in UTF-8, with `more` after its link.
std::string DetailWith(const std::string& link, const std::string& more) {
    // The link sits after a CRLF and six tabs, as ShareLinkOf needs, so each case below differs
    // only in its link and `more`.
    return "<html><head><meta charset=\"utf-8\"></head><body>\r\n<div align=\"center\">\r\n"
           "\t\t\t\t\t\t<a href=\"" +
           link + "\" target=\"_blank\">下载</a>\r\n</div>\r\n" + more + "</body></html>";
}

// The code comes from the link, else from the page; the link opens with it
// where its cloud takes it.
TEST(MemberPagesTest, DetailPageGivesCodeCloudAndTheLinkAsItOpens) {
    // A pwd in the link wins over the page's 提取码; a baidu link without one gets ?pwd= and the
    // page's code, while aliyun and magnet links open unchanged and 密码 also gives a code. A page
    // without the link line gives no code, cloud or link despite its 提取码.
    const struct {
        std::string page;
        Text code;
        const char* cloud;
        Text openLink;
    } cases[] = {
        {DetailWith("https://pan.baidu.com/s/1AbC", "<p>提取码：k7Xp</p>"), "k7Xp", "baidu",
         "https://pan.baidu.com/s/1AbC?pwd=k7Xp"},
        {DetailWith("https://pan.baidu.com/s/1AbC?pwd=zz99", "<p>提取码：k7Xp</p>"), "zz99",
         "baidu", "https://pan.baidu.com/s/1AbC?pwd=zz99"},
        {DetailWith("https://www.alipan.com/s/Gq3wz9", "<p>提取码：<br>\nab12</p>"), "ab12",
         "aliyun", "https://www.alipan.com/s/Gq3wz9"},
        {DetailWith("https://pan.quark.cn/s/3f9a", "<p>没有提取码</p>"), "", "quark",
         "https://pan.quark.cn/s/3f9a"},
        {DetailWith("magnet:?xt=urn:btih:c12f", "<p>密码：k7Xp</p>"), "k7Xp", "magnet",
         "magnet:?xt=urn:btih:c12f"},
        {"<p>提取码：k7Xp</p>", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Each case gets its own server; c is captured by reference and lives as long as it, since
        // both end with the loop body.
        LoopbackServer server([&c](const RecordedRequest&) {
            return Script{Step::Send(RawResponse(200, "OK", c.page))};
        });
        const DetailPage detail = LoadDetailPage(server.Url("/file/1.html"), nullptr);
        EXPECT_TRUE(detail.ok);
        EXPECT_EQ(detail.code, c.code);
        EXPECT_EQ(detail.cloud, c.cloud);
        EXPECT_EQ(detail.openLink, c.openLink);
    }
}

// A page that is a detail page (its share link) and a member page (five
// navigation items, then two shares) at once, in UTF-8.
const std::string kBothPages =
    "<html><head><meta charset=utf-8></head><body>\r\n<div align=\"center\">\r\n\t\t\t\t\t\t"
    "<a href=\"https://pan.example.com/s/1AbC\" target=\"_blank\">下载</a>\r\n</div>\n<ul>\n"
    "<li><a href=\"/n1\" title=\"n\">导航</a></li>\n<li><a href=\"/n2\" title=\"n\">导航</a></li>\n"
    "<li><a href=\"/n3\" title=\"n\">导航</a></li>\n<li><a href=\"/n4\" title=\"n\">导航</a></li>\n"
    "<li><a href=\"/n5\" title=\"n\">导航</a></li>\n"
    "<li><a href=\"https://pan.example.com/s/한\" title=\"t\">한국어 😀 标题</a></li>\n"
    "<li><a href=\"https://pan.example.com/s/镕\" title=\"t\">镕堃</a></li>\n</ul></body></html>";

// The status line and the length of the whole page, then the page up to `end`.
std::string CutShort(std::size_t end) {
    // The header states the length of the whole page, so any shorter body leaves the reply cut
    // short.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBothPages.size()) + "\r\n\r\n" +
           kBothPages.substr(0, end);
}

// The script answers every request; ok, error, link and shares are what both loaders must report.
struct LoadCase {
    const char* name;
    Script script;
    bool ok;
    const char* error;  // UTF-8
    Text link;
    std::vector<MemberShare> shares;
};

// A failed or cut-short load says why; only a 2xx answer gives a link or
// shares, and a page cut short keeps the whole ones that arrived.
TEST(MemberPagesTest, LoadsKeepEveryCharacterAndSayWhyTheyFailed) {
    const MemberShare korean{u"한국어 😀 标题", u"https://pan.example.com/s/한"};
    const MemberShare gbkOnly{u"镕堃", u"https://pan.example.com/s/镕"};
    // Cutting inside "1AbC" loses the link entirely; cutting before "镕堃" and then resetting keeps
    // the link and the first share but nothing of the second. 712 comes when nothing arrives, 713
    // when a reply stops short.
    const LoadCase cases[] = {
        {"whole",
         {Step::Send(RawResponse(200, "OK", kBothPages))},
         true,
         "",
         "https://pan.example.com/s/1AbC",
         {korean, gbkOnly}},
        {"not found",
         {Step::Send(RawResponse(404, "Not Found", kBothPages))},
         false,
         "404 Not Found",
         "",
         {}},
        {"server error",
         {Step::Send(RawResponse(500, "Internal Server Error", kBothPages))},
         false,
         "500 Internal Server Error",
         "",
         {}},
        {"cut short in the link",
         {Step::Send(CutShort(kBothPages.find("1AbC")))},
         false,
         "713 读取数据失败!",
         "",
         {}},
        {"reset after the link and a share",
         {Step::Send(CutShort(kBothPages.find("镕堃"))), Step::Pause(50), Step::Reset()},
         false,
         "713 读取数据失败!",
         "https://pan.example.com/s/1AbC",
         {korean}},
        {"closed before anything", {Step::Reset()}, false, "712 服务器未响应!", "", {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same script answers the detail load and the member load, so one case checks both
        // loaders.
        LoopbackServer server([&c](const RecordedRequest&) { return c.script; });
        const DetailPage detail = LoadDetailPage(server.Url("/file/1.html"), nullptr);
        EXPECT_EQ(detail.ok, c.ok);
        // errorText is in code page 936, so each case's UTF-8 text is converted before comparing.
        EXPECT_EQ(detail.errorText, Utf8ToCp936(c.error));
        EXPECT_EQ(detail.shareLink, c.link);
        const MemberPage member = LoadMemberPage(server.Url("/member/7.html"), nullptr);
        EXPECT_EQ(member.ok, c.ok);
        EXPECT_EQ(member.errorText, Utf8ToCp936(c.error));
        ASSERT_EQ(member.shares.size(), c.shares.size());
        for (std::size_t i = 0; i < c.shares.size(); ++i) {
            EXPECT_EQ(member.shares[i].name, c.shares[i].name) << i;
            EXPECT_EQ(member.shares[i].link, c.shares[i].link) << i;
        }
    }
}

}  // namespace
}  // namespace trevolin
