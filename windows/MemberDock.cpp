#include "windows/MemberDock.h"

#include <algorithm>

namespace trevolin {
namespace {

// `wanted` moved so that `size` pixels from it lie within the `areaSize`
// pixels from `first`; `first` when the area is smaller than that.
int Within(int wanted, int size, int first, int areaSize) {
    return std::max(first, std::min(wanted, first + areaSize - size));
}

}  // namespace

QPoint MemberDockPlace(const QRect& searchFrame, QSize memberSize, const QRect& available,
                       int widened, int titleBarHeight) {
    const int right = searchFrame.x() + memberSize.width() + kDockOffsetPastMemberWidth + widened;
    const int left = searchFrame.x() - kDockGapOnTheLeft - memberSize.width();
    const int top = searchFrame.y();
    if (available.isEmpty()) return {right, top};  // no screen to keep to
    const auto fits = [&](int x, int y) {
        return available.contains(QRect(QPoint(x, y), memberSize));
    };
    if (fits(right, top)) return {right, top};
    if (fits(left, top)) return {left, top};
    // Neither side fits whole: a side that fits across keeps the window
    // beside SearchWindow and only its top moves; otherwise it is pushed
    // inside the area from the right side's place.
    const auto fitsAcross = [&](int x) {
        return x >= available.left() && x + memberSize.width() - 1 <= available.right();
    };
    const int x = Within(fitsAcross(right) || !fitsAcross(left) ? right : left, memberSize.width(),
                         available.x(), available.width());
    const int y = Within(top, memberSize.height(), available.y(), available.height());
    // Pushed inside, it may lie over SearchWindow, but not over its title bar.
    const QRect titleBar(
        searchFrame.topLeft(),
        QSize(searchFrame.width(), std::max(titleBarHeight, kLeastTitleBarHeight)));
    if (!QRect(QPoint(x, y), memberSize).intersects(titleBar)) return {x, y};
    const auto fitsDown = [&](int at) {
        return at >= available.top() && at + memberSize.height() - 1 <= available.bottom();
    };
    const int belowTitleBar = titleBar.bottom() + 1;
    const int aboveSearch = searchFrame.top() - memberSize.height();
    if (!fitsDown(belowTitleBar) && fitsDown(aboveSearch)) return {x, aboveSearch};
    return {x, belowTitleBar};
}

}  // namespace trevolin
