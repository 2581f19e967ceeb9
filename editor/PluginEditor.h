#pragma once

#include "Artwork.h"
#include "BlurredBackground.h"
#include "CallbackLockHold.h"
#include "ChoicePill.h"
#include "CurveEditSession.h"
#include "DelayFilterView.h"
#include "EnvelopeCallback.h"
#include "EnvelopeEditor.h"
#include "LaneSwitch.h"
#include "PluginProcessor.h"
#include "PresetBar.h"
#include "PresetSession.h"
#include "StandaloneBar.h"
#include "UserSettings.h"
#include "VKnob.h"
#include "VRadioButtons.h"
#include "VSwitchButton.h"
#include "WBUICallback.h"
#include "WindowOpenGL.h"
#include "WindowPoller.h"

#include <array>
#include <memory>

// The plug-in's window: every control at its place over the artwork, and the one
// go-between of the controls and the processor. User actions become parameter changes and
// host gestures; each envelope edit is bracketed by the processor's callback lock. The
// layout is 853 x 600 points; the window shows it at 75 to 200 % (a transform on the
// content), with the aspect kept however the host or the corner resizes it.
class VantlerAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public EnvelopeCallback,
                                    public WBUICallback,
                                    private WindowPoller::Client
{
  public:
    explicit VantlerAudioProcessorEditor(VantlerAudioProcessor& processorToUse);
    ~VantlerAudioProcessorEditor() override;

    static constexpr int kWidth = 853, kHeight = 600;
    static constexpr int kSmallestScale = 75, kLargestScale = 200;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The window's size as a percentage of its layout (75 to 200).
    int getScalePercent() const;
    // Exactly this size (within 75..200 %), as tools and tests ask; never remembered.
    void setScalePercent(int percent);
    // The size the user picked in a menu: reduced to what the display can show whole,
    // remembered for the next window.
    void chooseScalePercent(int percent);

    void envelopeDataWillChangeFromUI(EnvelopeModel::EnvelopeData* data,
                                      EnvelopeEditor* editor) override;
    void envelopeDataDidChangeFromUI(EnvelopeModel::EnvelopeData* data,
                                     EnvelopeEditor* editor) override;
    void envelopeStrokeBegan(EnvelopeEditor* editor) override;
    void envelopeStrokeEnded(EnvelopeEditor* editor) override;
    void envelopeMenuRequested(EnvelopeEditor* editor) override;
    void envelopePointsChanged(EnvelopeEditor* editor) override;
    // Ctrl+Z undoes a curve edit, Ctrl+Shift+Z and Ctrl+Y redo it (Cmd on macOS); in the
    // standalone app the space bar plays and stops.
    bool keyPressed(const juce::KeyPress& key) override;
    // Undo, redo or a menu action changed curves: show them.
    void curvesChanged();

    // "4 beats - 2.00 s at 120 bpm": the loop's length and what it lasts at the tempo.
    static juce::String LoopReadout(double beats, double bpm);

    // The readout line beside the lane's name shows the loop, or, while the pointer is
    // over a control or the curve area, what that control or point means.
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void buttonClicked(VComponent* c) override;
    void componentMouseDown(VComponent* c, int id) override;
    void valueChanged(VComponent* c, int id, float value) override;
    void buttonWasPressedWithAltDown(VComponent* c, int id, float value) override;
    float defaultValueForParamId(int id) override;
    // Enter on a focused knob, or a double-click on it: a field to type its value in the
    // units of its readout. Enter takes it (one gesture), Escape or a click elsewhere
    // closes it; a value it cannot read keeps it open and the readout line says why.
    void valueEntryRequested(VComponent* c, int id) override;
    juce::TextEditor valueEntry;
    void ui_beginGesture(VComponent* c, int id) override;
    void ui_endGesture(VComponent* c, int id) override;

    void repaintEnvelopeBackground();

    static constexpr const char* kProductPage = "https://dunmarrow.com/tarvel";
    static constexpr int kGridSelectorX = 90 + 736 - 320; // right-aligned with the curve area
    static constexpr int kGridSelectorY = 29;

    // The layout at 853 x 600 points, scaled into the window.
    juce::Component content;
    BlurredBackground background;
    ArtworkView backgroundImage;
    ArtworkView titleImage;
    juce::Label loopReadout;
    juce::TooltipWindow tooltips{this, 800};
    EnvelopeEditor envelopeEditor;
    EnvelopeModel::EnvelopeData* currentData = nullptr;
    int selectedTarget = 0;
    VRadioButtons envelopeSelector;
    VRadioButtons lengthSelector;
    VRadioButtons gridSelector;
    // The edited lane's mode: drawn by hand, or owned by points.
    ChoicePill laneModeButton;
    VKnob knobDelayTime;
    VKnob knobDelayFeedback;
    VKnob knobVolumeRange;
    VKnob knobLowcutRange;
    VKnob knobHighcutRange;
    VKnob knobLowcutResonance;
    VKnob knobHighcutResonance;
    VKnob knobGlitchRange;
    // The settings of the whole sound, in the panels' free corners: mix and output under
    // the Volume range, phase offset and declick under the Glitch range, the loop mode
    // above the BEATS column.
    VKnob knobMix;
    VKnob knobOutput;
    VKnob knobPhaseOffset;
    VKnob knobDeclick;
    ChoicePill loopModeButton;
    // The trigger strip beside the loop mode: what restarts the loop, one shot, then the
    // settings of the chosen trigger alone (the MIDI channel, or the audio's source,
    // threshold and hold), in one place after them.
    ChoicePill triggerButton;
    ChoicePill oneShotSwitch;
    ChoicePill midiChannelButton;
    ChoicePill triggerSourceButton;
    VKnob knobTriggerThreshold;
    VKnob knobTriggerHold;
    juce::Label thresholdCaption;
    juce::Label holdCaption;
    VPushButton logoButton;
    // Each lane's on/off switch, in the top right corner of its panel.
    std::array<LaneSwitch, kEnvelopeTargetCount> laneSwitches;
    DelayFilterView delayFilterView;
    // The owning processor. Named apart from juce::AudioProcessorEditor::processor (the
    // same object, seen as a plain juce::AudioProcessor), which it would otherwise shadow.
    VantlerAudioProcessor& vantlerProcessor;
    CurveEditSession curveEdits{vantlerProcessor};
    PresetSession presets{vantlerProcessor};
    PresetBar presetBar{presets};
    // The standalone app's play button and tempo field; null in the plug-in formats.
    std::unique_ptr<StandaloneBar> standaloneBar;
    WindowPoller poller{vantlerProcessor, envelopeEditor, *this};

  private:
    // WindowPoller::Client
    void parameterChangedByHost(int index, float value) override;
    void stateLoaded() override;
    void polled() override;

    void switchEditedEnvelope(int target, bool fromSelector);
    // Shows the edited lane's mode and points, as the processor holds them.
    void showLanePoints();
    // Shows the chosen trigger's own settings and greys One shot while no trigger is on.
    void showTriggerSettings();
    void updateLoopReadout();
    // What the pointer is over: a parameter's readout, or the curve point under it.
    void showPointerReadout(const juce::MouseEvent& e);
    void showParameterReadout(int id, float value);
    void showText(const std::string& text);
    void takeTypedValue();
    void closeValueEntry();
    VComponent* valueEntryControl = nullptr;
    int valueEntryId = -1;
    bool pointerReadoutShown = false;
    VKnob* knobForParameter(int index);

    // The user's preferences that belong to no project: the window's size, the standalone
    // app's tempo and play state.
    UserSettings userSettings;
    void rememberScale();
    void rememberTransport();
    int polls = 0;

    double shownBeats = -1.0, shownTempo = -1.0;
    bool settingScale = false;     // inside setScalePercent
    bool sizeChosenByUser = false; // resized by the host or the corner: remembered
    // Gestures a control has open per parameter (a drag), so that a change made outside
    // one (wheel, Alt-click, a length button) can be wrapped in a gesture of its own.
    std::array<int, ParameterMapping::kHostParameterCount> openGestures{};
    CallbackLockHold strokeLock{vantlerProcessor};
    WindowOpenGL openGL;
};
