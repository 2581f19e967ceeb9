#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the window's dialogs: JUCE's own, but with the alert icon drawn whole
// inside the dialog (the stock one is cut by the dialog's top-left corner).
class DialogLook : public juce::LookAndFeel_V4
{
  public:
    static constexpr int kIconSize = 48, kIconMargin = 16;
    // The icon's square in a dialog of `bounds`.
    static juce::Rectangle<int> IconArea(juce::Rectangle<int> bounds);

    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                      const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout) override;
};
