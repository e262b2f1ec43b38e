// The one stand-in for the HTTP exchange: it answers the routine's one Send
// with a reply made up for the case, so every kind of failure, cut body,
// status and odd header block reaches the routine without a server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/CodePage.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

class ScriptedExchange final : public HttpExchange {
public:
    explicit ScriptedExchange(HttpResponse reply = {}) : reply_(std::move(reply)) {}

    HttpResponse Send(const HttpRequest& request, CancelToken* cancel) override {
        requests.push_back(request);
        cancels.push_back(cancel);
        return reply_;
    }

    std::vector<HttpRequest> requests;
    std::vector<CancelToken*> cancels;

private:
    HttpResponse reply_;
};

HttpResponse Failed(HttpError error, bool connected, Text detail = {}) {
    HttpResponse reply;
    reply.error = error;
    reply.connected = connected;
    reply.detail = std::move(detail);
    return reply;
}

HttpResponse Answered(int status, const std::string& statusLine, std::string body, std::string moreHeaders = {}) {
    HttpResponse reply;
    reply.status = status;
    reply.connected = true;
    reply.headerBlock = statusLine + "\r\n" + moreHeaders + "\r\n";
    reply.body = Bytes(std::move(body));
    return reply;
}

HttpResponse CutShort(HttpResponse reply, HttpError error, Text detail) {
    reply.cutShort = true;
    reply.error = error;
    reply.detail = std::move(detail);
    return reply;
}

struct ReplyCase {
    const char* name;
    HttpResponse reply;
    Text page;              // the routine's result
    const char* errorText;  // UTF-8
    int status;
    bool truncated;
    Text detail;            // ErrorDetail
    std::string body;       // ResponseBody
};

// From the exchange's reply to the routine's result and out-arguments.
TEST(FaultInjectionTest, EachReplyGivesTheRoutinesResultAndNumberedText) {
    const ReplyCase cases[] = {
        {"bad_url", Failed(HttpError::BadUrl, false), "", "701 解析URL地址失败!", 0, false, "", ""},
        {"no_handles", Failed(HttpError::Setup, false), "", "704 创建WinHttp请求失败!", 0, false, "", ""},
        {"refused", Failed(HttpError::CouldNotConnect, false, "Connection refused"), "", "711 发送请求失败!", 0,
         false, "Connection refused", ""},
        // A kept connection the send failed on is still a failed send.
        {"send_failed_on_a_kept_connection", Failed(HttpError::CouldNotConnect, true, "Send failure"), "",
         "711 发送请求失败!", 0, false, "Send failure", ""},
        {"no_response", Failed(HttpError::NoResponse, true, "Weird server reply"), "", "712 服务器未响应!", 0,
         false, "Weird server reply", ""},
        // A cancel or a timeout counts as a failed send before any connection,
        // as a missing response after one.
        {"cancelled_in_the_name_lookup", Failed(HttpError::Cancelled, false), "", "711 发送请求失败!", 0, false, "",
         ""},
        {"cancelled_while_waiting", Failed(HttpError::Cancelled, true), "", "712 服务器未响应!", 0, false, "", ""},
        {"timed_out_connecting", Failed(HttpError::TimedOut, false, "Connection timed out"), "",
         "711 发送请求失败!", 0, false, "Connection timed out", ""},
        {"timed_out_waiting", Failed(HttpError::TimedOut, true), "", "712 服务器未响应!", 0, false, "", ""},
        {"whole_page", Answered(200, "HTTP/1.1 200 OK", "page"), "page", "200 OK", 200, false, "", "page"},
        // An error status is no failure: its page is the result.
        {"error_status", Answered(404, "HTTP/1.1 404 Not Found", "<h1>gone</h1>"), "<h1>gone</h1>",
         "404 Not Found", 404, false, "", "<h1>gone</h1>"},
        {"status_without_reason", Answered(200, "HTTP/1.1 200", "ok"), "ok", "200", 200, false, "", "ok"},
        // A body cut short keeps what came; the status wins over 713.
        {"read_failed", CutShort(Answered(200, "HTTP/1.1 200 OK", "0123"), HttpError::ReadFailed, "reset"), "0123",
         "200 OK", 200, true, "reset", "0123"},
        {"too_large", CutShort(Answered(200, "HTTP/1.1 200 OK", "xx"), HttpError::TooLarge, "write error"), "xx",
         "200 OK", 200, true, "write error", "xx"},
        {"cancelled_in_the_body", CutShort(Answered(200, "HTTP/1.1 200 OK", "ab"), HttpError::Cancelled, ""), "ab",
         "200 OK", 200, true, "", "ab"},
        {"timed_out_in_the_body", CutShort(Answered(206, "HTTP/1.1 206 Partial", "ab"), HttpError::TimedOut, ""),
         "ab", "206 Partial", 206, true, "", "ab"},
        {"zero_byte_ends_the_text", Answered(200, "HTTP/1.1 200 OK", std::string("a\0b", 3)), "a", "200 OK", 200,
         false, "", std::string("a\0b", 3)},
        // Without a header block the routine writes no status of its own:
        // the caller's text stays, or 713 when the body was cut.
        {"status_without_headers",
         [] {
             HttpResponse reply = Answered(200, "", "page");
             reply.headerBlock.clear();
             return reply;
         }(),
         "", "caller's", 0, false, "", ""},
        {"cut_short_without_headers",
         [] {
             HttpResponse reply = CutShort(Answered(200, "", "page"), HttpError::ReadFailed, "reset");
             reply.headerBlock.clear();
             return reply;
         }(),
         "", "713 读取数据失败!", 0, false, "reset", ""},
    };
    for (const ReplyCase& c : cases) {
        ScriptedExchange exchange(c.reply);
        WebAccessArgs args;
        args.ErrorText = "caller's";
        args.ErrorDetail = "earlier";
        EXPECT_EQ(WebAccess("http://h.test/", args, exchange), c.page) << c.name;
        EXPECT_EQ(args.ErrorText, Utf8ToCp936(c.errorText)) << c.name;
        EXPECT_EQ(args.StatusCode, c.status) << c.name;
        EXPECT_EQ(args.Truncated, c.truncated) << c.name;
        EXPECT_EQ(args.ErrorDetail, c.detail) << c.name;
        EXPECT_EQ(args.ResponseBody, Bytes(c.body)) << c.name;
        EXPECT_EQ(exchange.requests.size(), 1u) << c.name << ": one call, one exchange";
    }
}

TEST(FaultInjectionTest, HeaderBlockGivesCookiesAndRedirectTarget) {
    ScriptedExchange exchange(Answered(302, "HTTP/1.1 302 Found", "",
                                       "Location: /next\r\nSet-Cookie: sid=7; path=/\r\n"));
    WebAccessArgs args{.SendCookies = Text("a=1"), .NoRedirect = true};
    EXPECT_EQ(WebAccess("http://h.test/", args, exchange), "");
    EXPECT_EQ(args.ErrorText, "302 Found");
    EXPECT_EQ(args.RedirectTarget, "/next");
    EXPECT_EQ(args.NewCookies, "sid=7");
    EXPECT_EQ(*args.SendCookies, "a=1;sid=7;");
}

// A reply's page in a declared foreign charset comes out in code page 936;
// BodyOnly leaves the decoding to the caller.
TEST(FaultInjectionTest, DeclaredCharsetIsReDecoded) {
    const std::string page = "<meta charset=utf-8>中文";
    ScriptedExchange exchange(Answered(200, "HTTP/1.1 200 OK", page));
    WebAccessArgs args;
    EXPECT_EQ(WebAccess("http://h.test/", args, exchange), Utf8ToCp936(page));
    WebAccessArgs bodyOnly{.BodyOnly = true};
    EXPECT_EQ(WebAccess("http://h.test/", bodyOnly, exchange), "");
    EXPECT_EQ(bodyOnly.ResponseBody, Bytes(page));
}

std::string DefaultLines() {
    return "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
           "Accept: text/html, application/xhtml+xml, */*\r\n"
           "Accept-Encoding: gbk, GB2312\r\n"
           "Accept-Language: zh-cn\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Cache-Control: no-cache\r\n";
}

// What the routine hands the exchange.
TEST(FaultInjectionTest, ArgumentsReachTheExchangeAsTheRoutineDerivesThem) {
    const struct {
        const char* name;
        Text url;
        WebAccessArgs args;
        HttpMethod method;
        Text proxy;
        long long timeoutMs;
        RedirectPolicy redirects;
        std::string body;
    } cases[] = {
        {"defaults", "http://h.test", {}, HttpMethod::Get, "", 30000, RedirectPolicy::Follow, ""},
        // The proxy is the same for both schemes: "http=" was only ever a
        // platform's way to say which scheme it serves.
        {"http_proxy", "http://h.test/a.asp?x=1", {.Proxy = "10.0.0.1:80"}, HttpMethod::Get, "10.0.0.1:80", 30000,
         RedirectPolicy::Follow, ""},
        {"https_proxy", "https://h.test/", {.Proxy = "10.0.0.1:80"}, HttpMethod::Get, "10.0.0.1:80", 30000,
         RedirectPolicy::Follow, ""},
        {"timeout_seconds", "http://h.test/", {.TimeoutSeconds = 5}, HttpMethod::Get, "", 5000,
         RedirectPolicy::Follow, ""},
        {"zero_timeout", "http://h.test/", {.TimeoutSeconds = 0}, HttpMethod::Get, "", 30000, RedirectPolicy::Follow,
         ""},
        {"negative_timeout", "http://h.test/", {.TimeoutSeconds = -3}, HttpMethod::Get, "", 30000,
         RedirectPolicy::Follow, ""},
        {"huge_timeout_held_at_the_limit", "http://h.test/", {.TimeoutSeconds = 2147483647}, HttpMethod::Get, "",
         2147483647, RedirectPolicy::Follow, ""},
        {"post", "http://h.test/p", {.Method = 1, .PostData = "q=中"_cp}, HttpMethod::Post, "", 30000,
         RedirectPolicy::Follow, "q=\xD6\xD0"},
        {"head", "http://h.test/x", {.Method = 2}, HttpMethod::Head, "", 30000, RedirectPolicy::Follow, ""},
        {"put", "http://h.test/x", {.Method = 3, .PostData = "d"}, HttpMethod::Put, "", 30000,
         RedirectPolicy::Follow, "d"},
        {"unknown_method", "http://h.test/x", {.Method = 9}, HttpMethod::Get, "", 30000, RedirectPolicy::Follow, ""},
        {"no_redirect", "http://h.test/x", {.NoRedirect = true}, HttpMethod::Get, "", 30000, RedirectPolicy::None,
         ""},
        // The routine escapes nothing: the URL goes on as the caller wrote it.
        {"url_as_written", "http://h.test/s?wd=C语言#top"_cp, {}, HttpMethod::Get, "", 30000,
         RedirectPolicy::Follow, ""},
    };
    for (const auto& c : cases) {
        ScriptedExchange exchange;
        CancelToken cancel;
        WebAccessArgs args = c.args;
        args.Cancel = &cancel;
        (void)WebAccess(c.url, args, exchange);
        ASSERT_EQ(exchange.requests.size(), 1u) << c.name;
        const HttpRequest& request = exchange.requests[0];
        EXPECT_EQ(request.url, c.url) << c.name;
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.proxy, c.proxy) << c.name;
        EXPECT_EQ(request.timeout.count(), c.timeoutMs) << c.name;
        EXPECT_EQ(request.deadline.count(), 0) << c.name;
        EXPECT_EQ(request.redirects, c.redirects) << c.name;
        EXPECT_EQ(request.body, Bytes(c.body)) << c.name;
        EXPECT_EQ(request.headerLines, DefaultLines()) << c.name;
        EXPECT_EQ(request.maxBody, kMaxResponseBody) << c.name;
        EXPECT_EQ(exchange.cancels[0], &cancel) << c.name;
    }
}

TEST(FaultInjectionTest, CredentialsOnlyWhenBothHalvesAreGiven) {
    const struct {
        WebAccessArgs args;
        Text user, password, proxyUser, proxyPassword;
    } cases[] = {
        {{.UserName = "u"}, "", "", "", ""},
        {{.Password = "p"}, "", "", "", ""},
        {{.UserName = "u", .Password = "p"}, "u", "p", "", ""},
        {{.ProxyUser = "pu"}, "", "", "", ""},
        {{.UserName = "u", .Password = "p", .ProxyUser = "pu", .ProxyPassword = "pp"}, "u", "p", "pu", "pp"},
    };
    for (const auto& c : cases) {
        ScriptedExchange exchange;
        WebAccessArgs args = c.args;
        (void)WebAccess("http://h.test/", args, exchange);
        ASSERT_EQ(exchange.requests.size(), 1u);
        const HttpRequest& request = exchange.requests[0];
        EXPECT_EQ(request.user, c.user);
        EXPECT_EQ(request.password, c.password);
        EXPECT_EQ(request.proxyUser, c.proxyUser);
        EXPECT_EQ(request.proxyPassword, c.proxyPassword);
    }
}

// Supplied cookies switch the exchange's cookie engine on (a redirect's
// cookies then go with the next request) and go out in a Cookie line.
TEST(FaultInjectionTest, SendCookiesSwitchesTheCookieEngine) {
    const struct {
        std::optional<Text> sendCookies;
        Text extra;
        bool engine;
        std::string cookieLine;
    } cases[] = {
        {std::nullopt, "", false, ""},
        {Text(""), "", true, ""},
        {Text("a=1"), "", true, "Cookie: a=1\r\n"},
        {Text("a=1"), "Cookie: b=2", true, ""},  // the caller's line wins, and comes first
    };
    for (const auto& c : cases) {
        ScriptedExchange exchange;
        WebAccessArgs args{.SendCookies = c.sendCookies, .ExtraHeaders = c.extra};
        (void)WebAccess("http://h.test/", args, exchange);
        ASSERT_EQ(exchange.requests.size(), 1u);
        EXPECT_EQ(exchange.requests[0].cookieEngine, c.engine);
        const std::string expected =
            (c.extra.empty() ? "" : c.extra + "\r\n") + DefaultLines() + c.cookieLine;
        EXPECT_EQ(exchange.requests[0].headerLines, expected);
    }
}

// The texts of steps libcurl cannot fail on its own stay for callers that
// show a number.
TEST(FaultInjectionTest, EveryNumberedTextIsKept) {
    const struct {
        int number;
        const char* text;
    } texts[] = {
        {700, "700 当前系统不支持WinHttp服务!"}, {701, "701 解析URL地址失败!"},
        {702, "702 创建WinHttp会话失败!"},       {703, "703 创建WinHttp连接失败!"},
        {704, "704 创建WinHttp请求失败!"},       {705, "705 设置超时时间失败!"},
        {707, "707 设置代理凭证失败!"},          {708, "708 禁止自动设置Cookies失败!"},
        {709, "709 重定向设置失败!"},            {710, "710 设置协议头失败!"},
        {711, "711 发送请求失败!"},              {712, "712 服务器未响应!"},
        {713, "713 读取数据失败!"},
    };
    for (const auto& t : texts) EXPECT_EQ(WebAccessErrorText(t.number), Utf8ToCp936(t.text)) << t.number;
}

}  // namespace
}  // namespace trevolin
