#pragma once

#include <string>
#include <string_view>

namespace trevolin {

// The URL with every byte a request line cannot carry (non-ASCII, blanks,
// control characters) percent-encoded, as it goes on the wire; everything
// else stays as the caller wrote it.
[[nodiscard]] std::string EscapeForRequestLine(std::string_view url);

// Every byte but the unreserved ASCII letters, digits and "-._~"
// percent-encoded: a value for a query or a path segment.
[[nodiscard]] std::string PercentEncode(std::string_view value);

}  // namespace trevolin
