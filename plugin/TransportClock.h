#pragma once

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

  private:
    double tempo = 120.0;
    int64_t position = 0;
    bool playing = false;
    int lastBlockLength = 0;
    double lastValidLength = 0.0;
};
