// The layout numbers of the program's look that the window and several views share, in
// pixels. A number that only one view uses stays in that view.
#pragma once

namespace AppMetrics
{
// The main window's size when it opens.
inline constexpr int windowWidth = 1100;
inline constexpr int windowHeight = 680;
// The smallest size the window's content can be made: every view and overlay shows there each
// control of the first size with three quarters of its width and height at least (a knob's dial as
// drawn), with a notice of the last set action too. The plug-in browser's header row decides the
// width; the perform view's knobs the height, as they must still give a one-line notice its room
// from three quarters of their first size.
inline constexpr int minimumWindowWidth = 1000;
inline constexpr int minimumWindowHeight = 658;

// The mode rail along the window's left edge; the views fill the rest of the window.
inline constexpr int railWidth = 78;
// The scroll bars of the rail and of the views' page, where the window is smaller than its smallest
// size or a view lists more than the window holds: thin, beside them.
inline constexpr int scrollBarThickness = 8;

// The header row of the perform and edit views: a badge (the track's monogram, the edited
// plug-in's badge) centred in a square column on the left, a gap, then the title.
inline constexpr int viewHeaderHeight = 46;
inline constexpr int badgeColumn = 46;
inline constexpr int badgeGap = 12;
inline constexpr float badgeCorner = 9.0f;

// The studio's workspaces: their inset from the view's edges, and the transport strip along
// their top with the gap below it.
inline constexpr int workspaceInsetX = 16;
inline constexpr int workspaceInsetY = 12;
inline constexpr int transportHeight = 28;
inline constexpr int transportGap = 8;
} // namespace AppMetrics
