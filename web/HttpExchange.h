#pragma once

// One HTTP request and its response, as values: what every load of the
// client asks of the HTTP library. The library sits behind one call, so the
// request routine, the page loads and the share checks are built on Send and
// tests can put a double of that one call in its place.

#include <chrono>
#include <cstddef>

#include "text/Text.h"

namespace trevolin {

class CancelToken;

enum class HttpMethod { Get, Post, Head, Put };
enum class RedirectPolicy { Follow, None };

// Bodies beyond this size end the transfer; what came is kept, cut short.
inline constexpr std::size_t kMaxResponseBody = 64u << 20;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    // Absolute http or https URL in code page 936; characters a request line
    // cannot carry are escaped, and the fragment stays behind.
    Text url;
    // Lines separated by CR LF. They replace the library's own header lines:
    // only these, Host, and Content-Length for a body go out.
    Text headerLines;
    // Sent for POST and PUT, and for GET when not empty; never for HEAD.
    Bytes body;
    // Basic authentication at the server and at the proxy, when the user is not empty.
    Text user;
    Text password;
    Text proxyUser;
    Text proxyPassword;
    // "host:port", "user:password@host:port" may lead; empty: a direct
    // connection, whatever the environment's proxy variables say.
    Text proxy;
    // Connecting may take this long; once connected, the transfer ends when
    // nothing arrives for as long, or less than 16 bytes a second over it.
    // Zero: none of these limits.
    std::chrono::milliseconds timeout{30000};
    // The whole exchange ends after this long; zero: no such limit.
    std::chrono::milliseconds deadline{0};
    // Follow: at most 10 redirects, to http and https only.
    RedirectPolicy redirects = RedirectPolicy::Follow;
    // Cookies a response sets are sent on the redirects of the same exchange;
    // nothing outlives the exchange either way.
    bool cookieEngine = false;
    std::size_t maxBody = kMaxResponseBody;
};

// Why an exchange did not end with a whole final response.
enum class HttpError {
    None,
    BadUrl,          // not an http or https URL with a host
    Setup,           // the library could not make its handles
    CouldNotConnect, // name lookup, connect, TLS handshake or sending failed
    NoResponse,      // connected, but no whole final header block came (silence,
                     // garbage, a redirect that could not be followed)
    ReadFailed,      // the body broke off (reset, fewer bytes than announced, broken chunks)
    TooLarge,        // the body went past maxBody
    Cancelled,
    TimedOut,        // the timeout's silence, or the deadline
};

struct HttpResponse {
    // The final response's status; 0 when its header block did not arrive whole.
    int status = 0;
    Text reason;  // "Not Found"; may be empty
    // The final response's status line and header lines, each ended by CR LF,
    // then an empty line; empty when status is 0.
    Text headerBlock;
    // The body as it came, never decoded; when cutShort, the part that came.
    Bytes body;
    bool cutShort = false;
    HttpError error = HttpError::None;
    // Whether a connection was made or a kept one taken up: a cancel or a
    // timeout before any response tells how far the exchange had come by it.
    bool connected = false;
    // The library's own words for a failure, for logs; empty when none.
    Text detail;
};

class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    // Runs one exchange on the calling thread; `cancel` (may be null) lets
    // another thread end it at once, also during a name lookup.
    [[nodiscard]] virtual HttpResponse Send(const HttpRequest& request, CancelToken* cancel) = 0;
};

}  // namespace trevolin
