#pragma once

#include <optional>

#include "text/Text.h"

namespace trevolin {

// The keyword's code page 936 bytes percent-encoded; ASCII letters, digits
// and "-._~" stay as they are.
[[nodiscard]] Text PercentEncodeKeyword(const Text& keyword);

struct PageRequest {
    Text url;
    int page = 1;  // counted from 1, as the page label shows it
};

// Search and paging URLs. A search asks for page 1, a jump for page n, and
// next page for the page after the one shown: clicks made while a page is
// still loading go on from what the user sees, never from a page that was
// asked for and not shown yet. The URL prefix switches to its "r=0" form at
// the first next page and keeps it for good.
class Paging {
public:
    explicit Paging(Text siteRoot);

    // The site of the requests from now on; the page numbers go on as they were.
    void SetSiteRoot(Text siteRoot);

    [[nodiscard]] const Text& SearchUrlPrefix() const { return prefix_; }
    // The page whose rows are listed; 0 before any page was shown.
    [[nodiscard]] int ShownPage() const { return shownPage_; }
    // A load of `page` has finished and its rows are listed.
    void Shown(int page) { shownPage_ = page; }

    PageRequest Search(const Text& keyword);
    // Empty before any search or jump: there is no page to go on from. While
    // the first one is still loading, it goes on from the page asked for.
    std::optional<PageRequest> NextPage(const Text& keyword);
    // Empty when the page box holds no number of 1 or more.
    std::optional<PageRequest> Jump(const Text& keyword, const Text& pageBoxText);

private:
    [[nodiscard]] Text PagedUrl(const Text& keyword, int zeroBasedPage) const;

    Text siteRoot_;
    Text prefix_;
    bool pagedPrefix_ = false;  // the "r=0" form, from the first next page on
    int shownPage_ = 0;
    int lastAsked_ = 0;  // the page of the newest request; 0 until the first
};

}  // namespace trevolin
