#pragma once

#include "ParameterMapping.h"

#include <cstdint>

// What the host's play head said for one block.
struct HostTransport
{
    bool hasPosition = false; // false: the play head reported nothing at all this block
    bool isPlaying = false;
    bool hasTimeInSamples = false;
    int64_t timeInSamples = 0;
    bool hasBpm = false;
    double bpm = 0.0;
};

// Follows the host's song position and tempo from block to block and turns them into the
// loop position of the render loop.
//
// The position is carried as a sample count, never through seconds: a round trip through
// seconds lands one sample low at some block starts, which repeats a phase and clicks.
class TransportClock
{
  public:
    // Called at the start of every block; `transport` is null when there is no play head.
    //  - playing: tempo and position as reported;
    //  - stopped, no play head, or a play head that reports nothing at all (some LV2 hosts
    //    send the position only when the transport changes): the loop keeps running from
    //    where it was, by the previous block's length at the last tempo heard while
    //    playing (120 bpm until a host ever reports one).
    //    Restarting every block at the stopped position would replay the same stretch of
    //    the curves each block and modulate the sound at the block rate (a buzz).
    void beginBlock(const HostTransport* transport) noexcept;
    void endBlock(int numSamples) noexcept { lastBlockLength = numSamples; }

    double bpm() const noexcept { return tempo; }
    int64_t positionSamples() const noexcept { return position; }
    bool isPlaying() const noexcept { return playing; }

    // Samples per loop, (60 / bpm) * rate * beats, exact rather than truncated so that
    // the loop stays on the host's beat grid when a loop is not a whole number of
    // samples. A tempo of 0 (hosts report it when they have none), a non-finite one, or
    // one so high that a loop would last less than a sample keeps the last valid length
    // instead of dividing by zero.
    double loopLength(double sampleRate, double lengthBeats) noexcept;

    // Where in the loop `positionSamples` lies: the position modulo the loop length, in
    // [0, loopLength), continued below zero so that pre-roll runs through the same loop as
    // the song does. For a whole-sample loop this is exactly the integer remainder.
    static double StartCounter(int64_t positionSamples, double loopLength) noexcept;

    // The loop counter before this block's first frame (the render loop adds 1 before each
    // frame, wrapping at `loopLength`), by loop mode:
    //  - Song: the song position's place in the loop (StartCounter), as always;
    //  - Restart: where the last block left the loop, and phase 0 at the first frame of a
    //    block in which the host starts playing (a restart at frame 0);
    //  - Free: where the last block left the loop, from phase 0 at the first block ever.
    // With event triggers on, the loop also runs on from where it was in Song mode once a
    // trigger has come: the trigger, not the song, then says where the loop stands. A loop
    // that only continues keeps its phase when its length changes (a tempo change moves on
    // at the new speed, it does not jump). Call it once per block, after beginBlock and
    // setTriggers; it also sets this block's restart frame.
    double blockStartCounter(ParameterMapping::LoopModeChoice mode, double loopLength) noexcept;
    // Starts the loop over at frame `frame` of this block: that frame is at phase 0. The
    // play start in Restart mode calls it.
    void restartAt(int frame) noexcept { restart = frame; }
    // The frame of this block at which the loop starts over, -1 for none.
    int restartFrame() const noexcept { return restart; }

    // Whether event triggers (MIDI notes, transients) lead the loop, and whether a trigger
    // plays it once and then holds its end; before the first trigger a one-shot loop holds
    // its start. Call it at the start of every block, after beginBlock and before
    // blockStartCounter. Switching the triggers on, and every play start, waits for a first
    // trigger again (in Restart mode the play start is one).
    void setTriggers(bool active, bool oneShot) noexcept;
    // The counter of the next frame, from the last one's: one sample on, wrapping at
    // `loopLength`; from phase 0 where `restartHere` (a restart or a trigger at this frame).
    // A one-shot loop stops on the last frame before its wrap and holds it.
    double nextCounter(double counter, double loopLength, bool restartHere) noexcept
    {
        if (restartHere)
        {
            counter = kRestartCounter;
            held = false;
            triggered = triggered || triggersActive;
        }
        if (held)
            return counter;
        const double next = counter + 1.0;
        if (next < loopLength)
            return next;
        if (oneShot && triggersActive)
        {
            held = true;
            holdAtStart = false;
            return counter;
        }
        return next - loopLength;
    }
    // A one-shot loop holds still (at its start before the first trigger, at its end after
    // playing once).
    bool isHeld() const noexcept { return held; }
    bool isHeldAtEnd() const noexcept { return held && !holdAtStart; }
    // After rendering a block: the counter of its last frame, in a loop `loopLength` long.
    void endLoop(double lastCounter, double loopLength) noexcept;

    // The counter before a restart's frame: adding 1 lands on 0 exactly.
    static constexpr double kRestartCounter = -1.0;

  private:
    void beginTransport(const HostTransport* transport) noexcept;

    double tempo = 120.0;
    int64_t position = 0;
    bool playing = false;
    bool startedPlaying = false; // this block plays and the one before did not
    int lastBlockLength = 0;
    double lastValidLength = 0.0;
    int restart = -1;
    bool triggersActive = false;
    bool oneShot = false;
    bool triggered = false; // a trigger came since the triggers were switched on
    bool held = false;
    bool holdAtStart = false; // held before the first trigger, rather than after playing once
    bool looped = false;      // a block has rendered: lastCounter holds where it left the loop
    double lastCounter = 0.0;
    double lastCounterLength = 1.0;
};
