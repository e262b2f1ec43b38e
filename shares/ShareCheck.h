#pragma once

// Whether a share link still leads to its files: one verdict per link, from
// the rule of its cloud, with a polite pace towards each cloud. These are the
// process's checks; the verdicts, the pace and the checker have headers of
// their own, included here.

#include <string>

#include "shares/CheckPace.h"
#include "shares/Clouds.h"
#include "shares/ShareChecker.h"
#include "shares/Verdict.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;
class HttpExchange;

// Checks `link` (as found, or as it opens) with the extraction code known for
// it (maybe empty; a code in the link counts too) under the process's rules,
// on the calling thread; each request waits its turn in its cloud's pace,
// kept per cloud, and per host for links of no listed cloud. Never throws.
// `exchange`, when not null, carries the check's requests instead of libcurl.
[[nodiscard]] ShareVerdict CheckShare(const Text& link, const Text& code, CancelToken* cancel,
                                      const ProxyChoice& proxy, HttpExchange* exchange = nullptr);

// "host:port" the check of `link` talks to, for a scheduler that lets at
// most CheckRequestsAtOnce checks at once talk to one host; empty for a link
// that is not checked over HTTP.
[[nodiscard]] std::string CheckHostOf(const Text& link);
// How many checks of `link`'s cloud may talk to its host at once.
[[nodiscard]] int CheckRequestsAtOnce(const Text& link);

[[nodiscard]] ShareChecker& ProcessShareChecker();

}  // namespace trevolin
