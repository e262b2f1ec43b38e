#pragma once

// The fields of a row matched out of a page's HTML, made plain: a title
// without markup, a link resolved against the page's address, a date as
// milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevolin {

// `html` as the text it shows, UTF-8: tags removed, entities decoded
// (&amp; &lt; &gt; &quot; &apos; &nbsp; &#NN; &#xHH;; an unknown one stays
// as written), each run of white space one blank, none at the ends.
[[nodiscard]] std::string PlainTextOfHtml(std::u16string_view html);

// The HTML attribute value `value` with its entities decoded, UTF-8.
[[nodiscard]] std::string DecodeHtmlEntities(std::u16string_view value);

// `link` (UTF-8, as written in a page) resolved against the absolute `base`,
// plain ASCII with the characters a request line cannot carry
// percent-encoded; a link with a scheme of its own (magnet:, ed2k://) is
// taken as it is. Nothing when it cannot be resolved.
[[nodiscard]] std::optional<std::string> ResolveLink(std::string_view base, std::string_view link);

// Whether `link` starts with http:// or https:// (any letter case).
[[nodiscard]] bool IsHttpLink(std::string_view link);

// Milliseconds since the epoch of a date as sites write it: "2024-05-01",
// "2024-05-01 12:30", "2024/05/01 12:30:05", RFC 3339; read as UTC when no
// offset is given. 0 when it is none of these.
[[nodiscard]] std::int64_t TimeMsOfDate(std::string_view text);

}  // namespace trevolin
