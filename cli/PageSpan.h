#pragma once

// Which result pages --pages asks for, as the pages' counts come.

#include <cstdint>

#include "text/Text.h"

namespace trevolin {

// Pages `from` to `to`; none when `to` is below `from`.
struct PageSpan {
    int from = 0;
    int to = -1;
    [[nodiscard]] int Size() const { return to >= from ? to - from + 1 : 0; }
};

// The pages a run asking for `pages` pages from `first` loads: `first` alone
// and whatever its count, then the others up to first + pages - 1, never past
// the last page known. That is the last page the counts of the pages that
// came whole give (RaisedLastPage): the first page's count decides, and a
// later page's count may raise it and so let further pages be asked for.
class PagesToAsk {
  public:
    PagesToAsk(int first, int pages);
    // A page came whole with `countText`: the pages not asked for before that
    // the run asks for now.
    [[nodiscard]] PageSpan AfterPage(const Text& countText);

  private:
    std::int64_t wanted_;  // the last page the run would ever ask for
    int askedTo_;          // every page from the first to this one was asked for
    int lastPage_ = 0;     // the last page known so far
};

}  // namespace trevolin
