#pragma once

// The checks of net disks whose share pages are empty shells filled in by
// script: their verdict comes from the service's own share API (天翼云盘,
// UC网盘, 123云盘, 115). The requests go out through the caller, which keeps
// the pace, the proxy and the time limits.

#include <functional>
#include <string>

#include "shares/CheckOutcome.h"
#include "shares/Clouds.h"
#include "shares/ShareCheck.h"
#include "text/Text.h"
#include "web/HttpExchange.h"

namespace trevolin {

// One request of an API check. Redirects are never followed.
struct ApiRequest {
    HttpMethod method = HttpMethod::Get;
    Text url;
    Text body;
    Text headers;  // "Name: value" lines joined by CR LF
};

struct ApiAnswer {
    int status = 0;       // 0: no answer came
    std::string failure;  // UTF-8: the status line, or why no answer came
    Bytes body;
};

using ApiSend = std::function<ApiAnswer(const ApiRequest&)>;

// Never resting: the caller's pace says when the cloud rests.
using ApiOutcome = CheckOutcome;

// Whether shares of `kind` are checked here.
[[nodiscard]] bool IsApiCheck(CheckKind kind);

// The origin the check of `kind` asks when its rule names no base; empty
// when it asks the link's own host.
[[nodiscard]] std::string ApiOriginOf(CheckKind kind);

// The verdict on `link` (a link of `rule`'s cloud) with the known extraction
// code `code` (maybe empty), from the answers `send` gets. The verdict is
// alive only when an answer shows the share itself; an answer the rule does
// not expect is unknown, with what it was.
[[nodiscard]] ApiOutcome CheckByApi(const CloudRule& rule, const CloudRules& rules,
                                    const Text& link, const Text& code, const ApiSend& send);

}  // namespace trevolin
