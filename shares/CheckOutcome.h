#pragma once

// What one check of a share link concluded, and what an answer code that a
// cloud's rule lists says; the page checks and the API checks read codes alike.

#include <optional>
#include <string>
#include <vector>

#include "shares/Clouds.h"
#include "shares/Verdict.h"

namespace trevolin {

// Rate limited: the cloud wants a rest. Resting: it had one already, and the
// check was not made.
struct CheckOutcome {
    ShareVerdict verdict;
    bool rateLimited = false;
    bool resting = false;
};

[[nodiscard]] CheckOutcome Say(Verdict verdict, std::string why);
[[nodiscard]] CheckOutcome RateLimited(std::string why);

// Whether `code` (not empty) is one of `codes`.
[[nodiscard]] bool Listed(const std::vector<std::string>& codes, const std::string& code);

// "应答代码 CODE", with the service's message in brackets when it gave one.
[[nodiscard]] std::string AnswerCodeSaid(const std::string& code, const std::string& message);

// What an answer code the rule lists as a rest, the share's end or a wanted
// code says, with the service's message; nothing for any other code.
// `codeGiven`: the check sent an extraction code, so a wanted code means a wrong one.
[[nodiscard]] std::optional<CheckOutcome> ListedCodeOutcome(const CloudRule& rule,
                                                            const std::string& code,
                                                            const std::string& message,
                                                            bool codeGiven);

}  // namespace trevolin
