#include "VKnob.h"

#include "WBUICallback.h"

#include <cmath>

VKnob::VKnob()
{
    isDragging = false;
    roundFocusRing = true;
    takeKeyboardFocus();
}

float VKnob::lowestValue() const
{
    return steps > 0 ? 1.0f / static_cast<float>(steps) : 0.0f;
}

float VKnob::clamped(float v) const
{
    return juce::jlimit(lowestValue(), 1.0f, v);
}

float VKnob::reportedValue() const
{
    if (steps == 0)
        return value;
    const float s = static_cast<float>(steps);
    return (s - std::trunc((1.0f - value) * s)) / s;
}

void VKnob::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        const float d = callback->defaultValueForParamId(paramId);
        setValue(d, true);
        callback->valueChanged(this, paramId, d);
        return;
    }
    isDragging = true;
    callback->componentMouseDown(this, paramId);
    lastMouseY = static_cast<float>(e.getPosition().y);
    callback->ui_beginGesture(this, paramId);
}

void VKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (!isDragging)
        return;
    const float y = static_cast<float>(e.getPosition().y);
    float delta = (y - lastMouseY) * 0.002f;
    if (e.mods.isCtrlDown())
        delta *= 0.1f;
    value = clamped(value - delta);
    lastMouseY = y;
    if (callback != nullptr)
        callback->valueChanged(this, paramId, reportedValue());
    repaint();
}

void VKnob::mouseUp(const juce::MouseEvent&)
{
    if (isDragging)
        callback->ui_endGesture(this, paramId);
    isDragging = false;
}

void VKnob::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float v = clamped(
        static_cast<float>(static_cast<double>(value) + static_cast<double>(wheel.deltaY) * 0.2));
    setValue(v, true);
    callback->valueChanged(this, paramId, v);
}

void VKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    if (callback != nullptr)
        callback->valueEntryRequested(this, paramId);
}

bool VKnob::keyPressed(const juce::KeyPress& key)
{
    if (callback == nullptr || !IsPlainKey(key))
        return false;
    if (key.isKeyCode(juce::KeyPress::returnKey))
    {
        callback->valueEntryRequested(this, paramId);
        return true;
    }
    int direction = 0;
    if (key.isKeyCode(juce::KeyPress::upKey) || key.isKeyCode(juce::KeyPress::rightKey))
        direction = 1;
    else if (key.isKeyCode(juce::KeyPress::downKey) || key.isKeyCode(juce::KeyPress::leftKey))
        direction = -1;
    if (direction == 0)
        return false;
    float step = key.getModifiers().isShiftDown() ? 0.001f : 0.01f;
    if (steps > 0)
        step = 1.0f / static_cast<float>(steps);
    // A stepped knob moves from the step it shows, whatever its inner value.
    const float from = steps > 0 ? reportedValue() : value;
    const float v = clamped(from + static_cast<float>(direction) * step);
    setValue(v, true);
    callback->valueChanged(this, paramId, reportedValue());
    return true;
}

void VKnob::paint(juce::Graphics& g)
{
    const float cx = static_cast<float>(getWidth()) * 0.5f;
    const float cy = static_cast<float>(getHeight()) * 0.5f;
    if (image.isValid())
        g.drawImageAt(image, static_cast<int>(cx - static_cast<float>(image.getWidth()) * 0.5f),
                      static_cast<int>(cy - static_cast<float>(image.getHeight()) * 0.5f));

    const float r = cx - 0.5f * arcMargin;
    if (drawsBody)
    {
        // The artwork's small knob: a dark track under the arc and a raised body inside it.
        g.setColour(juce::Colour(0xFF3B3B3B));
        g.drawEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r, 2.8f);
        const float body = r * 0.55f;
        g.setColour(juce::Colour(0xFF333333));
        g.fillEllipse(cx - body, cy - body, 2.0f * body, 2.0f * body);
        g.setColour(juce::Colour(0xFF4A4A4A));
        g.drawEllipse(cx - body, cy - body, 2.0f * body, 2.0f * body, 1.0f);
    }
    float t = 1.0f - value;
    if (steps > 0)
        t = std::trunc(t * static_cast<float>(steps)) / static_cast<float>(steps);
    const auto a = static_cast<float>(-2.0 * juce::MathConstants<double>::pi * t);

    const float pi = juce::MathConstants<float>::pi;
    juce::Path arc;
    arc.addCentredArc(cx, cy, r, r, 0.0f, pi, 3.0f * pi + a, true);
    g.setColour(colour);
    g.strokePath(arc, juce::PathStrokeType(2.8f));

    const float b = -pi - a;
    const float rd = r - dotInset;
    g.fillEllipse(cx - std::sin(b) * rd - 1.5f, cy - std::cos(b) * rd - 1.5f, 3.0f, 3.0f);
}
