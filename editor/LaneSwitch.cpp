#include "LaneSwitch.h"

#include "WBUICallback.h"

LaneSwitch::LaneSwitch()
{
    roundFocusRing = true;
    takeKeyboardFocus();
    setRepaintsOnMouseActivity(true);
}

void LaneSwitch::toggle()
{
    setValue(isOn() ? 0.0f : 1.0f, true);
    if (callback != nullptr)
        callback->valueChanged(this, paramId, value);
}

void LaneSwitch::mouseUp(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu() && getLocalBounds().contains(e.getPosition()))
        toggle();
}

bool LaneSwitch::keyPressed(const juce::KeyPress& key)
{
    if (!IsPlainKey(key) ||
        !(key.isKeyCode(juce::KeyPress::returnKey) || key.isKeyCode(juce::KeyPress::spaceKey)))
        return false;
    toggle();
    return true;
}

void LaneSwitch::paint(juce::Graphics& g)
{
    // A power mark: an open ring with a bar through its gap.
    const auto area = getLocalBounds().toFloat().reduced(2.5f);
    const auto centre = area.getCentre();
    const float radius = area.getWidth() * 0.5f;
    auto ink = isOn() ? colour : juce::Colour(0xFF6A6A6A);
    if (isMouseOver())
        ink = ink.brighter(0.25f);
    g.setColour(ink);
    const float pi = juce::MathConstants<float>::pi;
    juce::Path ring;
    ring.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, 0.2f * pi, 1.8f * pi, true);
    g.strokePath(ring, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    g.drawLine(centre.x, centre.y - radius - 0.5f, centre.x, centre.y - radius * 0.2f, 1.6f);
}
