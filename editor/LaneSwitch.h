#pragma once

#include "VComponent.h"

// A lane's on/off switch in the corner of its panel: a small power mark in the lane's
// colour while the lane is on, grey while it is off. A click toggles it (one complete
// change, reported to the owner), as do Enter and space while it has the keys.
class LaneSwitch : public VSingleValueComponent
{
  public:
    LaneSwitch();

    juce::Colour colour = juce::Colours::white;

    bool isOn() const { return value >= 0.5f; }
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

  private:
    void toggle();
};
