#pragma once

// Where each control of the search window stands for a client area of a given
// size. At the least size, which is also the default, every place is the
// layout's own. Extra width and height go to the group box and the result
// list: the controls above the list keep their places from the top, those
// below it their distance from the bottom. A filter bar, while one is shown,
// sits between the search row and the list, which gives up its height.

#include <QRect>
#include <QSize>

namespace trevolin {

// The client area of the layout; a title bar of about 25 pixels makes the
// 706 x 371 outer size.
inline constexpr QSize kSearchLayoutSize{706, 346};

struct SearchLayout {
    QRect group;  // in the window; everything below is in the group box
    QRect keywordLabel;
    QRect keywordBox;
    QRect searchButton;
    QRect filterBar;  // empty while no bar is shown
    QRect list;
    QRect clock;
    QRect count;
    QRect jumpLabel;
    QRect pageBox;
    QRect pageUnit;
    QRect jumpButton;
    QRect pageLabel;
    QRect nextButton;
    QRect contactLink;
    QRect groupLink;
};

// The places for a client area of `client` (taken as kSearchLayoutSize where
// it is smaller) with a filter bar `barHeight` pixels high (none for 0).
[[nodiscard]] SearchLayout LayOutSearchWindow(QSize client, int barHeight);

}  // namespace trevolin
