#pragma once

#include "VComponent.h"

// A small graph of the feedback delay's two filters. Each filter is one handle: across is
// its frequency parameter, up its resonance parameter. A press takes the nearer handle
// (ties go to the high-cut) and the drag moves it by the mouse's movement, 250 pixels for
// the whole range (1250 with Control). The shapes are stylised, not real responses.
class DelayFilterView : public VComponent
{
  public:
    DelayFilterView();

    // One view, four values: the single-value operations are empty and the values are
    // read and written by parameter id.
    using VComponent::setValue;
    void setCallback(WBUICallback* newCallback) override { callback = newCallback; }
    void setValue(float, bool) override {}
    float getValue() override { return 0.0f; }
    void setParamId(int) override {}
    int getParamId() override { return -1; }
    float getValueForParamId(int id) override;
    void setValueForParamId(int id, float value) override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    juce::Point<float> lowcutHandle() const;
    juce::Point<float> highcutHandle() const;

    int lowcutFrequencyId = 0;
    int highcutFrequencyId = 0;
    int lowcutResonanceId = 0;
    int highcutResonanceId = 0;
    float lowcutFrequency = 0.3f;
    float highcutFrequency = 0.8f;
    float lowcutResonance = 0.7f;
    float highcutResonance = 0.5f;
    float lastMouseX = 0.0f;
    float lastMouseY = 0.0f;
    int grabbedHandle = 0; // 0 none, 1 low-cut, 2 high-cut
    WBUICallback* callback = nullptr;

  private:
    // The grabbed (or given) handle's two ids and values.
    struct Handle
    {
        int frequencyId;
        int resonanceId;
        float* frequency;
        float* resonance;
    };
    Handle handle(int which);
    float* fieldForId(int id);
};
