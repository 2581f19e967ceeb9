#include "StandaloneBar.h"

namespace
{
const juce::Colour kField(0xFF1C1C1C), kText(0xFFB9B9B9), kAccent(0xFF31ABE8);
} // namespace

StandaloneBar::StandaloneBar(StandaloneTransport& transportToDrive) : transport(transportToDrive)
{
    playButton.setClickingTogglesState(true);
    playButton.setColour(juce::TextButton::buttonColourId, kField);
    playButton.setColour(juce::TextButton::buttonOnColourId, kAccent.darker(0.4f));
    playButton.setColour(juce::TextButton::textColourOffId, kText);
    playButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    playButton.setTooltip("Starts the loop from its start. Playing or stopped, the loop runs "
                          "at this tempo, as a stopped host's loop runs on.");
    playButton.onClick = [this]
    {
        transport.setPlaying(playButton.getToggleState());
        refresh();
        if (onChange)
            onChange();
    };
    addAndMakeVisible(playButton);

    tempoField.setSliderStyle(juce::Slider::LinearBarVertical);
    tempoField.setRange(StandaloneTransport::kSlowest, StandaloneTransport::kFastest, 1.0);
    tempoField.setTextValueSuffix(" bpm");
    tempoField.setVelocityBasedMode(false);
    tempoField.setMouseDragSensitivity(280);
    tempoField.setDoubleClickReturnValue(true, StandaloneTransport::kDefaultTempo,
                                         juce::ModifierKeys::altModifier);
    tempoField.setColour(juce::Slider::trackColourId, juce::Colours::transparentBlack);
    tempoField.setColour(juce::Slider::backgroundColourId, kField);
    tempoField.setColour(juce::Slider::textBoxTextColourId, kText);
    tempoField.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0xFF3A3A3A));
    tempoField.setTooltip("The standalone app's tempo, 20 to 300 bpm: drag up or down, or "
                          "double-click and type.");
    // The tempo applies at once; it is remembered when a drag ends (or a typed value
    // lands), not at every step of a drag.
    tempoField.onValueChange = [this]
    {
        transport.setTempo(tempoField.getValue());
        if (!tempoField.isMouseButtonDown() && onChange)
            onChange();
    };
    tempoField.onDragEnd = [this]
    {
        if (onChange)
            onChange();
    };
    addAndMakeVisible(tempoField);
    refresh();
}

void StandaloneBar::refresh()
{
    const bool playing = transport.isPlaying();
    playButton.setToggleState(playing, juce::dontSendNotification);
    playButton.setButtonText(playing ? "Stop" : "Play");
    tempoField.setValue(transport.getTempo(), juce::dontSendNotification);
}

void StandaloneBar::resized()
{
    auto area = getLocalBounds();
    playButton.setBounds(area.removeFromLeft(52));
    area.removeFromLeft(6);
    tempoField.setBounds(area);
}
