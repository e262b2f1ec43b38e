#include "member/MemberPages.h"

#include <memory>

#include "regex/RegexMatcher.h"
#include "shares/Clouds.h"
#include "shares/ExtractionCode.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/CurlExchange.h"
#include "web/PageFetch.h"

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

Text ShareLinkOf(std::u16string detailPage) {
    RegexMatcher matcher;
    matcher.Create(DetailLinkPattern(),
                   std::make_shared<const std::u16string>(std::move(detailPage)));
    return Utf16ToCp936(matcher.SubmatchView(1, 1));
}

std::vector<MemberShare> SharesOf(std::u16string memberPage) {
    RegexMatcher matcher;
    matcher.Create(ShareItemPattern(),
                   std::make_shared<const std::u16string>(std::move(memberPage)));
    std::vector<MemberShare> shares;
    const int count = matcher.MatchCount();
    for (int i = 1; i <= count - kLeadingItems; ++i) {
        // The groups are not read: name and link are cut out of the whole item.
        const std::u16string_view item = matcher.MatchView(i + kLeadingItems);
        shares.push_back(
            MemberShare{std::u16string(TextBetween(item, u"\">", u"</a></li>")),
                        std::u16string(TextBetween(item, u"<li><a href=\"", u"\" title="))});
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

DetailPage DetailPageOf(FetchedPage& page, Text shareLink, Text textCode) {
    DetailPage detail{page.ok, std::move(page.errorText), std::move(page.errorDetail),
                      std::move(shareLink)};
    if (detail.shareLink.empty()) return detail;
    detail.code = CodeInLink(detail.shareLink);
    if (detail.code.empty()) detail.code = std::move(textCode);
    detail.cloud = CloudOfLink(detail.shareLink).id;
    detail.openLink = LinkToOpen(detail.shareLink, detail.code);
    return detail;
}

DetailPage LoadDetailPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    CurlExchange exchange;
    return LoadDetailPage(url, exchange, cancel, proxy);
}

DetailPage LoadDetailPage(const Text& url, HttpExchange& exchange, CancelToken* cancel,
                          const ProxyChoice& proxy) {
    FetchedPage page = FetchPage(url, exchange, cancel, proxy);
    // The code is read before the link match takes the page's text over.
    Text textCode = CodeInText(page.text);
    Text shareLink = ShareLinkOf(std::move(page.text));
    return DetailPageOf(page, std::move(shareLink), std::move(textCode));
}

MemberPage LoadMemberPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    CurlExchange exchange;
    return LoadMemberPage(url, exchange, cancel, proxy);
}

MemberPage LoadMemberPage(const Text& url, HttpExchange& exchange, CancelToken* cancel,
                          const ProxyChoice& proxy) {
    FetchedPage page = FetchPage(url, exchange, cancel, proxy);
    return MemberPage{page.ok, std::move(page.errorText), std::move(page.errorDetail),
                      SharesOf(std::move(page.text))};
}

}  // namespace trevolin
