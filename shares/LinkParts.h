#pragma once

// A share link taken apart by libcurl's URL parser, for matching it to a
// cloud, reading its query and pointing its requests somewhere else.

#include <optional>
#include <string>

#include "text/Text.h"

namespace trevolin {

struct LinkParts {
    std::string scheme;                // "http" or "https"
    std::string host;                  // lower case; an IPv6 address keeps its brackets
    int port = 0;                      // the scheme's when the link names none
    std::string path;                  // "/" when the link has none
    std::optional<std::string> query;  // without '?'
    std::string fragment;              // with '#', or empty

    // "scheme://host", with ":port" when it is not the scheme's own
    [[nodiscard]] std::string Origin() const;
    // The path, then '?' and the query when there is one.
    [[nodiscard]] std::string PathAndQuery() const;
    // "host:port"
    [[nodiscard]] std::string HostKey() const;
};

// The parts of an absolute http or https link; nullopt for anything else.
[[nodiscard]] std::optional<LinkParts> SplitWebLink(const Text& link);

// The value of the first query parameter `name` (letter case ignored), as
// written; nullopt when the query has none.
[[nodiscard]] std::optional<std::string> QueryParameter(const std::optional<std::string>& query,
                                                        std::string_view name);

// The path segment after the first `prefix` ("/s/"), up to the next '/';
// empty when the path has no `prefix`.
[[nodiscard]] std::string PathSegmentAfter(const LinkParts& parts, std::string_view prefix);
// The same of a link; empty when it is no http or https link.
[[nodiscard]] std::string PathSegmentAfter(const Text& link, std::string_view prefix);

// `url` with its scheme, host and port replaced by those of `base` (an
// origin, maybe with a trailing '/'); the path and query stay. `url` as it is
// when `base` is empty.
[[nodiscard]] Text Rebase(const Text& url, const std::string& base);

// Where a redirect's Location leads from `from`: an absolute address as it
// is, a relative one resolved against `from`; empty when it cannot be made.
[[nodiscard]] Text ResolveLocation(const Text& from, const Text& location);

}  // namespace trevolin
