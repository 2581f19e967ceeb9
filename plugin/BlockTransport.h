#pragma once

#include "StandaloneTransport.h"
#include "TransportClock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Where each block's song position and tempo come from: the host's play head, or the
// standalone app's own transport, read once at the block's start into the loop clock.
class BlockTransport
{
  public:
    // Audio thread: this block's transport; `hostPlayHead` is null when the host has none.
    void beginBlock(juce::AudioPlayHead* hostPlayHead) noexcept;
    // Audio thread: how far the block went.
    void endBlock(int numSamples) noexcept;
    // Audio thread: the loop clock, between beginBlock and endBlock.
    TransportClock& clock() noexcept { return transport; }

    // The tempo the loop runs at (the host's while playing, the last one heard while
    // stopped), for the window's loop readout.
    double getLoopTempo() const { return loopTempo.load(std::memory_order_relaxed); }

    // The standalone app plays from its own transport instead of its player's play head;
    // the window shows its tempo field and play button when this is not null.
    StandaloneTransport* getOwnTransport()
    {
        return ownTransport.load(std::memory_order_relaxed) ? &standaloneTransport : nullptr;
    }
    // Called by the standalone app's processor itself, and by tests, before any block.
    void useOwnTransport() { ownTransport.store(true, std::memory_order_relaxed); }

  private:
    TransportClock transport; // audio thread
    StandaloneTransport standaloneTransport;
    std::atomic<bool> ownTransport{false};
    std::atomic<double> loopTempo{120.0};
};
