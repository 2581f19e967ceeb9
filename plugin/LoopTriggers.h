#pragma once

#include "ParameterMapping.h"
#include "TransientDetector.h"

// The events that restart the loop besides the transport, for the render loop: note-ons
// from the block's MIDI and transients of the main input or the sidechain. The render loop
// asks frame by frame whether one fires there, so that a trigger lands on its exact sample
// whatever the block size. Audio thread only, apart from prepare.
class LoopTriggers
{
  public:
    // More distinct note-on frames in one block than this restart the loop faster than any
    // curve can be heard; the ones after it are dropped rather than stored.
    static constexpr int kMostNotesPerBlock = 1024;

    void prepare(double sampleRate) noexcept;

    // Settings, applied at a block's start.
    void setChoice(ParameterMapping::TriggerChoice newChoice) noexcept;
    // 0: any channel; 1 to 16: that channel alone.
    void setMidiChannel(int channel) noexcept { midiChannel = channel; }
    void setThresholdDb(double db) noexcept;
    void setHoldSeconds(double seconds) noexcept;
    void setSidechainSource(bool fromSidechain) noexcept { sidechain = fromSidechain; }

    bool active() const noexcept { return choice != ParameterMapping::TriggerChoice::Off; }
    bool listensToAudio() const noexcept
    {
        return choice == ParameterMapping::TriggerChoice::Audio;
    }
    bool listensToSidechain() const noexcept { return listensToAudio() && sidechain; }

    // The block's MIDI, in time order, before its first frame: a note-on on the chosen
    // channel (1 to 16) with a velocity above 0 (a velocity of 0 is a note-off) restarts
    // the loop at `frame`. Anything else passes unheard.
    void beginBlock() noexcept;
    void addNoteOn(int frame, int channel, int velocity) noexcept;

    // Whether a trigger fires at `frame` (frames asked in rising order). `left` and `right`
    // are that frame's samples of the audio the trigger listens to (the main input or the
    // sidechain); the detector hears every frame while the audio trigger is chosen.
    bool firesAt(int frame, float left, float right) noexcept
    {
        bool fires = false;
        while (nextNote < noteCount && noteFrames[nextNote] <= frame)
            fires = noteFrames[nextNote++] == frame || fires;
        if (listensToAudio())
            fires = TD_Process(&detector, left, right) || fires;
        return fires;
    }

  private:
    ParameterMapping::TriggerChoice choice = ParameterMapping::TriggerChoice::Off;
    int midiChannel = 0;
    bool sidechain = false;
    TD_Detector detector{};
    int noteFrames[kMostNotesPerBlock];
    int noteCount = 0;
    int nextNote = 0;
};
