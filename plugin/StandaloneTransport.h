#pragma once

#include "TransportClock.h"

#include <atomic>
#include <cstdint>

// The standalone app's own transport. JUCE's standalone player reports a running sample
// position but never "playing", and no tempo, so the app has no song to follow; it follows
// its own tempo field and play button instead.
//
// The loop always runs at the field's tempo, as a stopped host's loop runs on at the last
// tempo: a sound played into the app is shaped in time whether or not it is "playing".
// Play starts the loop again from its start; stop only ends "playing". A tempo change keeps
// the loop where it is (the position is rescaled), so dragging the field never jumps.
//
// The window sets it on the message thread; the audio thread reads it once per block.
class StandaloneTransport
{
  public:
    static constexpr double kSlowest = 20.0, kFastest = 300.0, kDefaultTempo = 120.0;

    // Message thread.
    void setPlaying(bool shouldPlay) noexcept;
    bool isPlaying() const noexcept { return playing.load(std::memory_order_relaxed); }
    // Tempos outside 20..300 bpm are brought inside; anything not a number keeps the tempo.
    void setTempo(double bpm) noexcept;
    double getTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }

    // Audio thread: what this block's play head says, then how far the block went.
    HostTransport beginBlock() noexcept;
    void endBlock(int numSamples) noexcept;

    // Blocks run so far. The app's window watches it to tell whether an audio device is
    // open at all: with none, nothing plays, and the play button must not pretend to.
    uint32_t blocksRun() const noexcept { return blocks.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> playing{false};
    std::atomic<double> tempo{kDefaultTempo};
    std::atomic<uint32_t> starts{0}; // a press of play: the loop starts again at 0
    std::atomic<uint32_t> blocks{0};
    uint32_t startsHeard = 0; // audio thread
    double tempoHeard = 0.0;  // audio thread
    int64_t position = 0;     // audio thread
};
