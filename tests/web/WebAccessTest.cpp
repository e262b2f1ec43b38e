#include "web/WebAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"

namespace trevolin {
namespace {

using testing::RawResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

// A one-step script that sends the raw text as the whole reply.
Script Reply(const std::string& raw) { return {Step::Send(raw)}; }

// A server that answers every request with 200 OK and the given body; the lambda captures body by
// value because it runs after this function has returned.
LoopbackServer OkServer(const std::string& body = "hello") {
    return LoopbackServer([body](const RecordedRequest&) { return Reply(RawResponse(200, "OK", body)); });
}

// The lines WebAccess sends when the caller overrides none, in the order they go out; tests
// compare against this list, so a change to the defaults must be made here too.
const std::vector<std::string> kDefaultLines = {
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
    "Accept: text/html, application/xhtml+xml, */*",
    "Accept-Encoding: gbk, GB2312",
    "Accept-Language: zh-cn",
    "Content-Type: application/x-www-form-urlencoded",
    "Cache-Control: no-cache",
};

// The header lines that the routine chose, in order: all but those libcurl
// adds by itself (Host, and Content-Length for a body).
std::vector<std::string> RoutineLines(const RecordedRequest& request) {
    std::vector<std::string> lines;
    for (const std::string& line : request.HeaderLines()) {
        // rfind(prefix, 0) == 0 tests for a prefix; the test is case-sensitive, so only the exact
        // "Host:" and "Content-Length:" spellings are dropped.
        if (line.rfind("Host:", 0) == 0 || line.rfind("Content-Length:", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

TEST(WebAccessTest, UrlAloneSendsAPlainGetWithTheSixDefaultLines) {
    LoopbackServer server = OkServer("hello");
    const Text page = WebAccess(server.Url("/a.asp?x=1"));
    EXPECT_EQ(page, "hello");
    ASSERT_EQ(server.Requests().size(), 1u);
    const RecordedRequest request = server.Requests()[0];
    // The request line is the recorded head up to its first CRLF.
    EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "GET /a.asp?x=1 HTTP/1.1");
    EXPECT_EQ(RoutineLines(request), kDefaultLines);
    EXPECT_EQ(request.body, "");
}

// The default lines as they appear in a raw request, each ending in CRLF.
std::string DefaultBlock() {
    std::string block;
    for (const std::string& line : kDefaultLines) block += line + "\r\n";
    return block;
}

// The whole request as it reached the server: only the routine's lines and
// what HTTP itself needs (Host, and Content-Length for a body) go out; the
// fragment stays behind, and a HEAD carries no body.
TEST(WebAccessTest, ExactRequestBytes) {
    LoopbackServer server([](const RecordedRequest& request) {
        // HEAD gets a head alone that announces 5 bytes but sends none, as HTTP allows for HEAD.
        if (request.method == "HEAD") return Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
        return Reply(RawResponse(200, "OK", "hello"));
    });
    // The Host line carries the server's port.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    const std::string defaults = DefaultBlock();
    // The block without the default Accept line, or without the Content-Type line.
    std::string noAccept;
    std::string noContentType;
    // Prefix tests build the block without the default Accept line and the block without the
    // default Content-Type line.
    for (const std::string& line : kDefaultLines) {
        if (line.rfind("Accept: ", 0) != 0) noAccept += line + "\r\n";
        if (line.rfind("Content-Type: ", 0) != 0) noContentType += line + "\r\n";
    }
    // In every expectation the caller's ExtraHeaders line comes right after Host and before the
    // defaults; Method 1 is POST and 2 is HEAD.
    const struct {
        const char* name;
        std::string path;
        WebAccessArgs args;
        std::string expected;
    } cases[] = {
        {"get", "/p?q=1", {}, "GET /p?q=1 HTTP/1.1\r\n" + host + defaults + "\r\n"},
        // The probe "Accept: " is found inside "X-Accept: ", so no Accept line
        // is added; libcurl must not add its own either.
        {"get_without_accept_line", "/p", {.ExtraHeaders = "X-Accept: 1"},
         "GET /p HTTP/1.1\r\n" + host + "X-Accept: 1\r\n" + noAccept + "\r\n"},
        {"get_with_callers_accept", "/p", {.ExtraHeaders = "Accept: text/plain"},
         "GET /p HTTP/1.1\r\n" + host + "Accept: text/plain\r\n" + noAccept + "\r\n"},
        {"post", "/p", {.Method = 1, .PostData = "q=1"},
         "POST /p HTTP/1.1\r\n" + host + defaults + "Content-Length: 3\r\n\r\nq=1"},
        {"post_without_content_type_line", "/p", {.Method = 1, .PostData = "q=1", .ExtraHeaders = "X-Content-Type: a"},
         "POST /p HTTP/1.1\r\n" + host + "X-Content-Type: a\r\n" + noContentType + "Content-Length: 3\r\n\r\nq=1"},
        {"post_with_callers_content_type", "/p", {.Method = 1, .PostData = "q=1", .ExtraHeaders = "Content-Type: text/plain"},
         "POST /p HTTP/1.1\r\n" + host + "Content-Type: text/plain\r\n" + noContentType + "Content-Length: 3\r\n\r\nq=1"},
        {"head", "/p", {.Method = 2}, "HEAD /p HTTP/1.1\r\n" + host + defaults + "\r\n"},
        // A body on HEAD means nothing in HTTP: the post data stays behind.
        {"head_with_post_data", "/p", {.Method = 2, .PostData = "q=1"},
         "HEAD /p HTTP/1.1\r\n" + host + defaults + "\r\n"},
        {"head_without_accept_line", "/p", {.Method = 2, .ExtraHeaders = "X-Accept: 1"},
         "HEAD /p HTTP/1.1\r\n" + host + "X-Accept: 1\r\n" + noAccept + "\r\n"},
        // The fragment never goes on the wire; a '?' after '#' is part of it.
        {"fragment_with_question_mark", "/a#x?y", {}, "GET /a HTTP/1.1\r\n" + host + defaults + "\r\n"},
        {"query_then_fragment", "/a?q=1#f?g", {}, "GET /a?q=1 HTTP/1.1\r\n" + host + defaults + "\r\n"},
        {"empty_query_kept", "/a?#x", {}, "GET /a? HTTP/1.1\r\n" + host + defaults + "\r\n"},
    };
    for (const auto& c : cases) {
        // One server serves all cases; clearing its log lets each case see only its own request.
        server.ClearRequests();
        WebAccessArgs args = c.args;
        (void)WebAccess(server.Url(c.path), args);
        // "200 OK" shows that the call got a response before the raw bytes are compared.
        EXPECT_EQ(args.ErrorText, "200 OK") << c.name;
        const std::vector<RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].raw, c.expected) << c.name;
    }
}

// Trailers come after the body: they belong neither to the header block nor
// to the cookies of the response. (No "Trailer: Set-Cookie" announcement in
// the head: that line would itself count as a cookie line.)
TEST(WebAccessTest, ChunkedTrailersStayOutOfTheHeaderBlock) {
    // The reply is this head, a 5-byte chunk, the closing zero chunk, and then a trailer line
    // carrying Set-Cookie.
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    LoopbackServer server([&head](const RecordedRequest&) {
        return Reply(head + "5\r\nhello\r\n0\r\nSet-Cookie: trailer=1\r\n\r\n");
    });
    WebAccessArgs args{.SendCookies = Text("a=1")};
    EXPECT_EQ(WebAccess(server.Url("/"), args), "hello");
    // ResponseHeaders is the head exactly; the trailer is not appended to it.
    EXPECT_EQ(args.ResponseHeaders, head);
    EXPECT_EQ(args.NewCookies, "");
    EXPECT_EQ(*args.SendCookies, "a=1");  // nothing new to merge
    // The whole chunked body arrived, so the reply counts as complete.
    EXPECT_FALSE(args.Truncated);
}

TEST(WebAccessTest, OutputsOfASuccessfulCall) {
    LoopbackServer server([](const RecordedRequest&) {
        // A three-byte body with a zero byte in the middle, plus one extra header line, which the
        // expected ResponseHeaders below shows after Content-Length and Connection.
        return Reply(RawResponse(200, "OK", std::string("a\0b", 3), "X-One: 1\r\n"));
    });
    WebAccessArgs args;
    const Text page = WebAccess(server.Url("/"), args);
    EXPECT_EQ(page, "a");  // the text stops at the zero byte
    // ResponseBody keeps all three bytes, even though the returned text stops at the zero.
    EXPECT_EQ(args.ResponseBody, Bytes(std::string("a\0b", 3)));
    EXPECT_EQ(args.ErrorText, "200 OK");
    EXPECT_EQ(args.StatusCode, 200);
    EXPECT_FALSE(args.Truncated);
    EXPECT_EQ(args.ResponseHeaders,
              "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\nX-One: 1\r\n\r\n");
}

TEST(WebAccessTest, UrlWithoutPathRequestsRoot) {
    LoopbackServer server = OkServer();
    (void)WebAccess("http://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/");
}

TEST(WebAccessTest, CharactersTheRequestLineCannotCarryAreEscapedFromCp936) {
    LoopbackServer server = OkServer();
    (void)WebAccess(server.Url("/search.asp?wd=C语言 入门"_cp));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/search.asp?wd=C%D3%EF%D1%D4%20%C8%EB%C3%C5");
}

TEST(WebAccessTest, MethodNumbers) {
    const struct {
        int method;
        const char* name;
    } cases[] = {{0, "GET"}, {1, "POST"}, {2, "HEAD"}, {3, "PUT"}, {7, "GET"}, {-1, "GET"}};
    for (const auto& c : cases) {
        // A fresh server per case, so Requests holds only this case's request.
        LoopbackServer server = OkServer();
        WebAccessArgs args{.Method = c.method};
        // POST and PUT get a body, so the test can check that it arrives.
        if (c.method == 1 || c.method == 3) args.PostData = "q=1";
        (void)WebAccess(server.Url("/m"), args);
        ASSERT_EQ(server.Requests().size(), 1u) << c.method;
        EXPECT_EQ(server.Requests()[0].method, c.name) << c.method;
        if (c.method == 1 || c.method == 3) {
            EXPECT_EQ(server.Requests()[0].body, "q=1");
        }
        EXPECT_EQ(args.ErrorText, "200 OK") << c.method;
    }
}

// A "user-agent" probe matches in any case and drops the default User-Agent, while a lower-case
// "content-type" leaves the default Content-Type in place; a caller's Cookie line replaces the
// SendCookies line, which otherwise comes after all defaults.
TEST(WebAccessTest, ExtraHeadersProbes) {
    const struct {
        const char* name;
        Text extra;
        std::optional<Text> sendCookies;
        std::vector<std::string> expected;
    } cases[] = {
        {"user_agent_any_case_suppresses_default", "user-agent: X", std::nullopt,
         {"user-agent: X", kDefaultLines[1], kDefaultLines[2], kDefaultLines[3], kDefaultLines[4],
          kDefaultLines[5]}},
        {"content_type_probe_is_exact", "content-type: text/plain", std::nullopt,
         {"content-type: text/plain", kDefaultLines[0], kDefaultLines[1], kDefaultLines[2],
          kDefaultLines[3], kDefaultLines[4], kDefaultLines[5]}},
        {"caller_cookie_line_wins", "Cookie: a=1", Text("b=2"),
         {"Cookie: a=1", kDefaultLines[0], kDefaultLines[1], kDefaultLines[2], kDefaultLines[3],
          kDefaultLines[4], kDefaultLines[5]}},
        {"send_cookies_line_last", "", Text("b=2"),
         {kDefaultLines[0], kDefaultLines[1], kDefaultLines[2], kDefaultLines[3], kDefaultLines[4],
          kDefaultLines[5], "Cookie: b=2"}},
    };
    for (const auto& c : cases) {
        LoopbackServer server = OkServer();
        WebAccessArgs args{.SendCookies = c.sendCookies, .ExtraHeaders = c.extra};
        (void)WebAccess(server.Url("/h"), args);
        ASSERT_EQ(server.Requests().size(), 1u) << c.name;
        EXPECT_EQ(RoutineLines(server.Requests()[0]), c.expected) << c.name;
    }
}

TEST(WebAccessTest, BasicCredentialsOnlyWithUserAndPassword) {
    LoopbackServer server = OkServer();
    WebAccessArgs onlyUser{.UserName = "u"};
    (void)WebAccess(server.Url("/"), onlyUser);
    WebAccessArgs both{.UserName = "u", .Password = "p"};
    (void)WebAccess(server.Url("/"), both);
    ASSERT_EQ(server.Requests().size(), 2u);
    // With only a user name, no Authorization line is sent.
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "");
    // With both a user name and a password, a Basic Authorization line is sent.
    EXPECT_EQ(server.Requests()[1].Header("Authorization"), "Basic dTpw");
}

TEST(WebAccessTest, ProxySeesTheAbsoluteFormWithItsCredentials) {
    LoopbackServer proxy = OkServer("via proxy");
    // The target host ends in .invalid and cannot resolve, so only the proxy can answer.
    WebAccessArgs args{.Proxy = "127.0.0.1:" + std::to_string(proxy.port()),
                       .ProxyUser = "pu",
                       .ProxyPassword = "pp"};
    const Text page = WebAccess("http://share.example.invalid/list.asp?x=1", args);
    EXPECT_EQ(page, "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // The proxy gets the absolute-form target, query included.
    EXPECT_EQ(proxy.Requests()[0].target, "http://share.example.invalid/list.asp?x=1");
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), "Basic cHU6cHA=");
}

TEST(WebAccessTest, ErrorStatusIsNoFailure) {
    LoopbackServer server([](const RecordedRequest&) {
        return Reply(RawResponse(404, "Not Found", "<h1>missing</h1>"));
    });
    WebAccessArgs args;
    // A 404 is no failure: its body comes back as the page, and ErrorText and StatusCode carry the
    // status.
    EXPECT_EQ(WebAccess(server.Url("/x"), args), "<h1>missing</h1>");
    EXPECT_EQ(args.ErrorText, "404 Not Found");
    EXPECT_EQ(args.StatusCode, 404);
}

TEST(WebAccessTest, BrokenReadKeepsWhatArrivedAndTheStatus) {
    LoopbackServer server([](const RecordedRequest&) {
        // Promises 100 bytes, sends 10, pauses 50 ms, then resets the connection.
        return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"),
                      Step::Pause(50), Step::Reset()};
    });
    WebAccessArgs args;
    // The ten bytes that did arrive come back as the page, with the status kept and Truncated set.
    EXPECT_EQ(WebAccess(server.Url("/"), args), "0123456789");
    EXPECT_EQ(args.ErrorText, "200 OK");
    EXPECT_TRUE(args.Truncated);
}

TEST(WebAccessTest, RedirectNotFollowedReportsTargetAndCookies) {
    LoopbackServer server([](const RecordedRequest&) {
        return Reply("HTTP/1.1 302 Found\r\nLocation: /list.asp\r\nSet-Cookie: sid=7; path=/\r\n"
                     "set-cookie: lang=cn\r\nContent-Length: 0\r\n\r\n");
    });
    // NoRedirect stops after the 302; SendCookies is present, so the merge runs.
    WebAccessArgs args{.SendCookies = Text("a=1"), .NoRedirect = true};
    EXPECT_EQ(WebAccess(server.Url("/"), args), "");
    EXPECT_EQ(args.ErrorText, "302 Found");
    EXPECT_EQ(args.RedirectTarget, "/list.asp");
    EXPECT_EQ(args.NewCookies, "sid=7;lang=cn");  // the merge takes the blanks out
    // The merge writes each pair with a closing ';'.
    EXPECT_EQ(*args.SendCookies, "a=1;sid=7;lang=cn;");
    // A single request shows the redirect was not followed.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(WebAccessTest, RedirectFollowedGivesTheFinalResponse) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.target == "/start") {
            // The 302's four-byte body must not reach the page, and its cookie must go out with
            // the follow-up request, which the final body echoes.
            return Reply("HTTP/1.1 302 Found\r\nLocation: /end\r\nSet-Cookie: s=1\r\nContent-Length: 4\r\n\r\nskip");
        }
        return Reply(RawResponse(200, "OK", "end:" + request.Header("Cookie")));
    });
    // An empty SendCookies; the final body "end:s=1" shows the redirect's cookie reached the
    // second request.
    WebAccessArgs args{.SendCookies = Text("")};
    EXPECT_EQ(WebAccess(server.Url("/start"), args), "end:s=1");
    EXPECT_EQ(args.ErrorText, "200 OK");
    // After following, RedirectTarget is empty and ResponseHeaders starts with the final 200 head.
    EXPECT_EQ(args.RedirectTarget, "");
    EXPECT_EQ(args.ResponseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST(WebAccessTest, RedirectsThatCannotBeFollowedEndAsNoResponse) {
    // A redirect to itself without end, and two to schemes other than http.
    const std::string targets[] = {"/loop", "file:///etc/passwd", "gopher://127.0.0.1/x"};
    for (const std::string& target : targets) {
        LoopbackServer server([target](const RecordedRequest&) {
            return Reply("HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
        });
        WebAccessArgs args;
        EXPECT_EQ(WebAccess(server.Url("/loop"), args), "") << target;
        EXPECT_EQ(args.ErrorText, "712 服务器未响应!"_cp) << target;
        // The loop must stop: no more than 11 requests reach the server.
        EXPECT_LE(server.Requests().size(), 11u) << target;
    }
}

TEST(WebAccessTest, IdleServerEndsWithinTheTimeout) {
    // Hold keeps the connection open and never replies.
    LoopbackServer server([](const RecordedRequest&) { return Script{Step::Hold()}; });
    WebAccessArgs args{.TimeoutSeconds = 1};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(WebAccess(server.Url("/"), args), "");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(args.ErrorText, "712 服务器未响应!"_cp);
    // With a one-second timeout the call must end well before 3500 ms.
    EXPECT_LT(took, std::chrono::milliseconds(3500));
}

TEST(WebAccessTest, NothingListeningFailsToSend) {
    // The port comes from a server destroyed at the end of this block, so nothing listens on it
    // when the request goes out.
    std::uint16_t port = 0;
    {
        LoopbackServer gone = OkServer();
        port = gone.port();
    }
    WebAccessArgs args;
    EXPECT_EQ(WebAccess("http://127.0.0.1:" + std::to_string(port) + "/", args), "");
    EXPECT_EQ(args.ErrorText, "711 发送请求失败!"_cp);
    // No response arrived, so StatusCode stays 0.
    EXPECT_EQ(args.StatusCode, 0);
}

TEST(WebAccessTest, UrlsThatDoNotParse) {
    // Empty text, not a URL, ftp and file schemes, and an http URL with no host all end with the
    // 701 text before any request.
    for (const Text url : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://"}) {
        WebAccessArgs args;
        EXPECT_EQ(WebAccess(url, args), "") << url;
        EXPECT_EQ(args.ErrorText, "701 解析URL地址失败!"_cp) << url;
    }
}

TEST(WebAccessTest, Utf8PageComesOutInCp936) {
    // The charset is declared only in the page's meta tag; the RawResponse head carries no
    // Content-Type.
    const std::string page =
        "<html><head><meta charset=\"utf-8\"></head><body>资源分享</body></html>";
    LoopbackServer server = OkServer(page);
    WebAccessArgs args;
    // The returned text is converted to CP936, while ResponseBody keeps the bytes as received.
    EXPECT_EQ(WebAccess(server.Url("/"), args), Utf8ToCp936(page));
    EXPECT_EQ(args.ResponseBody, Bytes(page));
    // A caller that decodes the body itself gets no text beside it.
    WebAccessArgs bodyOnly{.BodyOnly = true};
    EXPECT_EQ(WebAccess(server.Url("/"), bodyOnly), "");
    EXPECT_EQ(bodyOnly.ResponseBody, Bytes(page));
    EXPECT_EQ(bodyOnly.ErrorText, "200 OK");
}

TEST(WebAccessTest, OversizedBodyIsCapped) {
    // One MiB over the cap, so the page must be cut to exactly kMaxResponseBody bytes.
    const std::size_t size = kMaxResponseBody + (1u << 20);
    LoopbackServer server([size](const RecordedRequest&) {
        return Reply(RawResponse(200, "OK", std::string(size, 'x')));
    });
    WebAccessArgs args;
    const Text page = WebAccess(server.Url("/big"), args);
    EXPECT_EQ(page.size(), kMaxResponseBody);
    EXPECT_EQ(args.ErrorText, "200 OK");
    // The status is kept even though the body was cut.
    EXPECT_TRUE(args.Truncated);
}

TEST(WebAccessTest, CancelEndsAHangingTransferAtOnce) {
    LoopbackServer server([](const RecordedRequest&) { return Script{Step::Hold()}; });
    // The token lives on this stack for the whole call, and the thread that uses it is joined
    // before the test returns.
    CancelToken cancel;
    WebAccessArgs args{.Cancel = &cancel};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(WebAccess(server.Url("/"), args), "");
    // The cancel fires after 200 ms; the call must return within 1500 ms of starting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    canceller.join();
}

TEST(WebAccessTest, ManyCallsFromSeveralThreadsShareNothing) {
    LoopbackServer server([](const RecordedRequest& request) {
        // The server echoes the target, so each reply names the request it answers.
        return Reply(RawResponse(200, "OK", request.target));
    });
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of right, and the main thread reads the slots only
    // after every join.
    std::vector<int> right(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                // A reply delivered to the wrong call would fail this comparison and lower that
                // thread's count.
                if (WebAccess(server.Url(path)) == path) ++right[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int count : right) EXPECT_EQ(count, 10);
}

}  // namespace
}  // namespace trevolin
