/*
 * Turns what a net disk's API answered into a CheckOutcome. ServiceAnswerOutcome first lets
 * NoServiceAnswer end the check when no usable reply came. It then parses the body as JSON and
 * passes anything that is no object to NotAnAnswer. Otherwise it reads the answer code by the
 * rule's lists, and last the message by the rule's and the common markers.
 */
#include "shares/ServiceAnswer.h"

#include <string>

#include "shares/ServiceJson.h"
#include "shares/SharePage.h"
#include "text/CodePage.h"
#include "text/Iconv.h"

namespace trevolin {
namespace {

// A service's message read with the rule's markers, for an answer code the
// rule does not list.
std::optional<CheckOutcome> MessageOutcome(const CloudRule& rule, const CloudRules& rules,
                                           const std::string& message, bool codeGiven) {
    // An empty message gives no verdict, so the caller reports the answer as unknown.
    if (message.empty()) return std::nullopt;
    std::string marker;
    // A message that does not decode as UTF-8 is read as empty text.
    switch (SignOf(DecodeToUtf16(message, "UTF-8").value_or(u""), rule, rules, marker)) {
        case Sign::Dead:
            return Say(Verdict::Dead, "服务应答“" + message + "”");
        case Sign::NeedsCode:
            return Say(Verdict::NeedsCode,
                       "服务应答“" + message + "”" + (codeGiven ? "，提取码不对" : ""));
        case Sign::RateLimit:
            return RateLimited("服务应答“" + message + "”");
        // An Alive or None sign gives no verdict, so a message alone never calls a share alive;
        // only a listed alive code does.
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<CheckOutcome> NoServiceAnswer(const Answer& answer) {
    // An unsent request, a status of 0 or 429, or a timeout are all passed to StatusOutcome for
    // its verdict.
    if (answer.unsent != Answer::Unsent::No || answer.status == 0 || answer.status == 429 ||
        answer.error == HttpError::TimedOut) {
        return StatusOutcome(answer);
    }
    // This is checked after those cases, so a body cut at the limit is called unknown rather than
    // judged by half its text.
    if (answer.error == HttpError::TooLarge) return Say(Verdict::Unknown, "应答过长");
    return std::nullopt;
}

CheckOutcome NotAnAnswer(const Answer& answer, const CheckInput& input) {
    std::string marker;
    // A status of 0 has no page to read, and a binary body is not searched for markers.
    if (answer.status != 0 && !IsBinary(answer) &&
        SignOf(PageText(answer), input.rule, input.rules, marker) == Sign::RateLimit) {
        return RateLimited("页面显示“" + marker + "”");
    }
    // An empty status line is reported as "无".
    return Say(Verdict::Unknown,
               "规则无法识别的应答：" +
                   (answer.statusLine.empty() ? "无" : Cp936ToUtf8(answer.statusLine)));
}

CheckOutcome ServiceAnswerOutcome(const Answer& answer, const CheckInput& input,
                                  const char* codeKey, const char* messageKey) {
    if (std::optional<CheckOutcome> outcome = NoServiceAnswer(answer)) return *outcome;
    const Json json = ParseJson(answer.body);
    if (!json.is_object()) return NotAnAnswer(answer, input);
    const std::string codeText = CodeField(json, codeKey);
    const std::string message = StringField(json, messageKey);
    // A given code adds the note that it was wrong to a needs-code verdict.
    const bool codeGiven = !input.code.empty();
    if (std::optional<CheckOutcome> outcome =
            ListedCodeOutcome(input.rule, codeText, message, codeGiven)) {
        return *outcome;
    }
    // Alive codes are tried only after ListedCodeOutcome found nothing.
    if (Listed(input.rule.aliveCodes, codeText)) {
        return Say(Verdict::Alive, AnswerCodeSaid(codeText, message));
    }
    if (std::optional<CheckOutcome> outcome =
            MessageOutcome(input.rule, input.rules, message, codeGiven)) {
        return *outcome;
    }
    // The code and the message are appended only when present.
    return Say(Verdict::Unknown, "规则无法识别的应答：" + Cp936ToUtf8(answer.statusLine) +
                                     (codeText.empty() ? "" : "，代码 " + codeText) +
                                     (message.empty() ? "" : "（" + message + "）"));
}

}  // namespace trevolin
