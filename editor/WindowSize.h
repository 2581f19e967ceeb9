#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's sizes, offered in two menus (the preset bar's and the curve area's), and
// the largest size that fits a display: a window larger than its screen hides its title
// bar and the controls that could make it smaller again.
namespace WindowSize
{
constexpr int kPercents[] = {75, 100, 125, 150, 200};
constexpr int kSmallest = 75, kLargest = 200;

// Room left for the frame around the window: a host's or the app's title bar and tool bar
// above it, borders at its sides.
constexpr int kFrameWidth = 16, kFrameHeight = 80;

// The largest percentage (75 to 200) of a `width` x `height` layout that fits, frame
// included, into `area`; 75 % when even that does not fit.
int LargestFitting(juce::Rectangle<int> area, int width, int height);

// The usable area of the display showing `c` (the main display while `c` is not on one).
juce::Rectangle<int> UsableArea(const juce::Component& c);

// A "Window size" submenu, its items `firstId` + percent, the current one ticked.
juce::PopupMenu Menu(int currentPercent, int firstId);
// The percentage an item of that menu picks, or 0 when `itemId` is none of its items.
int PercentFor(int itemId, int firstId);
} // namespace WindowSize
