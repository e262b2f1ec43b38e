#pragma once

#include <memory>
#include <optional>

#include "text/Text.h"
#include "web/CancelToken.h"
#include "web/HttpExchange.h"

namespace trevolin {

// The optional arguments of WebAccess. Fill what you need with designated
// initialisers; the out-arguments are written on the paths the routine names.
struct WebAccessArgs {
    int Method = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT, anything else GET
    Text PostData{};
    std::optional<Text> SendCookies{};  // supplied: also receives the merged cookies
    Text NewCookies{};                  // appended to: the cookies the response sets
    Text ExtraHeaders{};                // lines separated by CR LF, no trailing CR LF
    Text ResponseHeaders{};             // out
    bool NoRedirect = false;
    Text UserName{};
    Text Password{};
    Text Proxy{};  // "host:port"; empty for a direct connection
    Text ProxyUser{};
    Text ProxyPassword{};
    int TimeoutSeconds = 0;  // 0 or less: 30 s
    Text RedirectTarget{};     // out
    Text ErrorText{};          // out: "200 OK", or a numbered error text
    Bytes ResponseBody{};      // out

    // Not of the classic interface: lets another thread stop the transfer.
    CancelToken* Cancel = nullptr;
    // Out: the response's numeric status, 0 when no response came.
    int StatusCode = 0;
    // Out: the HTTP layer's own words for a failure or a body cut short
    // (libcurl's, e.g. "Connection refused"), for logs; empty when it has none.
    Text ErrorDetail{};
    // Out: true when the body was cut short (a broken connection or chunked
    // encoding, fewer bytes than announced, silence or a trickle past the
    // timeout, the size cap); the result then holds what did arrive.
    bool Truncated = false;
    // Not of the classic interface: the text result is left empty and the
    // page is only in ResponseBody, for a caller that decodes the body itself
    // and would otherwise hold the page twice.
    bool BodyOnly = false;
};

// Fetches one URL with one exchange and returns the body as code page 936
// text, re-decoded when the page declares another charset, up to its first
// zero byte; the empty text after any failure (and always with BodyOnly).
Text WebAccess(const Text& url);
Text WebAccess(const Text& url, WebAccessArgs& args);
// The same over a given exchange (tests put a double in its place).
Text WebAccess(const Text& url, WebAccessArgs& args, HttpExchange& exchange);

// The routine's numbered error text, 700 to 713 ("713 读取数据失败!").
[[nodiscard]] const Text& WebAccessErrorText(int number);

// The number of the routine's error text for a reply without a final
// response (701, 704, 711 or 712); 0 when the response came.
[[nodiscard]] int WebAccessFailureNumber(const HttpResponse& reply);
// What the routine puts in ErrorText for a reply: the status as its line
// gives it ("404 Not Found"), or the numbered error text.
[[nodiscard]] Text ResponseStatusText(const HttpResponse& reply);

// The routine's request header lines: `extraHeaders` (CR LF separated, no
// trailing CR LF), then each default line they lack, then a Cookie line with
// `cookies` when they are not empty and the lines hold none; every line ends
// with CR LF.
[[nodiscard]] Text RequestHeaderLines(const Text& extraHeaders, const Text& cookies);

}  // namespace trevolin
