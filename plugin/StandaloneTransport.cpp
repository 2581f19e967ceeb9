#include "StandaloneTransport.h"

#include <algorithm>
#include <cmath>

void StandaloneTransport::setPlaying(bool shouldPlay) noexcept
{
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
    HostTransport block;
    block.hasPosition = true;
    block.isPlaying = playing.load(std::memory_order_acquire);
    if (!block.isPlaying)
        return block;
    const uint32_t pressed = starts.load(std::memory_order_acquire);
    if (pressed != startsHeard)
    {
        startsHeard = pressed;
        position = 0;
    }
    block.hasTimeInSamples = true;
    block.timeInSamples = position;
    block.hasBpm = true;
    block.bpm = tempo.load(std::memory_order_relaxed);
    return block;
}

void StandaloneTransport::endBlock(int numSamples) noexcept
{
    if (playing.load(std::memory_order_relaxed) && numSamples > 0)
        position += numSamples;
}
