#pragma once

#include "VComponent.h"
#include "VSwitchButton.h"
#include "WBUICallback.h"

#include <array>
#include <vector>

// The off and on image of one radio button.
struct VRadioButtonImages
{
    Artwork off;
    Artwork on;
};

// A row or column of image switches of which exactly one is on: one choice among
// `count` (2 to 10). Towards its owner it is one control with a normalised value,
// index / (count - 1); towards its buttons it is their callback.
class VRadioButtons : public VSingleValueComponent, public WBUICallback
{
  public:
    static constexpr int kCapacity = 10;

    // Builds the group: one button per image pair, laid out from (x, y) with `spacing`
    // after each, the button nearest `initialValue` on. Reports nothing.
    void setup(std::vector<VRadioButtonImages> images, int x, int y, int id, float initialValue,
               WBUICallback* owner);

    // Lights the button at `index` without reporting; indices outside the group are
    // ignored.
    void setSelectedId(int index);

    VRadioButtons()
    {
        paramId = 0;
        takeKeyboardFocus();
    }

    // Lights the button nearest the value (through the owner's remap); reports nothing.
    using VSingleValueComponent::setValue;
    void setValue(float newValue, bool repaintNow) override;

    // The buttons cover the whole group, so they carry its tooltip; a button may then be
    // given one of its own.
    void setTooltip(const juce::String& newTooltip) override;

    void paint(juce::Graphics&) override {}
    void resized() override {}

    // While focused, the arrows pick the previous (left, up) or next (right, down) choice.
    bool keyPressed(const juce::KeyPress& key) override;

    // From the group's own buttons.
    void valueChanged(VComponent* sender, int buttonIndex, float buttonValue) override;
    void buttonWasPressedWithAltDown(VComponent* sender, int buttonIndex, float) override;

    bool vertical = false;
    int selectedIndex = 0;
    int spacing = 0;
    std::array<VSwitchButton, kCapacity> buttons;
    int count = 0;

  private:
    // Nearest index for a value, halves away from zero, kept inside the group.
    int indexForValue(float v) const;
    float valueForIndex(int index) const;
    void light(int index);
};
