#pragma once

#include "VComponent.h"

// A rotary control: an arc in `colour` from six o'clock clockwise over the value, with a
// dot at its end. Vertical drag (500 pixels for the whole range, ten times finer with
// Control), wheel, Alt-click to reset, arrow keys while focused. With `steps` > 0 the reported and
// drawn value is rounded up to a multiple of 1/steps while the inner value stays continuous, so
// slow drags still get to the next step.
class VKnob : public VSingleValueComponent
{
  public:
    VKnob();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    // Arrows step the value (a hundredth of the range, a thousandth with Shift, one step
    // of a stepped knob), each step a change of its own; Enter asks to type a value.
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    juce::Image image;
    juce::Colour colour = juce::Colours::red;
    int steps = 0;
    float lastMouseY = 0.0f;
    float arcMargin = 8.0f;
    // How far in from the arc the value's dot sits.
    float dotInset = 8.0f;
    // The knobs placed over the artwork find their body drawn there; one placed where the
    // artwork has none (the trigger strip's) draws its own track and body.
    bool drawsBody = false;

  private:
    float lowestValue() const;
    float clamped(float v) const;
    float reportedValue() const;
};
