/*
 * Reads one share page for a check. VisitSharePage fetches the page through the requester, lets
 * StatusOutcome settle answers that end the check for any cloud, and follows redirects rebased on
 * the rule's base. For a 2xx text page it decodes the body and lets SignOf match it against the
 * marker lists. IsBinary keeps files from being decoded as pages. The visit ends with a verdict,
 * or tells the caller of a turn-aside, a request for a code, or a page with no sign and whether it
 * was cut short or blank.
 */
#include "shares/SharePage.h"

#include <algorithm>
#include <vector>

#include "text/CodePage.h"
#include "text/PageDecoder.h"
#include "text/TextOps.h"
#include "web/ResponseHeaders.h"

namespace trevolin {
namespace {

// Hops run from 0 to 5, so a visit makes at most six requests, the first plus five redirects; one
// more redirect ends it with 重定向过多.
constexpr int kMaxRedirects = 5;
// Bytes looked at to tell a page from a file.
constexpr std::size_t kSniffBytes = 1024;

// A 3xx without a Location is not followed; it reaches the non-2xx check and gives Unknown.
bool IsRedirect(const Answer& answer) {
    return answer.status >= 300 && answer.status <= 399 && !answer.location.empty();
}

bool ContainsFolded(std::string_view text, std::string_view word) {
    return FindText(text, word, std::nullopt, true) != -1;
}

// A service sends a share it no longer has to an error page of its own.
bool IsErrorPage(const Text& target) {
    // Only the path is searched, so a redirect to "/share/Error" counts but a host named
    // "error.example" does not; a target that does not split gives false.
    const std::optional<LinkParts> parts = SplitWebLink(target);
    return parts && ContainsFolded(parts->path, "error");
}

// The media type of a header block, in lower case ("text/html"); empty when none is given.
std::string MediaTypeOf(const Text& headers) {
    // Lowering the whole block lets "Content-Type" match in any case. The name must follow a CRLF,
    // so it is not found on the block's first line.
    std::string lower = headers;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string name = "\r\ncontent-type:";
    const std::size_t at = lower.find(name);
    if (at == std::string::npos) return {};
    std::size_t from = at + name.size();
    // Example: "\r\nContent-Type: text/html; charset=utf-8" gives "text/html". With no ';' or CR
    // after the value, the rest of the block is taken.
    const std::size_t end = lower.find_first_of(";\r", from);
    while (from < end && from < lower.size() && (lower[from] == ' ' || lower[from] == '\t')) ++from;
    std::string type =
        lower.substr(from, end == std::string::npos ? std::string::npos : end - from);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    return type;
}

bool IsBlank(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        // Empty text is blank too, as is a page holding only a byte-order mark.
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\xFEFF';
    });
}

// The first marker in list order wins, not the first on the page, so the list's order decides
// which marker is reported.
const std::u16string* FirstMarkerIn(std::u16string_view text,
                                    const std::vector<std::u16string>& markers) {
    for (const std::u16string& marker : markers) {
        if (text.find(marker) != std::u16string_view::npos) return &marker;
    }
    return nullptr;
}

}  // namespace

std::optional<CheckOutcome> StatusOutcome(const Answer& answer) {
    // Requests never sent are settled before any status is read; a rest is flagged in the outcome
    // instead of given as a verdict, so the checker can owe a retry.
    switch (answer.unsent) {
        case Answer::Unsent::Resting:
            return CheckOutcome{{Verdict::Unknown, "网盘要求减少请求，暂停检查"}, false, true};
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
                   "连接失败：" + Cp936ToUtf8(answer.errorDetail.empty() ? answer.statusLine
                                                                         : answer.errorDetail));
    }
    if (answer.status == 0) return Say(Verdict::Unknown, "没有应答：" + answer.Failure());
    if (answer.status == 429) return RateLimited("请求过多（429）");
    // 404 and 410 are the only statuses taken as proof the share is gone; other statuses return
    // nothing and are left to the caller.
    if (answer.status == 404 || answer.status == 410) {
        return Say(Verdict::Dead, "分享页已不存在（" + Cp936ToUtf8(answer.statusLine) + "）");
    }
    return std::nullopt;
}

std::u16string PageText(const Answer& answer) {
    return DecodePage(answer.body.str(), ContentTypeCharset(answer.headers), PageOrder::Browser);
}

// A UTF-16 page declares its charset or starts with its byte-order mark.
bool IsBinary(const Answer& answer) {
    // An empty media type counts as text, so a block without Content-Type goes on to the sniffing
    // below.
    const std::string type = MediaTypeOf(answer.headers);
    const bool text =
        type.empty() || type.starts_with("text/") || type.find("html") != std::string::npos ||
        type.find("json") != std::string::npos || type.find("xml") != std::string::npos ||
        type.find("javascript") != std::string::npos;
    if (!text) return true;
    const std::string_view body = answer.body.str();
    const std::string_view start = body.substr(0, kSniffBytes);
    // A byte-order mark or a declared charset allows NUL bytes (as UTF-16 has), so only without
    // both does a NUL in the first 1024 bytes mark a file.
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return false;
    if (!ContentTypeCharset(answer.headers).empty()) return false;
    return start.find('\0') != std::string_view::npos;
}

Sign SignOf(std::u16string_view text, const CloudRule& rule, const CloudRules& rules,
            std::string& marker) {
    // The order sets precedence: the rule's dead markers, then the common dead ones, rate-limit,
    // and needs-code. Alive markers are tried last, so a page showing both a dead and an alive
    // marker is Dead.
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

PageVisit VisitSharePage(Requester& requester, Text url, const CloudRule& rule,
                         const CloudRules& rules,
                         const std::function<bool(const LinkParts&)>& turnAside) {
    const auto ended = [](CheckOutcome outcome) {
        return PageVisit{.end = PageVisit::End::Verdict, .outcome = std::move(outcome)};
    };
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        const Answer answer = requester.Get(url);
        if (std::optional<CheckOutcome> outcome = StatusOutcome(answer)) return ended(*outcome);
        if (IsRedirect(answer)) {
            // The Location is resolved against the URL just asked, and the error-page test comes
            // before `turnAside` and the rebase.
            const Text target = ResolveLocation(url, answer.location);
            if (IsErrorPage(target)) {
                return ended(Say(Verdict::Dead, "被转到错误页：" + Cp936ToUtf8(target)));
            }
            const std::optional<LinkParts> parts = SplitWebLink(target);
            if (!parts) {
                return ended(
                    Say(Verdict::Unknown, "被转到非网页地址：" + Cp936ToUtf8(answer.location)));
            }
            if (turnAside && turnAside(*parts)) return {.end = PageVisit::End::TurnedAside};
            url = Rebase(target, rule.base);
            continue;
        }
        // Only answers that are not redirects reach this point; 1xx and 3xx without a Location
        // land here too.
        if (answer.status < 200 || answer.status > 299) {
            return ended(Say(Verdict::Unknown, "意外的应答：" + Cp936ToUtf8(answer.statusLine)));
        }
        if (IsBinary(answer)) return ended(Say(Verdict::Unknown, "应答不是网页"));
        const std::u16string text = PageText(answer);
        std::string marker;
        switch (SignOf(text, rule, rules, marker)) {
            case Sign::Dead:
                return ended(Say(Verdict::Dead, "页面显示“" + marker + "”"));
            case Sign::RateLimit:
                return ended(RateLimited("页面显示“" + marker + "”"));
            case Sign::NeedsCode:
                return {.end = PageVisit::End::AsksForCode};
            case Sign::Alive:
                return ended(Say(Verdict::Alive, "页面显示“" + marker + "”"));
            case Sign::None:
                break;
        }
        // No marker matched, so the caller decides, helped by whether the body was cut short or
        // held only whitespace.
        return {
            .end = PageVisit::End::NoSign, .truncated = answer.truncated, .blank = IsBlank(text)};
    }
    return ended(Say(Verdict::Unknown, "重定向过多"));
}

}  // namespace trevolin
