#include "shares/CheckOutcome.h"

#include <algorithm>

namespace trevolin {

CheckOutcome Say(Verdict verdict, std::string why) { return {{verdict, std::move(why)}, false}; }

CheckOutcome RateLimited(std::string why) { return {{Verdict::Unknown, std::move(why)}, true}; }

bool Listed(const std::vector<std::string>& codes, const std::string& code) {
    return !code.empty() && std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string AnswerCodeSaid(const std::string& code, const std::string& message) {
    return "应答代码 " + code + (message.empty() ? "" : "（" + message + "）");
}

std::optional<CheckOutcome> ListedCodeOutcome(const CloudRule& rule, const std::string& code,
                                              const std::string& message, bool codeGiven) {
    const std::string said = AnswerCodeSaid(code, message);
    if (Listed(rule.rateLimitCodes, code)) return RateLimited(said);
    if (Listed(rule.deadCodes, code)) return Say(Verdict::Dead, said);
    if (Listed(rule.needsCodeCodes, code)) {
        return Say(Verdict::NeedsCode, said + (codeGiven ? "，提取码不对" : ""));
    }
    return std::nullopt;
}

}  // namespace trevolin
