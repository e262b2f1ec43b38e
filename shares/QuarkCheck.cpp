#include <optional>
#include <string>

#include "shares/CloudChecks.h"
#include "shares/LinkParts.h"
#include "shares/ServiceAnswer.h"
#include "shares/ServiceJson.h"
#include "shares/ServiceOrigins.h"

namespace trevolin {
namespace {

constexpr const char* kQuarkTokenPath = "/1/clouddrive/share/sharepage/token?pr=ucpro&fr=pc";

}  // namespace

// Quark's share token request (POST pwd_id and passcode) answers code 0
// with a token for a share that exists and whose code, if any, is right;
// other codes, listed in the rules, say the share was cancelled, deleted,
// expired or banned (41009-41031), or that a code is wanted or wrong
// (41007, 41008). The answer's message says the same in words.
CheckOutcome CheckQuark(const CheckInput& input) {
    const std::string id = PathSegmentAfter(input.link, "/s/");
    if (id.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
    const Answer answer = input.requester.Post(
        Rebase(Text(kQuarkApiOrigin) + kQuarkTokenPath, CheckOriginOf(input.rule)),
        Dump(Json{{"pwd_id", id}, {"passcode", input.code}}),
        kJsonBodyHeaders + "\r\nReferer: https://pan.quark.cn/");
    return ServiceAnswerOutcome(answer, input, "code", "message");
}

}  // namespace trevolin
