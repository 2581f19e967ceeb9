#include "VRadioButtons.h"

#include <cmath>

int VRadioButtons::indexForValue(float v) const
{
    // A value outside 0..1 (or NaN) from a damaged project still lights a real button.
    if (!(v > 0.0f))
        return 0;
    const int index = static_cast<int>(std::round(v * static_cast<float>(count - 1)));
    return juce::jmin(index, count - 1);
}

float VRadioButtons::valueForIndex(int index) const
{
    return static_cast<float>(index) / static_cast<float>(count - 1);
}

void VRadioButtons::light(int index)
{
    for (int i = 0; i < count; ++i)
        buttons[static_cast<size_t>(i)].setValue(i == index ? 1.0f : 0.0f);
}

void VRadioButtons::setup(std::vector<VRadioButtonImages> images, int x, int y, int id,
                          float initialValue, WBUICallback* owner)
{
    paramId = id;
    value = initialValue;
    callback = owner;
    count = juce::jmin(static_cast<int>(images.size()), kCapacity);
    if (count < 2)
    {
        count = 0; // a group needs two buttons at least: the values divide by count - 1
        return;
    }
    selectedIndex = indexForValue(value);

    int position = 0;
    for (int i = 0; i < count; ++i)
    {
        auto& button = buttons[static_cast<size_t>(i)];
        const auto& pair = images[static_cast<size_t>(i)];
        button.setParamId(i);
        button.setImages(pair.off, pair.on);
        button.setCallback(this);
        if (vertical)
            button.setTopLeftPosition(button.getX(), position);
        else
            button.setTopLeftPosition(position, button.getY());
        addAndMakeVisible(button);
        position += (vertical ? pair.off.getHeight() : pair.off.getWidth()) + spacing;
    }
    const auto& first = buttons[0];
    if (vertical)
        setBounds(x, y, first.getWidth(), position);
    else
        setBounds(x, y, position, first.getHeight());
    buttons[static_cast<size_t>(selectedIndex)].setValue(1.0f);
}

void VRadioButtons::setTooltip(const juce::String& newTooltip)
{
    VSingleValueComponent::setTooltip(newTooltip);
    for (auto& button : buttons)
        button.setTooltip(newTooltip);
}

void VRadioButtons::setSelectedId(int index)
{
    if (index < 0 || index >= count)
        return;
    if (index != selectedIndex)
    {
        selectedIndex = index;
        for (int i = 0; i < count; ++i)
            if (i != index)
                buttons[static_cast<size_t>(i)].setValue(0.0f);
    }
    buttons[static_cast<size_t>(index)].setValue(1.0f);
}

void VRadioButtons::setValue(float newValue, bool)
{
    value = newValue;
    const int remapped = callback->remapRadioButtonIndexToUI(paramId, indexForValue(newValue));
    selectedIndex = juce::jlimit(0, count - 1, remapped);
    light(selectedIndex);
}

void VRadioButtons::valueChanged(VComponent*, int buttonIndex, float)
{
    if (buttonIndex == selectedIndex)
    {
        // The selected button was clicked and toggled itself off: it stays on.
        buttons[static_cast<size_t>(buttonIndex)].setValue(1.0f);
        return;
    }
    selectedIndex = buttonIndex;
    for (int i = 0; i < count; ++i)
        if (i != buttonIndex)
            buttons[static_cast<size_t>(i)].setValue(0.0f);
    if (callback != nullptr)
        callback->valueChanged(this, paramId, valueForIndex(buttonIndex));
}

bool VRadioButtons::keyPressed(const juce::KeyPress& key)
{
    if (!IsPlainKey(key))
        return false;
    int direction = 0;
    if (key.isKeyCode(juce::KeyPress::leftKey) || key.isKeyCode(juce::KeyPress::upKey))
        direction = -1;
    else if (key.isKeyCode(juce::KeyPress::rightKey) || key.isKeyCode(juce::KeyPress::downKey))
        direction = 1;
    if (direction == 0 || count == 0)
        return false;
    const int next = juce::jlimit(0, count - 1, selectedIndex + direction);
    if (next != selectedIndex)
    {
        light(next);
        valueChanged(this, next, 1.0f);
    }
    return true;
}

void VRadioButtons::buttonWasPressedWithAltDown(VComponent*, int buttonIndex, float)
{
    if (callback != nullptr)
        callback->buttonWasPressedWithAltDown(this, paramId, valueForIndex(buttonIndex));
}
