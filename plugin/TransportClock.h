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
// loop counter of the render loop.
//
// The position is carried as a sample count, never through seconds: a round trip through
// seconds lands one sample low at some block starts, which repeats a phase and clicks.
class TransportClock
{
  public:
    // Called at the start of every block; `transport` is null when there is no play head.
    //  - no play head: position 0, every block starts the loop afresh;
    //  - playing: tempo and position as reported;
    //  - stopped: tempo and position stay where they were, so every block renders the same
    //    stretch of the loop;
    //  - a play head that reports nothing at all (some LV2 hosts send the position only
    //    when the transport changes): a running transport carries on by the previous
    //    block's length, at the previous tempo.
    void beginBlock(const HostTransport* transport) noexcept;
    void endBlock(int numSamples) noexcept { lastBlockLength = numSamples; }

    double bpm() const noexcept { return tempo; }
    int64_t positionSamples() const noexcept { return position; }
    bool isPlaying() const noexcept { return playing; }

    // Samples per loop, (60 / bpm) * rate * beats truncated. A tempo of 0 (hosts report it
    // when they have none), a non-finite one, or one so high that a loop would last less
    // than a sample keeps the last valid period instead of dividing by zero.
    uint64_t loopPeriod(double sampleRate, double lengthBeats) noexcept;

    // The loop counter at `positionSamples`: the position modulo the period, continued
    // below zero so that pre-roll runs through the same loop as the song does.
    static uint64_t StartCounter(int64_t positionSamples, uint64_t period) noexcept;

  private:
    double tempo = 120.0;
    int64_t position = 0;
    bool playing = false;
    int lastBlockLength = 0;
    uint64_t lastValidPeriod = 0;
};
