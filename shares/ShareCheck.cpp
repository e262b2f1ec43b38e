#include "shares/ShareCheck.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "shares/ApiChecks.h"
#include "shares/Clouds.h"
#include "shares/ExtractionCode.h"
#include "shares/LinkParts.h"
#include "text/CodePage.h"
#include "text/Iconv.h"
#include "text/PageDecoder.h"
#include "text/TextOps.h"
#include "web/CancelToken.h"
#include "web/CurlExchange.h"
#include "web/ResponseHeaders.h"
#include "web/UrlEscape.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;

// The real services' addresses, used when a rule names no base.
constexpr const char* kQuarkApiOrigin = "https://drive-h.quark.cn";
constexpr const char* kQuarkTokenPath = "/1/clouddrive/share/sharepage/token?pr=ucpro&fr=pc";
constexpr const char* kAliyunApiOrigin = "https://api.aliyundrive.com";
constexpr const char* kAliyunInfoPath = "/adrive/v3/share_link/get_share_by_anonymous?share_id=";
constexpr const char* kAliyunTokenPath = "/v2/share_link/get_share_token";
constexpr const char* kBaiduVerifyPath = "/share/verify?channel=chunlei&web=1&clienttype=0&surl=";
constexpr int kMaxRedirects = 5;
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// Bytes looked at to tell a page from a file.
constexpr std::size_t kSniffBytes = 1024;

// What a rule concluded; rate limited means the cloud wants a rest, resting
// that it had one already and the check was not made.
struct Outcome {
    ShareVerdict verdict;
    bool rateLimited = false;
    bool resting = false;
};

Outcome Say(Verdict verdict, std::string why) { return {{verdict, std::move(why)}, false}; }
Outcome RateLimited(std::string why) { return {{Verdict::Unknown, std::move(why)}, true}; }

std::string Utf8(const Text& text) { return Cp936ToUtf8(text); }

// One response, whole or not.
struct Answer {
    // Why no request was sent.
    enum class Unsent { No, Resting, Cancelled, PastDeadline };
    Unsent unsent = Unsent::No;
    int status = 0;
    Text statusLine;  // "404 Not Found", or the routine's error text
    Text errorDetail;
    Text location;
    Text headers;
    Bytes body;  // at most the check's body limit: the start of a longer one
    bool truncated = false;  // broken off before the body ended or the limit was reached
    HttpError error = HttpError::None;

    [[nodiscard]] std::string Failure() const {
        return Utf8(statusLine) + (errorDetail.empty() ? "" : " (" + Utf8(errorDetail) + ")");
    }
};

// Sends a check's requests, each after its turn in the cloud's pace, all
// within the check's deadline, reading the start of each body only.
class Requester {
  public:
    Requester(const ProxyChoice& proxy, CancelToken* cancel, CheckPace& pace, std::string paceKey,
              const CheckLimits& limits, CheckClock& clock)
        : proxy_(proxy),
          cancel_(cancel),
          pace_(pace),
          paceKey_(std::move(paceKey)),
          limits_(limits),
          clock_(clock) {}

    // Redirects are never followed by the transfer: a rule reads them, and
    // a check pointed at a test server must not be led anywhere else.
    Answer Get(const Text& url, const Text& headers = {}) {
        return Send(url, HttpMethod::Get, {}, headers);
    }
    Answer Post(const Text& url, const Text& body, const Text& headers) {
        return Send(url, HttpMethod::Post, body, headers);
    }

  private:
    Answer Send(const Text& url, HttpMethod method, const Text& body, const Text& headers) {
        Answer unsent;
        switch (pace_.Wait(paceKey_, limits_, cancel_)) {
            case CheckPace::Turn::Resting:
                unsent.unsent = Answer::Unsent::Resting;
                return unsent;
            case CheckPace::Turn::Cancelled:
                unsent.unsent = Answer::Unsent::Cancelled;
                return unsent;
            case CheckPace::Turn::Go:
                break;
        }
        // The check's time runs from its first request; a later one gets what is left.
        const CheckClock::TimePoint now = clock_.Now();
        if (!deadline_) deadline_ = now + std::chrono::seconds(limits_.deadlineSeconds);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - now);
        if (left <= std::chrono::milliseconds(0)) {
            unsent.unsent = Answer::Unsent::PastDeadline;
            return unsent;
        }
        HttpRequest request;
        request.method = method;
        request.url = url;
        // The request routine's lines, so the services see what they always saw.
        request.headerLines = RequestHeaderLines(headers, {});
        request.body = TextToBytes(body);
        request.proxy = ProxyFor(proxy_, url);
        request.timeout = left;
        request.deadline = left;
        request.maxBody = static_cast<std::size_t>(limits_.maxBodyKiB) * 1024;
        request.redirects = RedirectPolicy::None;
        HttpResponse reply = exchange_.Send(request, cancel_);
        // A body cut at the limit is the prefix the verdict is made from, not a failure.
        const bool truncated = reply.cutShort && reply.error != HttpError::TooLarge;
        return Answer{Answer::Unsent::No,
                      reply.status,
                      ResponseStatusText(reply),
                      std::move(reply.detail),
                      RedirectTargetOf(reply.headerBlock).value_or(Text()),
                      std::move(reply.headerBlock),
                      std::move(reply.body),
                      truncated,
                      reply.error};
    }

    const ProxyChoice& proxy_;
    CancelToken* cancel_;
    CheckPace& pace_;
    std::string paceKey_;
    const CheckLimits& limits_;
    CheckClock& clock_;
    std::optional<CheckClock::TimePoint> deadline_;
    CurlExchange exchange_;
};

const Text kJsonHeaders =
    "Content-Type: application/json;charset=UTF-8\r\nAccept: application/json";

// The verdicts every answer of a share page gives, whatever the cloud.
std::optional<Outcome> StatusOutcome(const Answer& answer) {
    switch (answer.unsent) {
        case Answer::Unsent::Resting:
            return Outcome{{Verdict::Unknown, "网盘要求减少请求，暂停检查"}, false, true};
        case Answer::Unsent::Cancelled:
            return Say(Verdict::Unknown, "已取消");
        case Answer::Unsent::PastDeadline:
            return Say(Verdict::Unknown, "超时");
        case Answer::Unsent::No:
            break;
    }
    if (answer.error == HttpError::TimedOut) return Say(Verdict::Unknown, "超时");
    if (answer.status == 0 && answer.error == HttpError::CouldNotConnect) {
        return Say(Verdict::Unknown,
                   "连接失败：" + Utf8(answer.errorDetail.empty() ? answer.statusLine
                                                                 : answer.errorDetail));
    }
    if (answer.status == 0) return Say(Verdict::Unknown, "没有应答：" + answer.Failure());
    if (answer.status == 429) return RateLimited("请求过多（429）");
    if (answer.status == 404 || answer.status == 410) {
        return Say(Verdict::Dead, "分享页已不存在（" + Utf8(answer.statusLine) + "）");
    }
    return std::nullopt;
}

// An answer a service's API gave no verdict in: none at all, a rest, a
// timeout, or one cut at the body limit (its text would be half of it).
std::optional<Outcome> NoServiceAnswer(const Answer& answer) {
    if (answer.unsent != Answer::Unsent::No || answer.status == 0 || answer.status == 429 ||
        answer.error == HttpError::TimedOut) {
        return StatusOutcome(answer);
    }
    if (answer.error == HttpError::TooLarge) return Say(Verdict::Unknown, "应答过长");
    return std::nullopt;
}

bool IsRedirect(const Answer& answer) {
    return answer.status >= 300 && answer.status <= 399 && !answer.location.empty();
}

bool ContainsFolded(std::string_view text, std::string_view word) {
    return FindText(text, word, std::nullopt, true) != -1;
}

// A service sends a share it no longer has to an error page of its own.
bool IsErrorPage(const Text& target) {
    const std::optional<LinkParts> parts = SplitWebLink(target);
    return parts && ContainsFolded(parts->path, "error");
}

// A share page's text for its markers, read in the order browsers use.
std::u16string PageText(const Answer& answer) {
    return DecodePage(answer.body.str(), ContentTypeCharset(answer.headers), PageOrder::Browser);
}

// The media type of a header block, in lower case ("text/html"); empty when none is given.
std::string MediaTypeOf(const Text& headers) {
    std::string lower = headers;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string name = "\r\ncontent-type:";
    const std::size_t at = lower.find(name);
    if (at == std::string::npos) return {};
    std::size_t from = at + name.size();
    const std::size_t end = lower.find_first_of(";\r", from);
    while (from < end && from < lower.size() && (lower[from] == ' ' || lower[from] == '\t')) ++from;
    std::string type = lower.substr(from, end == std::string::npos ? std::string::npos : end - from);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    return type;
}

// A file rather than a page: a media type that is no text, or NUL bytes
// early in a body that declares no charset (a UTF-16 page declares one or
// starts with its byte-order mark).
bool IsBinary(const Answer& answer) {
    const std::string type = MediaTypeOf(answer.headers);
    const bool text = type.empty() || type.starts_with("text/") ||
                      type.find("html") != std::string::npos ||
                      type.find("json") != std::string::npos ||
                      type.find("xml") != std::string::npos ||
                      type.find("javascript") != std::string::npos;
    if (!text) return true;
    const std::string_view body = answer.body.str();
    const std::string_view start = body.substr(0, kSniffBytes);
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return false;
    if (!ContentTypeCharset(answer.headers).empty()) return false;
    return start.find('\0') != std::string_view::npos;
}

bool IsBlank(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\xFEFF';
    });
}

const std::u16string* FirstMarkerIn(std::u16string_view text,
                                    const std::vector<std::u16string>& markers) {
    for (const std::u16string& marker : markers) {
        if (text.find(marker) != std::u16string_view::npos) return &marker;
    }
    return nullptr;
}

enum class Sign { None, Dead, RateLimit, NeedsCode, Alive };

// What a text (a page, or a service's message) says of the share; a sign of
// its end outweighs every other, and a page turning robots away says nothing
// of the share.
Sign SignOf(std::u16string_view text, const CloudRule& rule, const CloudRules& rules,
            std::string& marker) {
    const struct {
        const std::vector<std::u16string>* markers;
        Sign sign;
    } lists[] = {
        {&rule.deadMarkers, Sign::Dead},
        {&rules.CommonDeadMarkers(), Sign::Dead},
        {&rules.CommonRateLimitMarkers(), Sign::RateLimit},
        {&rule.needsCodeMarkers, Sign::NeedsCode},
        {&rules.CommonNeedsCodeMarkers(), Sign::NeedsCode},
    };
    for (const auto& list : lists) {
        if (const std::u16string* found = FirstMarkerIn(text, *list.markers)) {
            marker = Utf16ToUtf8(*found);
            return list.sign;
        }
    }
    if (const std::u16string* found = FirstMarkerIn(text, rule.aliveMarkers)) {
        marker = Utf16ToUtf8(*found);
        return Sign::Alive;
    }
    return Sign::None;
}

bool Listed(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// What a service's answer code says under its rule's lists.
std::optional<Outcome> CodeOutcome(const CloudRule& rule, const std::string& code,
                                   const std::string& message, bool codeGiven) {
    const std::string said = "应答代码 " + code + (message.empty() ? "" : "（" + message + "）");
    if (Listed(rule.rateLimitCodes, code)) return RateLimited(said);
    if (Listed(rule.deadCodes, code)) return Say(Verdict::Dead, said);
    if (Listed(rule.needsCodeCodes, code)) {
        return Say(Verdict::NeedsCode, said + (codeGiven ? "，提取码不对" : ""));
    }
    if (Listed(rule.aliveCodes, code)) return Say(Verdict::Alive, said);
    return std::nullopt;
}

// A service's message read with the rule's markers, for an answer code the
// rule does not list.
std::optional<Outcome> MessageOutcome(const CloudRule& rule, const CloudRules& rules,
                                      const std::string& message, bool codeGiven) {
    if (message.empty()) return std::nullopt;
    std::string marker;
    switch (SignOf(DecodeToUtf16(message, "UTF-8").value_or(u""), rule, rules, marker)) {
        case Sign::Dead:
            return Say(Verdict::Dead, "服务应答“" + message + "”");
        case Sign::NeedsCode:
            return Say(Verdict::NeedsCode,
                       "服务应答“" + message + "”" + (codeGiven ? "，提取码不对" : ""));
        case Sign::RateLimit:
            return RateLimited("服务应答“" + message + "”");
        default:
            return std::nullopt;
    }
}

std::string CodeText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    return {};
}

std::string StringField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json ParseJson(const Bytes& body) { return Json::parse(body.str(), nullptr, false); }

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// The share's id: the path segment after "/s/".
std::string ShareIdOf(const LinkParts& parts) {
    const std::size_t at = parts.path.find("/s/");
    if (at == std::string::npos) return {};
    const std::string rest = parts.path.substr(at + 3);
    return rest.substr(0, rest.find('/'));
}

class RuleRun {
  public:
    RuleRun(const CloudRule& rule, const CloudRules& rules, const Text& link, const Text& code,
            Requester& requester)
        : rule_(rule), rules_(rules), link_(link), code_(code), requester_(requester) {}

    // Load the share page and read it. A redirect to an error page is the
    // end of the share; any other is followed, towards the base when there
    // is one.
    Outcome Markers() {
        // Opened as the browser opens it: with the code where the cloud takes
        // it in the link, so the page can accept or refuse it.
        const Text opened = LinkToOpen(link_, code_, rules_);
        const std::optional<LinkParts> openedParts = SplitWebLink(opened);
        const bool codeSent = rule_.cloud.codeInLink && !code_.empty() && openedParts &&
                              QueryParameter(openedParts->query, rule_.codeParameter);
        Text url = Rebase(opened, rule_.base);
        for (int hop = 0; hop <= kMaxRedirects; ++hop) {
            const Answer answer = requester_.Get(url);
            if (std::optional<Outcome> outcome = StatusOutcome(answer)) return *outcome;
            if (IsRedirect(answer)) {
                const Text target = ResolveLocation(url, answer.location);
                if (IsErrorPage(target)) return Say(Verdict::Dead, "被转到错误页：" + Utf8(target));
                if (!SplitWebLink(target))
                    return Say(Verdict::Unknown, "被转到非网页地址：" + Utf8(answer.location));
                url = Rebase(target, rule_.base);
                continue;
            }
            if (answer.status < 200 || answer.status > 299) {
                return Say(Verdict::Unknown, "意外的应答：" + Utf8(answer.statusLine));
            }
            if (IsBinary(answer)) return Say(Verdict::Unknown, "应答不是网页");
            const std::u16string text = PageText(answer);
            std::string marker;
            switch (SignOf(text, rule_, rules_, marker)) {
                case Sign::Dead:
                    return Say(Verdict::Dead, "页面显示“" + marker + "”");
                case Sign::RateLimit:
                    return RateLimited("页面显示“" + marker + "”");
                case Sign::NeedsCode:
                    if (code_.empty()) return Say(Verdict::NeedsCode, "页面要求输入提取码");
                    if (codeSent) return Say(Verdict::NeedsCode, "页面不接受链接中的提取码");
                    return Say(Verdict::Reachable, "页面要求输入提取码，已知的提取码未能验证");
                case Sign::Alive:
                    return Say(Verdict::Alive, "页面显示“" + marker + "”");
                case Sign::None:
                    break;
            }
            if (answer.truncated) return Say(Verdict::Unknown, "页面不完整");
            if (IsBlank(text)) return Say(Verdict::Unknown, "页面为空");
            return Say(Verdict::Reachable, "页面可以打开，未见失效迹象");
        }
        return Say(Verdict::Unknown, "重定向过多");
    }

    // Baidu answers a share link with the share page, with a redirect to its
    // verify page (/share/init) when the share has a code, or with a
    // redirect to an error page when the share is gone. Its verify request
    // (POST /share/verify, the code as "pwd") answers errno 0 for the right
    // code, -9 for a wrong one, and -62/-64/-65 when it wants fewer tries.
    Outcome Baidu() {
        Text url = Rebase(LinkToOpen(link_, code_, rules_), rule_.base);
        for (int hop = 0; hop <= kMaxRedirects; ++hop) {
            const Answer answer = requester_.Get(url);
            if (std::optional<Outcome> outcome = StatusOutcome(answer)) return *outcome;
            if (IsRedirect(answer)) {
                const Text target = ResolveLocation(url, answer.location);
                if (IsErrorPage(target)) return Say(Verdict::Dead, "被转到错误页：" + Utf8(target));
                const std::optional<LinkParts> parts = SplitWebLink(target);
                if (!parts)
                    return Say(Verdict::Unknown, "被转到非网页地址：" + Utf8(answer.location));
                if (parts->path.starts_with("/share/init")) return AskedForCode();
                url = Rebase(target, rule_.base);
                continue;
            }
            if (answer.status < 200 || answer.status > 299) {
                return Say(Verdict::Unknown, "意外的应答：" + Utf8(answer.statusLine));
            }
            if (IsBinary(answer)) return Say(Verdict::Unknown, "应答不是网页");
            const std::u16string text = PageText(answer);
            std::string marker;
            switch (SignOf(text, rule_, rules_, marker)) {
                case Sign::Dead:
                    return Say(Verdict::Dead, "页面显示“" + marker + "”");
                case Sign::RateLimit:
                    return RateLimited("页面显示“" + marker + "”");
                case Sign::NeedsCode:
                    return AskedForCode();
                case Sign::Alive:
                    return Say(Verdict::Alive, "页面显示“" + marker + "”");
                case Sign::None:
                    break;
            }
            // Only the share page's own marks say the share is there.
            if (answer.truncated) return Say(Verdict::Unknown, "分享页不完整");
            if (IsBlank(text)) return Say(Verdict::Unknown, "页面为空");
            return Say(Verdict::Unknown, "页面中没有分享页的标记");
        }
        return Say(Verdict::Unknown, "重定向过多");
    }

    // Quark's share token request (POST pwd_id and passcode) answers code 0
    // with a token for a share that exists and whose code, if any, is right;
    // other codes, listed in the rules, say the share was cancelled, deleted,
    // expired or banned (41009-41031), or that a code is wanted or wrong
    // (41007, 41008). The answer's message says the same in words.
    Outcome Quark() {
        const std::optional<LinkParts> parts = SplitWebLink(link_);
        const std::string id = parts ? ShareIdOf(*parts) : std::string();
        if (id.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
        const std::string origin = rule_.base.empty() ? kQuarkApiOrigin : rule_.base;
        const Answer answer =
            requester_.Post(Rebase(Text(kQuarkApiOrigin) + kQuarkTokenPath, origin),
                            Dump(Json{{"pwd_id", id}, {"passcode", code_}}),
                            kJsonHeaders + "\r\nReferer: https://pan.quark.cn/");
        return ServiceAnswer(answer, "code", "message");
    }

    // Aliyun's anonymous share information (POST share_id) answers the
    // share's name and whether it has a code (has_pwd) while it exists, and
    // an error code such as ShareLink.Cancelled, ShareLink.Forbidden or
    // NotFound.ShareLink when it does not. A code is tried with the share
    // token request, which refuses a wrong one with InvalidResource.SharePwd.
    Outcome Aliyun() {
        const std::optional<LinkParts> parts = SplitWebLink(link_);
        const std::string id = parts ? ShareIdOf(*parts) : std::string();
        if (id.empty()) return Say(Verdict::Unknown, "链接中没有分享编号");
        const std::string origin = rule_.base.empty() ? kAliyunApiOrigin : rule_.base;
        const Text headers = kJsonHeaders + "\r\nReferer: https://www.alipan.com/";
        const Answer info = requester_.Post(
            Rebase(Text(kAliyunApiOrigin) + kAliyunInfoPath + PercentEncode(id), origin),
            Dump(Json{{"share_id", id}}), headers);
        if (std::optional<Outcome> outcome = NoServiceAnswer(info)) return *outcome;
        const Json json = ParseJson(info.body);
        if (!json.is_object()) return NotAnAnswer(info);
        if (json.contains("code")) return ServiceAnswer(info, "code", "message");
        const bool described = json.contains("share_name") || json.contains("file_count") ||
                               json.contains("creator_id") || json.contains("has_pwd");
        if (info.status < 200 || info.status > 299 || !described) return NotAnAnswer(info);
        const auto hasPwd = json.find("has_pwd");
        if (hasPwd == json.end() || !hasPwd->is_boolean() || !hasPwd->get<bool>()) {
            return Say(Verdict::Alive, "分享存在");
        }
        if (code_.empty()) return Say(Verdict::NeedsCode, "分享设有提取码");
        const Answer token =
            requester_.Post(Rebase(Text(kAliyunApiOrigin) + kAliyunTokenPath, origin),
                            Dump(Json{{"share_id", id}, {"share_pwd", code_}}), headers);
        const Json tokenJson = ParseJson(token.body);
        if (token.status >= 200 && token.status <= 299 && tokenJson.is_object() &&
            !StringField(tokenJson, "share_token").empty()) {
            return Say(Verdict::Alive, "分享存在，提取码正确");
        }
        return ServiceAnswer(token, "code", "message");
    }

  private:
    Outcome NotAnAnswer(const Answer& answer) const {
        std::string marker;
        if (answer.status != 0 && !IsBinary(answer) &&
            SignOf(PageText(answer), rule_, rules_, marker) == Sign::RateLimit) {
            return RateLimited("页面显示“" + marker + "”");
        }
        return Say(
            Verdict::Unknown,
            "规则无法识别的应答：" + (answer.statusLine.empty() ? "无" : Utf8(answer.statusLine)));
    }

    // A JSON answer of a service: its code under the rule's lists, else its
    // message under the rule's markers.
    Outcome ServiceAnswer(const Answer& answer, const char* codeKey, const char* messageKey) const {
        if (std::optional<Outcome> outcome = NoServiceAnswer(answer)) return *outcome;
        const Json json = ParseJson(answer.body);
        if (!json.is_object()) return NotAnAnswer(answer);
        const auto code = json.find(codeKey);
        const std::string codeText = code == json.end() ? std::string() : CodeText(*code);
        const std::string message = StringField(json, messageKey);
        if (!codeText.empty()) {
            if (std::optional<Outcome> outcome =
                    CodeOutcome(rule_, codeText, message, !code_.empty())) {
                return *outcome;
            }
        }
        if (std::optional<Outcome> outcome =
                MessageOutcome(rule_, rules_, message, !code_.empty())) {
            return *outcome;
        }
        return Say(Verdict::Unknown, "规则无法识别的应答：" + Utf8(answer.statusLine) +
                                         (codeText.empty() ? "" : "，代码 " + codeText) +
                                         (message.empty() ? "" : "（" + message + "）"));
    }

    Outcome AskedForCode() {
        if (code_.empty()) return Say(Verdict::NeedsCode, "需要输入提取码");
        const std::optional<LinkParts> parts = SplitWebLink(link_);
        std::string surl = parts ? QueryParameter(parts->query, "surl").value_or("") : "";
        if (surl.empty() && parts) {
            surl = ShareIdOf(*parts);
            // A /s/ link's id is the short URL with a leading "1".
            if (surl.starts_with('1')) surl.erase(0, 1);
        }
        if (surl.empty()) return Say(Verdict::Unknown, "链接中没有可验证的分享编号");
        const std::string origin = rule_.base.empty() ? parts->Origin() : rule_.base;
        const Answer answer = requester_.Post(
            Rebase(Text("https://pan.baidu.com") + kBaiduVerifyPath + surl, origin),
            "pwd=" + code_ + "&vcode=&vcode_str=", "Referer: " + LinkToOpen(link_, code_, rules_));
        return ServiceAnswer(answer, "errno", "show_msg");
    }

    const CloudRule& rule_;
    const CloudRules& rules_;
    const Text& link_;
    const Text& code_;
    Requester& requester_;
};

// An API check's requests go out as the rules' own do. An answer that ends
// the check before the service said anything of the share (a rest, the
// deadline, no answer, a body past the limit, a 429) leaves its outcome in
// `ended`, so a rest is owed a retry and a timeout says 超时 as for every rule.
ApiSend SendThrough(Requester& requester, std::optional<Outcome>& ended) {
    return [&requester, &ended](const ApiRequest& request) {
        const Answer answer = request.method == HttpMethod::Post
                                  ? requester.Post(request.url, request.body, request.headers)
                                  : requester.Get(request.url, request.headers);
        if (std::optional<Outcome> early = NoServiceAnswer(answer)) {
            if (!ended) ended = early;
            return ApiAnswer{0, early->verdict.why, {}};
        }
        return ApiAnswer{answer.status, answer.Failure(), answer.body};
    };
}

class SteadyClock final : public CheckClock {
  public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    bool WaitUntil(TimePoint when, CancelToken* cancel) override {
        // The token's wake-up belongs to the transfer that runs on it;
        // waiting in slices leaves it alone.
        for (;;) {
            if (cancel != nullptr && cancel->IsCancelled()) return false;
            const TimePoint now = Now();
            if (now >= when) return true;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(when - now, kWaitSlice));
        }
    }
};

}  // namespace

namespace {

struct VerdictWords {
    Verdict verdict;
    const char* id;
    const char* name;
};
constexpr VerdictWords kVerdictWords[] = {
    {Verdict::Alive, "alive", "有效"},
    {Verdict::Reachable, "reachable", "可访问"},
    {Verdict::Dead, "dead", "已失效"},
    {Verdict::NeedsCode, "needs-code", "需提取码"},
    {Verdict::Unknown, "unknown", "未能确认"},
};
static_assert(std::size(kVerdictWords) == std::size(kEveryVerdict));

const VerdictWords& WordsOf(Verdict verdict) {
    for (const VerdictWords& words : kVerdictWords) {
        if (words.verdict == verdict) return words;
    }
    return kVerdictWords[std::size(kVerdictWords) - 1];
}

}  // namespace

const char* VerdictId(Verdict verdict) { return WordsOf(verdict).id; }

const char* VerdictName(Verdict verdict) { return WordsOf(verdict).name; }

std::optional<Verdict> VerdictOfId(std::string_view id) {
    for (const VerdictWords& words : kVerdictWords) {
        if (id == words.id) return words.verdict;
    }
    return std::nullopt;
}

CheckClock& SteadyCheckClock() {
    static SteadyClock clock;
    return clock;
}

CheckPace::Turn CheckPace::Wait(const std::string& key, const CheckLimits& limits,
                                CancelToken* cancel) {
    CheckClock::TimePoint slot;
    {
        std::lock_guard lock(mutex_);
        const CheckClock::TimePoint now = clock_.Now();
        State& state = states_[key];
        if (now < state.restUntil) return Turn::Resting;
        const double rate = std::max(limits.requestsPerSecond, 1);
        const double burst = std::max(limits.burst, 1);
        if (!state.started) {
            state.started = true;
            state.tokens = burst;
        } else {
            const double seconds = std::chrono::duration<double>(now - state.filledAt).count();
            state.tokens = std::min(burst, state.tokens + seconds * rate);
        }
        state.filledAt = now;
        // A token not there yet is promised: the caller waits until it will
        // have been made, behind those promised before.
        state.tokens -= 1;
        slot = now;
        if (state.tokens < 0) {
            slot += std::chrono::duration_cast<CheckClock::TimePoint::duration>(
                std::chrono::duration<double>(-state.tokens / rate));
        }
    }
    if (!clock_.WaitUntil(slot, cancel)) return Turn::Cancelled;
    std::lock_guard lock(mutex_);
    return clock_.Now() < states_[key].restUntil ? Turn::Resting : Turn::Go;
}

void CheckPace::RateLimited(const std::string& key, const CheckLimits& limits) {
    std::lock_guard lock(mutex_);
    states_[key].restUntil = clock_.Now() + std::chrono::seconds(limits.restSeconds);
}

std::chrono::milliseconds CheckPace::RestLeft(const std::string& key) {
    std::lock_guard lock(mutex_);
    const CheckClock::TimePoint now = clock_.Now();
    const CheckClock::TimePoint until = states_[key].restUntil;
    if (now >= until) return std::chrono::milliseconds(0);
    // Rounded up, so a retry at its end finds the rest over.
    return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

ShareChecker::ShareChecker(ShareCheckerSetup setup)
    : rules_(setup.rules != nullptr ? *setup.rules : ProcessCloudRules()),
      clock_(setup.clock != nullptr ? *setup.clock : SteadyCheckClock()),
      pace_(clock_) {}

std::string ShareChecker::HostOf(const Text& link) const {
    const CloudRule& rule = rules_.RuleOf(link);
    const std::optional<LinkParts> parts = SplitWebLink(link);
    if (rule.check == CheckKind::None || !rule.cloud.webLink || !parts) return {};
    std::string origin = rule.base;
    if (origin.empty() && rule.check == CheckKind::Quark) origin = kQuarkApiOrigin;
    if (origin.empty() && rule.check == CheckKind::Aliyun) origin = kAliyunApiOrigin;
    if (origin.empty()) origin = ApiOriginOf(rule.check);
    if (origin.empty()) return parts->HostKey();
    const std::optional<LinkParts> originParts = SplitWebLink(origin);
    return originParts ? originParts->HostKey() : parts->HostKey();
}

CheckLimits ShareChecker::LimitsOf(const Text& link) const {
    return rules_.LimitsOf(rules_.RuleOf(link));
}

ShareVerdict ShareChecker::Check(const Text& link, const Text& code, CancelToken* cancel,
                                 const ProxyChoice& proxy) {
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
    Requester requester(proxy, cancel, pace_, key, limits, clock_);
    RuleRun run(rule, rules_, link, known, requester);
    Outcome outcome;
    switch (rule.check) {
        case CheckKind::Baidu:
            outcome = run.Baidu();
            break;
        case CheckKind::Quark:
            outcome = run.Quark();
            break;
        case CheckKind::Aliyun:
            outcome = run.Aliyun();
            break;
        case CheckKind::Tianyi:
        case CheckKind::Uc:
        case CheckKind::Pan123:
        case CheckKind::Pan115: {
            std::optional<Outcome> ended;
            ApiOutcome api = CheckByApi(rule, rules_, link, known, SendThrough(requester, ended));
            outcome = ended ? std::move(*ended) : Outcome{std::move(api.verdict), api.rateLimited};
            break;
        }
        default:
            outcome = run.Markers();
            break;
    }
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
        outcome.verdict.retryAfter =
            std::max(pace_.RestLeft(key), std::chrono::milliseconds(1));
    }
    return outcome.verdict;
}

ShareChecker& ProcessShareChecker() {
    // Never destroyed: a worker thread may still be checking while the program ends.
    static ShareChecker* const checker = new ShareChecker;
    return *checker;
}

ShareVerdict CheckShare(const Text& link, const Text& code, CancelToken* cancel,
                        const ProxyChoice& proxy) {
    return ProcessShareChecker().Check(link, code, cancel, proxy);
}

std::string CheckHostOf(const Text& link) { return ProcessShareChecker().HostOf(link); }

int CheckRequestsAtOnce(const Text& link) {
    return ProcessShareChecker().LimitsOf(link).requestsAtOnce;
}

}  // namespace trevolin
