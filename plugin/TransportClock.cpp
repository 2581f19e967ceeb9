#include "TransportClock.h"

#include <cmath>

void TransportClock::beginBlock(const HostTransport* transport) noexcept
{
    const bool wasPlaying = playing;
    restart = -1;
    beginTransport(transport);
    startedPlaying = playing && !wasPlaying;
}

void TransportClock::beginTransport(const HostTransport* transport) noexcept
{
    // No play head at all is a host with no transport to follow: the loop runs on as it
    // does for a stopped one (restarting it every block would buzz at the block rate).
    if (transport == nullptr || !transport->hasPosition || !transport->isPlaying)
    {
        // A stopped transport's reported position is where the song stands, not where the
        // loop is: the loop runs on from the previous block, so that with a constant tempo
        // a stopped host sounds exactly like one that kept playing.
        position += lastBlockLength;
        if (transport == nullptr || transport->hasPosition)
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
// enough that every position modulo it stays exact in double precision.
constexpr double kLongestLoop = 1.0e15;

bool isUsableLength(double length)
{
    return length >= 1.0 && length < kLongestLoop;
}
} // namespace

double TransportClock::loopLength(double sampleRate, double lengthBeats) noexcept
{
    const double length = (60.0 / tempo) * sampleRate * lengthBeats;
    if (isUsableLength(length))
        return lastValidLength = length;
    if (lastValidLength != 0.0)
        return lastValidLength;
    const double fallback = (60.0 / 120.0) * sampleRate * lengthBeats;
    return isUsableLength(fallback) ? fallback : 1.0;
}

double TransportClock::StartCounter(int64_t positionSamples, double loopLength) noexcept
{
    // fmod is exact, so for a whole-sample loop this is the integer remainder; below zero
    // it continues the loop backwards (-1 is the last sample of the loop before 0).
    double counter = std::fmod(static_cast<double>(positionSamples), loopLength);
    if (counter < 0.0)
        counter += loopLength;
    // The addition above can round up to the length itself for a fractional loop.
    return counter < loopLength ? counter : counter - loopLength;
}

void TransportClock::setTriggers(bool active, bool playOnce) noexcept
{
    // Switching the triggers on, and every play start, waits for a first trigger again: a
    // playback (and a bounce) then sounds the same however the last one ended.
    if (active != triggersActive || startedPlaying)
        triggered = false;
    if (active && playOnce && startedPlaying)
        held = false; // held again at the start below
    triggersActive = active;
    oneShot = playOnce;
    // Waiting for a first trigger, a one-shot loop holds its start; without triggers or
    // one shot nothing holds it (switching one shot off lets a held loop run on).
    if (!(active && playOnce))
        held = false;
    else if (!triggered && !held)
    {
        held = true;
        holdAtStart = true;
    }
}

double TransportClock::blockStartCounter(ParameterMapping::LoopModeChoice mode,
                                         double loopLength) noexcept
{
    using ParameterMapping::LoopModeChoice;
    if (held && holdAtStart)
        return mode == LoopModeChoice::Restart && startedPlaying ? (restartAt(0), kRestartCounter)
                                                                 : 0.0;
    if (mode == LoopModeChoice::Song && !(triggersActive && (triggered || held)))
        return StartCounter(position, loopLength);
    if (mode == LoopModeChoice::Restart && startedPlaying)
    {
        restartAt(0);
        return kRestartCounter;
    }
    if (!looped)
        return mode == LoopModeChoice::Free ? kRestartCounter : StartCounter(position, loopLength);
    // The same share of the loop in the new length; the product can round up to the length.
    const double counter = loopLength == lastCounterLength
                               ? lastCounter
                               : lastCounter / lastCounterLength * loopLength;
    return counter < loopLength ? counter : 0.0;
}

void TransportClock::endLoop(double counter, double loopLength) noexcept
{
    looped = true;
    lastCounter = counter;
    lastCounterLength = loopLength;
}
