#pragma once

#include "StandaloneTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The standalone app's tempo field: drag up or down (about 1 bpm every 3 pixels, in whole
// bpm; with Shift 0.1 bpm), or double-click and type a value with up to two decimals. Text
// that is no number keeps the tempo.
class TempoField : public juce::Slider
{
  public:
    TempoField();

    static constexpr double kPixelsPerBpm = 3.0;
    static constexpr double kFineFactor = 10.0; // Shift: ten times finer

    // The tempo a drag `pixelsUp` from `startBpm` sets, coarse or fine, within 20..300.
    static double DraggedTempo(double startBpm, double pixelsUp, bool fine);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

  private:
    // A change of Shift mid-drag starts the drag afresh from where it is, so the value
    // never jumps when the step size changes.
    double anchorBpm = 0.0;
    float anchorY = 0.0f;
    bool anchorFine = false;
    bool dragging = false;
};

// The standalone app's transport in the window's bottom row: a play/stop button and a
// tempo field. Plug-in formats never show it: there the host's transport rules.
class StandaloneBar : public juce::Component, private juce::Timer
{
  public:
    explicit StandaloneBar(StandaloneTransport& transportToDrive);

    // Called after every change the user makes, so the owner can remember it.
    std::function<void()> onChange;

    // Shows the transport's state (after the owner restored a remembered one).
    void refresh();
    // Play or stop, as the button (and the space bar) does.
    void togglePlay();

    // Looks whether audio blocks arrived since the last look; with no audio device open
    // nothing plays, so after three silent looks a playing transport stops and the notice
    // says why. The timer calls it a few times a second.
    void checkAudio();
    bool audioRunning() const { return audioSeen; }

    void resized() override;

    juce::TextButton playButton;
    TempoField tempoField;
    // Shown where the owner places it while there is no audio to play through.
    juce::Label noAudioNotice;

    static constexpr const char* kNoAudioText =
        "No audio device is open: choose one under Options > Audio/MIDI Settings.";

  private:
    void timerCallback() override { checkAudio(); }

    StandaloneTransport& transport;
    uint32_t blocksSeen = 0;
    int silentChecks = 0;
    bool audioSeen = false;
};
