#include "sources/ServerAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/ServerFields.h"
#include "sources/ServerReplies.h"
#include "tests/support/Fixtures.h"
#include "text/CodePage.h"

namespace trevolin {
namespace {

using testing::ReadFixture;

std::vector<std::string> ItemsOf(const SourceAnswer& answer) {
    std::vector<std::string> items;
    for (const SourceRow& row : answer.rows) items.push_back(row.item);
    return items;
}

TEST(ServerAnswerTest, WrappedAnswerKeepsTheServersOrderAndEveryField) {
    const SourceAnswer answer = ParseServerAnswer(200, ReadFixture("pansou/wrapped.json"));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_FALSE(answer.cut);
    EXPECT_EQ(answer.droppedLinks, 0);
    ASSERT_EQ(answer.rows.size(), 6u);
    const SourceRow& first = answer.rows[0];
    EXPECT_EQ(first.title, "C语言程序设计 第五版");
    EXPECT_EQ(first.item, "https://pan.baidu.com/s/1abcDEF");
    EXPECT_EQ(first.shareLink, first.item);
    EXPECT_EQ(first.code, "ab12");
    EXPECT_EQ(first.cloud, "baidu");
    EXPECT_EQ(first.timeMs, 1714523400000);  // 2024-05-01 00:30 UTC
    EXPECT_EQ(first.origin, "tg:book_share");
    EXPECT_TRUE(first.detailLink.empty());
    EXPECT_TRUE(first.memberLink.empty());

    struct Expected {
        const char* cloud;
        std::int64_t timeMs;
        const char* code;
    };
    const std::vector<Expected> expected{
        {"baidu", 1714523400000, "ab12"}, {"baidu", 0, ""},          {"139", 1704067199000, ""},
        {"123pan", 1704067200250, "q1w2"}, {"other", 0, ""},        {"magnet", 1643767322000, ""},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answer.rows[i].cloud, expected[i].cloud);
        EXPECT_EQ(answer.rows[i].timeMs, expected[i].timeMs);
        EXPECT_EQ(answer.rows[i].code, expected[i].code);
    }
    EXPECT_EQ(answer.rows[5].item, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
}

TEST(ServerAnswerTest, UnwrappedAnswerReadsAlike) {
    const SourceAnswer answer = ParseServerAnswer(200, ReadFixture("pansou/unwrapped.json"));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(ItemsOf(answer), (std::vector<std::string>{"https://pan.quark.cn/s/aaa111",
                                                         "https://pan.quark.cn/s/bbb222",
                                                         "https://www.guangyapan.com/s/ccc"}));
    EXPECT_EQ(answer.rows[1].code, "x9");
    EXPECT_EQ(answer.rows[1].cloud, "quark");
    // A net disk our rules do not know.
    EXPECT_EQ(answer.rows[2].cloud, "other");
}

TEST(ServerAnswerTest, BadSchemesDroppedOddFieldsTamed) {
    const SourceAnswer answer = ParseServerAnswer(200, ReadFixture("pansou/odd.json"));
    ASSERT_TRUE(answer.ok) << answer.error;
    // javascript:, file:, data:, a relative link and a row without one.
    EXPECT_EQ(answer.droppedLinks, 5);
    // Rows nested in fields of a row or outside data are no rows.
    EXPECT_EQ(ItemsOf(answer),
              (std::vector<std::string>{"HTTPS://Pan.Baidu.com/s/1%20%E7%A9%BA%E6%A0%BC%20x",
                                        "ed2k://|file|a.iso|1|ABC|/",
                                        "Http://example.com/%E4%B8%AD%E6%96%87?q=%C3%A9",
                                        "https://unheard.example/1"}));
    const SourceRow& odd = answer.rows[0];
    EXPECT_EQ(odd.title, "第一行  第二行 制表 C1  响铃");
    EXPECT_EQ(odd.code, "code");
    EXPECT_EQ(odd.timeMs, 0);  // "garbage"
    const SourceRow& ed2k = answer.rows[1];
    EXPECT_EQ(ed2k.title, "");   // a number is no title
    EXPECT_EQ(ed2k.code, "");    // null
    EXPECT_EQ(ed2k.timeMs, 0);   // 30 February
    EXPECT_EQ(ed2k.origin, "");  // null
    EXPECT_EQ(answer.rows[2].timeMs, 0);  // the epoch itself, written in +08:00
    EXPECT_EQ(answer.rows[2].code, "p");
    EXPECT_EQ(answer.rows[3].cloud, "other");
    EXPECT_EQ(answer.rows[3].timeMs, 1714530600000);  // 02:30 UTC
    for (const SourceRow& row : answer.rows) {
        for (const char c : row.item) {
            EXPECT_TRUE(c > 0x20 && c < 0x7F) << row.item;
        }
    }
}

TEST(ServerAnswerTest, FailuresAreOneLineOfTheirOwn) {
    const std::string longMessage(5000, 'x');
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases{
        {"500 with message", 500, R"({"code":500,"message":"插件\n超时"})", "服务器出错（500）：插件 超时"},
        {"400 with message", 400, R"({"code":400,"message":"关键词不能为空"})",
         "服务器拒绝了请求（400）：关键词不能为空"},
        {"502 html", 502, "<html>Bad Gateway</html>", "服务器出错（502）"},
        {"not json", 200, "<html><body>hello</body></html>", "回答不是 JSON"},
        {"empty", 200, "", "回答不是 JSON"},
        {"json then garbage", 200, R"({"total":1,"merged_by_type":{}} trailing)", "回答不是 JSON"},
        {"array", 200, "[1,2,3]", "回答的格式不认识"},
        {"other object", 200, R"({"items":[{"url":"https://a/"}]})", "回答的格式不认识"},
        {"code not 0", 200, R"({"code":7,"message":"维护中","data":null})", "维护中"},
        {"code not 0 no words", 200, R"({"code":7})", "服务器出错（代码 7）"},
        {"error field", 200, R"({"error":"关键词被屏蔽"})", "关键词被屏蔽"},
        {"401", 401, R"({"error":"未授权","code":"AUTH_TOKEN_MISSING"})", "需要登录"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceAnswer answer = ParseServerAnswer(c.status, c.body);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_TRUE(answer.rows.empty());
    }
    // The whole body is never the message.
    const SourceAnswer huge =
        ParseServerAnswer(500, R"({"code":500,"message":")" + longMessage + R"("})");
    EXPECT_LT(huge.error.size(), 400u);
    EXPECT_EQ(huge.error.find('\n'), std::string::npos);
}

TEST(ServerAnswerTest, RefusedTokenIsToldApart) {
    struct Case {
        int status;
        std::string body;
        bool authFailed;
        std::string code;
    };
    const std::vector<Case> cases{
        {401, R"({"error":"令牌无效","code":"AUTH_TOKEN_INVALID"})", true, "AUTH_TOKEN_INVALID"},
        {401, R"({"error":"缺少令牌","code":"AUTH_TOKEN_MISSING"})", true, "AUTH_TOKEN_MISSING"},
        {401, "Unauthorized", true, ""},
        {403, R"({"error":"forbidden"})", false, ""},
        {200, R"({"code":"AUTH_TOKEN_INVALID","total":0})", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const ParsedServerReply reply = ParseServerReply(c.status, c.body);
        EXPECT_EQ(reply.authFailed, c.authFailed);
        EXPECT_EQ(reply.authCode, c.code);
    }
}

TEST(ServerAnswerTest, CutAnswerKeepsTheRowsCompletedBeforeTheCut) {
    const std::string whole = ReadFixture("pansou/wrapped.json");
    // Cut in the middle of the third row: two rows were whole.
    const std::size_t third = whole.find("https://caiyun");
    ASSERT_NE(third, std::string::npos);
    const std::string body = whole.substr(0, third + 10);
    const SourceAnswer cut = ParseServerAnswer(200, body, true);
    ASSERT_TRUE(cut.ok) << cut.error;
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(ItemsOf(cut), (std::vector<std::string>{"https://pan.baidu.com/s/1abcDEF",
                                                      "https://pan.baidu.com/s/1second"}));
    // Not known to be cut, the same bytes are broken JSON.
    EXPECT_EQ(ParseServerAnswer(200, body).error, "回答不是 JSON");
    // A whole answer the HTTP layer stopped at its limit.
    const SourceAnswer stopped = ParseServerAnswer(200, whole, true);
    EXPECT_TRUE(stopped.cut);
    EXPECT_EQ(stopped.rows.size(), 6u);
    // Cut before any sign of results.
    EXPECT_FALSE(ParseServerAnswer(200, R"({"code":0,"mess)", true).ok);
}

TEST(ServerAnswerTest, StopsAfterTheMostRows) {
    for (const std::size_t count : {kMostServerRows, kMostServerRows + 1, kMostServerRows + 50}) {
        SCOPED_TRACE(count);
        std::string body = R"({"total":1,"merged_by_type":{"baidu":[)";
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) body += ',';
            body += R"({"url":"https://pan.baidu.com/s/)" + std::to_string(i) + R"(","note":"n"})";
        }
        body += "]}}";
        const SourceAnswer answer = ParseServerAnswer(200, body);
        ASSERT_TRUE(answer.ok);
        EXPECT_EQ(answer.rows.size(), kMostServerRows);
        EXPECT_EQ(answer.cut, count > kMostServerRows);
        EXPECT_EQ(answer.rows.back().item,
                  "https://pan.baidu.com/s/" + std::to_string(kMostServerRows - 1));
    }
}

TEST(ServerFieldsTest, TimesOfRfc3339) {
    struct Case {
        const char* text;
        std::int64_t ms;
    };
    const std::vector<Case> cases{
        {"1970-01-01T00:00:01Z", 1000},
        {"2024-05-01T08:30:00+08:00", 1714523400000},
        {"2024-05-01 00:30:00z", 1714523400000},
        {"2024-05-01T00:30:00.5Z", 1714523400500},
        {"2024-05-01T00:30:00.123456789Z", 1714523400123},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"0001-01-01T00:00:00Z", 0},
        {"2023-02-29T00:00:00Z", 0},
        {"2024-05-01T24:00:00Z", 0},
        {"2024-05-01T00:30:00", 0},
        {"2024-05-01T00:30:00Zjunk", 0},
        {"2024-05-01T00:30:00.Z", 0},
        {"2024-5-1T00:30:00Z", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeMsOfRfc3339(c.text), c.ms);
    }
}

TEST(ServerFieldsTest, ShareLinks) {
    struct Case {
        const char* link;
        const char* kept;  // null: left out
    };
    const std::vector<Case> cases{
        {"https://pan.baidu.com/s/1a", "https://pan.baidu.com/s/1a"},
        {"HtTp://a.example/x y", "HtTp://a.example/x%20y"},
        {" magnet:?xt=urn:btih:ab ", "magnet:?xt=urn:btih:ab"},
        {"ED2K://|file|x|1|A|/", "ED2K://|file|x|1|A|/"},
        {"https://a.example/\x7F\x01x", "https://a.example/%7F%01x"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"data:text/html,x", nullptr},
        {"ftp://a.example/", nullptr},
        {"ed2k:|file|x", nullptr},
        {"//pan.baidu.com/s/1", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::optional<std::string> kept = ShareLinkOf(c.link);
        ASSERT_EQ(kept.has_value(), c.kept != nullptr);
        if (kept) {
            EXPECT_EQ(*kept, c.kept);
        }
    }
}

TEST(ServerFieldsTest, ShortLineCutsBetweenCharacters) {
    EXPECT_EQ(OneLine("\t a\r\nb\x7F\xC2\x85" "c \n"), "a  b  c");
    EXPECT_EQ(ShortLine("一二三", 4), "一…");
    EXPECT_EQ(ShortLine("一二三", 9), "一二三");
}

TEST(ServerRepliesTest, LoginAndHealth) {
    struct LoginCase {
        int status;
        const char* body;
        bool ok;
        const char* tokenOrError;
    };
    const std::vector<LoginCase> logins{
        {200, R"({"token":"t1","expires_at":1,"username":"u"})", true, "t1"},
        {401, R"({"error":"用户名或密码错误"})", false, "用户名或密码错误"},
        {401, "", false, "用户名或密码不对"},
        {500, R"({"code":500,"message":"坏了"})", false, "服务器出错（500）：坏了"},
        {200, "<html>", false, "回答不是 JSON"},
        {200, R"({"username":"u"})", false, "回答里没有令牌"},
        {200, R"({"token":"a\r\nX-Evil: 1"})", false, "回答里的令牌不对"},
    };
    for (const LoginCase& c : logins) {
        SCOPED_TRACE(c.body);
        const LoginReply reply = ParseLoginReply(c.status, c.body);
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(c.ok ? reply.token : reply.error, c.tokenOrError);
    }

    const HealthReply healthy = ParseHealthReply(
        200, R"({"status":"ok","auth_enabled":true,"channels_count":12,"plugin_count":30,"channels":["a"]})");
    EXPECT_TRUE(healthy.ok);
    EXPECT_TRUE(healthy.authEnabled);
    EXPECT_EQ(healthy.channels, 12);
    EXPECT_EQ(healthy.plugins, 30);
    EXPECT_FALSE(ParseHealthReply(200, R"({"status":"ok"})").authEnabled);
    EXPECT_EQ(ParseHealthReply(200, R"({"status":"degraded"})").error, "服务器状态：degraded");
    EXPECT_EQ(ParseHealthReply(200, "nope").error, "回答不是 JSON");
    EXPECT_EQ(ParseHealthReply(200, "[]").error, "回答的格式不认识");
    EXPECT_EQ(ParseHealthReply(404, "").error, "服务器出错（404）");
}

}  // namespace
}  // namespace trevolin
