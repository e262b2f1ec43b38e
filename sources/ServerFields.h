#pragma once

// The fields of a search server's row as we keep them: one-line texts, a
// time in milliseconds, and only share links that are safe to hand on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevolin {

// `text` (UTF-8) on one line: every control character (C0, DEL, C1) becomes a
// space, and blanks at both ends go.
[[nodiscard]] std::string OneLine(std::string_view text);

// OneLine of `text`, at most `most` bytes, not cut inside a character.
[[nodiscard]] std::string ShortLine(std::string_view text, std::size_t most = 300);

// Milliseconds since the epoch (UTC) of an RFC 3339 time such as
// "2024-05-01T08:30:00+08:00" (a fraction and a space for the "T" are taken);
// 0 for the year 1 ("0001-01-01T00:00:00Z", the servers' "no time") and earlier,
// and for anything that is not such a time.
[[nodiscard]] std::int64_t TimeMsOfRfc3339(std::string_view text);

// The link without blanks at its ends, plain ASCII (characters beyond ASCII,
// blanks and controls inside percent-encoded as UTF-8); nothing unless it is
// an http://, https://, magnet: or ed2k:// link (the scheme in any case).
[[nodiscard]] std::optional<std::string> ShareLinkOf(std::string_view link);

}  // namespace trevolin
