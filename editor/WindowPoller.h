#pragma once

#include "EnvelopeEditor.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <array>

// Brings what the host and the audio thread changed back to the window, 60 times a second:
// the play position and the level slots (repainting only the columns that moved), the
// triggers that restarted the loop and whether a one-shot loop holds, a curve
// rewritten by a load, host automation of the parameters, and state loads. The audio thread
// never calls the window; it leaves values in atomics, and this reads them on the message
// thread.
class WindowPoller : private juce::Timer
{
  public:
    // What the window does with what the poller found.
    struct Client
    {
        virtual ~Client() = default;
        virtual void parameterChangedByHost(int index, float value) = 0;
        virtual void stateLoaded() = 0;
        virtual void polled() = 0; // after every tick: readouts that follow the tempo
    };

    WindowPoller(VantlerAudioProcessor& processor, EnvelopeEditor& curveArea, Client& client);
    ~WindowPoller() override { stopTimer(); }

    void start() { startTimerHz(60); }
    void stop() { stopTimer(); }
    // One tick, as the timer runs it; tests and tools call it directly, with the time in
    // milliseconds that trigger marks fade by.
    void poll();
    void poll(double nowMs);

    // How often a tick found something to repaint; for tests and measurements.
    int editorRepaints = 0;

  private:
    void timerCallback() override { poll(); }
    // The columns whose level slots changed since the last tick (empty when none did).
    juce::Range<int> movedLevelColumns();
    void repaintEditorColumns(juce::Range<int> columns);

    VantlerAudioProcessor& processor;
    EnvelopeEditor& curveArea;
    Client& client;
    void takeTriggerMarks(double nowMs);

    float shownBeatFactor = -1.0f;
    uint32_t seenTriggers = 0;
    std::array<float, kEnvelopePointCount> shownLevels{};
};
