#pragma once

class VComponent;

// What a control reports to its owner. A continuous edit always arrives as
// ui_beginGesture, any number of valueChanged, ui_endGesture with the same id; resets and
// wheel steps arrive as a single valueChanged outside any gesture.
class WBUICallback
{
  public:
    virtual ~WBUICallback() = default;
    virtual void valueChanged(VComponent* sender, int paramId, float value) = 0;
    virtual void componentMouseDown(VComponent*, int) {}
    virtual void buttonClicked(VComponent*) {}
    virtual float defaultValueForParamId(int) { return 0.0f; }
    virtual void ui_beginGesture(VComponent*, int) {}
    virtual void ui_endGesture(VComponent*, int) {}
    virtual void buttonWasPressedWithAltDown(VComponent* sender, int paramId, float value) = 0;
    virtual int remapRadioButtonIndexToDSP(int, int index) { return index; }
    virtual int remapRadioButtonIndexToUI(int, int index) { return index; }
    // Enter on a focused control, or a double-click: the user wants to type its value.
    virtual void valueEntryRequested(VComponent*, int) {}
};
