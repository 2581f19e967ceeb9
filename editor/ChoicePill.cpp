#include "ChoicePill.h"

#include "WBUICallback.h"

ChoicePill::ChoicePill()
{
    takeKeyboardFocus();
    setRepaintsOnMouseActivity(true);
}

void ChoicePill::setChoices(const juce::StringArray& names, const juce::String& caption)
{
    choices.clear();
    for (const auto& name : names)
        choices.add(name.toUpperCase());
    captionText = caption.toUpperCase();
    isSwitch = false;
    unavailableWhy.clear();
    for (int k = 0; k < choices.size(); ++k)
        unavailableWhy.add({});
    repaint();
}

void ChoicePill::setUnavailable(int index, const juce::String& why)
{
    if (index >= 0 && index < unavailableWhy.size())
        unavailableWhy.set(index, why);
}

int ChoicePill::step(int from, int direction) const
{
    for (int k = from + direction; k >= 0 && k < choices.size(); k += direction)
        if (unavailableWhy[k].isEmpty())
            return k;
    return from;
}

void ChoicePill::showAsSwitch(const juce::String& caption)
{
    setChoices({"off", "on"}, caption);
    isSwitch = true;
}

int ChoicePill::choice() const
{
    const int last = juce::jmax(1, choices.size() - 1);
    return juce::jlimit(0, last, juce::roundToInt(value * static_cast<float>(last)));
}

void ChoicePill::choose(int index)
{
    const int last = juce::jmax(1, choices.size() - 1);
    const float v = static_cast<float>(juce::jlimit(0, last, index)) / static_cast<float>(last);
    setValue(v, true);
    if (callback != nullptr)
        callback->valueChanged(this, paramId, v);
}

void ChoicePill::activate()
{
    if (choices.size() <= 2)
    {
        const int other = 1 - choice();
        if (unavailableWhy[other].isEmpty())
            choose(other);
        return;
    }
    juce::PopupMenu menu;
    for (int k = 0; k < choices.size(); ++k)
        menu.addItem(k + 1,
                     unavailableWhy[k].isEmpty() ? choices[k]
                                                 : choices[k] + " (" + unavailableWhy[k] + ")",
                     unavailableWhy[k].isEmpty(), k == choice());
    juce::Component::SafePointer<ChoicePill> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [safe](int item)
                       {
                           if (safe != nullptr && item > 0)
                               safe->choose(item - 1);
                       });
}

void ChoicePill::mouseUp(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu() && getLocalBounds().contains(e.getPosition()))
        activate();
}

bool ChoicePill::keyPressed(const juce::KeyPress& key)
{
    if (!IsPlainKey(key))
        return false;
    if (key.isKeyCode(juce::KeyPress::leftKey) || key.isKeyCode(juce::KeyPress::upKey))
        choose(step(choice(), -1));
    else if (key.isKeyCode(juce::KeyPress::rightKey) || key.isKeyCode(juce::KeyPress::downKey))
        choose(step(choice(), 1));
    else if (key.isKeyCode(juce::KeyPress::returnKey) || key.isKeyCode(juce::KeyPress::spaceKey))
        activate();
    else
        return false;
    return true;
}

void ChoicePill::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    const float corner = area.getHeight() * 0.5f;
    const bool lit = isSwitch && choice() == 1;
    // A lit switch is a light pill with dark ink, as the selected loop length and grid are.
    g.setColour(lit ? juce::Colour(0xFFD9D9D9) : juce::Colour(0xFF1C1C1C));
    g.fillRoundedRectangle(area, corner);
    g.setColour(isMouseOver() ? juce::Colour(0xFF5A5A5A) : juce::Colour(0xFF3A3A3A));
    g.drawRoundedRectangle(area, corner, 1.0f);

    const juce::Font font(11.0f, juce::Font::bold);
    g.setFont(font);
    if (isSwitch)
    {
        g.setColour(lit ? juce::Colour(0xFF1C1C1C) : juce::Colour(0xFF9C9C9C));
        g.drawFittedText(captionText, getLocalBounds(), juce::Justification::centred, 1);
        return;
    }
    const juce::String& name = choices[choice()];
    if (captionText.isEmpty())
    {
        g.setColour(juce::Colour(0xFFB9B9B9));
        g.drawFittedText(name, getLocalBounds(), juce::Justification::centred, 1);
        return;
    }
    // The caption and the choice centred as one line, the caption a shade dimmer.
    const int gap = 5;
    const int captionWidth = juce::roundToInt(font.getStringWidthFloat(captionText));
    const int nameWidth = juce::roundToInt(font.getStringWidthFloat(name));
    auto line = getLocalBounds().withSizeKeepingCentre(
        juce::jmin(getWidth(), captionWidth + gap + nameWidth), getHeight());
    g.setColour(juce::Colour(0xFF8A8A8A));
    g.drawText(captionText, line.removeFromLeft(captionWidth), juce::Justification::centredLeft,
               false);
    line.removeFromLeft(gap);
    g.setColour(juce::Colour(0xFFD0D0D0));
    g.drawFittedText(name, line, juce::Justification::centredLeft, 1);
}
