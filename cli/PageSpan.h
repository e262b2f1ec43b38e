#pragma once

// Which result pages --pages asks for.

#include "search/ResultPage.h"
#include "text/Text.h"

namespace trevolin {

// The pages after `first` that a run asking for `pages` pages from it loads,
// given the first page's count text: up to first + pages - 1, never past the
// last page. `first` itself was loaded whatever the count.
struct PageSpan {
    int from = 0;
    int to = -1;  // below `from` when there are none
    [[nodiscard]] int Size() const { return to >= from ? to - from + 1 : 0; }
};
[[nodiscard]] PageSpan PagesAfterFirst(int first, int pages, const Text& countText);

}  // namespace trevolin
