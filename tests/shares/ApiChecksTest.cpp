// The net disks checked by their share APIs, against loopback servers that
// answer as the services do.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shares/Clouds.h"
#include "shares/ShareCheck.h"
#include "tests/shares/ScriptedCloud.h"
#include "tests/support/TempDir.h"

namespace trevolin {
namespace {

using testing::BuiltInRulesTowards;
using testing::JsonAnswer;
using testing::LoopbackServer;
using testing::RawResponse;
using testing::RecordedRequest;
using testing::RedirectTo;
using testing::Script;
using testing::ScriptedCloud;
using testing::SendRaw;
using testing::Step;

// The short link and the web link below carry the same share code, and the requests test expects
// it to reach the API as shareCode=ZfyqAb.
const Text kTianyi = "https://cloud.189.cn/t/ZfyqAb";
const Text kTianyiWeb = "https://cloud.189.cn/web/share?code=ZfyqAb";
// The UC, 123pan and 115 links each end in the share key their API is asked about: 8a7b6c, abc-def
// and sw3ab.
const Text kUc = "https://drive.uc.cn/s/8a7b6c";
const Text k123 = "https://www.123pan.com/s/abc-def";
const Text k115 = "https://115.com/s/sw3ab";

// A 200 answer with an empty body, which every net disk here turns into Unknown.
const Script kEmpty = JsonAnswer(200, "OK", "");
// The length is given because the bytes hold zeros, and a plain string literal would end at the
// first one; the body is sent as an image, not JSON.
const Script kBinary = SendRaw(RawResponse(
    200, "OK", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "Content-Type: image/png\r\n"));
// Every case that gets this answer expects the net disk to rest afterwards.
const Script kTooMany = SendRaw(RawResponse(429, "Too Many Requests", ""));
// A redirect to another host is not taken as an answer: each case that gets it ends Unknown after
// one request.
const Script kMoved = RedirectTo("https://elsewhere.example/login");
// The connection is dropped without any answer at all.
const Script kReset = Script{Step::Reset()};

// One scripted exchange: the link and known code that are checked, the loopback answers in the
// order the requests come, and what the check must conclude.
struct ApiCase {
    const char* name;
    Text link;
    Text code;
    std::vector<Script> answers;
    Verdict verdict;
    // Counted as the requests the loopback server recorded during the first check.
    int requests;        // how many the check made
    bool rests = false;  // the net disk gets no more checks for a while
};

// Each case gets its own server and its own checker, so a rest or count left by one case cannot
// touch the next.
void RunCases(const std::vector<ApiCase>& cases) {
    for (const ApiCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCloud cloud(c.answers);
        // An ASSERT returns from RunCases, so a server that fails to start ends the remaining
        // cases too.
        ASSERT_TRUE(cloud.server().ok());
        // The built-in rules, pointed at the loopback server so that their requests land there.
        const CloudRules rules = BuiltInRulesTowards(cloud.server());
        ShareChecker checker({&rules, nullptr});
        const ShareVerdict verdict = checker.Check(c.link, c.code, nullptr, {});
        // Verdicts are compared through their ids so that a failure prints names, and the
        // checker's reason is shown next to it.
        EXPECT_EQ(VerdictId(verdict.verdict), std::string(VerdictId(c.verdict))) << verdict.why;
        // Every verdict, Unknown included, must come with a reason.
        EXPECT_FALSE(verdict.why.empty());
        EXPECT_EQ(static_cast<int>(cloud.server().Requests().size()), c.requests) << verdict.why;
        // A rest shows as a next check that asks nothing.
        if (c.requests == 0) continue;
        const ShareVerdict again = checker.Check(c.link, c.code, nullptr, {});
        // For example, "rate limited" made 1 request; if the count is still 1 after the second
        // check, more is 0 and the case must say rests.
        const int more = static_cast<int>(cloud.server().Requests().size()) - c.requests;
        EXPECT_EQ(more == 0, c.rests) << again.why;
    }
}

// Tianyi takes one request for the share info, and a second one only when the share asks for an
// access code and a code is known.
TEST(ApiChecksTest, TianyiAnswers) {
    // An answer counts as a share only with res_code 0 and the share's fields; "code 0 without the
    // share" below ends Unknown.
    const Script alive = JsonAnswer(
        200, "OK",
        R"({"res_code":0,"res_message":"成功","shareId":12345,"fileId":"9","needAccessCode":0})");
    // needAccessCode 1 without a shareId: NeedsCode when no code is known, or else a second
    // request to try the code.
    const Script locked = JsonAnswer(
        200, "OK", R"({"res_code":0,"res_message":"成功","fileId":"9","needAccessCode":1})");
    // Audit codes split: ShareAuditNotPass is Dead while ShareAuditWaiting stays Unknown, and a
    // link with no share code makes no request.
    RunCases({
        {"alive", kTianyi, "", {alive}, Verdict::Alive, 1},
        {"alive, web link", kTianyiWeb, "", {alive}, Verdict::Alive, 1},
        {"not found",
         kTianyi,
         "",
         {JsonAnswer(400, "Bad Request", R"({"res_code":"ShareNotFound","res_message":"x"})")},
         Verdict::Dead,
         1},
        {"expired",
         kTianyi,
         "",
         {JsonAnswer(400, "Bad Request", R"({"res_code":"ShareExpiredError"})")},
         Verdict::Dead,
         1},
        {"refused by the audit",
         kTianyi,
         "",
         {JsonAnswer(400, "Bad Request", R"({"res_code":"ShareAuditNotPass"})")},
         Verdict::Dead,
         1},
        {"waiting for the audit",
         kTianyi,
         "",
         {JsonAnswer(400, "Bad Request", R"({"res_code":"ShareAuditWaiting"})")},
         Verdict::Unknown,
         1},
        {"code 0 without the share",
         kTianyi,
         "",
         {JsonAnswer(200, "OK", R"({"res_code":0,"res_message":"成功"})")},
         Verdict::Unknown,
         1},
        {"access code, none known", kTianyi, "", {locked}, Verdict::NeedsCode, 1},
        {"access code, right",
         kTianyi,
         "k7Xp",
         {locked, JsonAnswer(200, "OK", R"({"res_code":0,"shareId":12345})")},
         Verdict::Alive,
         2},
        {"access code, wrong",
         kTianyi,
         "k7Xp",
         {locked, JsonAnswer(200, "OK", R"({"res_code":1,"res_message":"访问码错误"})")},
         Verdict::NeedsCode,
         2},
        {"access code, answer without the share",
         kTianyi,
         "k7Xp",
         {locked, JsonAnswer(200, "OK", R"({"res_code":0})")},
         Verdict::Unknown,
         2},
        {"access code, no answer", kTianyi, "k7Xp", {locked, kReset}, Verdict::Unknown, 2},
        {"no share code in the link", "https://cloud.189.cn/t/", "", {}, Verdict::Unknown, 0},
        {"rate limited", kTianyi, "", {kTooMany}, Verdict::Unknown, 1, true},
        {"empty", kTianyi, "", {kEmpty}, Verdict::Unknown, 1},
        {"binary", kTianyi, "", {kBinary}, Verdict::Unknown, 1},
        {"redirect", kTianyi, "", {kMoved}, Verdict::Unknown, 1},
        {"reset", kTianyi, "", {kReset}, Verdict::Unknown, 1},
    });
}

// UC makes a single request in every case; a known code goes along in that request instead of a
// second one.
TEST(ApiChecksTest, UcAnswers) {
    // A message that states the share is gone makes an unlisted code Dead, while another unlisted
    // code stays Unknown.
    RunCases({
        {"token",
         kUc,
         "",
         {JsonAnswer(200, "OK", R"({"status":200,"code":0,"message":"ok","data":{"stoken":"x"}})")},
         Verdict::Alive,
         1},
        {"token, right code",
         kUc,
         "k7Xp",
         {JsonAnswer(200, "OK", R"({"code":0,"data":{"stoken":"x"}})")},
         Verdict::Alive,
         1},
        {"code 0 without a token",
         kUc,
         "",
         {JsonAnswer(200, "OK", R"({"status":200,"code":0,"message":"ok","data":{}})")},
         Verdict::Unknown,
         1},
        {"expired",
         kUc,
         "",
         {JsonAnswer(400, "Bad Request", R"({"status":400,"code":41003,"message":"x"})")},
         Verdict::Dead,
         1},
        {"cancelled",
         kUc,
         "",
         {JsonAnswer(404, "Not Found", R"({"status":404,"code":41006,"message":"x"})")},
         Verdict::Dead,
         1},
        {"code wanted",
         kUc,
         "",
         {JsonAnswer(400, "Bad Request", R"({"code":41008,"message":"需要提取码"})")},
         Verdict::NeedsCode,
         1},
        {"code refused",
         kUc,
         "k7Xp",
         {JsonAnswer(400, "Bad Request", R"({"code":41007,"message":"提取码错误"})")},
         Verdict::NeedsCode,
         1},
        {"unlisted code, telling message",
         kUc,
         "",
         {JsonAnswer(404, "Not Found", R"({"code":41999,"message":"分享地址已失效"})")},
         Verdict::Dead,
         1},
        {"unlisted code",
         kUc,
         "",
         {JsonAnswer(400, "Bad Request", R"({"code":14021,"message":"file not found"})")},
         Verdict::Unknown,
         1},
        {"not the API",
         kUc,
         "",
         {SendRaw(RawResponse(404, "Not Found", "<html>nginx</html>"))},
         Verdict::Unknown,
         1},
        {"rate limited", kUc, "", {kTooMany}, Verdict::Unknown, 1, true},
        {"empty", kUc, "", {kEmpty}, Verdict::Unknown, 1},
        {"binary", kUc, "", {kBinary}, Verdict::Unknown, 1},
        {"redirect", kUc, "", {kMoved}, Verdict::Unknown, 1},
    });
}

// 123pan makes a single request and never tries a code, so a share with HasPwd and a known code is
// only Reachable.
TEST(ApiChecksTest, Pan123Answers) {
    // A 403 from the guard stays Unknown even though its message reads like a dead share, so the
    // HTTP status is weighed before the message.
    RunCases({
        {"alive",
         k123,
         "",
         {JsonAnswer(200, "OK",
                     R"({"code":0,"message":"ok","data":{"HasPwd":false,"ShareKey":"abc-def"}})")},
         Verdict::Alive,
         1},
        {"alive, another host and .html",
         "https://www.123684.com/s/abc-def.html",
         "",
         {JsonAnswer(200, "OK", R"({"code":0,"data":{"HasPwd":false,"ShareKey":"abc-def"}})")},
         Verdict::Alive,
         1},
        {"code 0 without the share",
         k123,
         "",
         {JsonAnswer(200, "OK", R"({"code":0,"message":"ok","data":null})")},
         Verdict::Unknown,
         1},
        {"has a code, none known",
         k123,
         "",
         {JsonAnswer(200, "OK", R"({"code":0,"data":{"HasPwd":true,"ShareKey":"abc-def"}})")},
         Verdict::NeedsCode,
         1},
        {"has a code, one known",
         k123,
         "Q1w2",
         {JsonAnswer(200, "OK", R"({"code":0,"data":{"HasPwd":true,"ShareKey":"abc-def"}})")},
         Verdict::Reachable,
         1},
        {"gone",
         k123,
         "",
         {JsonAnswer(200, "OK", R"({"code":5103,"message":"分享页面不存在","data":null})")},
         Verdict::Dead,
         1},
        {"unlisted code, no telling message",
         k123,
         "",
         {JsonAnswer(200, "OK", R"({"code":7301,"message":"系统繁忙"})")},
         Verdict::Unknown,
         1},
        {"guard refuses the client",
         k123,
         "",
         {JsonAnswer(403, "Forbidden", R"({"code":403,"message":"分享页面不存在"})")},
         Verdict::Unknown,
         1},
        {"rate limited", k123, "", {kTooMany}, Verdict::Unknown, 1, true},
        {"empty", k123, "", {kEmpty}, Verdict::Unknown, 1},
        {"binary", k123, "", {kBinary}, Verdict::Unknown, 1},
        {"redirect", k123, "", {kMoved}, Verdict::Unknown, 1},
    });
}

// 115 answers 200 to everything; state, errno and the share info inside data decide the verdict.
TEST(ApiChecksTest, Pan115Answers) {
    // Alive needs state true, errno 0 and a shareinfo whose forbid_reason is empty; a non-empty
    // forbid_reason ("taken down") is Dead.
    const Script alive = JsonAnswer(
        200, "OK",
        R"({"state":true,"error":"","errno":0,"data":{"shareinfo":{"share_title":"a","forbid_reason":""},"count":1,"list":[]}})");
    // A code given as ?password= in the link is used like a known code, and 115cdn.com is matched
    // like 115.com.
    RunCases({
        {"alive", k115, "", {alive}, Verdict::Alive, 1},
        {"alive, code in the link", k115 + "?password=x9y8", "", {alive}, Verdict::Alive, 1},
        {"alive, other host", "https://115cdn.com/s/sw3ab", "", {alive}, Verdict::Alive, 1},
        {"code wanted",
         k115,
         "",
         {JsonAnswer(200, "OK", R"({"state":false,"error":"请输入访问码","errno":4100012})")},
         Verdict::NeedsCode,
         1},
        {"code refused",
         k115,
         "x9y8",
         {JsonAnswer(200, "OK", R"({"state":false,"error":"访问码错误","errno":4100008})")},
         Verdict::NeedsCode,
         1},
        {"gone",
         k115,
         "",
         {JsonAnswer(200, "OK", R"({"state":false,"error":"x","errno":990002})")},
         Verdict::Dead,
         1},
        {"taken down",
         k115,
         "",
         {JsonAnswer(200, "OK",
                     R"({"state":true,"errno":0,"data":{"shareinfo":{"forbid_reason":"违规"}}})")},
         Verdict::Dead,
         1},
        {"state false with errno 0",
         k115,
         "",
         {JsonAnswer(200, "OK", R"({"state":false,"errno":0,"data":{}})")},
         Verdict::Unknown,
         1},
        {"errno 0 without the share",
         k115,
         "",
         {JsonAnswer(200, "OK", R"({"state":true,"errno":0})")},
         Verdict::Unknown,
         1},
        {"unlisted errno",
         k115,
         "",
         {JsonAnswer(200, "OK", R"({"state":false,"error":"x","errno":911})")},
         Verdict::Unknown,
         1},
        {"rate limited", k115, "", {kTooMany}, Verdict::Unknown, 1, true},
        {"empty", k115, "", {kEmpty}, Verdict::Unknown, 1},
        {"binary", k115, "", {kBinary}, Verdict::Unknown, 1},
        {"redirect", k115, "", {kMoved}, Verdict::Unknown, 1},
    });
}

// What each rule sends, and where.
TEST(ApiChecksTest, RequestsAsTheServicesTakeThem) {
    // Five answers for four checks, in this order: Tianyi's info and code check, then UC, 123pan
    // and 115.
    ScriptedCloud cloud({
        JsonAnswer(200, "OK", R"({"res_code":0,"fileId":"9","needAccessCode":1})"),
        JsonAnswer(200, "OK", R"({"res_code":0,"shareId":1})"),
        JsonAnswer(200, "OK", R"({"code":0,"data":{"stoken":"x"}})"),
        JsonAnswer(200, "OK", R"({"code":0,"data":{"HasPwd":false}})"),
        JsonAnswer(200, "OK", R"({"state":true,"errno":0,"data":{}})"),
    });
    const CloudRules rules = BuiltInRulesTowards(cloud.server());
    // One checker serves all four links, so the recorded requests come in the order of the checks
    // below.
    ShareChecker checker({&rules, nullptr});
    EXPECT_EQ(checker.Check(kTianyiWeb, "k7Xp", nullptr, {}).verdict, Verdict::Alive);
    // The code comes only from ?pwd= in the link; it must show up as passcode in the body.
    EXPECT_EQ(checker.Check(kUc + "?pwd=zz99", "", nullptr, {}).verdict, Verdict::Alive);
    // A third 123pan host with .html still sends the bare key abc-def.
    EXPECT_EQ(checker.Check("https://123865.com/s/abc-def.html", "", nullptr, {}).verdict,
              Verdict::Alive);
    EXPECT_EQ(checker.Check(k115 + "?password=x9y8", "", nullptr, {}).verdict, Verdict::Alive);

    // Requests() is taken after all checks, so it holds every one made through this server.
    const std::vector<RecordedRequest> requests = cloud.server().Requests();
    ASSERT_EQ(requests.size(), 5u);
    // Each target is matched as a prefix, since the first one has more after noCache=0.
    const struct {
        const char* method;
        const char* target;  // the start of it
        const char* header;  // "Name: value" that must be there
    } expected[] = {
        {"GET", "/api/open/share/getShareInfoByCodeV2.action?noCache=0.",
         "Accept: application/json"},
        {"GET", "/api/open/share/checkAccessCode.action?shareCode=ZfyqAb&accessCode=k7Xp",
         "Accept: application/json"},
        {"POST", "/1/clouddrive/share/sharepage/token?entry=ft&fr=pc&pr=UCBrowser",
         "Content-Type: application/json"},
        {"GET", "/api/share/info?shareKey=abc-def", "Accept: application/json"},
        {"GET", "/webapi/share/snap?share_code=sw3ab&receive_code=x9y8&offset=0&limit=20&cid=",
         "X-Requested-With: XMLHttpRequest"},
    };
    // rfind(x, 0) == 0 is a starts-with test, used for both the target and the header value.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].target.rfind(expected[i].target, 0), 0u) << requests[i].target;
        const std::string header = expected[i].header;
        // The expected header is split at ": " into the name to look up and the value it must
        // begin with.
        const std::size_t colon = header.find(": ");
        EXPECT_EQ(requests[i].Header(header.substr(0, colon)).rfind(header.substr(colon + 2), 0),
                  0u);
    }
    // The share code of the first request follows the noCache part, so it is looked for anywhere
    // in the target.
    EXPECT_NE(requests[0].target.find("&shareCode=ZfyqAb"), std::string::npos);
    // Parsing with exceptions off yields a discarded value on a bad body, which can never equal
    // the expected object.
    EXPECT_EQ(nlohmann::json::parse(requests[2].body, nullptr, false),
              (nlohmann::json{{"pwd_id", "8a7b6c"}, {"passcode", "zz99"}}));
}

TEST(ApiChecksTest, HostsTheChecksTalkTo) {
    ShareChecker checker({&CloudRules::BuiltIn(), nullptr});
    const struct {
        Text link;
        std::string host;
    } cases[] = {
        {kTianyi, "cloud.189.cn:443"}, {kUc, "pc-api.uc.cn:443"},
        {k123, "www.123pan.com:443"},  {"https://www.123592.com/s/abc", "www.123pan.com:443"},
        {k115, "115.com:443"},         {"https://115cdn.com/s/sw3ab", "115cdn.com:443"},
    };
    for (const auto& c : cases) EXPECT_EQ(checker.HostOf(c.link), c.host) << c.link;
}

// A user's entry naming only the id and a base moves that net disk's checks
// to the base, and nothing else.
TEST(ApiChecksTest, UserEntryWithOnlyABaseMovesOneNetDisk) {
    // Every request gets HasPwd true, so with no code known the check must end NeedsCode.
    LoopbackServer server([](const RecordedRequest&) {
        return Script{Step::Send(RawResponse(200, "OK", R"({"code":0,"data":{"HasPwd":true}})",
                                             "Content-Type: application/json\r\n"))};
    });
    ASSERT_TRUE(server.ok());
    TempDir dir("trevolin-rules");
    // The file names only the id and a base; the rest of the 123pan entry comes from the built-in
    // rules.
    const LoadedCloudRules loaded = LoadCloudRules(dir.Write(
        "clouds.json", R"({"clouds": [{"id": "123pan", "base": ")" + server.Url("") + R"("}]})"));
    ASSERT_EQ(loaded.problem, "");
    ShareChecker checker({&loaded.rules, nullptr});
    // The 123pan link is checked against the loopback base with the built-in API path.
    EXPECT_EQ(checker.Check(k123, "", nullptr, {}).verdict, Verdict::NeedsCode);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/api/share/info?shareKey=abc-def");
    // The base moves the 123pan host to the loopback address and port.
    EXPECT_EQ(checker.HostOf(k123), "127.0.0.1:" + std::to_string(server.port()));
    // UC, which the file does not name, still goes to its own API host.
    EXPECT_EQ(checker.HostOf(kUc), "pc-api.uc.cn:443");
    // The built-in hosts survive too: another 123pan mirror still maps to 123pan.
    EXPECT_EQ(loaded.rules.RuleOf("https://123912.com/s/x").cloud.id, "123pan");
}

}  // namespace
}  // namespace trevolin
