#pragma once

#include "StandaloneTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The standalone app's transport in the window's bottom row: a play/stop button and a
// tempo field (drag it up or down, or double-click and type). Plug-in formats never show
// it: there the host's transport rules.
class StandaloneBar : public juce::Component
{
  public:
    explicit StandaloneBar(StandaloneTransport& transportToDrive);

    // Called after every change the user makes, so the owner can remember it.
    std::function<void()> onChange;

    // Shows the transport's state (after the owner restored a remembered one).
    void refresh();

    void resized() override;

    juce::TextButton playButton;
    juce::Slider tempoField;

  private:
    StandaloneTransport& transport;
};
