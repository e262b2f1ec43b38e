#include "shares/ShareChecker.h"

#include <algorithm>
#include <optional>

#include "shares/ApiChecks.h"
#include "shares/CheckOutcome.h"
#include "shares/CheckRequester.h"
#include "shares/CloudChecks.h"
#include "shares/ExtractionCode.h"
#include "shares/LinkParts.h"
#include "shares/ServiceAnswer.h"
#include "shares/ServiceOrigins.h"
#include "web/CancelToken.h"
#include "web/CurlExchange.h"

namespace trevolin {
namespace {

HttpExchange& ProcessExchange() {
    // Never destroyed, like the process's checker: a check may outlive main.
    static CurlExchange* const exchange = new CurlExchange;
    return *exchange;
}

// An API check's requests go out as the rules' own do. An answer that ends
// the check before the service said anything of the share (a rest, the
// deadline, no answer, a body past the limit, a 429) leaves its outcome in
// `ended`, so a rest is owed a retry and a timeout says 超时 as for every rule.
ApiSend SendThrough(Requester& requester, std::optional<CheckOutcome>& ended) {
    return [&requester, &ended](const ApiRequest& request) {
        const Answer answer = request.method == HttpMethod::Post
                                  ? requester.Post(request.url, request.body, request.headers)
                                  : requester.Get(request.url, request.headers);
        if (std::optional<CheckOutcome> early = NoServiceAnswer(answer)) {
            if (!ended) ended = early;
            return ApiAnswer{0, early->verdict.why, {}};
        }
        return ApiAnswer{answer.status, answer.Failure(), answer.body};
    };
}

CheckOutcome RunCheck(const CheckInput& input) {
    switch (input.rule.check) {
        case CheckKind::Baidu:
            return CheckBaidu(input);
        case CheckKind::Quark:
            return CheckQuark(input);
        case CheckKind::Aliyun:
            return CheckAliyun(input);
        case CheckKind::Tianyi:
        case CheckKind::Uc:
        case CheckKind::Pan123:
        case CheckKind::Pan115: {
            std::optional<CheckOutcome> ended;
            CheckOutcome api = CheckByApi(input.rule, input.rules, input.link, input.code,
                                          SendThrough(input.requester, ended));
            return ended ? std::move(*ended) : std::move(api);
        }
        default:
            return CheckByMarkers(input);
    }
}

}  // namespace

ShareChecker::ShareChecker(ShareCheckerSetup setup)
    : rules_(setup.rules != nullptr ? *setup.rules : ProcessCloudRules()),
      clock_(setup.clock != nullptr ? *setup.clock : SteadyCheckClock()),
      exchange_(setup.exchange != nullptr ? *setup.exchange : ProcessExchange()),
      pace_(clock_) {}

std::string ShareChecker::HostOf(const Text& link) const {
    const CloudRule& rule = rules_.RuleOf(link);
    const std::optional<LinkParts> parts = SplitWebLink(link);
    if (rule.check == CheckKind::None || !rule.cloud.webLink || !parts) return {};
    const std::string origin = CheckOriginOf(rule);
    if (origin.empty()) return parts->HostKey();
    const std::optional<LinkParts> originParts = SplitWebLink(origin);
    return originParts ? originParts->HostKey() : parts->HostKey();
}

CheckLimits ShareChecker::LimitsOf(const Text& link) const {
    return rules_.LimitsOf(rules_.RuleOf(link));
}

ShareVerdict ShareChecker::Check(const Text& link, const Text& code, CancelToken* cancel,
                                 const ProxyChoice& proxy, HttpExchange* exchange) {
    const CloudRule& rule = rules_.RuleOf(link);
    if (rule.check == CheckKind::None || !rule.cloud.webLink) {
        return {Verdict::Unknown, rule.cloud.name + "不是网页链接，不检查"};
    }
    const std::optional<LinkParts> parts = SplitWebLink(link);
    if (!parts) return {Verdict::Unknown, "不是网页链接，不检查"};
    // Links of no listed cloud belong to many services: each host keeps its own pace.
    const std::string key = rule.cloud.id == "other" ? "other " + parts->host : rule.cloud.id;
    const CheckLimits limits = rules_.LimitsOf(rule);
    // A code the link carries is a known code too.
    const Text known = code.empty() ? CodeInLink(link, rules_) : code;
    Requester requester(exchange != nullptr ? *exchange : exchange_, proxy, cancel, pace_, key,
                        limits, clock_);
    CheckOutcome outcome = RunCheck({rule, rules_, link, known, requester});
    if (cancel != nullptr && cancel->IsCancelled()) return {Verdict::Unknown, "已取消"};
    if (outcome.rateLimited) {
        pace_.RateLimited(key, limits);
        outcome.verdict.why += "；" + std::to_string((limits.restSeconds + 59) / 60) +
                               " 分钟内不再检查" + rule.cloud.name;
    }
    if (outcome.resting) outcome.verdict.why = rule.cloud.name + "要求减少请求，暂停检查";
    if (outcome.rateLimited || outcome.resting) {
        // No verdict: the check is owed once the rest is over.
        outcome.verdict.verdict = Verdict::Unknown;
        outcome.verdict.retryAfter = std::max(pace_.RestLeft(key), std::chrono::milliseconds(1));
    }
    return outcome.verdict;
}

}  // namespace trevolin
