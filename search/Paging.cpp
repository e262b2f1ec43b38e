#include "search/Paging.h"

#include <limits>

#include "text/TextOps.h"
#include "web/UrlEscape.h"

namespace trevolin {

Text PercentEncodeKeyword(const Text& keyword) { return PercentEncode(keyword); }

Paging::Paging(Text siteRoot)
    : siteRoot_(std::move(siteRoot)), prefix_(siteRoot_ + "search.asp?wd=") {}

void Paging::SetSiteRoot(Text siteRoot) {
    siteRoot_ = std::move(siteRoot);
    prefix_ = siteRoot_ + (pagedPrefix_ ? "search.asp?r=0&wd=" : "search.asp?wd=");
}

PageRequest Paging::Search(const Text& keyword) {
    lastAsked_ = 1;
    return PageRequest{prefix_ + PercentEncodeKeyword(keyword), 1};
}

std::optional<PageRequest> Paging::NextPage(const Text& keyword) {
    if (lastAsked_ == 0) return std::nullopt;
    pagedPrefix_ = true;
    prefix_ = siteRoot_ + "search.asp?r=0&wd=";
    const int from = shownPage_ > 0 ? shownPage_ : lastAsked_;
    // The URL counts pages from 0, so the page after page n is n. There is
    // no page after the largest number a page can have.
    const int page = from < std::numeric_limits<int>::max() ? from + 1 : from;
    lastAsked_ = page;
    return PageRequest{PagedUrl(keyword, page - 1), page};
}

std::optional<PageRequest> Paging::Jump(const Text& keyword, const Text& pageBoxText) {
    const int page = TextToInteger(pageBoxText);
    if (page < 1) return std::nullopt;
    lastAsked_ = page;
    return PageRequest{PagedUrl(keyword, page - 1), page};
}

Text Paging::PagedUrl(const Text& keyword, int zeroBasedPage) const {
    return prefix_ + PercentEncodeKeyword(keyword) + "&p=&page=" + IntegerToText(zeroBasedPage);
}

}  // namespace trevolin
