#include "shares/LinkParts.h"

#include <curl/curl.h>

#include <memory>

#include "text/TextOps.h"
#include "web/CurlUrl.h"
#include "web/UrlEscape.h"

namespace trevolin {
namespace {


std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string LinkParts::Origin() const {
    const bool defaultPort = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
#ifndef __clang__  // GCC's own warning; clang has none of that name
#pragma GCC diagnostic push
// GCC 12 at -O3 takes the literal + string below for a copy that overlaps
// itself, a known false alarm: the strings are separate, nothing overlaps.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    return scheme + "://" + host + (defaultPort ? "" : ":" + std::to_string(port));
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
}

std::string LinkParts::PathAndQuery() const { return query ? path + "?" + *query : path; }

std::string LinkParts::HostKey() const { return host + ":" + std::to_string(port); }

std::optional<LinkParts> SplitWebLink(const Text& link) {
    const std::size_t colon = link.find(':');
    if (colon == Text::npos) return std::nullopt;
    const std::string scheme = Lower(link.substr(0, colon));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const std::size_t hash = link.find('#');
    CurlUrl handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL,
                     EscapeForRequestLine(std::string_view(link).substr(0, hash)).c_str(),
                     0) != CURLUE_OK) {
        return std::nullopt;
    }
    LinkParts parts;
    parts.scheme = scheme;
    parts.host = Lower(CurlUrlPart(handle.get(), CURLUPART_HOST).value_or(""));
    if (parts.host.empty()) return std::nullopt;
    parts.port =
        TextToInteger(CurlUrlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(""));
    if (parts.port <= 0 || parts.port > 65535) return std::nullopt;
    parts.path = CurlUrlPart(handle.get(), CURLUPART_PATH).value_or("/");
#ifndef __clang__  // GCC's own warning; clang has none of that name
#pragma GCC diagnostic push
// GCC 12 at -O3 takes this assignment of a literal for a copy that overlaps
// itself, a known false alarm: the literal is no part of the string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    if (parts.path.empty()) parts.path = "/";
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
    parts.query = CurlUrlPart(handle.get(), CURLUPART_QUERY);
    // "http://h/p?" has an empty query, which curl does not report.
    if (!parts.query && link.substr(0, hash).find('?') != Text::npos) parts.query = "";
    if (hash != Text::npos) parts.fragment = link.substr(hash);
    return parts;
}

std::optional<std::string> QueryParameter(const std::optional<std::string>& query,
                                          std::string_view name) {
    if (!query) return std::nullopt;
    for (const Text& pair : SplitText(*query, "&").items()) {
        const std::size_t equals = pair.find('=');
        const std::string_view key = std::string_view(pair).substr(0, equals);
        if (CompareText(key, name, false) != 0) continue;
        return equals == Text::npos ? std::string() : pair.substr(equals + 1);
    }
    return std::nullopt;
}

std::string PathSegmentAfter(const LinkParts& parts, std::string_view prefix) {
    const std::size_t at = parts.path.find(prefix);
    if (at == std::string::npos) return {};
    const std::string rest = parts.path.substr(at + prefix.size());
    return rest.substr(0, rest.find('/'));
}

std::string PathSegmentAfter(const Text& link, std::string_view prefix) {
    const std::optional<LinkParts> parts = SplitWebLink(link);
    return parts ? PathSegmentAfter(*parts, prefix) : std::string();
}

Text Rebase(const Text& url, const std::string& base) {
    if (base.empty()) return url;
    const std::optional<LinkParts> parts = SplitWebLink(url);
    if (!parts) return url;
    const std::string origin = base.ends_with('/') ? base.substr(0, base.size() - 1) : base;
    return origin + parts->PathAndQuery();
}

Text ResolveLocation(const Text& from, const Text& location) {
    CurlUrl handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, EscapeForRequestLine(from).c_str(), 0) !=
            CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL,
                     EscapeForRequestLine(TrimSpaces(location)).c_str(), 0) != CURLUE_OK) {
        return {};
    }
    return CurlUrlPart(handle.get(), CURLUPART_URL).value_or("");
}

}  // namespace trevolin
