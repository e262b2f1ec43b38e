#pragma once

#include <optional>

#include "text/Text.h"

namespace trevolin {

struct WebAccessArgs;

// Writes ErrorText (the status), ResponseHeaders, NewCookies, RedirectTarget
// and a supplied SendCookies from a response's raw header block.
void ApplyResponseHeaders(const Text& headerBlock, WebAccessArgs& args);

// The text between the first `left` at or after `start` and the next `right`
// after it; "#引号" in either marker stands for a double quote.
[[nodiscard]] Text QuotedTextBetween(const Text& source, const Text& left, const Text& right,
                                     std::optional<int> start = std::nullopt,
                                     bool ignoreCase = false);

}  // namespace trevolin
