#include <optional>

#include "shares/CloudChecks.h"
#include "shares/ExtractionCode.h"
#include "shares/LinkParts.h"
#include "shares/SharePage.h"

namespace trevolin {

CheckOutcome CheckByMarkers(const CheckInput& input) {
    const CloudRule& rule = input.rule;
    // Opened as the browser opens it: with the code where the cloud takes
    // it in the link, so the page can accept or refuse it.
    const Text opened = LinkToOpen(input.link, input.code, input.rules);
    const std::optional<LinkParts> openedParts = SplitWebLink(opened);
    const bool codeSent = rule.cloud.codeInLink && !input.code.empty() && openedParts &&
                          QueryParameter(openedParts->query, rule.codeParameter);
    const PageVisit visit =
        VisitSharePage(input.requester, Rebase(opened, rule.base), rule, input.rules, {});
    switch (visit.end) {
        case PageVisit::End::Verdict:
            return visit.outcome;
        case PageVisit::End::AsksForCode:
            if (input.code.empty()) return Say(Verdict::NeedsCode, "页面要求输入提取码");
            if (codeSent) return Say(Verdict::NeedsCode, "页面不接受链接中的提取码");
            return Say(Verdict::Reachable, "页面要求输入提取码，已知的提取码未能验证");
        case PageVisit::End::TurnedAside:
        case PageVisit::End::NoSign:
            break;
    }
    if (visit.truncated) return Say(Verdict::Unknown, "页面不完整");
    if (visit.blank) return Say(Verdict::Unknown, "页面为空");
    return Say(Verdict::Reachable, "页面可以打开，未见失效迹象");
}

}  // namespace trevolin
