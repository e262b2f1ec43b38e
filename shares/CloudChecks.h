#pragma once

// The checks that send through a check's own requester: by the share page's
// markers (any cloud), and Baidu's, Quark's and Aliyun's own. The checks by a
// service's API alone are in ApiChecks.h.

#include "shares/CheckOutcome.h"
#include "shares/CheckRequester.h"
#include "shares/Clouds.h"
#include "text/Text.h"

namespace trevolin {

// What one check works on.
struct CheckInput {
    const CloudRule& rule;
    const CloudRules& rules;
    const Text& link;
    const Text& code;  // the known extraction code; maybe empty
    Requester& requester;
};

// Loads the share page and reads it. A redirect to an error page is the end
// of the share; any other is followed, towards the base when there is one.
[[nodiscard]] CheckOutcome CheckByMarkers(const CheckInput& input);

// Baidu answers a share link with the share page, with a redirect to its
// verify page (/share/init) when the share has a code, or with a redirect to
// an error page when the share is gone.
[[nodiscard]] CheckOutcome CheckBaidu(const CheckInput& input);

// Quark says it in its share token request's answer.
[[nodiscard]] CheckOutcome CheckQuark(const CheckInput& input);

// Aliyun says it in its anonymous share information, a code in its share
// token request.
[[nodiscard]] CheckOutcome CheckAliyun(const CheckInput& input);

}  // namespace trevolin
