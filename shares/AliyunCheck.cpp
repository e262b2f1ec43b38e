#include <optional>
#include <string>

#include "shares/CloudChecks.h"
#include "shares/LinkParts.h"
#include "shares/ServiceAnswer.h"
#include "shares/ServiceJson.h"
#include "shares/ServiceOrigins.h"
#include "web/UrlEscape.h"

namespace trevolin {
namespace {

constexpr const char* kAliyunInfoPath = "/adrive/v3/share_link/get_share_by_anonymous?share_id=";
constexpr const char* kAliyunTokenPath = "/v2/share_link/get_share_token";

}  // namespace

// Aliyun's anonymous share information (POST share_id) answers the share's
// name and whether it has a code (has_pwd) while it exists, and an error
// code such as ShareLink.Cancelled, ShareLink.Forbidden or
// NotFound.ShareLink when it does not. A code is tried with the share token
// request, which refuses a wrong one with InvalidResource.SharePwd.
CheckOutcome CheckAliyun(const CheckInput& input) {
    const std::string id = PathSegmentAfter(input.link, "/s/");
    if (id.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
    const std::string origin = CheckOriginOf(input.rule);
    const Text headers = kJsonBodyHeaders + "\r\nReferer: https://www.alipan.com/";
    const Answer info = input.requester.Post(
        Rebase(Text(kAliyunApiOrigin) + kAliyunInfoPath + PercentEncode(id), origin),
        Dump(Json{{"share_id", id}}), headers);
    if (std::optional<CheckOutcome> outcome = NoServiceAnswer(info)) return *outcome;
    const Json json = ParseJson(info.body);
    if (!json.is_object()) return NotAnAnswer(info, input);
    if (json.contains("code")) return ServiceAnswerOutcome(info, input, "code", "message");
    const bool described = json.contains("share_name") || json.contains("file_count") ||
                           json.contains("creator_id") || json.contains("has_pwd");
    if (info.status < 200 || info.status > 299 || !described) return NotAnAnswer(info, input);
    const auto hasPwd = json.find("has_pwd");
    if (hasPwd == json.end() || !hasPwd->is_boolean() || !hasPwd->get<bool>()) {
        return Say(Verdict::Alive, "分享存在");
    }
    if (input.code.empty()) return Say(Verdict::NeedsCode, "分享设有提取码");
    const Answer token =
        input.requester.Post(Rebase(Text(kAliyunApiOrigin) + kAliyunTokenPath, origin),
                             Dump(Json{{"share_id", id}, {"share_pwd", input.code}}), headers);
    const Json tokenJson = ParseJson(token.body);
    if (token.status >= 200 && token.status <= 299 && tokenJson.is_object() &&
        !StringField(tokenJson, "share_token").empty()) {
        return Say(Verdict::Alive, "分享存在，提取码正确");
    }
    return ServiceAnswerOutcome(token, input, "code", "message");
}

}  // namespace trevolin
