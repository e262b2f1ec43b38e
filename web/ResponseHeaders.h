#pragma once

#include <optional>

#include "text/Text.h"

namespace trevolin {

struct WebAccessArgs;

// The status of a raw header block as its line gives it: "404 Not Found",
// or "200" for a line without a reason.
[[nodiscard]] Text StatusTextOf(const Text& headerBlock);

// The value of the block's last "Location: " line (in any letter case);
// nothing when it has none.
[[nodiscard]] std::optional<Text> RedirectTargetOf(const Text& headerBlock);

// The charset the block's first Content-Type line names ("utf-8" of
// "Content-Type: text/html; charset=\"utf-8\""); empty when it names none.
[[nodiscard]] Text ContentTypeCharset(const Text& headerBlock);

// Writes ErrorText (the status), ResponseHeaders, NewCookies, RedirectTarget
// and a supplied SendCookies from a response's raw header block.
void ApplyResponseHeaders(const Text& headerBlock, WebAccessArgs& args);

// The text between the first `left` at or after `start` and the next `right`
// after it; "#引号" in either marker stands for a double quote.
[[nodiscard]] Text QuotedTextBetween(const Text& source, const Text& left, const Text& right,
                                     std::optional<int> start = std::nullopt,
                                     bool ignoreCase = false);

}  // namespace trevolin
