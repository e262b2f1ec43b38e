#include "member/MemberPages.h"

#include "regex/RegexMatcher.h"
#include "text/TextOps.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

constexpr int kLeadingItems = 5;  // the site's own navigation items

}  // namespace

const Text& DetailLinkPattern() {
    static const Text pattern = "<div align=\"center\">\r\n\t\t\t\t\t\t<a href=\"(.*?)\"";
    return pattern;
}

const Text& ShareItemPattern() {
    static const Text pattern = "<li><a href=\"(.*?)\" title=\"(.*?)\">(.*?)</a></li>";
    return pattern;
}

Text ShareLinkOf(const Text& detailPage) {
    RegexMatcher matcher;
    matcher.Create(DetailLinkPattern(), detailPage);
    return matcher.SubmatchText(1, 1);
}

std::vector<MemberShare> SharesOf(const Text& memberPage) {
    RegexMatcher matcher;
    matcher.Create(ShareItemPattern(), memberPage);
    std::vector<MemberShare> shares;
    const int count = matcher.MatchCount();
    for (int i = 1; i <= count - kLeadingItems; ++i) {
        const Text item = matcher.MatchText(i + kLeadingItems);
        shares.push_back(MemberShare{TextBetween(item, "\">", "</a></li>"),
                                     TextBetween(item, "<li><a href=\"", "\" title=")});
    }
    return shares;
}

bool IsWebLink(const Text& link) {
    std::size_t hostStart = 0;
    if (CompareText(TextLeft(link, 7), "http://", false) == 0) {
        hostStart = 7;
    } else if (CompareText(TextLeft(link, 8), "https://", false) == 0) {
        hostStart = 8;
    } else {
        return false;
    }
    for (unsigned char c : link) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    // A host must follow: not "http:///path" nor "http://?x".
    return hostStart < link.size() && link[hostStart] != '/' && link[hostStart] != '?' &&
           link[hostStart] != '#';
}

namespace {

// The page's text when the site answered with a 2xx status, else why not.
struct Fetched {
    bool ok = false;
    Text errorText;
    Text body;
};

Fetched Fetch(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    WebAccessArgs args{.Proxy = ProxyFor(proxy, url), .Cancel = cancel};
    Fetched page;
    page.body = WebAccess(url, args);
    page.ok = args.StatusCode >= 200 && args.StatusCode <= 299;
    if (!page.ok) page.errorText = args.ErrorText;
    return page;
}

}  // namespace

DetailPage LoadDetailPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    Fetched page = Fetch(url, cancel, proxy);
    return DetailPage{page.ok, std::move(page.errorText), ShareLinkOf(page.body)};
}

MemberPage LoadMemberPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    Fetched page = Fetch(url, cancel, proxy);
    return MemberPage{page.ok, std::move(page.errorText), SharesOf(page.body)};
}

}  // namespace trevolin
