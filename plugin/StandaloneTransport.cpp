/*
 * The window records play presses and tempo in atomics, and the audio thread reads them once per
 * block. A new press restarts the position at 0, and a tempo change rescales it. The play head
 * always reports playing at the current tempo, and endBlock advances the position by the block's
 * length.
 */
#include "StandaloneTransport.h"

#include <algorithm>
#include <cmath>

void StandaloneTransport::setPlaying(bool shouldPlay) noexcept
{
    // Counting presses, not just reading the flag, lets a stop and play between two blocks still
    // restart the loop.
    if (shouldPlay && !playing.load(std::memory_order_relaxed))
        starts.fetch_add(1, std::memory_order_release);
    playing.store(shouldPlay, std::memory_order_release);
}

void StandaloneTransport::setTempo(double bpm) noexcept
{
    if (std::isfinite(bpm))
        tempo.store(std::clamp(bpm, kSlowest, kFastest), std::memory_order_relaxed);
}

HostTransport StandaloneTransport::beginBlock() noexcept
{
    const uint32_t pressed = starts.load(std::memory_order_acquire);
    if (pressed != startsHeard)
    {
        startsHeard = pressed;
        position = 0;
    }
    // The loop's phase is position x tempo (over a constant), so scaling the position by
    // old / new tempo keeps the phase where it was.
    const double bpm = tempo.load(std::memory_order_relaxed);
    if (bpm != tempoHeard)
    {
        // tempoHeard is 0 only before the first block; e.g. 48000 samples going from 120 to 240
        // bpm become 24000.
        if (tempoHeard > 0.0)
            position = std::llround(static_cast<double>(position) * tempoHeard / bpm);
        tempoHeard = bpm;
    }
    HostTransport block;
    block.hasPosition = block.isPlaying = block.hasTimeInSamples = block.hasBpm = true;
    block.timeInSamples = position;
    block.bpm = bpm;
    return block;
}

void StandaloneTransport::endBlock(int numSamples) noexcept
{
    if (numSamples > 0)
        position += numSamples;
    // Only the audio thread writes blocks, so a plain load and store is enough.
    blocks.store(blocks.load(std::memory_order_relaxed) + 1u, std::memory_order_relaxed);
}
