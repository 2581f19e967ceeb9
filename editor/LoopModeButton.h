#pragma once

#include "VComponent.h"

// The loop mode in the window's top left corner, above the BEATS column: a pill that names
// the mode (Song, Restart, Free); a click opens the three to choose from, the arrows step
// through them while it has the keys. Each choice is one complete change for the host.
class LoopModeButton : public VSingleValueComponent
{
  public:
    LoopModeButton();

    int mode() const; // 0 Song, 1 Restart, 2 Free
    void choose(int newMode);

    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}
};
