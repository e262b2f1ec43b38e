#include "web/ProxyChoice.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "text/TextOps.h"
#include "web/CurlUrl.h"

namespace trevolin {
namespace {

std::optional<Text> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return Text(value);
}

std::optional<Text> EitherCase(const char* lower, const char* upper) {
    std::optional<Text> value = Variable(lower);
    return value ? value : Variable(upper);
}

std::string GetPart(CURLU* url, CURLUPart part) { return CurlUrlPart(url, part).value_or(""); }

struct SchemeAndHost {
    std::string scheme;  // lower case
    std::string host;    // an IPv6 address without its brackets
};

std::optional<SchemeAndHost> SchemeAndHostOf(const Text& url) {
    // Only the authority matters; the path may hold bytes curl would refuse.
    const std::size_t start = url.find("://");
    if (start == Text::npos) return std::nullopt;
    const std::size_t end = url.find_first_of("/?#", start + 3);
    const Text origin = url.substr(0, end) + "/";
    CurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, origin.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    SchemeAndHost parts{GetPart(handle.get(), CURLUPART_SCHEME),
                        GetPart(handle.get(), CURLUPART_HOST)};
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    return parts;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return CompareText(a, b, false) == 0;
}

// An IPv4 or IPv6 address as bytes; empty when `text` is neither.
std::string AddressBytes(const Text& text) {
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), 4);
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), 16);
    }
    return {};
}

// `entry` is an address, optionally with "/bits"; the host's address must
// share its first bits (all of them without "/bits").
bool AddressMatches(const std::string& hostAddress, const Text& entry) {
    const std::size_t slash = entry.find('/');
    const std::string entryAddress = AddressBytes(entry.substr(0, slash));
    if (entryAddress.empty() || entryAddress.size() != hostAddress.size()) return false;
    std::size_t bits = entryAddress.size() * 8;
    if (slash != Text::npos) {
        const Text count = entry.substr(slash + 1);
        if (count.empty() || count.size() > 3 ||
            count.find_first_not_of("0123456789") != Text::npos) {
            return false;
        }
        bits = 0;
        for (const char digit : count) bits = bits * 10 + static_cast<std::size_t>(digit - '0');
        if (bits > entryAddress.size() * 8) return false;
    }
    for (std::size_t i = 0; i < bits; ++i) {
        const auto bit = [i](const std::string& bytes) {
            return (static_cast<unsigned char>(bytes[i / 8]) >> (7 - i % 8)) & 1;
        };
        if (bit(hostAddress) != bit(entryAddress)) return false;
    }
    return true;
}

Text WithoutClosingDot(Text name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

// `name` is `domain` or lies within it.
bool NameMatches(const Text& name, Text domain) {
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    domain = WithoutClosingDot(std::move(domain));
    if (domain.empty() || domain.size() > name.size()) return false;
    if (!EqualsIgnoringCase(std::string_view(name).substr(name.size() - domain.size()), domain)) {
        return false;
    }
    return name.size() == domain.size() || name[name.size() - domain.size() - 1] == '.';
}

// The proxy variable curl would read for a URL of this scheme.
const std::optional<Text>& VariableFor(const ProxyEnvironment& environment,
                                       const std::string& scheme) {
    static const std::optional<Text> none;
    const std::optional<Text>& specific = scheme == "https"  ? environment.httpsProxy
                                          : scheme == "http" ? environment.httpProxy
                                                             : none;
    return specific ? specific : environment.allProxy;
}

}  // namespace

ProxyEnvironment ProxyEnvironment::Read() {
    ProxyEnvironment environment{Variable("http_proxy"), EitherCase("https_proxy", "HTTPS_PROXY"),
                                 EitherCase("all_proxy", "ALL_PROXY"),
                                 EitherCase("no_proxy", "NO_PROXY")};
    if (!Variable("https_proxy")) environment.httpsProxyName = "HTTPS_PROXY";
    if (!Variable("all_proxy")) environment.allProxyName = "ALL_PROXY";
    return environment;
}

ProxyFault CheckProxyAddress(const Text& value) {
    const std::optional<Text> address = ProxyAddressOf(value);
    if (!address) return ProxyFault::NotHttp;
    // Credentials may hold anything; they end at the last '@'.
    const std::size_t at = address->rfind('@');
    const Text hostAndPort = at == Text::npos ? *address : address->substr(at + 1);
    // curl takes no blank or control character in them, and would refuse
    // every load through the proxy.
    if (at != Text::npos &&
        std::any_of(address->begin(), address->begin() + static_cast<std::ptrdiff_t>(at),
                    [](unsigned char c) { return c <= ' ' || c == 0x7f; })) {
        return ProxyFault::BadCredentials;
    }
    if (hostAndPort.find_first_of("/?#") != Text::npos) return ProxyFault::HasPath;
    Text host;
    std::size_t colon = Text::npos;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const std::size_t close = hostAndPort.find(']');
        if (close == Text::npos) return ProxyFault::BadHost;
        host = hostAndPort.substr(1, close - 1);
        std::array<unsigned char, 16> bytes{};
        if (inet_pton(AF_INET6, host.c_str(), bytes.data()) != 1) return ProxyFault::BadHost;
        if (close + 1 == hostAndPort.size()) return ProxyFault::NoPort;
        if (hostAndPort[close + 1] != ':') return ProxyFault::BadHost;
        colon = close + 1;
    } else {
        colon = hostAndPort.rfind(':');
        host = hostAndPort.substr(0, colon);
        const bool nameCharacters =
            !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
                return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_';
            });
        // A bare IPv6 address ("::1:3128") is ambiguous without brackets.
        if (!nameCharacters) return ProxyFault::BadHost;
        if (colon == Text::npos) return ProxyFault::NoPort;
    }
    const Text port = hostAndPort.substr(colon + 1);
    if (port.empty()) return ProxyFault::NoPort;
    if (port.size() > 5 || port.find_first_not_of("0123456789") != Text::npos) {
        return ProxyFault::BadPort;
    }
    const int number = std::stoi(port);
    return number >= 1 && number <= 65535 ? ProxyFault::None : ProxyFault::BadPort;
}

bool NoProxyMatches(const Text& noProxy, const Text& host) {
    const Text name = WithoutClosingDot(host);
    const std::string address = AddressBytes(host);
    std::size_t pos = 0;
    while (pos < noProxy.size()) {
        const std::size_t end = std::min(noProxy.find_first_of(", \t", pos), noProxy.size());
        const Text entry = noProxy.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (address.empty() ? NameMatches(name, entry) : AddressMatches(address, entry))
            return true;
    }
    return false;
}

std::optional<Text> ProxyAddressOf(const Text& value) {
    Text address = value;
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd != Text::npos) {
        if (!EqualsIgnoringCase(std::string_view(address).substr(0, schemeEnd), "http"))
            return std::nullopt;
        address.erase(0, schemeEnd + 3);
    }
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

Text ProxyFor(const ProxyChoice& choice, const Text& url) {
    if (!choice.fixed.empty()) return choice.fixed;
    if (!choice.fromEnvironment) return {};
    const std::optional<SchemeAndHost> parts = SchemeAndHostOf(url);
    if (!parts) return {};  // the request routine refuses the URL itself
    const std::optional<Text>& variable = VariableFor(choice.environment, parts->scheme);
    if (!variable || variable->empty()) return {};
    const std::optional<Text>& noProxy = choice.environment.noProxy;
    if (noProxy && NoProxyMatches(*noProxy, parts->host)) return {};
    // A scheme the routine cannot speak is passed on as it is, so the load
    // fails at the proxy instead of quietly going around it.
    return ProxyAddressOf(*variable).value_or(*variable);
}

}  // namespace trevolin
