#include "PluginEditor.h"

#include "Readouts.h"
#include "VantlerGlobals.h"
#include "WindowSize.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kTitleImages[kEnvelopeTargetCount] = {"param_title_volume", "param_title_hicut",
                                                        "param_title_locut", "param_title_glitch",
                                                        "param_title_delay"};

// A saved selection outside the table (a damaged project) shows the first entry.
int validIndex(int index, int size)
{
    return index >= 0 && index < size ? index : 0;
}
} // namespace

VantlerAudioProcessorEditor::VantlerAudioProcessorEditor(VantlerAudioProcessor& p)
    : juce::AudioProcessorEditor(p),
      background([this](EnvelopeTarget target)
                 { return vantlerProcessor.getEnvelopeData(target); }),
      vantlerProcessor(p)
{
    openGL.attachIfUseful(*this);
    content.setSize(kWidth, kHeight);
    addAndMakeVisible(content);
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    vantlerProcessor.setUIPresent(true);

    auto& settings = vantlerProcessor.getUISettings();
    selectedTarget = validIndex(settings.selectedTarget.load(), kEnvelopeTargetCount);
    const int gridType = validIndex(settings.gridType.load(), 8);
    currentData = vantlerProcessor.getEnvelopeData(static_cast<EnvelopeTarget>(selectedTarget));

    envelopeEditor.target = static_cast<EnvelopeTarget>(selectedTarget);
    envelopeEditor.audioUIContent = vantlerProcessor.getAudioUIContent();
    envelopeEditor.callback = this;
    envelopeEditor.setBounds(90, 61, 736, 274);
    envelopeEditor.envelopeData = currentData;
    envelopeEditor.gridType = gridType;
    showLanePoints();

    // The blurred lanes lie under the artwork, which leaves the curve area open.
    background.setBounds(envelopeEditor.getBounds());
    content.addAndMakeVisible(background);
    titleImage.setTopLeftPosition(90, 35);
    loopReadout.setBounds(170, 33, 300, 18);
    loopReadout.setFont(juce::Font(13.0f));
    loopReadout.setColour(juce::Label::textColourId, juce::Colour(0xFFA0A0A0));
    loopReadout.setJustificationType(juce::Justification::centredLeft);
    loopReadout.setInterceptsMouseClicks(false, false);
    updateLoopReadout();

    backgroundImage.setArtwork(Artwork::Named("background_alt"));
    content.addAndMakeVisible(envelopeEditor);
    content.addAndMakeVisible(backgroundImage); // the artwork leaves the curve area open

    content.addAndMakeVisible(titleImage);
    content.addAndMakeVisible(loopReadout); // over the artwork, beside the lane's title

    envelopeSelector.spacing = 66;
    envelopeSelector.setup(std::vector<VRadioButtonImages>(
                               5, {Artwork::Named("envelope_off"), Artwork::Named("envelope_on")}),
                           89, 343, -1, 0.0f, this);
    envelopeSelector.setSelectedId(selectedTarget);
    content.addAndMakeVisible(envelopeSelector);

    std::vector<VRadioButtonImages> lengths;
    for (int k = 1; k <= 8; ++k)
        lengths.push_back({Artwork::Named("envlength_" + juce::String(k)),
                           Artwork::Named("envlength_" + juce::String(k) + "_active")});
    lengthSelector.spacing = 10;
    lengthSelector.vertical = true;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    lengthSelector.setup(lengths, 16, 64, 0, vantlerProcessor.getParameter(0), this);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    content.addAndMakeVisible(lengthSelector);

    std::vector<VRadioButtonImages> grids;
    for (const char* name :
         {"grid_off", "grid32", "grid24", "grid16", "grid12", "grid8", "grid6", "grid4"})
        grids.push_back({Artwork::Named(juce::String(name) + "_off"),
                         Artwork::Named(juce::String(name) + "_on")});
    // The selector sits fully inside the window (its designed x of 600 left the last two
    // buttons outside it), right-aligned with the curve area, where the artwork frames it.
    gridSelector.setup(grids, kGridSelectorX, kGridSelectorY, -2, 0.0f, this);
    gridSelector.setSelectedId(gridType);
    content.addAndMakeVisible(gridSelector);

    struct KnobPlace
    {
        VKnob& knob;
        int id, x, y, size;
        EnvelopeTarget target;
    };
    const KnobPlace knobs[] = {
        {knobVolumeRange, 12, 88, 399, 59, EnvelopeTarget::Volume},
        {knobDelayTime, 1, 575, 399, 59, EnvelopeTarget::Delay},
        {knobDelayFeedback, 2, 575, 479, 59, EnvelopeTarget::Delay},
        {knobLowcutRange, 10, 332, 399, 59, EnvelopeTarget::Lowcut},
        {knobLowcutResonance, 9, 337, 489, 46, EnvelopeTarget::Lowcut},
        {knobHighcutRange, 8, 209, 399, 59, EnvelopeTarget::Highcut},
        {knobHighcutResonance, 7, 215, 489, 46, EnvelopeTarget::Highcut},
        {knobGlitchRange, 11, 455, 399, 59, EnvelopeTarget::Glitch},
    };
    for (const auto& k : knobs)
    {
        k.knob.paramId = k.id;
        k.knob.callback = this;
        k.knob.colour = VantlerGlobals::ColorForEnvelopeId(k.target);
        if (&k.knob == &knobDelayTime)
            k.knob.steps = 8;
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
        k.knob.setValue(vantlerProcessor.getParameter(k.id), true);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        k.knob.setBounds(k.x, k.y, k.size, k.size);
        content.addAndMakeVisible(k.knob);

        if (&k.knob == &knobDelayFeedback)
        {
            delayFilterView.setCallback(this);
            delayFilterView.lowcutFrequencyId = 3;
            delayFilterView.highcutFrequencyId = 5;
            delayFilterView.lowcutResonanceId = 4;
            delayFilterView.highcutResonanceId = 6;
            for (int id : {5, 3, 6, 4})
            {
                JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
                delayFilterView.setValueForParamId(id, vantlerProcessor.getParameter(id));
                JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            }
            delayFilterView.setBounds(673, 397, 154, 73);
            content.addAndMakeVisible(delayFilterView);
        }
    }

    // The whole sound's settings, small and in a neutral grey: they belong to no lane.
    struct SmallKnobPlace
    {
        VKnob& knob;
        int id, x, y;
    };
    const SmallKnobPlace smallKnobs[] = {
        {knobMix, ParameterMapping::Mix, 75, 488},
        {knobOutput, ParameterMapping::Output, 125, 488},
        {knobPhaseOffset, ParameterMapping::PhaseOffset, 441, 488},
        {knobDeclick, ParameterMapping::Declick, 491, 488},
    };
    for (const auto& k : smallKnobs)
    {
        k.knob.paramId = k.id;
        k.knob.callback = this;
        k.knob.colour = juce::Colour(0xFFB9B9B9);
        k.knob.arcMargin = 6.0f;
        k.knob.setValue(vantlerProcessor.getParameters()[k.id]->getValue(), true);
        k.knob.setBounds(k.x, k.y, 34, 34);
        content.addAndMakeVisible(k.knob);
    }
    // The loop mode and the trigger strip beside it, on one row above the curve area: the
    // pills and the strip's two knobs 20 points high, each knob with its word before it (the
    // artwork has no place for words under them here, and the row ends clear of GRID).
    const auto names = [](int index)
    {
        int count = 0;
        const char* const* choices = ParameterMapping::ChoiceNames(index, count);
        juce::StringArray list;
        for (int k = 0; k < count; ++k)
            list.add(choices[k]);
        return list;
    };
    loopModeButton.setChoices(names(ParameterMapping::LoopMode));
    triggerButton.setChoices(names(ParameterMapping::Trigger), "Trigger");
    oneShotSwitch.showAsSwitch("One shot");
    triggerSourceButton.setChoices(names(ParameterMapping::TriggerSource));
    juce::StringArray channels{"Any"};
    for (int channel = 1; channel <= 16; ++channel)
        channels.add(juce::String(channel));
    midiChannelButton.setChoices(channels, "Channel");
    laneModeButton.setChoices({"Draw", "Points"}, "Curve");
    if (vantlerProcessor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
    {
        // The LV2 takes no MIDI (its event input would lose the host's song position in
        // Ardour) and has no sidechain: say so where the choice would be made.
        triggerButton.setUnavailable(static_cast<int>(ParameterMapping::TriggerChoice::Midi),
                                     "not in the LV2");
        triggerSourceButton.setUnavailable(1, "not in the LV2");
    }
    struct PillPlace
    {
        ChoicePill& pill;
        int id, x, width;
    };
    const PillPlace pills[] = {
        {loopModeButton, ParameterMapping::LoopMode, 14, 60},
        {triggerButton, ParameterMapping::Trigger, 84, 100},
        {oneShotSwitch, ParameterMapping::OneShot, 190, 70},
        // The chosen trigger's settings share the place after One shot.
        {midiChannelButton, Readouts::kMidiChannelControl, 270, 100},
        {triggerSourceButton, ParameterMapping::TriggerSource, 270, 78},
        // Right-aligned with the curve area it sets, on the row's free end.
        {laneModeButton, Readouts::kLaneModeControl, 826 - 112, 112},
    };
    for (const auto& place : pills)
    {
        place.pill.paramId = place.id;
        place.pill.callback = this;
        if (place.id >= 0)
            place.pill.setValue(vantlerProcessor.getParameters()[place.id]->getValue(), false);
        place.pill.setBounds(place.x, 12, place.width, 20);
        content.addAndMakeVisible(place.pill);
    }
    midiChannelButton.setValue(static_cast<float>(vantlerProcessor.getMidiTriggerChannel()) / 16.0f,
                               false);
    struct StripKnobPlace
    {
        VKnob& knob;
        juce::Label& caption;
        const char* word;
        int id, x, captionWidth;
    };
    const StripKnobPlace stripKnobs[] = {
        {knobTriggerThreshold, thresholdCaption, "THRESH", ParameterMapping::TriggerThreshold, 356,
         42},
        {knobTriggerHold, holdCaption, "HOLD", ParameterMapping::TriggerHold, 432, 28},
    };
    for (const auto& k : stripKnobs)
    {
        k.caption.setText(k.word, juce::dontSendNotification);
        k.caption.setFont(juce::Font(11.0f, juce::Font::bold));
        k.caption.setColour(juce::Label::textColourId, juce::Colour(0xFF9C9C9C));
        k.caption.setJustificationType(juce::Justification::centredRight);
        k.caption.setBorderSize({});
        k.caption.setInterceptsMouseClicks(false, false);
        k.caption.setBounds(k.x, 12, k.captionWidth, 20);
        content.addAndMakeVisible(k.caption);
        k.knob.paramId = k.id;
        k.knob.callback = this;
        k.knob.colour = juce::Colour(0xFFB9B9B9);
        k.knob.arcMargin = 3.0f;
        k.knob.dotInset = 4.5f;
        k.knob.drawsBody = true;
        k.knob.setValue(vantlerProcessor.getParameters()[k.id]->getValue(), true);
        k.knob.setBounds(k.x + k.captionWidth + 4, 12, 20, 20);
        content.addAndMakeVisible(k.knob);
    }
    showTriggerSettings();

    // Tooltips say what each control does; hovering shows its value in the readout line.
    for (VComponent* control : std::initializer_list<VComponent*>{
             &knobVolumeRange,      &knobDelayTime,       &knobDelayFeedback,
             &knobLowcutRange,      &knobLowcutResonance, &knobHighcutRange,
             &knobHighcutResonance, &knobGlitchRange,     &knobMix,
             &knobOutput,           &knobPhaseOffset,     &knobDeclick,
             &loopModeButton,       &triggerButton,       &oneShotSwitch,
             &midiChannelButton,    &triggerSourceButton, &knobTriggerThreshold,
             &knobTriggerHold,      &delayFilterView,     &envelopeSelector,
             &lengthSelector,       &gridSelector,        &laneModeButton})
    {
        const int id = control == &delayFilterView ? 3 : control->getParamId();
        control->setTooltip(Readouts::Tooltip(id));
        control->addMouseListener(this, true);
    }
    for (int lane = 0; lane < kEnvelopeTargetCount; ++lane)
    {
        envelopeSelector.buttons[static_cast<size_t>(lane)].setTooltip(
            Readouts::LaneTooltip(static_cast<EnvelopeTarget>(lane)));
        auto& laneSwitch = laneSwitches[static_cast<size_t>(lane)];
        const int id = ParameterMapping::VolumeOn + lane;
        laneSwitch.paramId = id;
        laneSwitch.callback = this;
        laneSwitch.colour = VantlerGlobals::ColorForEnvelopeId(static_cast<EnvelopeTarget>(lane));
        laneSwitch.setValue(vantlerProcessor.getParameters()[id]->getValue(), false);
        // Right of the lane's name, clear of the name's own hot spot.
        laneSwitch.setBounds(89 + 122 * lane + 58, 350, 16, 16);
        laneSwitch.setTooltip(Readouts::Tooltip(id));
        laneSwitch.addMouseListener(this, false);
        content.addAndMakeVisible(laneSwitch);
    }

    // Tab and Shift+Tab go through the controls in reading order: the loop mode, the trigger
    // strip (what is shown of it), the loop's length, the grid, the lanes and their switches, each
    // lane's knobs from left to right (the small ones after their lane's), then the preset bar (and
    // the app's transport).
    int focusOrder = 0;
    for (juce::Component* control : std::initializer_list<juce::Component*>{&loopModeButton,
                                                                            &triggerButton,
                                                                            &oneShotSwitch,
                                                                            &midiChannelButton,
                                                                            &triggerSourceButton,
                                                                            &knobTriggerThreshold,
                                                                            &knobTriggerHold,
                                                                            &lengthSelector,
                                                                            &gridSelector,
                                                                            &laneModeButton,
                                                                            &envelopeEditor,
                                                                            &envelopeSelector,
                                                                            &laneSwitches[0],
                                                                            &laneSwitches[1],
                                                                            &laneSwitches[2],
                                                                            &laneSwitches[3],
                                                                            &laneSwitches[4],
                                                                            &knobVolumeRange,
                                                                            &knobMix,
                                                                            &knobOutput,
                                                                            &knobHighcutRange,
                                                                            &knobHighcutResonance,
                                                                            &knobLowcutRange,
                                                                            &knobLowcutResonance,
                                                                            &knobGlitchRange,
                                                                            &knobPhaseOffset,
                                                                            &knobDeclick,
                                                                            &knobDelayTime,
                                                                            &knobDelayFeedback,
                                                                            &presetBar})
        control->setExplicitFocusOrder(++focusOrder);

    valueEntry.setJustification(juce::Justification::centred);
    valueEntry.setFont(juce::Font(13.0f));
    valueEntry.setSelectAllWhenFocused(true);
    valueEntry.onReturnKey = [this] { takeTypedValue(); };
    valueEntry.onEscapeKey = [this] { closeValueEntry(); };
    valueEntry.onFocusLost = [this] { closeValueEntry(); };
    content.addChildComponent(valueEntry);
    envelopeEditor.addMouseListener(this, false);

    const auto logo = Artwork::Named("btn_dunm_empty");
    logoButton.setImages(logo, logo);
    logoButton.setTopLeftPosition(764, 567);
    logoButton.setCallback(this);
    content.addAndMakeVisible(logoButton);

    userSettings.load();

    presetBar.setBounds(250, 568, 340, 24);
    presetBar.getScale = [this] { return getScalePercent(); };
    presetBar.setScale = [this](int percent) { chooseScalePercent(percent); };
    content.addAndMakeVisible(presetBar);

    if (auto* ownTransport = vantlerProcessor.getOwnTransport())
    {
        // The app starts as it was left: same tempo, playing if it was playing.
        ownTransport->setTempo(
            userSettings.getNumber("standalone.tempo", StandaloneTransport::kDefaultTempo,
                                   StandaloneTransport::kSlowest, StandaloneTransport::kFastest));
        ownTransport->setPlaying(userSettings.get("standalone.playing") == "1");
        standaloneBar = std::make_unique<StandaloneBar>(*ownTransport);
        standaloneBar->setBounds(620, 569, 132, 24);
        standaloneBar->onChange = [this] { rememberTransport(); };
        content.addAndMakeVisible(*standaloneBar);
        // Right above the button, right-aligned with it.
        standaloneBar->noAudioNotice.setBounds(352, 549, 400, 17);
        content.addChildComponent(standaloneBar->noAudioNotice);
    }

    // The window opens at the size the user chose last; a host or the corner may resize it
    // within 75..200 %, the aspect kept.
    setResizable(true, true);
    setResizeLimits(juce::roundToInt(kWidth * kSmallestScale / 100.0),
                    juce::roundToInt(kHeight * kSmallestScale / 100.0),
                    kWidth * kLargestScale / 100, kHeight * kLargestScale / 100);
    getConstrainer()->setFixedAspectRatio(static_cast<double>(kWidth) / kHeight);
    // A size remembered from a larger display opens as large as this one allows; the
    // remembered choice stays for when a larger display is back.
    setScalePercent(
        juce::jmin(juce::roundToInt(
                       userSettings.getNumber("window.scale", 100, kSmallestScale, kLargestScale)),
                   WindowSize::LargestFitting(WindowSize::UsableArea(*this), kWidth, kHeight)));
    repaintEnvelopeBackground();

    poller.start();
}

VantlerAudioProcessorEditor::~VantlerAudioProcessorEditor()
{
    poller.stop();
    // A size dragged with the corner is kept for the next window; one the window chose
    // itself (reduced to fit the display) is not.
    if (sizeChosenByUser &&
        getScalePercent() != juce::roundToInt(userSettings.getNumber(
                                 "window.scale", 100, kSmallestScale, kLargestScale)))
        rememberScale();
    vantlerProcessor.setUIPresent(false);
    strokeLock.release();
    // A window closed mid-drag still ends its gesture, or the host would wait in touch
    // mode for ever.
    for (int id = 0; id < ParameterMapping::kHostParameterCount; ++id)
        while (openGestures[static_cast<size_t>(id)] > 0)
            ui_endGesture(nullptr, id);
    openGL.detach();
}

void VantlerAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF262626));
}

void VantlerAudioProcessorEditor::resized()
{
    const float scale = static_cast<float>(getWidth()) / static_cast<float>(kWidth);
    content.setTransform(juce::AffineTransform::scale(scale));
    // A size the host or the corner gave (not the window's own choice) is the user's.
    if (!settingScale)
        sizeChosenByUser = true;
}

int VantlerAudioProcessorEditor::getScalePercent() const
{
    return juce::roundToInt(100.0 * getWidth() / kWidth);
}

void VantlerAudioProcessorEditor::setScalePercent(int percent)
{
    const int p = juce::jlimit(kSmallestScale, kLargestScale, percent);
    const juce::ScopedValueSetter<bool> fromCode(settingScale, true);
    setSize(juce::roundToInt(kWidth * p / 100.0), juce::roundToInt(kHeight * p / 100.0));
}

void VantlerAudioProcessorEditor::chooseScalePercent(int percent)
{
    // A size the display cannot show whole is reduced to the largest that it can.
    setScalePercent(juce::jmin(
        percent, WindowSize::LargestFitting(WindowSize::UsableArea(*this), kWidth, kHeight)));
    rememberScale();
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return; // a host places its own windows
    // The app's window grows to its content after this call returns; then it is moved
    // back inside its display wherever it grew past the edge.
    juce::Component::SafePointer<VantlerAudioProcessorEditor> safe(this);
    juce::MessageManager::callAsync(
        [safe]
        {
            if (safe == nullptr)
                return;
            auto* window = safe->getTopLevelComponent();
            if (window == nullptr || window == safe.getComponent())
                return;
            const auto area = WindowSize::UsableArea(*window);
            window->setBounds(window->getBounds().constrainedWithin(area));
        });
}

// --- Curve edits --------------------------------------------------------------------------

void VantlerAudioProcessorEditor::envelopeDataWillChangeFromUI(EnvelopeModel::EnvelopeData*,
                                                               EnvelopeEditor*)
{
    strokeLock.take();
}

void VantlerAudioProcessorEditor::envelopeDataDidChangeFromUI(EnvelopeModel::EnvelopeData*,
                                                              EnvelopeEditor*)
{
    strokeLock.release();
    vantlerProcessor.someoneTouchedTheView();
}

void VantlerAudioProcessorEditor::envelopeStrokeBegan(EnvelopeEditor*)
{
    curveEdits.strokeBegan(static_cast<EnvelopeTarget>(selectedTarget), envelopeEditor.freehand);
    if (envelopeEditor.freehand && envelopeEditor.pointsMode)
        showLanePoints(); // drawing by hand made the lane drawn
}

void VantlerAudioProcessorEditor::envelopeStrokeEnded(EnvelopeEditor*)
{
    curveEdits.strokeEnded(envelopeEditor.gesture);
}

void VantlerAudioProcessorEditor::envelopePointsChanged(EnvelopeEditor*)
{
    vantlerProcessor.setLanePoints(static_cast<EnvelopeTarget>(selectedTarget),
                                   {StateRecord::LaneMode::Points, envelopeEditor.points});
    vantlerProcessor.someoneTouchedTheView();
}

void VantlerAudioProcessorEditor::showLanePoints()
{
    const auto lane = vantlerProcessor.getLanePoints(static_cast<EnvelopeTarget>(selectedTarget));
    const bool points = lane.mode == StateRecord::LaneMode::Points;
    envelopeEditor.showPoints(points, lane.curve);
    laneModeButton.setValue(points ? 1.0f : 0.0f, true);
}

void VantlerAudioProcessorEditor::envelopeMenuRequested(EnvelopeEditor*)
{
    const int type = validIndex(envelopeEditor.gridType, 8);
    juce::Component::SafePointer<VantlerAudioProcessorEditor> window(this);
    curveEdits.showMenu(
        envelopeEditor, static_cast<EnvelopeTarget>(selectedTarget), __VGridTypeCount[type],
        [window]
        {
            if (window != nullptr)
                window->curvesChanged();
        },
        getScalePercent(),
        [window](int percent)
        {
            if (window != nullptr)
                window->chooseScalePercent(percent);
        });
}

bool VantlerAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    // The window is the container Tab moves the focus within; from the window itself (or
    // before anything in it has the focus) Tab goes to the first control, Shift+Tab to the
    // last. From a control, JUCE moves on to the next.
    if (key.isKeyCode(juce::KeyPress::tabKey) &&
        (hasKeyboardFocus(false) || !hasKeyboardFocus(true)))
    {
        const auto traverser = createKeyboardFocusTraverser();
        const auto controls = traverser->getAllComponents(this);
        if (controls.empty())
            return false;
        (key.getModifiers().isShiftDown() ? controls.back() : controls.front())
            ->grabKeyboardFocus();
        return true;
    }
    if (key == juce::KeyPress(juce::KeyPress::spaceKey) && standaloneBar != nullptr)
    {
        standaloneBar->togglePlay();
        return true;
    }
    bool changed;
    if (key == juce::KeyPress('z', command, 0))
        changed = curveEdits.undo();
    else if (key == juce::KeyPress('z', command | shift, 0) ||
             key == juce::KeyPress('y', command, 0))
        changed = curveEdits.redo();
    else
        return false;
    if (changed)
    {
        curvesChanged();
        presetBar.refresh();
    }
    // Nothing to undo or redo: the key goes on to the host, whose own undo may want it.
    return changed;
}

void VantlerAudioProcessorEditor::curvesChanged()
{
    showLanePoints();
    envelopeEditor.repaint();
    repaintEnvelopeBackground();
}

// --- What the poller found ------------------------------------------------------------

void VantlerAudioProcessorEditor::parameterChangedByHost(int index, float value)
{
    if (index == ParameterMapping::LoopMode)
        loopModeButton.setValue(value, true);
    else if (index == ParameterMapping::Trigger)
    {
        triggerButton.setValue(value, true);
        showTriggerSettings();
    }
    else if (index == ParameterMapping::OneShot)
        oneShotSwitch.setValue(value, true);
    else if (index == ParameterMapping::TriggerSource)
        triggerSourceButton.setValue(value, true);
    else if (index >= ParameterMapping::VolumeOn && index <= ParameterMapping::DelayOn)
        laneSwitches[static_cast<size_t>(index - ParameterMapping::VolumeOn)].setValue(value, true);
    else if (index == 0)
        lengthSelector.setValue(value, true);
    else if (index >= 3 && index <= 6)
        delayFilterView.setValueForParamId(index, value);
    else if (VKnob* knob = knobForParameter(index))
        knob->setValue(value, true);
}

void VantlerAudioProcessorEditor::polled()
{
    updateLoopReadout();
    // The channel is no parameter: a loaded state brings its own without a host change.
    const int channel = vantlerProcessor.getMidiTriggerChannel();
    if (channel != midiChannelButton.choice())
        midiChannelButton.setValue(static_cast<float>(channel) / 16.0f, true);
    // The edited mark compares the whole state with the preset's: a few times a second
    // is soon enough.
    if (++polls % 10 == 0)
        presetBar.refresh();
}

void VantlerAudioProcessorEditor::rememberScale()
{
    userSettings.setNumber("window.scale", getScalePercent());
    userSettings.save();
}

void VantlerAudioProcessorEditor::rememberTransport()
{
    if (auto* transport = vantlerProcessor.getOwnTransport())
    {
        userSettings.setNumber("standalone.tempo", transport->getTempo());
        userSettings.set("standalone.playing", transport->isPlaying() ? "1" : "0");
        userSettings.save();
    }
}

void VantlerAudioProcessorEditor::mouseEnter(const juce::MouseEvent& e)
{
    showPointerReadout(e);
}

void VantlerAudioProcessorEditor::mouseMove(const juce::MouseEvent& e)
{
    showPointerReadout(e);
}

void VantlerAudioProcessorEditor::mouseDrag(const juce::MouseEvent& e)
{
    // A point dragged shows where it goes; the controls show theirs as their values change.
    if (e.eventComponent == &envelopeEditor && envelopeEditor.pointsMode)
        showPointerReadout(e);
}

void VantlerAudioProcessorEditor::mouseExit(const juce::MouseEvent&)
{
    if (!pointerReadoutShown)
        return;
    pointerReadoutShown = false;
    shownBeats = -1.0; // the loop readout comes back at once
    updateLoopReadout();
}

void VantlerAudioProcessorEditor::mouseUp(const juce::MouseEvent& e)
{
    showPointerReadout(e);
}

void VantlerAudioProcessorEditor::showParameterReadout(int id, float value)
{
    showText(Readouts::Parameter(id, value, vantlerProcessor.getDelayTempo(),
                                 vantlerProcessor.getGlitchTimeScale()));
}

void VantlerAudioProcessorEditor::showPointerReadout(const juce::MouseEvent& e)
{
    if (e.eventComponent == &envelopeEditor)
    {
        const float height = static_cast<float>(envelopeEditor.getHeight());
        const float value = juce::jlimit(0.0f, 1.0f, 1.0f - static_cast<float>(e.y) / height);
        // From the parameters, never from the engine, which the audio thread writes.
        const auto valueOf = [this](int index)
        { return vantlerProcessor.getParameters()[index]->getValue(); };
        const Readouts::Ranges ranges{
            valueOf(ParameterMapping::VolumeRange),
            ParameterMapping::HighcutRangeHz(valueOf(ParameterMapping::HighcutRange)),
            ParameterMapping::LowcutRangeHz(valueOf(ParameterMapping::LowcutRange)),
            valueOf(ParameterMapping::GlitchRange), vantlerProcessor.getGlitchTimeScale()};
        const auto target = static_cast<EnvelopeTarget>(selectedTarget);
        if (!envelopeEditor.pointsMode)
        {
            showText(Readouts::CurvePoint(target, value, ranges));
            return;
        }
        // The point held or under the pointer, else the pointer's own place, in beats.
        const int k = envelopeEditor.heldPoint >= 0 ? envelopeEditor.heldPoint
                                                    : envelopeEditor.pointAt(e.position);
        const float width = static_cast<float>(envelopeEditor.getWidth());
        if (k >= 0)
        {
            const auto& point = envelopeEditor.points.points[static_cast<size_t>(k)];
            showText(Readouts::CurvePointAt(target, point.value, ranges,
                                            point.position * envelopeEditor.beats, true));
        }
        else
            showText(Readouts::CurvePointAt(
                target, value, ranges,
                juce::jlimit(0.0f, 1.0f, e.position.x / width) * envelopeEditor.beats, false));
        return;
    }
    // The control is the one placed in the layout, never one of its buttons: a button's
    // own id is its index in its group, not a parameter.
    auto* placed = e.eventComponent;
    while (placed != nullptr && placed->getParentComponent() != &content)
        placed = placed->getParentComponent();
    if (placed == &envelopeSelector)
    {
        for (int lane = 0; lane < kEnvelopeTargetCount; ++lane)
            if (e.eventComponent == &envelopeSelector.buttons[static_cast<size_t>(lane)])
                showText(Readouts::Lane(static_cast<EnvelopeTarget>(lane)));
    }
    else if (placed == &gridSelector)
        showText(Readouts::Grid(__VGridTypeCount[validIndex(envelopeEditor.gridType, 8)]));
    else if (placed == &delayFilterView)
    {
        const auto local = e.getEventRelativeTo(&delayFilterView).getPosition();
        const int id = local.x < delayFilterView.getWidth() / 2 ? 3 : 5;
        showParameterReadout(id, vantlerProcessor.getParameters()[id]->getValue());
    }
    else if (placed == &midiChannelButton)
        showText(Readouts::MidiChannel(vantlerProcessor.getMidiTriggerChannel()));
    else if (placed == &laneModeButton)
        showText(Readouts::LaneMode(envelopeEditor.pointsMode));
    else if (auto* control = dynamic_cast<VComponent*>(placed))
    {
        const int id = control->getParamId();
        if (id >= 0 && id < ParameterMapping::kHostParameterCount)
            showParameterReadout(id, vantlerProcessor.getParameters()[id]->getValue());
    }
}

void VantlerAudioProcessorEditor::showText(const std::string& text)
{
    loopReadout.setText(juce::String::fromUTF8(text.c_str()), juce::dontSendNotification);
    pointerReadoutShown = true;
}

void VantlerAudioProcessorEditor::updateLoopReadout()
{
    // The loop's length and tempo, however they changed (a button, automation, a load).
    const double beats =
        ParameterMapping::EnvelopeLengthBeats(vantlerProcessor.getParameters()[0]->getValue());
    const double tempo = vantlerProcessor.getLoopTempo();
    if (envelopeEditor.beats != beats)
    {
        envelopeEditor.beats = beats;
        envelopeEditor.repaint();
    }
    if (pointerReadoutShown || (beats == shownBeats && tempo == shownTempo))
        return;
    shownBeats = beats;
    shownTempo = tempo;
    loopReadout.setText(LoopReadout(beats, tempo), juce::dontSendNotification);
}

juce::String VantlerAudioProcessorEditor::LoopReadout(double beats, double bpm)
{
    const auto number = [](double v, int decimals)
    {
        // Whole values without decimals; others with up to `decimals`, no trailing zeros.
        if (v == std::round(v))
            return juce::String(static_cast<int64_t>(std::round(v)));
        auto text = juce::String(v, decimals);
        return text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    };
    const juce::String length = number(beats, 2) + (beats == 1.0 ? " beat" : " beats");
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return length;
    return length + " - " + juce::String(60.0 / bpm * beats, 2) + " s at " + number(bpm, 2) +
           " bpm";
}

void VantlerAudioProcessorEditor::stateLoaded()
{
    // A load the window made (a preset, an undo of one) is a step of the history; any other
    // (a project reopened, a host's program) starts a new history, since steps recorded
    // before it would write the old curves into the loaded state.
    presets.answerForeignLoad();
    presetBar.refresh();
    // A loaded state (a project reopened, a preset) brings the lane and grid it was saved
    // with, so that the view saved next is the one the user sees.
    const auto& settings = vantlerProcessor.getUISettings();
    const int target = validIndex(settings.selectedTarget.load(), kEnvelopeTargetCount);
    const int gridType = validIndex(settings.gridType.load(), 8);
    gridSelector.setSelectedId(gridType);
    envelopeEditor.gridType = gridType;
    envelopeEditor.repaint();
    if (target != selectedTarget)
        switchEditedEnvelope(target, false); // rebuilds the background
    else
        repaintEnvelopeBackground();
    showLanePoints();
}

VKnob* VantlerAudioProcessorEditor::knobForParameter(int index)
{
    switch (index)
    {
    case 1:
        return &knobDelayTime;
    case 2:
        return &knobDelayFeedback;
    case 7:
        return &knobHighcutResonance;
    case 8:
        return &knobHighcutRange;
    case 9:
        return &knobLowcutResonance;
    case 10:
        return &knobLowcutRange;
    case 11:
        return &knobGlitchRange;
    case 12:
        return &knobVolumeRange;
    case ParameterMapping::Mix:
        return &knobMix;
    case ParameterMapping::Output:
        return &knobOutput;
    case ParameterMapping::PhaseOffset:
        return &knobPhaseOffset;
    case ParameterMapping::Declick:
        return &knobDeclick;
    case ParameterMapping::TriggerThreshold:
        return &knobTriggerThreshold;
    case ParameterMapping::TriggerHold:
        return &knobTriggerHold;
    default:
        return nullptr;
    }
}

// --- Control reports --------------------------------------------------------------------

void VantlerAudioProcessorEditor::switchEditedEnvelope(int target, bool fromSelector)
{
    if (!fromSelector)
    {
        if (target == selectedTarget)
            return;
        selectedTarget = target;
        envelopeSelector.setSelectedId(target);
    }
    vantlerProcessor.getUISettings().selectedTarget = target;
    currentData = vantlerProcessor.getEnvelopeData(static_cast<EnvelopeTarget>(target));
    if (envelopeEditor.envelopeData != currentData)
    {
        envelopeEditor.target = static_cast<EnvelopeTarget>(target);
        envelopeEditor.envelopeData = currentData;
        envelopeEditor.repaint();
    }
    showLanePoints();
    repaintEnvelopeBackground();
}

void VantlerAudioProcessorEditor::valueChanged(VComponent*, int id, float value)
{
    if (id == -2)
    {
        const int t = gridSelector.selectedIndex;
        envelopeEditor.gridType = t;
        envelopeEditor.repaint();
        vantlerProcessor.getUISettings().gridType = t;
    }
    else if (id == -1)
    {
        selectedTarget = envelopeSelector.selectedIndex;
        switchEditedEnvelope(selectedTarget, true);
    }
    else if (id == Readouts::kLaneModeControl)
    {
        curveEdits.setLaneMode(static_cast<EnvelopeTarget>(selectedTarget),
                               laneModeButton.choice() == 1 ? StateRecord::LaneMode::Points
                                                            : StateRecord::LaneMode::Drawn);
        curvesChanged();
        presetBar.refresh();
        showText(Readouts::LaneMode(laneModeButton.choice() == 1));
    }
    else if (id == Readouts::kMidiChannelControl)
    {
        // Saved with the state, not automated: the processor tells the host the state
        // changed, and no gesture is wanted.
        vantlerProcessor.setMidiTriggerChannel(midiChannelButton.choice());
        showText(Readouts::MidiChannel(vantlerProcessor.getMidiTriggerChannel()));
    }
    else if (id >= 0 && id < ParameterMapping::kHostParameterCount)
    {
        showParameterReadout(id, value);
        // Hosts in touch or latch mode record only what arrives inside a gesture: a
        // one-off change (wheel, Alt-click reset, a length button) becomes a whole one.
        const bool inGesture = openGestures[static_cast<size_t>(id)] > 0;
        if (!inGesture)
            ui_beginGesture(nullptr, id);
        vantlerProcessor.setParameterFromUI(id, value, true);
        if (!inGesture)
            ui_endGesture(nullptr, id);
        if (id == ParameterMapping::Trigger)
            showTriggerSettings();
    }
}

void VantlerAudioProcessorEditor::showTriggerSettings()
{
    // Only the chosen trigger's settings are shown, in one shared place: the strip stays
    // short, and nothing on it asks for a setting that does nothing. One shot stays in
    // view, greyed, so that it can be found before a trigger is chosen.
    const auto trigger = ParameterMapping::TriggerOf(triggerButton.getValue());
    const bool audio = trigger == ParameterMapping::TriggerChoice::Audio;
    midiChannelButton.setVisible(trigger == ParameterMapping::TriggerChoice::Midi);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&triggerSourceButton, &knobTriggerThreshold,
                                                 &knobTriggerHold, &thresholdCaption, &holdCaption})
        c->setVisible(audio);
    const bool triggered = trigger != ParameterMapping::TriggerChoice::Off;
    oneShotSwitch.setEnabled(triggered);
    oneShotSwitch.setAlpha(triggered ? 1.0f : 0.4f);
}

void VantlerAudioProcessorEditor::componentMouseDown(VComponent*, int id)
{
    int target = -1;
    switch (id)
    {
    case 12:
        target = 0;
        break;
    case 7:
    case 8:
        target = 1;
        break;
    case 9:
    case 10:
        target = 2;
        break;
    case 11:
        target = 3;
        break;
    case 1:
    case 2:
        target = 4;
        break;
    default:
        return;
    }
    switchEditedEnvelope(target, false);
}

void VantlerAudioProcessorEditor::buttonClicked(VComponent*)
{
    juce::Process::openDocument(kProductPage, "");
}

void VantlerAudioProcessorEditor::buttonWasPressedWithAltDown(VComponent*, int id, float value)
{
    if (id != -1)
        return;
    const int k = static_cast<int>(value * 4.0f);
    if (k >= 0 && k < kEnvelopeTargetCount)
    {
        // One undo step, written under the callback lock like a drawing stroke, so a block
        // never hears a half-reset curve.
        const auto target = static_cast<EnvelopeTarget>(k);
        curveEdits.perform(CurveEditSession::kReset, target, 0);
    }
    repaintEnvelopeBackground();
}

float VantlerAudioProcessorEditor::defaultValueForParamId(int id)
{
    return vantlerProcessor.getParameterFromLastState(id);
}

void VantlerAudioProcessorEditor::valueEntryRequested(VComponent* control, int id)
{
    if (control == nullptr || id < 0 || id >= ParameterMapping::kHostParameterCount)
        return;
    valueEntryControl = control;
    valueEntryId = id;
    // The parameter's own value: a stepped knob's inner value lies between its steps.
    const float value = vantlerProcessor.getParameters()[id]->getValue();
    valueEntry.setText(
        juce::String::fromUTF8(Readouts::EntryText(id, value, vantlerProcessor.getDelayTempo(),
                                                   vantlerProcessor.getGlitchTimeScale())
                                   .c_str()),
        false);
    const auto centre = control->getBounds().getCentre();
    valueEntry.setBounds(juce::Rectangle<int>(96, 22).withCentre(centre));
    valueEntry.setVisible(true);
    valueEntry.toFront(false);
    valueEntry.grabKeyboardFocus();
    valueEntry.selectAll();
    showText(Readouts::Parameter(id, value, vantlerProcessor.getDelayTempo(),
                                 vantlerProcessor.getGlitchTimeScale()));
}

void VantlerAudioProcessorEditor::takeTypedValue()
{
    if (valueEntryControl == nullptr)
        return;
    const auto entry = Readouts::ParseParameter(valueEntryId, valueEntry.getText().toStdString(),
                                                vantlerProcessor.getDelayTempo(),
                                                vantlerProcessor.getGlitchTimeScale());
    if (!entry.ok)
    {
        showText(entry.problem);
        valueEntry.selectAll();
        return;
    }
    auto* control = valueEntryControl;
    const int id = valueEntryId;
    closeValueEntry();
    control->setValue(entry.value, true);
    valueChanged(control, id, entry.value); // one gesture, like any one-off change
}

void VantlerAudioProcessorEditor::closeValueEntry()
{
    if (!valueEntry.isVisible())
        return;
    auto* control = valueEntryControl;
    valueEntryControl = nullptr;
    valueEntryId = -1;
    valueEntry.setVisible(false);
    // The keys go back to the control they were typed for (when it takes keys at all).
    if (control != nullptr && control->getWantsKeyboardFocus())
        control->grabKeyboardFocus();
}

// Gestures go to the host through the parameter objects, as JUCE 7 hosts expect them.
void VantlerAudioProcessorEditor::ui_beginGesture(VComponent*, int id)
{
    if (id < 0 || id >= ParameterMapping::kHostParameterCount)
        return;
    ++openGestures[static_cast<size_t>(id)];
    vantlerProcessor.getParameters()[id]->beginChangeGesture();
}

void VantlerAudioProcessorEditor::ui_endGesture(VComponent*, int id)
{
    if (id < 0 || id >= ParameterMapping::kHostParameterCount ||
        openGestures[static_cast<size_t>(id)] == 0)
        return;
    --openGestures[static_cast<size_t>(id)];
    vantlerProcessor.getParameters()[id]->endChangeGesture();
}

// --- Background layer -------------------------------------------------------------------

void VantlerAudioProcessorEditor::repaintEnvelopeBackground()
{
    if (selectedTarget >= 0 && selectedTarget < kEnvelopeTargetCount)
        titleImage.setArtwork(Artwork::Named(kTitleImages[selectedTarget]));
    background.rebuild(static_cast<EnvelopeTarget>(selectedTarget));
}
