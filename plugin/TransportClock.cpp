#include "TransportClock.h"

#include <cmath>

void TransportClock::beginBlock(const HostTransport* transport) noexcept
{
    if (transport == nullptr)
    {
        position = 0;
        playing = false;
        return;
    }
    if (!transport->hasPosition)
    {
        if (playing)
            position += lastBlockLength;
        return;
    }
    if (!transport->isPlaying)
    {
        playing = false;
        return;
    }
    if (transport->hasBpm)
        tempo = transport->bpm;
    if (transport->hasTimeInSamples)
        position = transport->timeInSamples;
    else if (playing)
        position += lastBlockLength;
    playing = true;
}

namespace
{
// Far beyond any real loop (eight beats at 1 bpm and 384 kHz is 1.8e8 samples), but low
// enough that the conversion to an integer is always defined.
constexpr double kLongestPeriod = 1.0e15;

bool isUsablePeriod(double period)
{
    return period >= 1.0 && period < kLongestPeriod;
}
} // namespace

uint64_t TransportClock::loopPeriod(double sampleRate, double lengthBeats) noexcept
{
    const double period = (60.0 / tempo) * sampleRate * lengthBeats;
    if (isUsablePeriod(period))
        return lastValidPeriod = static_cast<uint64_t>(period);
    if (lastValidPeriod != 0)
        return lastValidPeriod;
    const double fallback = (60.0 / 120.0) * sampleRate * lengthBeats;
    return isUsablePeriod(fallback) ? static_cast<uint64_t>(fallback) : 1u;
}

uint64_t TransportClock::StartCounter(int64_t positionSamples, uint64_t period) noexcept
{
    if (positionSamples >= 0)
        return static_cast<uint64_t>(positionSamples) % period;
    // Negative positions: -1 is the last sample of the loop before 0, and so on.
    const uint64_t below = (static_cast<uint64_t>(-(positionSamples + 1))) % period;
    return period - 1 - below;
}
