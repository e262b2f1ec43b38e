#include "cli/PageSpan.h"

#include <algorithm>

#include "search/ResultPage.h"

namespace trevolin {

PagesToAsk::PagesToAsk(int first, int pages)
    : wanted_(std::int64_t{first} + pages - 1), askedTo_(first) {}

PageSpan PagesToAsk::AfterPage(const Text& countText) {
    lastPage_ = RaisedLastPage(lastPage_, countText);
    // lastPage_ is an int, so `to` is one too, even where the sum is not.
    const std::int64_t to = std::min<std::int64_t>(wanted_, lastPage_);
    if (to <= askedTo_) return {};
    const PageSpan span{askedTo_ + 1, static_cast<int>(to)};
    askedTo_ = span.to;
    return span;
}

}  // namespace trevolin
