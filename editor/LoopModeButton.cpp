#include "LoopModeButton.h"

#include "ParameterMapping.h"
#include "WBUICallback.h"

LoopModeButton::LoopModeButton()
{
    paramId = ParameterMapping::LoopMode;
    takeKeyboardFocus();
    setRepaintsOnMouseActivity(true);
}

int LoopModeButton::mode() const
{
    return static_cast<int>(ParameterMapping::LoopModeOf(value));
}

void LoopModeButton::choose(int newMode)
{
    const float v = static_cast<float>(juce::jlimit(0, 2, newMode)) / 2.0f;
    setValue(v, true);
    if (callback != nullptr)
        callback->valueChanged(this, paramId, v);
}

void LoopModeButton::mouseUp(const juce::MouseEvent& e)
{
    if (!getLocalBounds().contains(e.getPosition()))
        return;
    juce::PopupMenu menu;
    for (int m = 0; m < 3; ++m)
        menu.addItem(m + 1, ParameterMapping::kLoopModeNames[m], true, m == mode());
    juce::Component::SafePointer<LoopModeButton> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [safe](int item)
                       {
                           if (safe != nullptr && item > 0)
                               safe->choose(item - 1);
                       });
}

bool LoopModeButton::keyPressed(const juce::KeyPress& key)
{
    if (!IsPlainKey(key))
        return false;
    if (key.isKeyCode(juce::KeyPress::leftKey) || key.isKeyCode(juce::KeyPress::upKey))
        choose(mode() - 1);
    else if (key.isKeyCode(juce::KeyPress::rightKey) || key.isKeyCode(juce::KeyPress::downKey))
        choose(mode() + 1);
    else
        return false;
    return true;
}

void LoopModeButton::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(juce::Colour(0xFF1C1C1C));
    g.fillRoundedRectangle(area, area.getHeight() * 0.5f);
    g.setColour(isMouseOver() ? juce::Colour(0xFF5A5A5A) : juce::Colour(0xFF3A3A3A));
    g.drawRoundedRectangle(area, area.getHeight() * 0.5f, 1.0f);
    g.setColour(juce::Colour(0xFFB9B9B9));
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.drawFittedText(juce::String(ParameterMapping::kLoopModeNames[mode()]).toUpperCase(),
                     getLocalBounds(), juce::Justification::centred, 1);
}
