#include "cli/PageSpan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "text/TextOps.h"

namespace trevolin {

int LastPageOfCount(const Text& countText) {
    const double pages = std::ceil(TextToNumber(countText));
    if (!(pages >= 1)) return 0;  // NaN too
    constexpr double kMost = std::numeric_limits<int>::max();
    return pages >= kMost ? std::numeric_limits<int>::max() : static_cast<int>(pages);
}

PageSpan PagesAfterFirst(int first, int pages, const Text& countText) {
    if (first >= std::numeric_limits<int>::max()) return {};  // no page has a later number
    const std::int64_t wanted = std::int64_t{first} + pages - 1;
    const std::int64_t last = std::min<std::int64_t>(wanted, LastPageOfCount(countText));
    return {first + 1, static_cast<int>(std::max<std::int64_t>(last, first))};
}

}  // namespace trevolin
