#include "web/WebAccess.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/CodePages.h"
#include "web/CurlExchange.h"
#include "web/ResponseHeaders.h"

namespace trevolin {
namespace {

constexpr int kDefaultTimeoutMs = 30000;

// The texts name the steps of the platform HTTP interface the routine was
// first written against. With one exchange over libcurl only some of them
// can happen (see WebAccessFailureNumber); 700, 702, 703, 705 and 707 to 710
// name steps libcurl has no way to fail on their own, and stay for callers
// that show a number.
const Text& ErrorTextFor(int number) {
    static const std::array<Text, 14> texts = {
        "700 当前系统不支持WinHttp服务!"_cp, "701 解析URL地址失败!"_cp,
        "702 创建WinHttp会话失败!"_cp,     "703 创建WinHttp连接失败!"_cp,
        "704 创建WinHttp请求失败!"_cp,     "705 设置超时时间失败!"_cp,
        Text(),                             "707 设置代理凭证失败!"_cp,
        "708 禁止自动设置Cookies失败!"_cp, "709 重定向设置失败!"_cp,
        "710 设置协议头失败!"_cp,          "711 发送请求失败!"_cp,
        "712 服务器未响应!"_cp,            "713 读取数据失败!"_cp,
    };
    return texts[static_cast<std::size_t>(number - 700)];
}

HttpMethod MethodOf(int method) {
    switch (method) {
        case 1: return HttpMethod::Post;
        case 2: return HttpMethod::Head;
        case 3: return HttpMethod::Put;
        default: return HttpMethod::Get;
    }
}

struct DefaultHeader {
    const char* probe;
    bool ignoreCase;
    const char* line;
};

constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded"},
    {"Cache-Control: ", true, "Cache-Control: no-cache"},
};

// The one exchange the arguments ask for.
HttpRequest RequestOf(const Text& url, const WebAccessArgs& args) {
    HttpRequest request;
    request.method = MethodOf(args.Method);
    request.url = url;
    request.headerLines = RequestHeaderLines(args.ExtraHeaders, args.SendCookies.value_or(Text()));
    request.body = TextToBytes(args.PostData);
    // Credentials go only with both halves.
    if (!args.UserName.empty() && !args.Password.empty()) {
        request.user = args.UserName;
        request.password = args.Password;
    }
    if (!args.ProxyUser.empty() && !args.ProxyPassword.empty()) {
        request.proxyUser = args.ProxyUser;
        request.proxyPassword = args.ProxyPassword;
    }
    request.proxy = args.Proxy;
    // Seconds beyond what milliseconds in an int can say are held at its limit.
    request.timeout = std::chrono::milliseconds(
        args.TimeoutSeconds > 0
            ? std::min<long long>(args.TimeoutSeconds * 1000LL, std::numeric_limits<int>::max())
            : kDefaultTimeoutMs);
    request.redirects = args.NoRedirect ? RedirectPolicy::None : RedirectPolicy::Follow;
    // Cookies the caller keeps may also be set on the way through redirects.
    request.cookieEngine = args.SendCookies.has_value();
    return request;
}

}  // namespace

Text RequestHeaderLines(const Text& extraHeaders, const Text& cookies) {
    Text block = extraHeaders.empty() ? Text() : extraHeaders + "\r\n";
    for (const DefaultHeader& header : kDefaultHeaders) {
        if (FindText(block, header.probe, std::nullopt, header.ignoreCase) == -1) {
            block += header.line;
            block += "\r\n";
        }
    }
    if (FindText(block, "Cookie: ", std::nullopt, true) == -1 && !cookies.empty()) {
        block += "Cookie: " + cookies + "\r\n";
    }
    return block;
}

// How the exchange's kinds map to the numbers:
//   BadUrl                                            701
//   Setup (no handle or header list from libcurl)     704
//   no final response, and CouldNotConnect or no
//   connection by the time of a cancel or timeout     711
//   no final response otherwise (NoResponse, or a
//   cancel or timeout once connected)                 712
//   a response cut short (ReadFailed, TooLarge, ...)  713, then the status
int WebAccessFailureNumber(const HttpResponse& reply) {
    if (reply.error == HttpError::BadUrl) return 701;
    if (reply.error == HttpError::Setup) return 704;
    if (reply.status > 0) return 0;
    return !reply.connected || reply.error == HttpError::CouldNotConnect ? 711 : 712;
}

Text ResponseStatusText(const HttpResponse& reply) {
    const int number = WebAccessFailureNumber(reply);
    return number != 0 ? ErrorTextFor(number) : StatusTextOf(reply.headerBlock);
}

Text WebAccess(const Text& url) {
    WebAccessArgs args;
    return WebAccess(url, args);
}

Text WebAccess(const Text& url, WebAccessArgs& args) {
    CurlExchange exchange;
    return WebAccess(url, args, exchange);
}

Text WebAccess(const Text& url, WebAccessArgs& args, HttpExchange& exchange) {
    args.StatusCode = 0;
    args.Truncated = false;
    HttpResponse reply = exchange.Send(RequestOf(url, args), args.Cancel);
    args.ErrorDetail = std::move(reply.detail);
    if (const int number = WebAccessFailureNumber(reply); number != 0) {
        args.ErrorText = ErrorTextFor(number);
        return Text();
    }
    // A status the response headers overwrite.
    if (reply.cutShort) args.ErrorText = ErrorTextFor(713);
    // Without headers nothing more is written: the result stays empty.
    if (reply.headerBlock.empty()) return Text();

    ApplyResponseHeaders(reply.headerBlock, args);
    args.StatusCode = reply.status;
    args.Truncated = reply.cutShort;
    Bytes body = std::move(reply.body);
    Text result;
    if (!args.BodyOnly) {
        result = BytesToText(body);
        RedecodeDeclaredCharset(result, body);
    }
    args.ResponseBody = std::move(body);
    return result;
}

const Text& WebAccessErrorText(int number) { return ErrorTextFor(number); }

}  // namespace trevolin
