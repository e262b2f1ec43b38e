#include <optional>
#include <string>

#include "shares/CloudChecks.h"
#include "shares/ExtractionCode.h"
#include "shares/LinkParts.h"
#include "shares/ServiceAnswer.h"
#include "shares/SharePage.h"

namespace trevolin {
namespace {

constexpr const char* kBaiduVerifyPath = "/share/verify?channel=chunlei&web=1&clienttype=0&surl=";

// Baidu's verify request (POST /share/verify, the code as "pwd") answers
// errno 0 for the right code, -9 for a wrong one, and -62/-64/-65 when it
// wants fewer tries.
CheckOutcome VerifyCode(const CheckInput& input) {
    if (input.code.empty()) return Say(Verdict::NeedsCode, "需要输入提取码");
    const std::optional<LinkParts> parts = SplitWebLink(input.link);
    std::string surl = parts ? QueryParameter(parts->query, "surl").value_or("") : "";
    if (surl.empty() && parts) {
        surl = PathSegmentAfter(*parts, "/s/");
        // A /s/ link's id is the short URL with a leading "1".
        if (surl.starts_with('1')) surl.erase(0, 1);
    }
    if (surl.empty()) return Say(Verdict::Unknown, "链接中没有可验证的分享编号");
    const std::string origin = input.rule.base.empty() ? parts->Origin() : input.rule.base;
    const Answer answer = input.requester.Post(
        Rebase(Text("https://pan.baidu.com") + kBaiduVerifyPath + surl, origin),
        "pwd=" + input.code + "&vcode=&vcode_str=",
        "Referer: " + LinkToOpen(input.link, input.code, input.rules));
    return ServiceAnswerOutcome(answer, input, "errno", "show_msg");
}

}  // namespace

CheckOutcome CheckBaidu(const CheckInput& input) {
    const Text url = Rebase(LinkToOpen(input.link, input.code, input.rules), input.rule.base);
    const auto toVerifyPage = [](const LinkParts& target) {
        return target.path.starts_with("/share/init");
    };
    const PageVisit visit =
        VisitSharePage(input.requester, url, input.rule, input.rules, toVerifyPage);
    switch (visit.end) {
        case PageVisit::End::Verdict:
            return visit.outcome;
        case PageVisit::End::TurnedAside:
        case PageVisit::End::AsksForCode:
            return VerifyCode(input);
        case PageVisit::End::NoSign:
            break;
    }
    // Only the share page's own marks say the share is there.
    if (visit.truncated) return Say(Verdict::Unknown, "分享页不完整");
    if (visit.blank) return Say(Verdict::Unknown, "页面为空");
    return Say(Verdict::Unknown, "页面中没有分享页的标记");
}

}  // namespace trevolin
