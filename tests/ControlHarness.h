/*
 * Test helpers that drive controls with no window. RecordingCallback takes the place of the
 * WBUICallback a control reports to and logs each call as a Report, in order. The mouse functions
 * build JUCE mouse events and call a component's handlers directly. renderOf and solidImage make
 * images for comparing painted output. A test hands the control the callback, drives it through
 * the mouse functions and then compares reports with the sequence it expects.
 */
#pragma once

#include "VComponent.h"
#include "WBUICallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

// Records every report a control makes, in order, so a test can compare the exact
// sequence: {"valueChanged", 12, 0.7f}, {"ui_endGesture", 12, 0.0f}, ...
struct Report
{
    std::string what;
    // -1 for buttonClicked, which carries no id.
    int id;
    // 0.0f for every report that carries no value.
    float value;
};

class RecordingCallback : public WBUICallback
{
  public:
    void valueChanged(VComponent*, int id, float value) override { add("valueChanged", id, value); }
    void componentMouseDown(VComponent*, int id) override { add("componentMouseDown", id); }
    void buttonClicked(VComponent*) override { add("buttonClicked", -1); }
    // Logged as well, so a test can see when a control asks for a default; the value returned is
    // defaultValue.
    float defaultValueForParamId(int id) override
    {
        add("defaultValueForParamId", id);
        return defaultValue;
    }
    void ui_beginGesture(VComponent*, int id) override { add("ui_beginGesture", id); }
    void ui_endGesture(VComponent*, int id) override { add("ui_endGesture", id); }
    void buttonWasPressedWithAltDown(VComponent*, int id, float value) override
    {
        add("buttonWasPressedWithAltDown", id, value);
    }
    int remapRadioButtonIndexToUI(int id, int index) override
    {
        // With reverseRadioButtons set, index i becomes 7 - i, so 0 becomes 7 and 3 becomes 4;
        // this lets a test tell whether a control applies the remapping. Otherwise the base class
        // decides.
        return reverseRadioButtons ? 7 - index : WBUICallback::remapRadioButtonIndexToUI(id, index);
    }

    std::vector<Report> reports;
    // Returned by every defaultValueForParamId call; a test may change it first.
    float defaultValue = 0.25f;
    bool reverseRadioButtons = false;

  private:
    void add(const char* what, int id, float value = 0.0f) { reports.push_back({what, id, value}); }
};

// Mouse events as JUCE delivers them to a component, with modifiers and positions.
namespace mouse
{
inline const juce::ModifierKeys plain{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys alt{juce::ModifierKeys::leftButtonModifier |
                                    juce::ModifierKeys::altModifier};
inline const juce::ModifierKeys ctrl{juce::ModifierKeys::leftButtonModifier |
                                     juce::ModifierKeys::ctrlModifier};

// Each event has the same time as both its mouse-down time and its event time, a click count of 1,
// and the component as both event and original component. downAt stays at the origin unless the
// caller passes it.
inline juce::MouseEvent at(juce::Component& c, float x, float y, juce::ModifierKeys mods = plain,
                           juce::Point<float> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, 1, false);
}

inline void press(juce::Component& c, float x, float y, juce::ModifierKeys mods = plain)
{
    // Only press passes its own point as the mouse-down position.
    c.mouseDown(at(c, x, y, mods, {x, y}));
}
inline void drag(juce::Component& c, float x, float y, juce::ModifierKeys mods = plain)
{
    // downAt is left at the origin here and in release, not set to where press happened.
    c.mouseDrag(at(c, x, y, mods));
}
inline void release(juce::Component& c, float x, float y, juce::ModifierKeys mods = plain)
{
    c.mouseUp(at(c, x, y, mods));
}
// Press and release at the same point, with no drag between them.
inline void click(juce::Component& c, float x, float y, juce::ModifierKeys mods = plain)
{
    press(c, x, y, mods);
    release(c, x, y, mods);
}
inline void wheel(juce::Component& c, float deltaY)
{
    juce::MouseWheelDetails details{};
    details.deltaY = deltaY;
    // Always at (10, 10), with deltaY the only detail that is set.
    c.mouseWheelMove(at(c, 10, 10), details);
}
} // namespace mouse

// Renders a component into an image, as the window would paint it.
inline juce::Image renderOf(juce::Component& c)
{
    // The image starts cleared to transparent, so pixels the component does not paint stay
    // transparent.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    // With true, the component's own alpha is ignored, so the control paints at full opacity.
    c.paintEntireComponent(g, true);
    return image;
}

// A solid image of the given size and colour, to tell button states apart.
inline juce::Image solidImage(int w, int h, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics(image).fillAll(colour);
    return image;
}
