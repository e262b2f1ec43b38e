// Each rule against a server on loopback that answers as the service does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "shares/BuiltInClouds.h"
#include "shares/Clouds.h"
#include "shares/ShareCheck.h"
#include "tests/shares/ScriptedCloud.h"
#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "web/CancelToken.h"

namespace trevolin {
namespace {

using testing::RawResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Script;
using testing::ScriptedCloud;
using testing::Step;

// The built-in rules with every cloud pointed at `server`, each check given
// a second, and `defaults` over the built-in ones.
CloudRules RulesFor(const LoopbackServer& server, const nlohmann::json& defaults = {}) {
    // Each cloud's "base" is replaced with the loopback server's root URL, so every built-in rule
    // sends its requests to the test server. The path and share id still come from the link, so
    // "3f9a2c1b" from kQuark reaches the server as pwd_id.
    nlohmann::json document = nlohmann::json::parse(BuiltInCloudsJson());
    for (nlohmann::json& cloud : document["clouds"]) cloud["base"] = server.Url("");
    // A one-second deadline keeps the stalled cases short. Trickle alone would otherwise take
    // about five seconds (100 pauses of 50 ms).
    document["defaults"]["deadlineSeconds"] = 1;
    // The default argument is a null json, so is_object() is false and nothing is merged. update()
    // replaces same-named keys at the top level of "defaults" and keeps the others, so
    // {"requestsPerSecond":1} leaves the deadline at one second.
    if (defaults.is_object()) document["defaults"].update(defaults);
    ParsedCloudRules rules = CloudRules::FromJson(document.dump());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. On failure the parser's problem is printed, and an empty CloudRules is
    // returned so the caller's own checks fail next.
    EXPECT_TRUE(rules.rules.has_value()) << rules.problem;
    return rules.rules ? std::move(*rules.rules) : CloudRules();
}

// Time that only moves when told to, or when a check waits for its turn.
class FakeClock final : public CheckClock {
  public:
    // Reads under the lock because the checker and the test thread may both touch the clock.
    TimePoint Now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // A cancelled token ends the wait at once with false, and nothing is recorded. Otherwise the
    // wait is recorded as an offset from the clock's start and returns immediately, so pacing
    // costs no real time.
    bool WaitUntil(TimePoint when, CancelToken* cancel) override {
        std::lock_guard lock(mutex_);
        if (cancel != nullptr && cancel->IsCancelled()) return false;
        waits_.push_back(when - start_);
        // std::max keeps the clock from going back when asked to wait for a time already past.
        now_ = std::max(now_, when);
        return true;
    }
    // Moves time without recording a wait, standing in for quiet between checks.
    void Advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    // How far past the start each wait went that had to wait.
    std::vector<std::chrono::steady_clock::duration> Waits() {
        // Offsets are measured from the clock's start, not from the call. In the pacing test the
        // fifth waited request therefore shows 500 ms, not 100 ms. Waits for the start itself or
        // earlier are dropped as not having waited.
        std::lock_guard lock(mutex_);
        std::vector<std::chrono::steady_clock::duration> waited;
        for (auto wait : waits_) {
            if (wait > std::chrono::steady_clock::duration::zero()) waited.push_back(wait);
        }
        return waited;
    }

  private:
    std::mutex mutex_;
    // Taken from the real steady clock so TimePoints share its type. now_ starts equal to it and
    // moves only through Advance and WaitUntil.
    const TimePoint start_ = std::chrono::steady_clock::now();
    TimePoint now_ = start_;
    std::vector<std::chrono::steady_clock::duration> waits_;
};

// A one-step script that writes the given bytes as the whole answer.
Script Send(std::string response) { return Script{Step::Send(std::move(response))}; }
// Same as JsonAnswer in ScriptedCloud.h. The JSON content type carries a charset suffix, as the
// services' answers do.
Script Json(int status, const std::string& reason, const std::string& body) {
    return Send(
        RawResponse(status, reason, body, "Content-Type: application/json;charset=UTF-8\r\n"));
}
// The location may be absolute or relative. The Baidu cases use both to see that the error page is
// still recognised.
Script Redirect(const std::string& location) {
    return Send(RawResponse(302, "Found", "", "Location: " + location + "\r\n"));
}
// A 200 answer. Extra headers, each ending in CRLF, let a case declare a content type or charset.
Script Page(const std::string& body, const std::string& headers = "") {
    return Send(RawResponse(200, "OK", body, headers));
}

// Only the host and path matter. The host picks the cloud's rule, and the path's id shows up in
// what is sent, e.g. "Gq3wz9" from kAliyun becomes share_id.
const Text kBaidu = "https://pan.baidu.com/s/1AbCdEf";
const Text kQuark = "https://pan.quark.cn/s/3f9a2c1b";
const Text kAliyun = "https://www.alipan.com/s/Gq3wz9";
const Text kXunlei = "https://pan.xunlei.com/s/VNxyz";

// One scripted conversation and what the check must conclude from it.
struct VerdictCase {
    const char* name;
    Text link;
    Text code;
    std::vector<Script> answers;
    Verdict verdict;
    int requests;        // how many the check made
    bool rests = false;  // the cloud rests after it, and the check is owed
    // Measured in real time, above the one-second deadline RulesFor sets, so a check that ignored
    // its deadline fails here.
    std::chrono::milliseconds within{3000};  // the check took less
};

// Every case gets its own server, rules, clock and checker, so a rest or spent request budget from
// one case never reaches the next.
void RunCases(const std::vector<VerdictCase>& cases) {
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCloud cloud(c.answers);
        // A server that could not start ends RunCases here, skipping the remaining cases rather
        // than reporting each as a failure.
        ASSERT_TRUE(cloud.server().ok());
        const CloudRules rules = RulesFor(cloud.server());
        FakeClock clock;
        ShareChecker checker({&rules, &clock});
        // The real clock, not the FakeClock, because network deadlines pass in real time.
        const auto start = std::chrono::steady_clock::now();
        const ShareVerdict verdict = checker.Check(c.link, c.code, nullptr, {});
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.within);
        // VerdictId gives a C string. Turning one side into std::string makes EXPECT_EQ compare
        // contents, not pointers, and a failure prints readable ids.
        EXPECT_EQ(VerdictId(verdict.verdict), std::string(VerdictId(c.verdict))) << verdict.why;
        // Every verdict, whatever it is, must carry a reason.
        EXPECT_FALSE(verdict.why.empty());
        // Counted at the server, so retries or redirects the checker makes are all seen.
        EXPECT_EQ(static_cast<int>(cloud.server().Requests().size()), c.requests);
        // rests is true exactly when the checker returns a positive retryAfter.
        EXPECT_EQ(verdict.retryAfter > std::chrono::milliseconds(0), c.rests) << verdict.why;
    }
}

// A 200 answer whose body comes two bytes every 50 ms, for far longer than
// a check's second.
Script Trickle() {
    // The header promises 100000 bytes but only 200 ever arrive, two every 50 ms. Bytes keep
    // flowing, so only a deadline over the whole check, not a timeout on a silent read, can end
    // it.
    Script script{Step::Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                             "Content-Length: 100000\r\n\r\n")};
    // 100 rounds of 50 ms, about five seconds in all.
    for (int i = 0; i < 100; ++i) {
        script.push_back(Step::Send("ab"));
        script.push_back(Step::Pause(50));
    }
    return script;
}

// An answer announcing 100 MB that starts with `start`; the rest never
// comes unless asked for.
Script Huge(const std::string& start) {
    // 104857600 is 100 × 1024 × 1024. The body starts with `start`, so any verdict must come from
    // the first bytes.
    Script script{Step::Send("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                             "Content-Length: 104857600\r\n\r\n" +
                             start)};
    // Eight 64 KB chunks of spaces, 512 KB in all, follow the start.
    for (int i = 0; i < 8; ++i) script.push_back(Step::Send(std::string(64 * 1024, ' ')));
    // Then the connection stays open with nothing more. A check that tried to read the full
    // announced length would only end at its deadline.
    script.push_back(Step::Hold());
    return script;
}

// 5 KB of a file, NUL bytes and all.
std::string BinaryBytes() {
    // 37 is odd, so (i * 37) & 0xFF runs through all 256 byte values every 256 bytes. A NUL falls
    // at i = 0, 256, 512 and so on, twenty times in 5 KB.
    std::string bytes;
    for (int i = 0; i < 5 * 1024; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
    return bytes;
}

// Pages that say nothing of a share, asked of every rule: none is a verdict,
// and a page turning robots away rests the cloud. A rule that reads pages
// follows redirects (six requests for a loop), one asking a service's API
// does not.
std::vector<VerdictCase> OddAnswers(const Text& link, int loopRequests) {
    // Seven redirects are scripted, one more than a page rule is expected to follow. A rule that
    // followed one too many would still get a redirect, and the request count, not a 500, would
    // show it.
    const std::vector<Script> loop = {Redirect("/a"), Redirect("/b"), Redirect("/c"),
                                      Redirect("/d"), Redirect("/e"), Redirect("/f"),
                                      Redirect("/g")};
    // Every case but the loop expects exactly one request. The anti-bot page, the rate-limit words
    // (sent as GBK bytes by Utf8ToCp936) and a 429 rest the cloud. The trickle case gets 2500 ms
    // instead of the default 3000 ms.
    return {
        {"empty page", link, "", {Page("")}, Verdict::Unknown, 1},
        {"blank page", link, "", {Page("\r\n  \n")}, Verdict::Unknown, 1},
        {"binary, undeclared", link, "", {Page(BinaryBytes())}, Verdict::Unknown, 1},
        {"binary, declared",
         link,
         "",
         {Page("<p>ok</p>", "Content-Type: application/octet-stream\r\n")},
         Verdict::Unknown,
         1},
        {"anti-bot page",
         link,
         "",
         {Page("<title>百度安全验证</title>", "Content-Type: text/html; charset=utf-8\r\n")},
         Verdict::Unknown,
         1,
         true},
        {"too many, in words",
         link,
         "",
         {Page(Utf8ToCp936("<p>访问过于频繁，请稍后再试</p>"))},
         Verdict::Unknown,
         1,
         true},
        {"rate limited",
         link,
         "",
         {Send(RawResponse(429, "Too Many Requests", ""))},
         Verdict::Unknown,
         1,
         true},
        {"trickle", link, "", {Trickle()}, Verdict::Unknown, 1, false,
         std::chrono::milliseconds(2500)},
        {"redirect loop", link, "", loop, Verdict::Unknown, loopRequests},
    };
}

// Takes the first list by value so the shared odd answers can be appended without copying into the
// caller's list.
void RunCases(std::vector<VerdictCase> cases, const std::vector<VerdictCase>& more) {
    cases.insert(cases.end(), more.begin(), more.end());
    RunCases(cases);
}

// Both the title and the shareid/share_uk data in locals.mset are present. The "page without a
// share's marks" case shows the title alone gives only Unknown.
const std::string kBaiduSharePage =
    "<title>百度网盘</title><script>locals.mset({\"shareid\":1,\"share_uk\":\"2\"})</script>";

// A code given with the check, or found as ?pwd= in the link, is sent after the redirect to
// /share/init. The errno of that second answer decides the verdict: 0 alive, -9 needs a code, -62
// unknown with the cloud resting. A 404 is dead, a 503 unknown.
TEST(ShareCheckTest, BaiduAnswers) {
    RunCases({
        {"share page", kBaidu, "", {Page(kBaiduSharePage)}, Verdict::Alive, 1},
        {"page without a share's marks",
         kBaidu,
         "",
         {Page("<title>百度网盘 请输入</title>")},
         Verdict::Unknown,
         1},
        {"100 MB share page", kBaidu, "", {Huge(kBaiduSharePage)}, Verdict::Alive, 1},
        {"error page",
         kBaidu,
         "",
         {Redirect("https://pan.baidu.com/error/404.html")},
         Verdict::Dead,
         1},
        {"relative error page", kBaidu, "", {Redirect("/share/error?c=1")}, Verdict::Dead, 1},
        {"verify page, no code",
         kBaidu,
         "",
         {Redirect("/share/init?surl=AbCdEf")},
         Verdict::NeedsCode,
         1},
        {"verify page, right code",
         kBaidu,
         "k7Xp",
         {Redirect("https://pan.baidu.com/share/init?surl=AbCdEf&pwd=k7Xp"),
          Json(200, "OK", R"({"errno":0,"err_msg":""})")},
         Verdict::Alive,
         2},
        {"verify page, wrong code",
         kBaidu,
         "k7Xp",
         {Redirect("/share/init?surl=AbCdEf"), Json(200, "OK", R"({"errno":-9,"err_msg":""})")},
         Verdict::NeedsCode,
         2},
        {"verify page, code in the link",
         kBaidu + "?pwd=k7Xp",
         "",
         {Redirect("/share/init?surl=AbCdEf"), Json(200, "OK", R"({"errno":0})")},
         Verdict::Alive,
         2},
        {"verify page, too many tries",
         kBaidu,
         "k7Xp",
         {Redirect("/share/init?surl=AbCdEf"), Json(200, "OK", R"({"errno":-62})")},
         Verdict::Unknown,
         2,
         true},
        {"page asks for the code",
         kBaidu,
         "",
         {Page("<p>请输入提取码：</p>")},
         Verdict::NeedsCode,
         1},
        {"gone, in GBK",
         kBaidu,
         "",
         {Page(Utf8ToCp936("<html>啊哦，你来晚了，分享的文件已经被删除了</html>"))},
         Verdict::Dead,
         1},
        {"moved, then the share page",
         kBaidu,
         "",
         {Redirect("/s/1AbCdEf?x=1"), Page(kBaiduSharePage)},
         Verdict::Alive,
         2},
        {"not found", kBaidu, "", {Send(RawResponse(404, "Not Found", ""))}, Verdict::Dead, 1},
        {"server error", kBaidu, "", {Send(RawResponse(503, "Busy", ""))}, Verdict::Unknown, 1},
    }, OddAnswers(kBaidu, 6));
}

// Quark is asked through its API, so its status code and "code" field decide the verdict. An
// unlisted code is dead only when the message says so. The redirect loop costs one request because
// API rules do not follow redirects.
TEST(ShareCheckTest, QuarkAnswers) {
    RunCases({
        {"token",
         kQuark,
         "",
         {Json(200, "OK", R"({"status":200,"code":0,"message":"ok","data":{"stoken":"x"}})")},
         Verdict::Alive,
         1},
        {"cancelled",
         kQuark,
         "",
         {Json(404, "Not Found", R"({"status":404,"code":41012,"message":"好友已取消了分享"})")},
         Verdict::Dead,
         1},
        {"expired",
         kQuark,
         "",
         {Json(400, "Bad Request", R"({"status":400,"code":41019})")},
         Verdict::Dead,
         1},
        {"code wanted",
         kQuark,
         "",
         {Json(400, "Bad Request", R"({"status":400,"code":41008,"message":"需要提取码"})")},
         Verdict::NeedsCode,
         1},
        {"code refused",
         kQuark,
         "k7Xp",
         {Json(400, "Bad Request", R"({"status":400,"code":41007,"message":"提取码错误"})")},
         Verdict::NeedsCode,
         1},
        {"unlisted code, telling message",
         kQuark,
         "",
         {Json(404, "Not Found", R"({"status":404,"code":41999,"message":"分享地址已失效"})")},
         Verdict::Dead,
         1},
        {"unlisted code",
         kQuark,
         "",
         {Json(400, "Bad Request", R"({"status":400,"code":14021,"message":"file not found"})")},
         Verdict::Unknown,
         1},
        {"not the API",
         kQuark,
         "",
         {Send(RawResponse(404, "Not Found", "<html>nginx</html>"))},
         Verdict::Unknown,
         1},
        {"100 MB answer",
         kQuark,
         "",
         {Huge(R"({"status":200,"code":0,"message":"ok"})")},
         Verdict::Unknown,
         1},
    }, OddAnswers(kQuark, 1));
}

// Only when has_pwd is true and a code is known does a second request go out for a token. With no
// code the first answer alone gives NeedsCode. An empty JSON object gives Unknown.
TEST(ShareCheckTest, AliyunAnswers) {
    RunCases({
        {"open share",
         kAliyun,
         "",
         {Json(200, "OK", R"({"share_name":"a.mkv","file_count":1,"has_pwd":false})")},
         Verdict::Alive,
         1},
        {"share with a code, none known",
         kAliyun,
         "",
         {Json(200, "OK", R"({"share_name":"a.mkv","has_pwd":true})")},
         Verdict::NeedsCode,
         1},
        {"share with a code, right code",
         kAliyun,
         "ab12",
         {Json(200, "OK", R"({"share_name":"a.mkv","has_pwd":true})"),
          Json(200, "OK", R"({"share_token":"eyJ","expires_in":7200})")},
         Verdict::Alive,
         2},
        {"share with a code, wrong code",
         kAliyun,
         "ab12",
         {Json(200, "OK", R"({"share_name":"a.mkv","has_pwd":true})"),
          Json(
              400, "Bad Request",
              R"({"code":"InvalidResource.SharePwd","message":"The resource share_pwd is not valid."})")},
         Verdict::NeedsCode,
         2},
        {"cancelled",
         kAliyun,
         "",
         {Json(
             400, "Bad Request",
             R"({"code":"ShareLink.Cancelled","message":"share_link is cancelled by the creator"})")},
         Verdict::Dead,
         1},
        {"not found",
         kAliyun,
         "",
         {Json(404, "Not Found", R"({"code":"NotFound.ShareLink","message":"not found"})")},
         Verdict::Dead,
         1},
        {"forbidden",
         kAliyun,
         "",
         {Json(400, "Bad Request",
               R"({"code":"ShareLink.Forbidden","message":"share_link is forbidden"})")},
         Verdict::Dead,
         1},
        {"too many",
         kAliyun,
         "",
         {Json(400, "Bad Request", R"({"code":"TooManyRequests"})")},
         Verdict::Unknown,
         1,
         true},
        {"empty answer", kAliyun, "", {Json(200, "OK", "{}")}, Verdict::Unknown, 1},
    }, OddAnswers(kAliyun, 1));
}

// The bytes of a text in UTF-16LE.
std::string Utf16Bytes(std::u16string_view text) {
    // Each code unit is written low byte first, so '<' (0x003C) becomes "\x3C\x00". Units are
    // copied one by one; the test texts are all single-unit characters.
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST(ShareCheckTest, MarkerAnswers) {
    // The meta tag names gbk, and the bytes really are CP936, so the page decodes only if the
    // declared charset is honoured.
    const std::string gbkDead = Utf8ToCp936("<html><meta charset=\"gbk\">分享已过期</html>");
    // A page-only cloud can at best be Reachable, never Alive. Markers are found whether the
    // charset is declared in a meta tag, in the header, in UTF-16LE, or not at all. A dead marker
    // in a body cut short still counts, while a cut short page without one is Unknown.
    RunCases({
        {"page", kXunlei, "", {Page("<html>files</html>")}, Verdict::Reachable, 1},
        {"GBK page, undeclared",
         kXunlei,
         "",
         {Page(Utf8ToCp936("<p>你来晚了</p>"))},
         Verdict::Dead,
         1},
        {"GBK page, declared", kXunlei, "", {Page(gbkDead)}, Verdict::Dead, 1},
        {"UTF-8 page, declared",
         kXunlei,
         "",
         {Page("<meta charset=\"utf-8\"><p>分享的文件已经被取消</p>")},
         Verdict::Dead,
         1},
        {"UTF-8 page, charset in the header",
         kXunlei,
         "",
         {Page("<p>链接不存在</p>", "Content-Type: text/html; charset=\"UTF-8\"\r\n")},
         Verdict::Dead,
         1},
        {"UTF-16 page, charset in the header",
         kXunlei,
         "",
         {Page(Utf16Bytes(u"<p>分享已失效</p>"), "Content-Type: text/html;charset=utf-16le\r\n")},
         Verdict::Dead,
         1},
        {"UTF-8 page, undeclared", kXunlei, "", {Page("<p>文件已被删除</p>")}, Verdict::Dead, 1},
        {"UTF-8 page, nothing dead",
         kXunlei,
         "",
         {Page("<p>分享文件：a.mkv</p>")},
         Verdict::Reachable,
         1},
        {"not found", kXunlei, "", {Send(RawResponse(404, "Not Found", ""))}, Verdict::Dead, 1},
        {"gone", kXunlei, "", {Send(RawResponse(410, "Gone", ""))}, Verdict::Dead, 1},
        {"to an error page", kXunlei, "", {Redirect("/error?code=404")}, Verdict::Dead, 1},
        {"moved, away from the real host too",
         kXunlei,
         "",
         {Redirect("https://elsewhere.example/s/VNxyz"), Page("<p>ok</p>")},
         Verdict::Reachable,
         2},
        {"asks for the code, common words",
         kXunlei,
         "",
         {Page("<meta charset=\"utf-8\"><p>请输入提取码</p>")},
         Verdict::NeedsCode,
         1},
        {"asks for an access code",
         kXunlei,
         "",
         {Page("<meta charset=\"utf-8\"><label>请输入访问码</label>")},
         Verdict::NeedsCode,
         1},
        {"refuses the code in common words",
         kXunlei,
         "",
         {Page("<meta charset=\"utf-8\"><p>提取码错误</p>")},
         Verdict::NeedsCode,
         1},
        {"100 MB page, gone",
         kXunlei,
         "",
         {Huge("<p>分享已失效</p>")},
         Verdict::Dead,
         1},
        {"100 MB page", kXunlei, "", {Huge("<p>files</p>")}, Verdict::Reachable, 1},
        {"forbidden", kXunlei, "", {Send(RawResponse(403, "Forbidden", ""))}, Verdict::Unknown, 1},
        {"reset", kXunlei, "", {Script{Step::Reset()}}, Verdict::Unknown, 1},
        {"cut short",
         kXunlei,
         "",
         {Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<p>part"),
                 Step::Close()}},
         Verdict::Unknown,
         1},
        {"cut short after a dead sign",
         kXunlei,
         "",
         {Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<p>分享已失效</p>"),
                 Step::Close()}},
         Verdict::Dead,
         1},
    }, OddAnswers(kXunlei, 6));
}

// A cloud known only by markers that takes the code in the link: its page
// accepts the right code and refuses a wrong one; one that takes the code
// elsewhere cannot be asked.
TEST(ShareCheckTest, MarkerCloudTakingTheCodeInTheLink) {
    // The answer depends only on the target. Exactly "/s/x?pwd=good" gets the share page. Any
    // other target with "pwd=" gets the refused-code page, and a target without it gets the page
    // asking for a code.
    LoopbackServer server([](const RecordedRequest& request) {
        const std::string& target = request.target;
        const std::string page = target == "/s/x?pwd=good" ? "<h1>分享页</h1>"
                                 : target.find("pwd=") != std::string::npos
                                     ? "<h1>提取码错误</h1>"
                                     : "<h1>请输入提取码</h1>";
        return Script{Step::Send(
            RawResponse(200, "OK", page, "Content-Type: text/html; charset=utf-8\r\n"))};
    });
    const std::string rule = R"("hosts": ["127.0.0.1"], "paths": ["/s/"], "codeParameter": "pwd",
        "aliveMarkers": ["分享页"], "needsCodeMarkers": ["请输入提取码", "提取码错误"])";
    const ParsedCloudRules parsed =
        CloudRules::FromJson(R"({"clouds": [{"id": "inLink", "codeInLink": true, )" + rule + "}]}");
    const ParsedCloudRules elsewhere = CloudRules::FromJson(
        R"({"clouds": [{"id": "beside", "codeInLink": false, )" + rule + "}]}");
    ASSERT_TRUE(parsed.rules && elsewhere.rules);
    const Text link = server.Url("/s/x");
    // target is the exact request line path the single request must carry.
    const struct {
        const CloudRules* rules;
        Text link;
        Text code;
        Verdict verdict;
        const char* target;
    } cases[] = {
        {&*parsed.rules, link, "good", Verdict::Alive, "/s/x?pwd=good"},
        {&*parsed.rules, link + "?pwd=good", "", Verdict::Alive, "/s/x?pwd=good"},
        {&*parsed.rules, link, "bad1", Verdict::NeedsCode, "/s/x?pwd=bad1"},
        {&*parsed.rules, link, "", Verdict::NeedsCode, "/s/x"},
        {&*elsewhere.rules, link, "good", Verdict::Reachable, "/s/x"},
        {&*elsewhere.rules, link, "", Verdict::NeedsCode, "/s/x"},
    };
    // The server's log is cleared, and a fresh clock and checker made, so each case sees only its
    // own request. With codeInLink false, a known code cannot be sent and the page still asks for
    // one; the case expects Reachable, not NeedsCode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link + " " + c.code);
        server.ClearRequests();
        FakeClock clock;
        ShareChecker checker({c.rules, &clock});
        EXPECT_EQ(checker.Check(c.link, c.code, nullptr, {}).verdict, c.verdict);
        // Exactly one request: marker clouds make no second attempt with or without a code.
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].target, c.target);
    }
}

TEST(ShareCheckTest, LinksThatAreNotChecked) {
    // No answers are scripted, so any request would get a 500, and the final check shows none was
    // made.
    ScriptedCloud cloud({});
    const CloudRules rules = RulesFor(cloud.server());
    FakeClock clock;
    ShareChecker checker({&rules, &clock});
    // None is an http or https link with a host. Each must come back Unknown with an empty host,
    // without touching the network.
    for (const Text& link : {Text("magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a"),
                             Text("ed2k://|file|a.iso|100|0123456789abcdef0123456789abcdef|/"),
                             Text("javascript:x()"), Text("s/1AbC"), Text("")}) {
        EXPECT_EQ(checker.Check(link, "", nullptr, {}).verdict, Verdict::Unknown) << link;
        EXPECT_EQ(checker.HostOf(link), "") << link;
    }
    EXPECT_TRUE(cloud.server().Requests().empty());
}

// What each rule sends, and where.
TEST(ShareCheckTest, RequestsAsTheServicesTakeThem) {
    // The five answers are served strictly in arrival order across three checks: one for Quark,
    // two for Aliyun, two for Baidu. Reordering the checks below would hand each rule the wrong
    // answer.
    ScriptedCloud cloud({Json(200, "OK", R"({"code":0})"),
                         Json(200, "OK", R"({"share_name":"a","has_pwd":true})"),
                         Json(200, "OK", R"({"share_token":"t"})"),
                         Redirect("/share/init?surl=AbCdEf"), Json(200, "OK", R"({"errno":0})")});
    const CloudRules rules = RulesFor(cloud.server());
    FakeClock clock;
    ShareChecker checker({&rules, &clock});
    EXPECT_EQ(checker.Check(kQuark, "k7Xp", nullptr, {}).verdict, Verdict::Alive);
    // The link carries ?pwd=zz but the code ab12 is given. The expected share_pwd is ab12, so an
    // explicit code wins over one in the link.
    EXPECT_EQ(checker.Check(kAliyun + "?pwd=zz", "ab12", nullptr, {}).verdict, Verdict::Alive);
    // For Baidu the code rides on the first page request as ?pwd=, and the surl from the redirect
    // is reused for the verify POST.
    EXPECT_EQ(checker.Check(kBaidu, "k7Xp", nullptr, {}).verdict, Verdict::Alive);

    const std::vector<RecordedRequest> requests = cloud.server().Requests();
    ASSERT_EQ(requests.size(), 5u);
    const struct {
        const char* method;
        const char* target;
        // Null marks the form-encoded body. Its exact bytes are compared after the loop.
        nlohmann::json body;  // null: a form, checked below
    } expected[] = {
        {"POST",
         "/1/clouddrive/share/sharepage/token?pr=ucpro&fr=pc",
         {{"pwd_id", "3f9a2c1b"}, {"passcode", "k7Xp"}}},
        {"POST",
         "/adrive/v3/share_link/get_share_by_anonymous?share_id=Gq3wz9",
         {{"share_id", "Gq3wz9"}}},
        {"POST", "/v2/share_link/get_share_token", {{"share_id", "Gq3wz9"}, {"share_pwd", "ab12"}}},
        {"GET", "/s/1AbCdEf?pwd=k7Xp", nullptr},
        {"POST", "/share/verify?channel=chunlei&web=1&clienttype=0&surl=AbCdEf", nullptr},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].target, expected[i].target);
        if (!expected[i].body.is_null()) {
            // Parsing without exceptions gives a discarded value for a body that is not JSON,
            // which compares unequal to the expected object.
            EXPECT_EQ(nlohmann::json::parse(requests[i].body, nullptr, false), expected[i].body);
            // rfind with position 0 is a starts-with test, so a charset suffix on the content type
            // is accepted.
            EXPECT_EQ(requests[i].Header("Content-Type").rfind("application/json", 0), 0u);
        }
    }
    // The empty vcode fields are sent too, in this order.
    EXPECT_EQ(requests[4].body, "pwd=k7Xp&vcode=&vcode_str=");
    EXPECT_EQ(requests[4].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(ShareCheckTest, HostsTheChecksTalkTo) {
    // Only HostOf is called here, so no clock is given.
    const CloudRules& rules = CloudRules::BuiltIn();
    ShareChecker checker({&rules, nullptr});
    const struct {
        Text link;
        std::string host;
    } cases[] = {
        {kBaidu, "pan.baidu.com:443"},
        {"http://pan.baidu.com/s/1AbC", "pan.baidu.com:80"},
        {kQuark, "drive-h.quark.cn:443"},
        {kAliyun, "api.aliyundrive.com:443"},
        {"https://www.aliyundrive.com/s/x", "api.aliyundrive.com:443"},
        {kXunlei, "pan.xunlei.com:443"},
        {"http://pan.example.com:8080/s/1", "pan.example.com:8080"},
    };
    // Ports come from the scheme when the link has none: 443 for https, 80 for http. Quark and
    // Aliyun checks go to their API hosts, not the link's host, and both Aliyun domains map to the
    // same API host. A link matching no cloud keeps its own host and port.
    for (const auto& c : cases) EXPECT_EQ(checker.HostOf(c.link), c.host) << c.link;

    // The empty script is never used: HostOf makes no request.
    LoopbackServer server([](const RecordedRequest&) { return Script{}; });
    const CloudRules pointed = RulesFor(server);
    ShareChecker local({&pointed, nullptr});
    // Once every base is rebased, every cloud's checks go to the loopback host and port.
    const std::string loopback = "127.0.0.1:" + std::to_string(server.port());
    for (const Text& link : {kBaidu, kQuark, kAliyun, kXunlei})
        EXPECT_EQ(local.HostOf(link), loopback);
}

// The first answer is a 429. The second (Quark's token) and third (the Xunlei page) are only
// reached once the rest is over.
TEST(ShareCheckTest, RateLimitRestsTheCloudForTwoMinutes) {
    ScriptedCloud cloud({Send(RawResponse(429, "Too Many Requests", "")),
                         Json(200, "OK", R"({"code":0})"), Page("<p>fine</p>")});
    const CloudRules rules = RulesFor(cloud.server());
    FakeClock clock;
    ShareChecker checker({&rules, &clock});
    const ShareVerdict limited = checker.Check(kQuark, "", nullptr, {});
    EXPECT_EQ(limited.verdict, Verdict::Unknown);
    // A 429 rests the cloud for 120 seconds.
    EXPECT_EQ(limited.retryAfter, std::chrono::seconds(120));
    ASSERT_EQ(cloud.server().Requests().size(), 1u);

    // The cloud rests, and a check it keeps from being made is owed for the
    // rest of the rest; another cloud does not rest.
    clock.Advance(std::chrono::seconds(119));
    // 119 of the 120 seconds have passed. The check is refused without a request and owed the
    // remaining second.
    const ShareVerdict skipped = checker.Check(kQuark, "", nullptr, {});
    EXPECT_EQ(skipped.verdict, Verdict::Unknown);
    EXPECT_EQ(skipped.retryAfter, std::chrono::seconds(1));
    EXPECT_EQ(cloud.server().Requests().size(), 1u);
    // Now at 121 seconds, past the rest. The Quark check takes the second scripted answer, and the
    // Xunlei check the third.
    clock.Advance(std::chrono::seconds(2));
    EXPECT_EQ(checker.Check(kQuark, "", nullptr, {}).verdict, Verdict::Alive);
    EXPECT_EQ(checker.Check(kXunlei, "", nullptr, {}).verdict, Verdict::Reachable);
    EXPECT_EQ(cloud.server().Requests().size(), 3u);
}

TEST(ShareCheckTest, RuleRateLimitAnswerRestsTheCloudToo) {
    // The verify answer's errno -64 is read by the rule as a rate limit.
    ScriptedCloud cloud({Redirect("/share/init?surl=AbCdEf"), Json(200, "OK", R"({"errno":-64})")});
    const CloudRules rules = RulesFor(cloud.server());
    FakeClock clock;
    ShareChecker checker({&rules, &clock});
    EXPECT_EQ(checker.Check(kBaidu, "k7Xp", nullptr, {}).verdict, Verdict::Unknown);
    // The second check makes no request, so both counted requests come from the first check.
    EXPECT_EQ(checker.Check(kBaidu, "k7Xp", nullptr, {}).verdict, Verdict::Unknown);
    EXPECT_EQ(cloud.server().Requests().size(), 2u);
}

// The pace counts requests: ten go at once, then one every tenth of a
// second, whichever check they belong to.
TEST(ShareCheckTest, TenRequestsASecondWithABurstOfTen) {
    // Every request is answered the same way, so only the pacing decides timing.
    LoopbackServer server(
        [](const RecordedRequest&) { return Script{Step::Send(RawResponse(200, "OK", "ok"))}; });
    const CloudRules rules = RulesFor(server);
    FakeClock clock;
    ShareChecker checker({&rules, &clock});
    // Fifteen checks of one request each. The first ten use the burst, and requests 11 to 15 wait
    // until 100, 200, 300, 400 and 500 ms past the start, the FakeClock jumping to each.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(checker.Check(kXunlei, "", nullptr, {}).verdict, Verdict::Reachable);
    EXPECT_EQ(server.Requests().size(), 15u);
    const std::vector<std::chrono::steady_clock::duration> waits = clock.Waits();
    // Exactly five requests had to wait.
    ASSERT_EQ(waits.size(), 5u);
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_EQ(waits[i], std::chrono::milliseconds(100) * static_cast<int>(i + 1)) << i;

    // A second's quiet fills the bucket again.
    clock.Advance(std::chrono::seconds(1));
    // At 1.5 s, a second after the last wait, the bucket is full again. It holds no more than the
    // burst of ten.
    const CheckClock::TimePoint rested = clock.Now();
    for (int i = 0; i < 10; ++i) (void)checker.Check(kXunlei, "", nullptr, {});
    // Ten checks spend the refilled burst with no wait, so the clock has not moved.
    EXPECT_EQ(clock.Now(), rested);
    (void)checker.Check(kXunlei, "", nullptr, {});
    // The eleventh waits one refill interval, 100 ms.
    EXPECT_EQ(clock.Now() - rested, std::chrono::milliseconds(100));
}

// Each redirect followed waits its turn like the first request, under the
// cloud's own limits where it has them.
TEST(ShareCheckTest, RedirectsWaitTheirTurn) {
    // Two redirects, then a page: three requests for one check.
    ScriptedCloud cloud({Redirect("/a"), Redirect("/b"), Page("<p>ok</p>")});
    nlohmann::json document = nlohmann::json::parse(BuiltInCloudsJson());
    for (nlohmann::json& entry : document["clouds"]) {
        entry["base"] = cloud.server().Url("");
        // Only this cloud is slowed to one request a second with a burst of one. The others keep
        // the defaults.
        if (entry["id"] == "xunlei") {
            entry["requestsPerSecond"] = 1;
            entry["burst"] = 1;
        }
    }
    const ParsedCloudRules rules = CloudRules::FromJson(document.dump());
    ASSERT_TRUE(rules.rules) << rules.problem;
    FakeClock clock;
    ShareChecker checker({&*rules.rules, &clock});
    EXPECT_EQ(checker.Check(kXunlei, "", nullptr, {}).verdict, Verdict::Reachable);
    EXPECT_EQ(cloud.server().Requests().size(), 3u);
    const std::vector<std::chrono::steady_clock::duration> waits = clock.Waits();
    ASSERT_EQ(waits.size(), 2u);
    // The first request spends the single token. Each redirect then waits for the next, at 1 s and
    // 2 s past the start.
    EXPECT_EQ(waits[0], std::chrono::seconds(1));
    EXPECT_EQ(waits[1], std::chrono::seconds(2));
}

TEST(ShareCheckTest, WaitingForATurnEndsOnCancel) {
    LoopbackServer server(
        [](const RecordedRequest&) { return Script{Step::Send(RawResponse(200, "OK", "ok"))}; });
    // The limits go into "defaults", so they apply to every cloud.
    const CloudRules rules = RulesFor(server, {{"requestsPerSecond", 1}, {"burst", 1}});
    // With no test clock, real time passes. The first check below spends the only token, and the
    // second would have to wait about a second.
    ShareChecker checker({&rules, nullptr});
    (void)checker.Check(kXunlei, "", nullptr, {});
    CancelToken cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Cancels after 100 ms, well inside that second.
        cancel.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const ShareVerdict verdict = checker.Check(kXunlei, "", &cancel, {});
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(verdict.verdict, Verdict::Unknown);
    // The check must stop waiting once cancelled, return Unknown and send no second request.
    EXPECT_LT(took, std::chrono::milliseconds(600));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A silent service, or one that never finishes, ends the check at its
// deadline with the reason said.
TEST(ShareCheckTest, StalledServiceTimesOut) {
    // One server never answers, the other trickles bytes past the deadline.
    LoopbackServer silent([](const RecordedRequest&) { return Script{Step::Hold()}; });
    LoopbackServer trickling([](const RecordedRequest&) { return Trickle(); });
    for (LoopbackServer* server : {&silent, &trickling}) {
        const CloudRules rules = RulesFor(*server);
        FakeClock clock;
        ShareChecker checker({&rules, &clock});
        // Each of the four built-in clouds must end at the one-second deadline with the same
        // reason, within 2500 ms of real time.
        for (const Text& link : {kBaidu, kQuark, kAliyun, kXunlei}) {
            const auto start = std::chrono::steady_clock::now();
            const ShareVerdict verdict = checker.Check(link, "", nullptr, {});
            EXPECT_EQ(verdict.verdict, Verdict::Unknown) << link;
            EXPECT_EQ(verdict.why, "超时") << link;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
                << link;
        }
    }
}

TEST(ShareCheckTest, RefusedConnectionSaysSo) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        // The server lives only in this block. Once it is gone its port has no listener.
        LoopbackServer gone([](const RecordedRequest&) { return Script{}; });
        port = gone.port();
    }
    nlohmann::json document = nlohmann::json::parse(BuiltInCloudsJson());
    // Plain http to the closed port, so the connection is refused rather than timing out.
    for (nlohmann::json& entry : document["clouds"])
        entry["base"] = "http://127.0.0.1:" + std::to_string(port);
    const ParsedCloudRules rules = CloudRules::FromJson(document.dump());
    ASSERT_TRUE(rules.rules) << rules.problem;
    FakeClock clock;
    ShareChecker checker({&*rules.rules, &clock});
    const ShareVerdict verdict = checker.Check(kXunlei, "", nullptr, {});
    EXPECT_EQ(verdict.verdict, Verdict::Unknown);
    // The reason must start with the connection-failure prefix. rfind at position 0 is a
    // starts-with test, so any detail may follow.
    EXPECT_EQ(verdict.why.rfind("连接失败：", 0), 0u) << verdict.why;
}

// Each verdict's id and its display name.
TEST(ShareCheckTest, VerdictWords) {
    const struct {
        Verdict verdict;
        const char* id;
        const char* name;
    } cases[] = {
        {Verdict::Alive, "alive", "有效"},         {Verdict::Reachable, "reachable", "可访问"},
        {Verdict::Dead, "dead", "已失效"},         {Verdict::NeedsCode, "needs-code", "需提取码"},
        {Verdict::Unknown, "unknown", "未能确认"},
    };
    for (const auto& c : cases) {
        // EXPECT_STREQ compares the C strings' contents, not their addresses.
        EXPECT_STREQ(VerdictId(c.verdict), c.id);
        EXPECT_STREQ(VerdictName(c.verdict), c.name);
    }
}

}  // namespace
}  // namespace trevolin
