#include "windows/SearchLayout.h"

#include <algorithm>

#include "windows/LayoutFont.h"

namespace trevolin {
namespace {

// The list's top edge in the group box, under the search row.
constexpr int kListTop = 58;
constexpr int kListHeight = 186;

}  // namespace

SearchLayout LayOutSearchWindow(QSize client, int barHeight) {
    const int wider = std::max(0, client.width() - kSearchLayoutSize.width());
    const int taller = std::max(0, client.height() - kSearchLayoutSize.height());
    // The bar never takes the whole list.
    const int bar = std::clamp(barHeight, 0, kListHeight + taller);
    // Below the list: the same x, the same distance from the bottom.
    const auto below = [taller](int x, int y, int width, int height) {
        return QRect(x, y + taller, width, height);
    };

    SearchLayout layout;
    layout.group = QRect(2, 4, 702 + wider, 340 + taller);
    layout.keywordLabel = QRect(22, 20, 152, 32);
    layout.keywordBox = QRect(190, 20, 352, 32);
    layout.searchButton = QRect(545, 20, 149, 32);
    const int listWidth = 691 + wider;
    if (bar > 0) layout.filterBar = QRect(3, kListTop, listWidth, bar);
    layout.list = QRect(3, kListTop + bar, listWidth, kListHeight + taller - bar);
    layout.clock = below(14, 251, kClockLabelWidth, 24);
    layout.count = below(14, 276, 191, 34);
    layout.jumpLabel = below(230, 278, 56, 32);
    layout.pageBox = below(302, 276, 40, 32);
    layout.pageUnit = below(358, 276, 16, 34);
    layout.jumpButton = below(382, 276, 32, 32);
    layout.pageLabel = below(424, 276, 163, 32);
    layout.nextButton = below(598, 271, 96, 32);
    layout.contactLink = below(18, 314, 96, 16);
    layout.groupLink = below(127, 314, 176, 16);
    return layout;
}

}  // namespace trevolin
