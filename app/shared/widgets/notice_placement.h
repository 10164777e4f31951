// Where the short notices at the bottom of a window stand: above every bar that a page keeps at
// the bottom for the driver's input (the shell's tab bar, a chat room's composer), never on it.
// A bar says so once (markNoticeFloor); a notice is placed through placeNotice and keeps its
// place while bars appear, disappear or move and while the window changes its size.
#pragma once

class QWidget;

namespace korvanta::notice_placement {

// The gap between a notice and the bar under it (or the window's bottom edge), and the margin
// at the sides.
inline constexpr int kGap = 16;
inline constexpr int kSideMargin = 16;

// Notices in `bar`'s window stand above `bar` while it is shown.
void markNoticeFloor(QWidget* bar);

// The lowest line, in the window's coordinates, that a notice may reach: the top of the highest
// shown floor bar, else the window's bottom edge.
int noticeFloor(const QWidget* window);

// Lays `notice` (a direct child of its window) at the bottom of the window, kGap above the floor,
// across the window less kSideMargin at each side but no wider than the reading column (centred
// on a wide window), and keeps it there.
void placeNotice(QWidget* notice);

}  // namespace korvanta::notice_placement
