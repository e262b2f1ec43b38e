#pragma once

// Which proxy a load goes through: the one the user named for the run, the
// proxy environment variables read the way curl reads them, or none. The
// choice is made per URL above WebAccess, whose empty Proxy stays "direct".

#include <optional>

#include "text/Text.h"

namespace trevolin {

// The proxy variables as the environment held them at start. A variable that
// is set but empty counts as set (and names no proxy), as it does for curl.
struct ProxyEnvironment {
    // Lower case only: a CGI program gets HTTP_PROXY from a request's Proxy header.
    std::optional<Text> httpProxy{};   // http_proxy
    std::optional<Text> httpsProxy{};  // https_proxy, else HTTPS_PROXY
    std::optional<Text> allProxy{};    // all_proxy, else ALL_PROXY
    std::optional<Text> noProxy{};     // no_proxy, else NO_PROXY
    // The names the three proxies were read from.
    const char* httpsProxyName = "https_proxy";
    const char* allProxyName = "all_proxy";

    [[nodiscard]] static ProxyEnvironment Read();
};

// Why a proxy address cannot be used; None when it can.
// BadCredentials: a blank or control character in the user name or password.
enum class ProxyFault { None, NotHttp, BadHost, NoPort, BadPort, HasPath, BadCredentials };

// Checks a proxy as the user gives it: "host:port", optionally "http://"
// before and "/" after, "user:password@" before the host, an IPv6 address in
// brackets. The host must be a name or an address, the port 1 to 65535;
// the user name and password hold no blank (written %20) or control character.
[[nodiscard]] ProxyFault CheckProxyAddress(const Text& value);

struct ProxyChoice {
    Text fixed{};  // "host:port" for every load; wins over the environment
    bool fromEnvironment = false;
    ProxyEnvironment environment{};
};

// The WebAccessArgs::Proxy for one URL: "host:port" (credentials may lead,
// "user:password@host:port"), or empty for a direct connection.
[[nodiscard]] Text ProxyFor(const ProxyChoice& choice, const Text& url);

// Whether a no_proxy list exempts `host` (a name or an address, without
// brackets or port): "*", a name or a domain of it in any case (a leading dot
// is ignored), an address, or an address block such as "10.0.0.0/8".
[[nodiscard]] bool NoProxyMatches(const Text& noProxy, const Text& host);

// A proxy variable's value in the form WebAccess takes: without "http://" and
// without a closing "/". Empty when it names a scheme other than http, which
// the request routine cannot speak.
[[nodiscard]] std::optional<Text> ProxyAddressOf(const Text& value);

}  // namespace trevolin
