/*
 * Runs a search source described entirely by SiteRules. SearchUrl fills the search template with
 * the keyword, encoded in the site's charset, and the page number. LoadPage fetches and decodes
 * the page, following redirects itself, and ReadResultPage applies the rows and lastPage patterns
 * to give MatchedRows that Search filters into SourceRows. When rows lead to detail pages,
 * ResolveShare loads one and takes the share link and code from the share pattern, or else the
 * first link a cloud rule knows. Health runs the probe keyword through the same path and then
 * checks each row and one detail page.
 */
#include "sources/DescribedSite.h"

#include <curl/curl.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "regex/RulePattern.h"
#include "shares/Clouds.h"
#include "shares/ExtractionCode.h"
#include "sources/RowText.h"
#include "sources/ServerFields.h"
#include "text/CodePage.h"
#include "text/Iconv.h"
#include "text/PageDecoder.h"
#include "web/CurlUrl.h"
#include "web/HttpExchange.h"
#include "web/PageFetch.h"
#include "web/ProxyChoice.h"
#include "web/ResponseHeaders.h"
#include "web/UrlEscape.h"
#include "web/WebAccess.h"

namespace trevolin {

// Compiled once per DescribedSite and shared through a shared_ptr. rows, share and lastPage are
// empty when their rule text is empty.
struct DescribedSite::Patterns {
    std::optional<RulePattern> rows;
    std::optional<RulePattern> share;
    std::optional<RulePattern> lastPage;
    std::optional<RulePattern> shareLinks;  // every http(s) link on a detail page
};

namespace {

// UTF-8 messages. kOverLimit reports any match run that did not end as Done, including a missing
// rows pattern.
constexpr char kOverLimit[] = "规则匹配超出限度";
constexpr char kRowsMatchNothing[] = "rows 没有匹配";
// After this many hops, a further 3xx is not followed and fails as a non-2xx status.
constexpr int kMostRedirects = 10;
// How long 测试连接 waits for each page.
constexpr std::chrono::milliseconds kHealthWait{15000};

// Keeps only the pattern from Compile's result. An empty rule text gives nothing, so the matching
// code skips that rule.
std::optional<RulePattern> CompileOrNothing(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return std::move(RulePattern::Compile(text).pattern);
}

// The keyword's bytes in `encoding`, percent-encoded; nothing when the
// charset cannot hold one of its characters.
std::optional<std::string> EncodedKeyword(const std::string& keyword, const std::string& encoding) {
    // A UTF-8 site gets the keyword's own bytes percent-encoded. Any other charset goes through
    // iconv from UTF-8.
    if (encoding == "utf-8") return PercentEncode(keyword);
    const IconvHandle converter = OpenIconv(encoding.c_str(), "UTF-8");
    if (!converter) return std::nullopt;
    std::string out(keyword.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(keyword.data());
    std::size_t inLeft = keyword.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    // The first call converts, and the second, with a null input, flushes any pending shift state.
    // Either call failing, for example on a character the charset lacks, yields nothing.
    if (iconv(converter.get(), &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1) ||
        iconv(converter.get(), nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    // `toLeft` is the unused tail of the buffer, so this keeps only the bytes iconv wrote.
    out.resize(out.size() - toLeft);
    return PercentEncode(out);
}

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
    // The search resumes after the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again.
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// A page as fetched: its text and the address it came from after redirects.
struct LoadedPage {
    bool ok = false;
    std::string error;  // UTF-8, one line, when not ok
    Text errorText;     // the same as the request routine words it, for a DetailPage
    Text errorDetail;
    Text statusLine;
    std::string url;  // the final address, for resolving the page's links
    std::u16string text;
    bool cut = false;  // over kMostDescribedPageBytes, read up to it
};

// Every fetch of a search, detail or probe page goes through here with the caller's deadline. The
// body is capped at kMostDescribedPageBytes.
LoadedPage LoadPage(const std::string& url, const std::string& encoding, HttpExchange& exchange,
                    CancelToken* cancel, const ProxyChoice& proxy,
                    std::chrono::milliseconds wait) {
    LoadedPage page;
    page.url = url;
    // Redirects are followed here, not by the exchange, so the page's links
    // resolve against the address that answered.
    for (int hop = 0;; ++hop) {
        HttpRequest request;
        request.url = page.url;
        request.headerLines = RequestHeaderLines({}, {});
        request.proxy = ProxyFor(proxy, page.url);
        // Redirects are turned off in the exchange because the loop below follows them.
        request.redirects = RedirectPolicy::None;
        request.deadline = wait;
        request.maxBody = kMostDescribedPageBytes;
        HttpResponse reply = exchange.Send(request, cancel);
        // A 3xx whose Location resolves, against the current address, to an http(s) link moves
        // `page.url` and loops again. A missing or unusable Location, or the eleventh redirect,
        // falls through and fails as a non-2xx status.
        if (reply.status >= 300 && reply.status <= 399 && hop < kMostRedirects) {
            const std::optional<Text> target = RedirectTargetOf(reply.headerBlock);
            std::optional<std::string> next =
                target ? ResolveLink(page.url, *target) : std::nullopt;
            if (next && IsHttpLink(*next)) {
                page.url = std::move(*next);
                continue;
            }
        }
        // Any status outside 2xx ends the load. `error` is the UTF-8 form of the same status text.
        if (reply.status < 200 || reply.status > 299) {
            page.errorText = ResponseStatusText(reply);
            page.errorDetail = reply.detail;
            page.error = Cp936ToUtf8(page.errorText);
            return page;
        }
        page.statusLine = StatusTextOf(reply.headerBlock);
        // A body over the cap still counts as a page and is read up to the cap. A body cut short
        // for any other reason fails with web access error 713.
        page.cut = reply.error == HttpError::TooLarge;
        if (reply.cutShort && !page.cut) {
            page.errorText = WebAccessErrorText(713);
            page.errorDetail = reply.detail;
            page.error = Cp936ToUtf8(page.errorText);
            return page;
        }
        // The header's charset and the rule's encoding are both handed to DecodeDeclaredPage,
        // which gives UTF-16 text for the patterns.
        page.text = DecodeDeclaredPage(reply.body.str(), ContentTypeCharset(reply.headerBlock),
                                       encoding);
        page.ok = true;
        return page;
    }
}

// A row as the rows pattern matched it, before anything is left out.
struct MatchedRow {
    std::string title;
    std::string link;  // absolute, or empty when the group was empty or would not resolve
    // Tells an empty link group apart from a link that would not resolve: Search silently skips
    // the first and counts the second as a dropped link.
    bool linkGiven = false;
    std::string code;
    std::int64_t timeMs = 0;
    std::string member;
};

struct ReadPage {
    RuleMatches::End end = RuleMatches::End::Done;
    std::vector<MatchedRow> rows;
    // Only meaningful when `lastPageMatched` is set.
    int lastPage = 0;         // 0 when the rule is absent or did not match
    bool lastPageMatched = false;
};

std::string GroupText(const RulePattern& pattern, const RuleMatches& matches,
                      std::u16string_view text, std::size_t n, const char* name) {
    // A rule without a group of that name gives an empty string, not an error.
    const int number = pattern.GroupNumber(name);
    if (number < 0) return {};
    return DecodeHtmlEntities(matches.Group(text, n, number));
}

}  // namespace

DescribedSite::DescribedSite(SiteRules rules)
    : rules_(std::move(rules)), patterns_(std::make_shared<Patterns>()) {
    patterns_->rows = CompileOrNothing(rules_.rows);
    patterns_->share = CompileOrNothing(rules_.share);
    patterns_->lastPage = CompileOrNothing(rules_.lastPage);
    // Case-insensitive http(s), magnet and ed2k links, each running up to whitespace, a quote or
    // an angle bracket. Used only when the rules give no share pattern.
    patterns_->shareLinks = CompileOrNothing("(?i)(?:https?://|magnet:|ed2k://)[^\\s\"'<>]+");
}

SourceAbilities DescribedSite::Abilities() const {
    SourceAbilities abilities;
    abilities.pages = true;
    // Detail pages exist only when row links are not shares themselves.
    abilities.detailPages = !rules_.linkIsShare;
    return abilities;
}

namespace {

ReadPage ReadResultPage(const DescribedSite::Patterns& patterns, const SiteRules& rules,
                        const std::u16string& text, const std::string& pageUrl) {
    ReadPage read;
    // With no rows pattern, the end is Failed, which Search and Health report as the over-limit
    // message.
    if (!patterns.rows) {
        read.end = RuleMatches::End::Failed;
        return read;
    }
    const RulePattern& rows = *patterns.rows;
    const RuleMatches matches = rows.MatchAll(text);
    read.end = matches.Ending();
    // A match run stopped by its limits returns no rows at all, only the ending.
    if (!matches.ok()) return read;
    const int title = rows.GroupNumber("title");
    const int link = rows.GroupNumber("link");
    const int time = rows.GroupNumber("time");
    const int member = rows.GroupNumber("member");
    read.rows.reserve(matches.Count());
    for (std::size_t n = 0; n < matches.Count(); ++n) {
        MatchedRow row;
        row.title = PlainTextOfHtml(matches.Group(text, n, title));
        const std::string written = DecodeHtmlEntities(matches.Group(text, n, link));
        row.linkGiven = !written.empty();
        // Relative links resolve against the final address after redirects. A link that will not
        // resolve is kept as an empty string.
        row.link = ResolveLink(pageUrl, written).value_or(std::string());
        row.code = GroupText(rows, matches, text, n, "code");
        // Without a time group, timeMs stays 0, which Health counts as no time.
        if (time >= 0) row.timeMs = TimeMsOfDate(Utf16ToUtf8(matches.Group(text, n, time)));
        if (member >= 0) {
            const std::string memberLink = DecodeHtmlEntities(matches.Group(text, n, member));
            // A member link is kept only when it resolves to http(s).
            if (std::optional<std::string> resolved = ResolveLink(pageUrl, memberLink);
                resolved && IsHttpLink(*resolved)) {
                row.member = std::move(*resolved);
            }
        }
        read.rows.push_back(std::move(row));
    }
    if (patterns.lastPage) {
        const RulePattern& last = *patterns.lastPage;
        // If this match hits its limits, the ending replaces Done even though rows were read, so
        // Search rejects the whole page.
        const RuleMatches found = last.MatchFirst(text);
        if (!found.ok()) {
            read.end = found.Ending();
            return read;
        }
        if (found.Count() > 0) {
            // Accepts 1 to 9 digits and nothing else, which keeps the value within int. Anything
            // else gives -1.
            const auto number = [&](const char* name) -> long long {
                const std::string digits = Utf16ToUtf8(found.Group(text, 0, last.GroupNumber(name)));
                if (digits.empty() || digits.size() > 9 ||
                    digits.find_first_not_of("0123456789") != std::string::npos) {
                    return -1;
                }
                return std::stoll(digits);
            };
            // A pages group takes precedence. Otherwise a row count is rounded up to pages: 38
            // rows with pageSize 10 give 4.
            if (const long long pages = number("pages"); pages >= 0) {
                read.lastPage = static_cast<int>(pages);
                read.lastPageMatched = true;
            } else if (const long long count = number("count"); count >= 0) {
                read.lastPage = static_cast<int>((count + rules.pageSize - 1) / rules.pageSize);
                read.lastPageMatched = true;
            }
        }
    }
    return read;
}

}  // namespace

// `page` is 1-based. "{page}" becomes firstPage + page - 1, so a site counting from 0 gets "1" for
// page 2. The result must resolve against the root to an http(s) address.
std::optional<std::string> DescribedSite::SearchUrl(const std::string& keyword, int page) const {
    const std::optional<std::string> encoded = EncodedKeyword(keyword, rules_.encoding);
    if (!encoded) return std::nullopt;
    std::string relative = rules_.search;
    ReplaceAll(relative, "{keyword}", *encoded);
    ReplaceAll(relative, "{page}", std::to_string(rules_.firstPage + page - 1));
    std::optional<std::string> url = ResolveLink(rules_.root, relative);
    if (!url || !IsHttpLink(*url)) return std::nullopt;
    return url;
}

SourceAnswer DescribedSite::Search(const SourceQuery& query, HttpExchange& exchange,
                                   CancelToken* cancel) {
    SourceAnswer answer;
    // Page numbers below 1 are read as page 1.
    const int pageNumber = std::max(query.page, 1);
    const std::optional<std::string> url = SearchUrl(query.keyword, pageNumber);
    if (!url) {
        answer.error = "搜索内容中有网站无法接收的字符";
        return answer;
    }
    LoadedPage page = LoadPage(*url, rules_.encoding, exchange, cancel, query.proxy, query.wait);
    if (!page.ok) {
        answer.error = std::move(page.error);
        return answer;
    }
    answer.cut = page.cut;
    const ReadPage read = ReadResultPage(*patterns_, rules_, page.text, page.url);
    if (read.end != RuleMatches::End::Done) {
        answer.error = kOverLimit;
        return answer;
    }
    // An empty first page means the rows pattern no longer fits the site. An empty later page just
    // ends the results.
    if (read.rows.empty() && pageNumber == 1) {
        answer.error = std::string(kRowsMatchNothing) + "（规则可能已失效）";
        return answer;
    }
    for (const MatchedRow& matched : read.rows) {
        // Rows without a title or a link group are skipped without being counted as dropped.
        if (matched.title.empty() || !matched.linkGiven) continue;
        SourceRow row;
        row.title = matched.title;
        if (rules_.linkIsShare) {
            // The share must pass ShareLinkOf. The rule's code group, converted to CP936, is used
            // first, and the code carried in the link is the fallback.
            const std::optional<std::string> share = ShareLinkOf(matched.link);
            if (matched.link.empty() || !share) {
                ++answer.droppedLinks;
                continue;
            }
            row.shareLink = *share;
            row.item = row.shareLink;
            row.code = Utf8ToCp936(matched.code);
            if (row.code.empty()) row.code = CodeInLink(row.shareLink);
            row.cloud = CloudOfLink(row.shareLink).id;
        } else {
            // Detail links must be http(s); any other scheme is counted as dropped.
            if (!IsHttpLink(matched.link)) {
                ++answer.droppedLinks;
                continue;
            }
            row.detailLink = matched.link;
            row.item = row.detailLink;
        }
        row.timeMs = matched.timeMs;
        row.origin = matched.member;
        answer.rows.push_back(std::move(row));
    }
    answer.ok = true;
    // A matched last page decides `morePages`: page 4 of 4 gives false. Without one, any row
    // matched before filtering suggests another page.
    if (read.lastPageMatched) {
        answer.lastPage = read.lastPage;
        answer.morePages = pageNumber < read.lastPage;
    } else {
        answer.morePages = !read.rows.empty();
    }
    return answer;
}

DetailPage DescribedSite::ResolveShare(const Text& url, HttpExchange& exchange,
                                       CancelToken* cancel, const ProxyChoice& proxy) {
    // Detail pages get a fixed 30-second deadline, unlike searches, which use the query's wait.
    LoadedPage loaded =
        LoadPage(url, rules_.encoding, exchange, cancel, proxy, std::chrono::milliseconds{30000});
    FetchedPage page;
    page.ok = loaded.ok;
    page.errorText = loaded.errorText;
    page.errorDetail = loaded.errorDetail;
    page.statusLine = loaded.statusLine;
    // A failed load still becomes a DetailPage, carrying the status text and no link.
    if (!loaded.ok) return DetailPageOf(page, {}, {});
    const std::u16string& text = loaded.text;
    std::string link;
    std::string code;
    if (patterns_->share) {
        const RulePattern& share = *patterns_->share;
        const RuleMatches found = share.MatchFirst(text);
        if (!found.ok()) {
            page.ok = false;
            page.errorText = Utf8ToCp936(kOverLimit);
            return DetailPageOf(page, {}, {});
        }
        // With no match, the link stays empty and the page reports no share link.
        if (found.Count() > 0) {
            link = DecodeHtmlEntities(found.Group(text, 0, share.GroupNumber("link")));
            code = GroupText(share, found, text, 0, "code");
        }
    } else if (patterns_->shareLinks) {
        // The first link the cloud rules know; "other" is any link at all.
        RuleLimits limits;
        const RuleMatches found = patterns_->shareLinks->MatchAll(text, limits);
        for (std::size_t n = 0; n < found.Count(); ++n) {
            const std::string candidate = DecodeHtmlEntities(found.Group(text, n, 0));
            if (CloudOfLink(candidate).id != "other") {
                link = candidate;
                break;
            }
        }
    }
    Text shareLink;
    // The link resolves against the detail page's final address and must pass ShareLinkOf.
    // Otherwise shareLink stays empty.
    if (!link.empty()) {
        const std::optional<std::string> resolved = ResolveLink(loaded.url, link);
        if (resolved) {
            if (const std::optional<std::string> safe = ShareLinkOf(*resolved)) shareLink = *safe;
        }
    }
    // The page text is searched for a code only when the rule's code group gave none.
    Text textCode = code.empty() ? CodeInText(text) : Text();
    DetailPage detail = DetailPageOf(page, shareLink, std::move(textCode));
    // The override needs a share link, since the open link is built from it.
    if (!code.empty() && !detail.shareLink.empty()) {
        // The rule's own code group says more than any marker.
        detail.code = Utf8ToCp936(code);
        detail.openLink = LinkToOpen(detail.shareLink, detail.code);
    }
    return detail;
}

SourceHealth DescribedSite::Health(const ProxyChoice& proxy, HttpExchange& exchange,
                                   CancelToken* cancel) {
    SourceHealth health;
    // The probe keyword always uses the first page and the 15-second health wait.
    const std::optional<std::string> url = SearchUrl(rules_.probe, 1);
    if (!url) {
        health.detail = "probe 中有网站无法接收的字符";
        return health;
    }
    const LoadedPage page = LoadPage(*url, rules_.encoding, exchange, cancel, proxy, kHealthWait);
    if (!page.ok) {
        health.detail = "连接失败：" + page.error;
        return health;
    }
    const ReadPage read = ReadResultPage(*patterns_, rules_, page.text, page.url);
    if (read.end != RuleMatches::End::Done) {
        health.detail = kOverLimit;
        return health;
    }
    if (read.rows.empty()) {
        health.detail = kRowsMatchNothing;
        return health;
    }
    int titles = 0, links = 0, codes = 0, times = 0, members = 0;
    for (std::size_t n = 0; n < read.rows.size(); ++n) {
        const MatchedRow& row = read.rows[n];
        const std::string line = "第 " + std::to_string(n + 1) + " 行没有 ";
        // Fails on the first row, counted from 1, that lacks a title or a resolved link, so titles
        // and links end up equal to the row count.
        if (row.title.empty()) {
            health.detail = line + "title";
            return health;
        }
        if (row.link.empty()) {
            health.detail = line + "link";
            return health;
        }
        ++titles;
        ++links;
        codes += row.code.empty() ? 0 : 1;
        times += row.timeMs != 0 ? 1 : 0;
        members += row.member.empty() ? 0 : 1;
    }
    // A lastPage rule that is present must match on the probe page.
    if (!rules_.lastPage.empty() && !read.lastPageMatched) {
        health.detail = "lastPage 没有匹配";
        return health;
    }
    if (!rules_.linkIsShare) {
        // Only the first row's detail page is loaded, to check that it opens and yields a share
        // link.
        const DetailPage detail = ResolveShare(read.rows.front().link, exchange, cancel, proxy);
        if (!detail.ok) {
            health.detail = "详情页打不开：" + Cp936ToUtf8(detail.errorText);
            return health;
        }
        if (detail.shareLink.empty()) {
            health.detail = "详情页没有找到分享链接";
            return health;
        }
    }
    // Rows were read, so the rows pattern exists; without it ReadResultPage would have returned
    // Failed.
    const RulePattern& rows = *patterns_->rows;
    std::string counts = "正常：" + std::to_string(read.rows.size()) + " 行，标题 " +
                         std::to_string(titles) + "、链接 " + std::to_string(links);
    // Code, time and member counts appear only for groups the rows rule defines.
    if (rows.HasGroup("code")) counts += "、提取码 " + std::to_string(codes);
    if (rows.HasGroup("time")) counts += "、时间 " + std::to_string(times);
    if (rows.HasGroup("member")) counts += "、发布者 " + std::to_string(members);
    if (read.lastPageMatched) counts += "，末页 " + std::to_string(read.lastPage);
    health.state = SourceHealth::State::Ok;
    health.detail = counts;
    return health;
}

}  // namespace trevolin
