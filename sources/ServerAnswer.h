#pragma once

// A search server's answer to /api/search, read into rows or an error value.
// Pure: bytes in, rows out; the exchange is SearchServer's job.

#include <cstddef>
#include <string>
#include <string_view>

#include "sources/Source.h"

namespace trevolin {

// Rows beyond this many are not read; the answer is marked cut.
inline constexpr std::size_t kMostServerRows = 20000;
// The HTTP layer stops reading an answer after this many bytes.
inline constexpr std::size_t kMostServerAnswerBytes = 32u << 20;

struct ParsedServerReply {
    SourceAnswer answer;
    // The server wants a login first (401): a missing, malformed or expired token.
    bool authFailed = false;
    // The server's reason for a 401, "AUTH_TOKEN_INVALID"; empty when it gave none.
    std::string authCode;
    // The server's own words of a 401 ("error"), one line; empty when none.
    std::string authWords;
};

// Reads an answer with its HTTP status. Rows come in the server's order,
// each with a one-line title, a trimmed code, our cloud id, its time and an
// http(s), magnet or ed2k link (others are left out and counted). With
// `cutShort` (the HTTP layer stopped reading) the rows completed before the
// cut are kept and the answer is cut; so it is past kMostServerRows rows.
// A failure is one line: the server's message with its status, 需要登录 for
// a 401, 回答不是 JSON, 回答的格式不认识.
[[nodiscard]] ParsedServerReply ParseServerReply(int httpStatus, std::string_view body,
                                                 bool cutShort = false);

// ParseServerReply's answer alone.
[[nodiscard]] SourceAnswer ParseServerAnswer(int httpStatus, std::string_view body,
                                             bool cutShort = false);

}  // namespace trevolin
