#include "shares/ApiChecks.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "shares/LinkParts.h"
#include "shares/ServiceJson.h"
#include "shares/ServiceOrigins.h"
#include "text/CodePage.h"
#include "text/Iconv.h"
#include "web/UrlEscape.h"

namespace trevolin {
namespace {

// The services' paths; 115 answers on the link's own host.
constexpr const char* kTianyiInfoPath = "/api/open/share/getShareInfoByCodeV2.action";
constexpr const char* kTianyiAccessPath = "/api/open/share/checkAccessCode.action";
constexpr const char* kUcTokenPath =
    "/1/clouddrive/share/sharepage/token?entry=ft&fr=pc&pr=UCBrowser";
constexpr const char* k123InfoPath = "/api/share/info?shareKey=";
constexpr const char* k115SnapPath = "/webapi/share/snap?share_code=";

const Text kAcceptJson = "Accept: application/json;charset=UTF-8";
const Text kPostJson = "Content-Type: application/json;charset=UTF-8\r\n" + kAcceptJson;

// A field that names something: a text that is not empty, or a number that is not 0.
bool Names(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_string()) return !it->get<std::string>().empty();
    if (it->is_number()) return it->get<double>() != 0;
    return false;
}

// A yes of any of the shapes services use: true, 1 or "1".
bool Yes(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer()) return it->get<long long>() == 1;
    return it->is_string() && it->get<std::string>() == "1";
}

// The path segment after `prefix` ("/s/", "/t/"), without a ".html" the
// link may carry.
std::string SegmentAfter(const LinkParts& parts, std::string_view prefix) {
    std::string segment = PathSegmentAfter(parts, prefix);
    if (segment.ends_with(".html")) segment.resize(segment.size() - 5);
    return segment;
}

// Tianyi's API wants a random number in each query so no cache answers it.
std::string NoCacheValue() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string digits = std::to_string(random() % 10'000'000'000'000'000ULL);
    digits.insert(0, 16 - std::min<std::size_t>(16, digits.size()), '0');
    return "0." + digits;
}

class ApiRun {
  public:
    ApiRun(const CloudRule& rule, const CloudRules& rules, const Text& link, const Text& code,
           const ApiSend& send)
        : rule_(rule),
          rules_(rules),
          parts_(SplitWebLink(link)),
          code_(Cp936ToUtf8(code)),
          send_(send) {}

    // Tianyi's share information by the link's code answers res_code 0 with
    // the share's ids while it exists, needAccessCode 1 when it has an
    // access code, and a name (ShareNotFound, ShareExpiredError, ...) with
    // HTTP 400 when it does not. The access code check answers res_code 0
    // with the share's id for the right code.
    ApiOutcome Tianyi() {
        std::string shareCode = parts_ ? SegmentAfter(*parts_, "/t/") : std::string();
        if (shareCode.empty() && parts_)
            shareCode = QueryParameter(parts_->query, "code").value_or("");
        if (shareCode.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
        const std::string encoded = PercentEncode(shareCode);
        const ApiAnswer info =
            Ask({HttpMethod::Get,
                 Url(kTianyiApiOrigin, std::string(kTianyiInfoPath) + "?noCache=" + NoCacheValue() +
                                           "&shareCode=" + encoded),
                 {},
                 kAcceptJson});
        Json json;
        if (std::optional<ApiOutcome> unread = Unreadable(info, json)) return *unread;
        const std::string code = CodeField(json, "res_code");
        const std::string message = StringField(json, "res_message");
        if (!Listed(rule_.aliveCodes, code)) return ByLists(info, code, message);
        if (!Names(json, "shareId") && !Names(json, "fileId")) {
            return Say(Verdict::Unknown, "应答代码 " + code + "，却没有分享的编号");
        }
        if (!Yes(json, "needAccessCode")) return Say(Verdict::Alive, "分享存在");
        if (code_.empty()) return Say(Verdict::NeedsCode, "分享设有访问码");

        const ApiAnswer check =
            Ask({HttpMethod::Get,
                 Url(kTianyiApiOrigin, std::string(kTianyiAccessPath) + "?shareCode=" + encoded +
                                           "&accessCode=" + PercentEncode(code_)),
                 {},
                 kAcceptJson});
        Json checked;
        if (std::optional<ApiOutcome> unread = Unreadable(check, checked)) return *unread;
        const std::string checkCode = CodeField(checked, "res_code");
        if (Listed(rule_.aliveCodes, checkCode)) {
            if (!Names(checked, "shareId")) {
                return Say(Verdict::Unknown, "访问码应答代码 " + checkCode + "，却没有分享的编号");
            }
            return Say(Verdict::Alive, "分享存在，访问码正确");
        }
        if (std::optional<ApiOutcome> listed =
                ByCode(checkCode, StringField(checked, "res_message"))) {
            return *listed;
        }
        // The share was there a moment ago and wants a code: any other
        // answer to the code is a refusal of it.
        return Say(Verdict::NeedsCode,
                   "访问码未被接受" + Detail(checkCode, StringField(checked, "res_message")));
    }

    // UC's share token request (POST pwd_id and passcode) answers code 0
    // with a token (stoken) for a share that exists and whose code, if any,
    // is right; other codes say it expired (41003), was cancelled (41006),
    // or that a code is wanted or wrong.
    ApiOutcome Uc() {
        const std::string id = parts_ ? SegmentAfter(*parts_, "/s/") : std::string();
        if (id.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
        const ApiAnswer answer = Ask({HttpMethod::Post, Url(kUcApiOrigin, kUcTokenPath),
                                      Dump(Json{{"pwd_id", id}, {"passcode", code_}}),
                                      kPostJson + "\r\nReferer: https://drive.uc.cn/"});
        Json json;
        if (std::optional<ApiOutcome> unread = Unreadable(answer, json)) return *unread;
        const std::string code = CodeField(json, "code");
        const std::string message = StringField(json, "message");
        if (Listed(rule_.aliveCodes, code)) {
            const Json* data = ObjectField(json, "data");
            if (data == nullptr || !Names(*data, "stoken")) {
                return Say(Verdict::Unknown, "应答代码 " + code + "，却没有分享的令牌");
            }
            return Say(Verdict::Alive, code_.empty() ? "分享存在" : "分享存在，提取码正确");
        }
        return ByLists(answer, code, message);
    }

    // 123's share information (GET shareKey) answers code 0 with the share's
    // data while it exists, data.HasPwd when it has a code, and another code
    // with a message such as 分享页面不存在 when it does not. A 403 is its
    // guard refusing the client, which says nothing of the share.
    ApiOutcome Pan123() {
        const std::string key = parts_ ? SegmentAfter(*parts_, "/s/") : std::string();
        if (key.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
        const ApiAnswer answer = Ask({HttpMethod::Get,
                                      Url(k123ApiOrigin, k123InfoPath + PercentEncode(key)),
                                      {},
                                      kAcceptJson});
        if (answer.status == 403) return Say(Verdict::Unknown, "服务拒绝了查询（403）");
        Json json;
        if (std::optional<ApiOutcome> unread = Unreadable(answer, json)) return *unread;
        const std::string code = CodeField(json, "code");
        const std::string message = StringField(json, "message");
        if (Listed(rule_.rateLimitCodes, code) || Listed(rule_.deadCodes, code)) {
            return *ByCode(code, message);
        }
        const Json* data = ObjectField(json, "data");
        if (data != nullptr && Yes(*data, "HasPwd")) {
            if (code_.empty()) return Say(Verdict::NeedsCode, "分享设有提取码");
            // The information request takes no code, so a known one stays unproven.
            return Say(Verdict::Reachable, "分享存在，设有提取码，已知的提取码未能验证");
        }
        if (Listed(rule_.aliveCodes, code)) {
            if (data == nullptr || data->empty()) {
                return Say(Verdict::Unknown, "应答代码 " + code + "，却没有分享的信息");
            }
            return Say(Verdict::Alive, "分享存在");
        }
        return ByLists(answer, code, message);
    }

    // 115's share snapshot (GET share_code and receive_code) answers state
    // true, errno 0 and the share's data while it exists and the code, if
    // any, is right; errno 4100012 when a code is wanted, 4100008 when the
    // code is wrong, 990002 when the share is gone; a share taken down
    // carries its forbid_reason.
    ApiOutcome Pan115() {
        const std::string shareCode = parts_ ? SegmentAfter(*parts_, "/s/") : std::string();
        if (shareCode.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
        const ApiAnswer answer =
            Ask({HttpMethod::Get,
                 Url(parts_->Origin(), k115SnapPath + PercentEncode(shareCode) + "&receive_code=" +
                                           PercentEncode(code_) + "&offset=0&limit=20&cid="),
                 {},
                 "X-Requested-With: XMLHttpRequest\r\n" + kAcceptJson});
        Json json;
        if (std::optional<ApiOutcome> unread = Unreadable(answer, json)) return *unread;
        const std::string code = CodeField(json, "errno");
        const std::string message = StringField(json, "error");
        const Json* data = ObjectField(json, "data");
        const Json* info = data != nullptr ? ObjectField(*data, "shareinfo") : nullptr;
        for (const Json* holder : {static_cast<const Json*>(&json), data, info}) {
            if (holder == nullptr) continue;
            const std::string reason = StringField(*holder, "forbid_reason");
            if (!reason.empty()) return Say(Verdict::Dead, "分享被禁止（" + reason + "）");
        }
        if (Listed(rule_.aliveCodes, code) && Yes(json, "state")) {
            if (data == nullptr)
                return Say(Verdict::Unknown, "应答代码 " + code + "，却没有分享的信息");
            return Say(Verdict::Alive, code_.empty() ? "分享存在" : "分享存在，提取码正确");
        }
        return ByLists(answer, code, message);
    }

  private:
    // `real` with the path and query, towards the rule's base when it has one.
    Text Url(const std::string& real, const std::string& pathAndQuery) const {
        return Rebase(real + pathAndQuery, rule_.base);
    }

    ApiAnswer Ask(const ApiRequest& request) const { return send_(request); }

    // The outcome of an answer there is no JSON object to read in; nothing
    // when `json` now holds one.
    static std::optional<ApiOutcome> Unreadable(const ApiAnswer& answer, Json& json) {
        if (answer.status == 0) return Say(Verdict::Unknown, "没有应答：" + answer.failure);
        if (answer.status == 429) return RateLimited("请求过多（429）");
        if (answer.body.empty()) return Say(Verdict::Unknown, "应答为空：" + answer.failure);
        json = ParseJson(answer.body);
        if (!json.is_object())
            return Say(Verdict::Unknown, "应答不是接口的数据：" + answer.failure);
        return std::nullopt;
    }

    static std::string Detail(const std::string& code, const std::string& message) {
        if (code.empty() && message.empty()) return {};
        return "（" + (code.empty() ? "" : "代码 " + code + (message.empty() ? "" : "，")) +
               message + "）";
    }

    // What a code the rule lists as other than alive says.
    std::optional<ApiOutcome> ByCode(const std::string& code, const std::string& message) const {
        return ListedCodeOutcome(rule_, code, message, !code_.empty());
    }

    // What the service's message says under the rule's markers.
    std::optional<ApiOutcome> ByMessage(const std::string& message) const {
        if (message.empty()) return std::nullopt;
        const std::u16string text = DecodeToUtf16(message, "UTF-8").value_or(u"");
        const auto has = [&text](const std::vector<std::u16string>& markers) {
            return std::any_of(markers.begin(), markers.end(), [&text](const std::u16string& m) {
                return text.find(m) != std::u16string::npos;
            });
        };
        if (has(rule_.deadMarkers) || has(rules_.CommonDeadMarkers())) {
            return Say(Verdict::Dead, "服务应答“" + message + "”");
        }
        if (has(rule_.needsCodeMarkers)) {
            return Say(Verdict::NeedsCode,
                       "服务应答“" + message + "”" + (code_.empty() ? "" : "，提取码不对"));
        }
        return std::nullopt;
    }

    // A code that shows no share: the rule's lists, then its markers; else unknown.
    ApiOutcome ByLists(const ApiAnswer& answer, const std::string& code,
                       const std::string& message) const {
        if (std::optional<ApiOutcome> listed = ByCode(code, message)) return *listed;
        if (std::optional<ApiOutcome> said = ByMessage(message)) return *said;
        return Say(Verdict::Unknown,
                   "规则无法识别的应答：" + answer.failure + Detail(code, message));
    }

    const CloudRule& rule_;
    const CloudRules& rules_;
    const std::optional<LinkParts> parts_;
    const std::string code_;  // UTF-8
    const ApiSend& send_;
};

}  // namespace

bool IsApiCheck(CheckKind kind) {
    return kind == CheckKind::Tianyi || kind == CheckKind::Uc || kind == CheckKind::Pan123 ||
           kind == CheckKind::Pan115;
}

std::string ApiOriginOf(CheckKind kind) { return IsApiCheck(kind) ? ServiceOriginOf(kind) : ""; }

ApiOutcome CheckByApi(const CloudRule& rule, const CloudRules& rules, const Text& link,
                      const Text& code, const ApiSend& send) {
    ApiRun run(rule, rules, link, code, send);
    switch (rule.check) {
        case CheckKind::Tianyi:
            return run.Tianyi();
        case CheckKind::Uc:
            return run.Uc();
        case CheckKind::Pan123:
            return run.Pan123();
        case CheckKind::Pan115:
            return run.Pan115();
        default:
            return Say(Verdict::Unknown, "没有这个网盘的接口检查");
    }
}

}  // namespace trevolin
