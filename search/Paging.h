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

// Search and paging URLs, and which page the newest load asked for. A search
// shows page 1, next page the page after the one asked for last, a jump page
// n. The URL prefix switches to its "r=0" form at the first next page and
// keeps it for good.
class Paging {
public:
    explicit Paging(Text siteRoot);

    [[nodiscard]] const Text& SearchUrlPrefix() const { return prefix_; }
    [[nodiscard]] int CurrentPage() const { return currentPage_; }

    PageRequest Search(const Text& keyword);
    // Empty before anything was loaded: there is no page to go on from.
    std::optional<PageRequest> NextPage(const Text& keyword);
    // Empty when the page box holds no number of 1 or more.
    std::optional<PageRequest> Jump(const Text& keyword, const Text& pageBoxText);

private:
    [[nodiscard]] Text PagedUrl(const Text& keyword, int zeroBasedPage) const;

    Text siteRoot_;
    Text prefix_;
    int currentPage_ = 0;  // 0 until the first load
};

}  // namespace trevolin
