#include "member/MemberPages.h"

#include <gtest/gtest.h>

#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"

namespace trevolin {
namespace {

using testing::HttpResponse;
using testing::LoopbackServer;
using testing::ReadFixture;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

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
    for (const auto& c : cases) EXPECT_EQ(ShareLinkOf(ReadFixture(c.fixture)), c.link) << c.fixture;
    EXPECT_EQ(ShareLinkOf(""), "");
}

TEST(MemberPageTest, SharesFromTheSixthItemOn) {
    const std::vector<MemberShare> shares = SharesOf(ReadFixture("member_page.html"));
    ASSERT_EQ(shares.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(shares[i].name, Utf8ToCp936("资源" + std::to_string(i + 1) + ".zip"));
        EXPECT_EQ(shares[i].link, "https://pan.example.com/s/m" + std::to_string(i + 1));
    }
    EXPECT_TRUE(SharesOf(ReadFixture("member_five_items.html")).empty());
    EXPECT_TRUE(SharesOf("").empty());
    const std::vector<MemberShare> unnamed = SharesOf(ReadFixture("member_empty_name.html"));
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0].name, "");
    EXPECT_EQ(unnamed[0].link, "https://pan.example.com/s/e");
}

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

TEST(MemberPagesTest, LoadsThroughTheSite) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.target == "/gone.html") return Script{Step::Send(HttpResponse(404, "Not Found", ""))};
        const std::string body = request.target == "/file/1.html" ? ReadFixture("detail_ok.html")
                                                                  : ReadFixture("member_page.html");
        return Script{Step::Send(HttpResponse(200, "OK", body))};
    });
    const Text root = server.Url("/");
    const DetailPage detail = LoadDetailPage(root + "file/1.html", nullptr);
    EXPECT_TRUE(detail.ok);
    EXPECT_EQ(detail.shareLink, "https://pan.example.com/s/1AbC");
    const MemberPage member = LoadMemberPage(root + "member/7.html", nullptr);
    EXPECT_TRUE(member.ok);
    EXPECT_EQ(member.shares.size(), 8u);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/member/7.html");

    // A failed load says why, for the note at the row.
    const DetailPage gone = LoadDetailPage(root + "gone.html", nullptr);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.errorText, "404 Not Found");
    EXPECT_EQ(gone.shareLink, "");
}

}  // namespace
}  // namespace trevolin
