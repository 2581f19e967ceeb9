#include "StandaloneBar.h"

#include <cmath>

namespace
{
const juce::Colour kField(0xFF1C1C1C), kText(0xFFB9B9B9), kAccent(0xFF31ABE8);
const juce::Colour kNotice(0xFFE8B931);

// Whole values without decimals, others with up to two: "120", "92.5", "128.25".
juce::String tempoText(double bpm)
{
    const double rounded = std::round(bpm * 100.0) / 100.0;
    if (rounded == std::round(rounded))
        return juce::String(static_cast<int>(std::round(rounded)));
    return juce::String(rounded, 2).trimCharactersAtEnd("0");
}
} // namespace

TempoField::TempoField()
{
    // The tooltip goes on first: the slider copies it to its text box when it builds one
    // for its style, and the text box covers the whole field.
    setTooltip("The app's tempo, 20 to 300 bpm: drag up or down (Shift: finer), or "
               "double-click and type.");
    setSliderStyle(juce::Slider::LinearBarVertical);
    setRange(StandaloneTransport::kSlowest, StandaloneTransport::kFastest, 0.01);
    setTextValueSuffix(" bpm");
    textFromValueFunction = [](double bpm) { return tempoText(bpm); };
    // Typed text that holds no number keeps the tempo (a parse would read it as 0 and clamp
    // it to 20 bpm).
    valueFromTextFunction = [this](const juce::String& text)
    {
        const auto trimmed = text.trim().upToFirstOccurrenceOf("bpm", false, true).trim();
        if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.") ||
            trimmed.indexOfChar('.') != trimmed.lastIndexOfChar('.') || trimmed == ".")
            return getValue();
        return trimmed.getDoubleValue();
    };
    setDoubleClickReturnValue(true, StandaloneTransport::kDefaultTempo,
                              juce::ModifierKeys::altModifier);
}

double TempoField::DraggedTempo(double startBpm, double pixelsUp, bool fine)
{
    const double bpm = fine ? startBpm + std::round(pixelsUp / kPixelsPerBpm) / kFineFactor
                            : std::round(startBpm + pixelsUp / kPixelsPerBpm);
    return juce::jlimit(StandaloneTransport::kSlowest, StandaloneTransport::kFastest,
                        std::round(bpm * 100.0) / 100.0);
}

void TempoField::mouseDown(const juce::MouseEvent& e)
{
    // Alt-click and the text box's double-click keep the slider's own handling; a plain
    // press starts our drag, which JUCE's bar style would map to the field's 24 pixels.
    if (e.mods.isAltDown() || e.mods.isPopupMenu())
    {
        juce::Slider::mouseDown(e);
        return;
    }
    dragging = true;
    anchorBpm = getValue();
    anchorY = e.position.y;
    anchorFine = e.mods.isShiftDown();
    startedDragging();
}

void TempoField::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
    {
        juce::Slider::mouseDrag(e);
        return;
    }
    const bool fine = e.mods.isShiftDown();
    if (fine != anchorFine)
    {
        anchorBpm = getValue();
        anchorY = e.position.y;
        anchorFine = fine;
    }
    const double pixelsUp = static_cast<double>(anchorY - e.position.y);
    setValue(DraggedTempo(anchorBpm, pixelsUp, fine), juce::sendNotificationSync);
}

void TempoField::mouseUp(const juce::MouseEvent& e)
{
    if (!dragging)
    {
        juce::Slider::mouseUp(e);
        return;
    }
    dragging = false;
    stoppedDragging();
    if (onDragEnd)
        onDragEnd();
}

StandaloneBar::StandaloneBar(StandaloneTransport& transportToDrive) : transport(transportToDrive)
{
    playButton.setColour(juce::TextButton::buttonColourId, kField);
    playButton.setColour(juce::TextButton::buttonOnColourId, kAccent.darker(0.4f));
    playButton.setColour(juce::TextButton::textColourOffId, kText);
    playButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    playButton.setTooltip("Starts the loop from its start (space bar). Playing or stopped, the "
                          "loop runs at this tempo, as a stopped host's loop runs on.");
    playButton.onClick = [this] { togglePlay(); };
    addAndMakeVisible(playButton);

    tempoField.setColour(juce::Slider::trackColourId, juce::Colours::transparentBlack);
    tempoField.setColour(juce::Slider::backgroundColourId, kField);
    tempoField.setColour(juce::Slider::textBoxTextColourId, kText);
    tempoField.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0xFF3A3A3A));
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

    noAudioNotice.setText(kNoAudioText, juce::dontSendNotification);
    noAudioNotice.setColour(juce::Label::textColourId, kNotice);
    // It may lie over a panel's edge: a backing keeps it legible there.
    noAudioNotice.setColour(juce::Label::backgroundColourId, kField.withAlpha(0.9f));
    noAudioNotice.setJustificationType(juce::Justification::centred);
    noAudioNotice.setFont(juce::Font(12.0f));
    noAudioNotice.setMinimumHorizontalScale(1.0f);
    noAudioNotice.setInterceptsMouseClicks(false, false);
    noAudioNotice.setVisible(false);

    blocksSeen = transport.blocksRun();
    refresh();
    startTimer(400);
}

void StandaloneBar::togglePlay()
{
    const bool play = !transport.isPlaying();
    // With no device open no block runs: saying "Stop" would claim a loop that never moves.
    if (play && !audioSeen && transport.blocksRun() == blocksSeen)
    {
        noAudioNotice.setVisible(true);
        refresh();
        return;
    }
    transport.setPlaying(play);
    refresh();
    if (onChange)
        onChange();
}

void StandaloneBar::checkAudio()
{
    const uint32_t blocks = transport.blocksRun();
    const bool moved = blocks != blocksSeen;
    blocksSeen = blocks;
    if (moved)
    {
        audioSeen = true;
        silentChecks = 0;
        noAudioNotice.setVisible(false);
        return;
    }
    // Three silent looks in a row (1.2 s): a device that is only starting up, or one
    // running blocks of a second (8192 frames at 8 kHz), is never taken for none.
    if (++silentChecks < 3)
        return;
    audioSeen = false;
    if (transport.isPlaying())
    {
        // The device went away while playing (or never came): stop, and say why.
        transport.setPlaying(false);
        noAudioNotice.setVisible(true);
        refresh();
    }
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
