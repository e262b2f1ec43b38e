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

Text LoadShareLink(const Text& siteRoot, const Text& detailLink, CancelToken* cancel,
                   const ProxyChoice& proxy) {
    const Text url = siteRoot + detailLink;
    WebAccessArgs args{.Proxy = ProxyFor(proxy, url), .Cancel = cancel};
    return ShareLinkOf(WebAccess(url, args));
}

std::vector<MemberShare> LoadMemberShares(const Text& siteRoot, const Text& memberLink,
                                          CancelToken* cancel, const ProxyChoice& proxy) {
    const Text url = siteRoot + memberLink;
    WebAccessArgs args{.Proxy = ProxyFor(proxy, url), .Cancel = cancel};
    return SharesOf(WebAccess(url, args));
}

}  // namespace trevolin
