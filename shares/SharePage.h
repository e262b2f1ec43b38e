#pragma once

// Reading a cloud's share page: what its status, redirects and markers say
// of the share, whatever the cloud.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shares/CheckOutcome.h"
#include "shares/CheckRequester.h"
#include "shares/Clouds.h"
#include "shares/LinkParts.h"
#include "text/Text.h"

namespace trevolin {

// The verdicts every answer of a share page gives, whatever the cloud: no
// request made, no answer, a timeout, a 429, a 404 or 410.
[[nodiscard]] std::optional<CheckOutcome> StatusOutcome(const Answer& answer);

// A file rather than a page: a media type that is no text, or NUL bytes
// early in a body that declares no charset.
[[nodiscard]] bool IsBinary(const Answer& answer);

// A share page's text for its markers, read in the order browsers use.
[[nodiscard]] std::u16string PageText(const Answer& answer);

enum class Sign { None, Dead, RateLimit, NeedsCode, Alive };

// What a text (a page, or a service's message) says of the share, with the
// marker that says it; a sign of its end outweighs every other, and a page
// turning robots away says nothing of the share.
[[nodiscard]] Sign SignOf(std::u16string_view text, const CloudRule& rule, const CloudRules& rules,
                          std::string& marker);

// How far opening a share page came.
struct PageVisit {
    enum class End {
        Verdict,      // `outcome` says it
        TurnedAside,  // redirected to where the caller asked to be told of
        AsksForCode,  // the page wants an extraction code
        NoSign,       // a page with no marker of the rule's
    };
    End end = End::NoSign;
    CheckOutcome outcome{};
    bool truncated = false;  // the page was broken off
    bool blank = false;      // the page holds no text
};

// Opens `url` as the share page of `rule`'s cloud, following redirects
// towards the rule's base. A redirect to an error page is the end of the
// share; one to where `turnAside` (may be empty) says ends the visit there.
[[nodiscard]] PageVisit VisitSharePage(Requester& requester, Text url, const CloudRule& rule,
                                       const CloudRules& rules,
                                       const std::function<bool(const LinkParts&)>& turnAside);

}  // namespace trevolin
