#pragma once

#include "Artwork.h"
#include "VComponent.h"

// A two-state image button that toggles on a release inside it. A press with Alt
// reports instead (the owner resets something) and its release does nothing.
class VSwitchButton : public VSingleValueComponent
{
  public:
    // Stores both images and sizes the button to the off image, keeping its position.
    void setImages(const Artwork& off, const Artwork& on);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    Artwork offImage;
    Artwork onImage;
    bool altPressed = false;
};

// A momentary image button that reports a click on a release inside it.
class VPushButton : public VSingleValueComponent
{
  public:
    // Stores both images and sizes the button to the up image, keeping its position.
    void setImages(const Artwork& up, const Artwork& down);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    Artwork upImage;
    Artwork downImage;
    bool pressed = false;
};
