#pragma once

// Where MemberWindow stands beside SearchWindow. Its own place is right of
// SearchWindow, 375 pixels past its own width from SearchWindow's left edge,
// tops level; where that would leave the screen's available area it docks on
// SearchWindow's left side, and where neither fits it stays inside the area,
// overlapping SearchWindow if it must - but never its title bar, which holds
// the window's buttons and is where it is dragged: just below the title bar,
// else just above SearchWindow. Every rectangle is a window's frame (title bar
// and borders included), in the desktop's coordinates.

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
// The least height of SearchWindow's title bar kept free: a platform that
// does not tell the frame's size (before the window manager has framed the
// window, or none at all) gives the frame no title bar.
inline constexpr int kLeastTitleBarHeight = 32;

// The top-left corner of MemberWindow's frame of `memberSize` beside a
// SearchWindow whose frame is `searchFrame`, on a screen whose available area
// (without panels) is `available`. A SearchWindow enlarged by `widened`
// pixels past its default width pushes the right side's place as far: the
// gap between the windows stays as wide. The top `titleBarHeight` pixels of
// `searchFrame`, at least kLeastTitleBarHeight, are its title bar. Where the
// area is too short for MemberWindow both below the title bar and above
// SearchWindow, it goes below the title bar and leaves the area at the bottom.
[[nodiscard]] QPoint MemberDockPlace(const QRect& searchFrame, QSize memberSize,
                                     const QRect& available, int widened = 0,
                                     int titleBarHeight = 0);

}  // namespace trevolin
