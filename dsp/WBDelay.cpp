#include "WBDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void clearFrames(float* buffer, int64_t first, int64_t count)
{
    std::memset(buffer + 2 * first, 0, static_cast<size_t>(count) * 2 * sizeof(float));
}

// A length change used to clear a whole buffer on the audio thread, once per block during
// a tempo ramp. Clearing only the frames of its last turn as `current` costs as many
// frames as were written and leaves the same zeros.
void clearStint(float* buffer, const WBDelay_Stint& stint)
{
    if (stint.frames <= 0)
        return;
    clearFrames(buffer, stint.startIndex, 1);
    const int64_t rest = stint.frames - 1;
    const int64_t length = stint.length;
    if (rest == 0)
        return;
    if (rest >= length)
    {
        clearFrames(buffer, 0, length);
        return;
    }
    const int64_t start = (static_cast<int64_t>(stint.startIndex) + 1) % length;
    const int64_t end = start + rest;
    clearFrames(buffer, start, std::min(end, length) - start);
    if (end > length)
        clearFrames(buffer, 0, end - length);
}

int32_t framesForRate(float seconds, float sampleRate)
{
    return static_cast<int32_t>(std::ceil(static_cast<double>(seconds) * sampleRate)) + 1;
}

// Length in frames for a time: seconds * rate in single precision, truncated. Kept at
// least one frame (the line's modulus) and at most what the buffers hold.
int32_t lengthForTime(const WBDelay* d, float seconds)
{
    const float frames = seconds * d->sampleRate;
    if (!(frames >= 1.0f))
        return 1;
    if (frames >= static_cast<float>(d->capacityFrames))
        return d->capacityFrames;
    return static_cast<int32_t>(frames);
}

void allocateBuffers(WBDelay* d, int32_t capacityFrames)
{
    const bool currentIsA = d->current == d->bufferA;
    float* oldA = d->bufferA;
    float* oldB = d->bufferB;
    const size_t floats = static_cast<size_t>(capacityFrames) * 2;
    d->bufferA = new float[floats]();
    d->bufferB = new float[floats]();
    if (oldA != nullptr)
    {
        const size_t keep = static_cast<size_t>(d->capacityFrames) * 2;
        std::copy(oldA, oldA + keep, d->bufferA);
        std::copy(oldB, oldB + keep, d->bufferB);
    }
    delete[] oldA;
    delete[] oldB;
    d->capacityFrames = capacityFrames;
    d->current = currentIsA ? d->bufferA : d->bufferB;
    d->previous = currentIsA ? d->bufferB : d->bufferA;
}

inline float limitLineValue(float value)
{
    const float magnitude = std::fabs(value);
    if (!(magnitude > WBDELAY_LIMIT_THRESHOLD))
        return value;
    constexpr float knee = WBDELAY_LIMIT_CEILING - WBDELAY_LIMIT_THRESHOLD;
    const float bent =
        WBDELAY_LIMIT_THRESHOLD + knee * std::tanh((magnitude - WBDELAY_LIMIT_THRESHOLD) / knee);
    return std::copysign(bent, value);
}
} // namespace

WBDelay* WBDelay_Create()
{
    return new WBDelay{};
}

void WBDelay_Init(WBDelay* d, float time, float decay, float sampleRate)
{
    BIQ_Init(&d->lowcut, BIQ_HIGHPASS, 50.0f, 1.0f, 2.0f, sampleRate);
    BIQ_Init(&d->highcut, BIQ_LOWPASS, 2000.0f, 1.0f, 2.0f, sampleRate);

    delete[] d->bufferA;
    delete[] d->bufferB;
    d->bufferA = d->bufferB = d->current = d->previous = nullptr;
    d->capacityFrames = 0;
    allocateBuffers(d, framesForRate(WBDELAY_MAX_SECONDS, sampleRate));

    d->sampleRate = sampleRate;
    d->fade = 0.0f;
    d->time = time;
    d->targetLength = d->length = lengthForTime(d, time);
    d->decay = decay;
    // The design leaves the starting feedback open; starting at the target means a new
    // delay has no glide to make.
    d->feedback = decay;
    d->readIndex = 0;
    d->output[0] = d->output[1] = 0.0f;
    d->currentStint = WBDelay_Stint{0, d->length, 0};
    d->previousStint = WBDelay_Stint{0, 1, 0};
}

void WBDelay_Destroy(WBDelay* d)
{
    if (d == nullptr)
        return;
    delete[] d->bufferA;
    delete[] d->bufferB;
    delete d;
}

void WBDelay_Reserve(WBDelay* d, float maxSampleRate)
{
    const int32_t needed = framesForRate(WBDELAY_MAX_SECONDS, maxSampleRate);
    // Grow only: shrinking would buy little and could cut off frames a stint still covers.
    if (needed > d->capacityFrames)
        allocateBuffers(d, needed);
}

int64_t WBDelay_Allocated_Bytes(const WBDelay* d)
{
    return 2 * static_cast<int64_t>(d->capacityFrames) * 2 * static_cast<int64_t>(sizeof(float));
}

void WBDelay_Set_Samplerate(WBDelay* d, float sampleRate)
{
    d->sampleRate = sampleRate;
    BIQ_Set_Samplerate(&d->lowcut, sampleRate);
    BIQ_Set_Samplerate(&d->highcut, sampleRate);
}

void WBDelay_Set_Time(WBDelay* d, float seconds)
{
    d->time = seconds;
    d->targetLength = lengthForTime(d, seconds);
    if (d->targetLength == d->length)
    {
        d->fade = -1.0f;
        return;
    }
    // Within one turn the length changes only on its first frame, so the length in force
    // now is the one every frame of the ending turn was written with.
    d->currentStint.length = d->length;
    std::swap(d->current, d->previous);
    std::swap(d->currentStint, d->previousStint);
    clearStint(d->current, d->currentStint);
    d->currentStint = WBDelay_Stint{d->readIndex, d->targetLength, 0};
}

void WBDelay_Set_Decay(WBDelay* d, float decay)
{
    d->decay = decay;
}

void WBDelay_Set_Lowcut_Frequency(WBDelay* d, float hz)
{
    BIQ_Set_Frequency(&d->lowcut, hz);
}

void WBDelay_Set_Highcut_Frequency(WBDelay* d, float hz)
{
    BIQ_Set_Frequency(&d->highcut, hz);
}

void WBDelay_Set_Lowcut_Resonance(WBDelay* d, float q)
{
    BIQ_Set_Resonance(&d->lowcut, q);
}

void WBDelay_Set_Highcut_Resonance(WBDelay* d, float q)
{
    BIQ_Set_Resonance(&d->highcut, q);
}

const float* WBDelay_Process(WBDelay* d, float inL, float inR) noexcept
{
    float mix = 1.0f;
    bool crossfading = d->fade > 0.0f;
    if (d->targetLength != d->length)
    {
        d->length = d->targetLength;
        d->fade = 1.0f;
        crossfading = true;
    }
    if (crossfading)
    {
        mix = 1.0f - d->fade;
        d->fade = static_cast<float>(static_cast<double>(d->fade) - 0.001);
    }

    if (d->feedback != d->decay)
        d->feedback += (d->decay - d->feedback) * 0.1f;

    const int32_t r = d->readIndex;
    float* line = d->current;
    const float oldL = line[2 * r];
    const float oldR = line[2 * r + 1];

    double sL = static_cast<double>(d->feedback * mix * oldL + inL);
    double sR = static_cast<double>(d->feedback * mix * oldR + inR);
    BIQ_Process_Sample(&d->lowcut, &sL, &sR);
    BIQ_Process_Sample(&d->highcut, &sL, &sR);
    if (!BIQ_Is_Sane(sL, sR))
    {
        BIQ_Clear_History(&d->lowcut);
        BIQ_Clear_History(&d->highcut);
        sL = sR = 0.0;
    }
    line[2 * r] = limitLineValue(static_cast<float>(sL));
    line[2 * r + 1] = limitLineValue(static_cast<float>(sR));
    ++d->currentStint.frames;

    if (d->fade > 0.0f)
    {
        d->output[0] = oldL * mix + d->previous[2 * r] * (1.0f - mix);
        d->output[1] = oldR * mix + (1.0f - mix) * d->previous[2 * r + 1];
    }
    else
    {
        d->output[0] = oldL;
        d->output[1] = oldR;
    }

    // The index runs past the length only after a change to a shorter line; every other
    // frame it steps by one, which a comparison wraps without an integer division.
    const int32_t next = r + 1;
    d->readIndex = next < d->length ? next : (next == d->length ? 0 : next % d->length);
    return d->output;
}
