#pragma once

// Reading what a service's API answered a check that sent through its own
// requester (Baidu's verify request, Quark's and Aliyun's share requests).

#include <optional>

#include "shares/CheckOutcome.h"
#include "shares/CheckRequester.h"
#include "shares/CloudChecks.h"

namespace trevolin {

// An answer a service's API gave no verdict in: none at all, a rest, a
// timeout, or one cut at the body limit (its text would be half of it).
[[nodiscard]] std::optional<CheckOutcome> NoServiceAnswer(const Answer& answer);

// An answer that is none of the service's: a page that asks for fewer
// requests rests the cloud; anything else is unknown.
[[nodiscard]] CheckOutcome NotAnAnswer(const Answer& answer, const CheckInput& input);

// A JSON answer of a service: its code (under `codeKey`) by the rule's
// lists, else its message (under `messageKey`) by the rule's markers.
[[nodiscard]] CheckOutcome ServiceAnswerOutcome(const Answer& answer, const CheckInput& input,
                                                const char* codeKey, const char* messageKey);

}  // namespace trevolin
