#pragma once

// Where MemberWindow stands beside SearchWindow. Its own place is right of
// SearchWindow, 375 pixels past its own width from SearchWindow's left edge,
// tops level; where that would leave the screen's available area it docks on
// SearchWindow's left side, and where neither fits it stays inside the area,
// overlapping SearchWindow if it must. Every rectangle is a window's frame
// (title bar and borders included), in the desktop's coordinates.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace trevolin {

// MemberWindow's left edge is SearchWindow's left edge plus MemberWindow's
// own width plus this: 717 pixels with the layout's widths, which leaves 11
// pixels between the two windows.
inline constexpr int kDockOffsetPastMemberWidth = 375;
// Between MemberWindow's right edge and SearchWindow's left edge when it docks
// on the left: the same gap as on the right.
inline constexpr int kDockGapOnTheLeft = 11;

// The top-left corner of MemberWindow's frame of `memberSize` beside a
// SearchWindow whose frame is `searchFrame`, on a screen whose available area
// (without panels) is `available`. A SearchWindow enlarged by `widened`
// pixels past its default width pushes the right side's place as far: the
// gap between the windows stays as wide.
[[nodiscard]] QPoint MemberDockPlace(const QRect& searchFrame, QSize memberSize,
                                     const QRect& available, int widened = 0);

}  // namespace trevolin
