#include "cli/PageSpan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace trevolin {

PageSpan PagesAfterFirst(int first, int pages, const Text& countText) {
    if (first >= std::numeric_limits<int>::max()) return {};  // no page has a later number
    const std::int64_t wanted = std::int64_t{first} + pages - 1;
    const std::int64_t last = std::min<std::int64_t>(wanted, LastPageOfCount(countText));
    return {first + 1, static_cast<int>(std::max<std::int64_t>(last, first))};
}

}  // namespace trevolin
