#include "WindowSize.h"

#include <cmath>

namespace WindowSize
{

int LargestFitting(juce::Rectangle<int> area, int width, int height)
{
    const double across = static_cast<double>(area.getWidth() - kFrameWidth) / width;
    const double down = static_cast<double>(area.getHeight() - kFrameHeight) / height;
    const int percent = static_cast<int>(std::floor(100.0 * juce::jmin(across, down)));
    return juce::jlimit(kSmallest, kLargest, percent);
}

juce::Rectangle<int> UsableArea(const juce::Component& c)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = c.isOnDesktop() || c.isShowing()
                                                 ? displays.getDisplayForRect(c.getScreenBounds())
                                                 : displays.getPrimaryDisplay();
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    // No display at all (a test without one): nothing limits the size.
    return display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1 << 14, 1 << 14);
}

juce::PopupMenu Menu(int currentPercent, int firstId)
{
    juce::PopupMenu sizes;
    for (const int percent : kPercents)
        sizes.addItem(firstId + percent, juce::String(percent) + " %", true,
                      currentPercent == percent);
    return sizes;
}

int PercentFor(int itemId, int firstId)
{
    for (const int percent : kPercents)
        if (itemId == firstId + percent)
            return percent;
    return 0;
}

} // namespace WindowSize
