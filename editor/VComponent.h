#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class WBUICallback;

// The common base of the editor's value controls. A control shows one value (the delay
// filter view four), is bound to a parameter id and reports what the user does to its
// owner's WBUICallback. Values pushed in through these operations never report back.
//
// Ids from 0 are the host parameters' indices; negative ids name editor-only
// controls (-1 the envelope selector, -2 the grid selector, -3 the MIDI trigger's channel).
// A component that takes the keys: Tab and Shift+Tab reach it and a click gives it the
// focus; it takes the keys it knows and passes the rest on to the window. It shows a ring
// while it has the focus from the keyboard; after a click the control under the pointer is
// plain enough.
class FocusRingComponent : public juce::Component
{
  public:
    void takeKeyboardFocus() { setWantsKeyboardFocus(true); }
    void focusGained(FocusChangeType cause) override
    {
        focusRingShown = cause != focusChangedByMouseClick;
        repaint();
    }
    void focusLost(FocusChangeType) override
    {
        focusRingShown = false;
        repaint();
    }
    bool showsFocusRing() const { return focusRingShown && hasKeyboardFocus(false); }
    static void DrawFocusRing(juce::Graphics& g, juce::Rectangle<float> area, bool round)
    {
        g.setColour(juce::Colour(0xFF31ABE8));
        const auto ring = area.reduced(1.0f);
        if (round)
            g.drawEllipse(ring, 1.5f);
        else
            g.drawRoundedRectangle(ring, 3.0f, 1.5f);
    }
    // Arrow keys with Ctrl, Alt or Cmd belong to the host (or the window), never a step.
    static bool IsPlainKey(const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return !(mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    }

  private:
    bool focusRingShown = false;
};

class VComponent : public FocusRingComponent, public juce::SettableTooltipClient
{
  public:
    // Set by controls that drag (the knob and the delay filter view) from a press that
    // starts a gesture until its release; their drag handlers do nothing while it is false.
    bool isDragging = false;

    virtual void setCallback(WBUICallback* callback) = 0;
    virtual void setValue(float value) { setValue(value, true); }
    virtual void setValue(float value, bool repaintNow) = 0;
    virtual float getValue() = 0;
    virtual void setParamId(int id) = 0;
    virtual int getParamId() = 0;

    // Controls with one value ignore the id; the delay filter view, which holds four,
    // picks the value by id.
    virtual float getValueForParamId(int) { return getValue(); }
    virtual void setValueForParamId(int, float value) { setValue(value); }

    void paintOverChildren(juce::Graphics& g) override
    {
        if (showsFocusRing())
            DrawFocusRing(g, getLocalBounds().toFloat(), roundFocusRing);
    }
    bool roundFocusRing = false;
};

// The controls with one value and one id (all but the delay filter view) keep them here.
class VSingleValueComponent : public VComponent
{
  public:
    using VComponent::setValue;
    void setCallback(WBUICallback* newCallback) override { callback = newCallback; }
    void setValue(float newValue, bool repaintNow) override
    {
        value = newValue;
        if (repaintNow)
            repaint();
    }
    float getValue() override { return value; }
    void setParamId(int id) override { paramId = id; }
    int getParamId() override { return paramId; }

    int paramId = -1;
    float value = 0.0f;
    WBUICallback* callback = nullptr;
};
