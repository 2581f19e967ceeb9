#include "WBDelay.h"

#include <algorithm>
#include <cmath>

namespace
{
// Whether the frame at `index` was written during `stint` (its start, then the frames
// running on from there modulo its length).
bool stintWrote(const WBDelay_Stint& stint, int32_t index)
{
    if (stint.frames <= 0)
        return false;
    if (index == stint.startIndex)
        return true;
    const int64_t rest = stint.frames - 1;
    const int64_t length = stint.length;
    if (index >= length)
        return false;
    if (rest >= length)
        return true;
    int64_t offset = index - (static_cast<int64_t>(stint.startIndex) + 1) % length;
    if (offset < 0)
        offset += length;
    return offset < rest;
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

// Peak of |H_a(e^jw) H_b(e^jw)| over 0 < w <= pi: a log-spaced grid from 1 Hz to
// Nyquist (10 % apart at 48 kHz, 15 % at 768 kHz, where the narrowest resonance the
// delay's Q of 3.3 allows is about 30 % wide, so the grid sees every peak), then a
// golden-section refinement around each local maximum of the grid that could be the
// highest. About 160 sines, a few microseconds, paid when a setting changes.
double seriesPeak(const BIQ_Filter& a, const BIQ_Filter& b, float sampleRate)
{
    const auto gainSquaredAt = [&](double w)
    {
        const double s = BIQ_Sin_Half_Squared(w);
        return BIQ_Magnitude_Squared(&a, s) * BIQ_Magnitude_Squared(&b, s);
    };
    constexpr int kGridPoints = 96;
    const double pi = std::acos(-1.0);
    const double wLowest = std::min(2.0 * pi / static_cast<double>(sampleRate), pi);
    const double step = std::log(pi / wLowest) / (kGridPoints - 1);
    double w[kGridPoints];
    double g[kGridPoints];
    double gridPeak = 0.0;
    for (int i = 0; i < kGridPoints; ++i)
    {
        w[i] = i + 1 == kGridPoints ? pi : wLowest * std::exp(step * i);
        g[i] = gainSquaredAt(w[i]);
        gridPeak = std::max(gridPeak, g[i]);
    }

    double peak = gridPeak;
    for (int i = 1; i + 1 < kGridPoints; ++i)
    {
        const bool candidate = g[i] >= g[i - 1] && g[i] >= g[i + 1] && g[i] >= 0.5 * gridPeak;
        if (!candidate)
            continue;
        double lo = w[i - 1], hi = w[i + 1];
        constexpr double kInvPhi = 0.6180339887498949;
        double m1 = hi - kInvPhi * (hi - lo), m2 = lo + kInvPhi * (hi - lo);
        double g1 = gainSquaredAt(m1), g2 = gainSquaredAt(m2);
        for (int iteration = 0; iteration < 30; ++iteration)
        {
            if (g1 < g2)
            {
                lo = m1;
                m1 = m2;
                g1 = g2;
                m2 = lo + kInvPhi * (hi - lo);
                g2 = gainSquaredAt(m2);
            }
            else
            {
                hi = m2;
                m2 = m1;
                g2 = g1;
                m1 = hi - kInvPhi * (hi - lo);
                g1 = gainSquaredAt(m1);
            }
        }
        peak = std::max({peak, g1, g2});
    }
    return std::sqrt(peak);
}

// Recomputed whenever the decay, a filter or the rate changes, never per sample.
//
// With filters that can gain more than 1 / WBDELAY_MAX_DECAY, the loop gain g = decay x
// peak would pass the bound before the knob's end. Clipping it there left the top of the
// knob dead (every position above rendered the same samples), so these settings map g onto
// the loop gain in force through a soft knee instead: below the knee k the loop is as
// set; above it the excess a = g - k is compressed as
//     k + a / (1 + a (1 / (0.98 - k) - 1 / (top - k)))
// which leaves the knee with slope 1 (no corner in the knob's travel), rises strictly all
// the way (more feedback always rings longer) and reaches 0.98 exactly at `top`, the
// loop gain of the knob's end. The knee lies half as far below 0.98 as `top` lies above
// it, in dB (k = 0.98 sqrt(0.98 / top)): filters that barely pass the bound are barely
// touched, strongly resonant ones spread the loop gain over most of the knob's travel.
// Filters whose `top` stays within the bound, and loop gains up to the knee, keep the
// decay as set, bit for bit. (No knee at 0.98 itself can do this: the loop would reach
// 0.98 there, before the knob's end.)
void updateDecayBound(WBDelay* d)
{
    d->loopPeak = seriesPeak(d->lowcut, d->highcut, d->sampleRate);
    d->boundedDecay = d->decay;
    const double loopGain = static_cast<double>(d->decay) * d->loopPeak;
    const double top = static_cast<double>(WBDELAY_MAX_DECAY) * d->loopPeak;
    if (!(top > WBDELAY_MAX_LOOP_GAIN))
    {
        // A decay beyond the knob's end (only a direct caller sets one) is still bounded.
        if (loopGain > WBDELAY_MAX_LOOP_GAIN)
            d->boundedDecay = static_cast<float>(WBDELAY_MAX_LOOP_GAIN / d->loopPeak);
        return;
    }
    const double knee = WBDELAY_MAX_LOOP_GAIN * std::sqrt(WBDELAY_MAX_LOOP_GAIN / top);
    if (!(loopGain > knee))
        return;
    const double excess = loopGain - knee;
    const double span = top - knee;
    const double room = WBDELAY_MAX_LOOP_GAIN - knee;
    const double inForce = excess >= span
                               ? WBDELAY_MAX_LOOP_GAIN
                               : knee + excess / (1.0 + excess * (1.0 / room - 1.0 / span));
    d->boundedDecay = static_cast<float>(inForce / d->loopPeak);
}

inline bool isPositiveZero(float value)
{
    return wbdelay_detail::Bits_Of(value) == 0u;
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
    updateDecayBound(d);
    // The feedback starts at the decay as set, even where the bound will lower it: the
    // line is silent until the first frame, and saved projects hold sound made by this
    // start (the glide's last rounding step depends on where it began).
    d->feedback = decay;
    d->readIndex = 0;
    d->output[0] = d->output[1] = 0.0f;
    d->currentStint = WBDelay_Stint{0, d->length, 0, WBDELAY_SILENT_BUFFER};
    d->idle = true;
    d->previousStint = WBDelay_Stint{0, 1, 0, WBDELAY_SILENT_BUFFER};
    d->parkedStint = d->previousStint;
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
    updateDecayBound(d);
}

void WBDelay_Set_Time(WBDelay* d, float seconds)
{
    d->time = seconds;
    const int32_t newLength = lengthForTime(d, seconds);

    // A retune still waiting for its first frame (a delay-time change and a tempo change
    // applied in one block) has already switched buffers. A second retune only changes
    // the pending length, and one that returns to the running length switches back to
    // both buffers as they were (nothing was cleared) and lets a running crossfade go on:
    // either way the result is that of the last retune alone.
    if (d->targetLength != d->length && d->currentStint.frames == 0)
    {
        d->targetLength = newLength;
        if (newLength == d->length)
        {
            std::swap(d->current, d->previous);
            d->currentStint = d->previousStint;
            d->previousStint = d->parkedStint;
            d->idle = false; // the next full frame tells again
        }
        return;
    }

    // The same length keeps everything running, a crossfade included: stopping one here
    // dropped the old line's echoes with a click.
    d->targetLength = newLength;
    if (d->targetLength == d->length)
        return;
    // Within one turn the length changes only on its first frame, so the length in force
    // now is the one every frame of the ending turn was written with.
    d->currentStint.length = d->length;
    std::swap(d->current, d->previous);
    d->parkedStint = d->previousStint;
    d->previousStint = d->currentStint;
    // The incoming buffer is not cleared: the frames it holds are read as zeros until this
    // turn writes them (see Process_Full). Clearing a 4 s line at 768 kHz took 1 to 3 ms
    // of the audio thread, more than a block lasts there. Its silent run starts at 0, so
    // the idle path waits for a turn of +0 writes that really leaves +0 everywhere.
    d->currentStint = WBDelay_Stint{d->readIndex, d->targetLength, 0, 0};
    d->idle = false; // the next full frame tells again
}

void WBDelay_Set_Decay(WBDelay* d, float decay)
{
    d->decay = decay;
    updateDecayBound(d);
}

void WBDelay_Set_Lowcut_Frequency(WBDelay* d, float hz)
{
    BIQ_Set_Frequency(&d->lowcut, hz);
    updateDecayBound(d);
}

void WBDelay_Set_Highcut_Frequency(WBDelay* d, float hz)
{
    BIQ_Set_Frequency(&d->highcut, hz);
    updateDecayBound(d);
}

void WBDelay_Set_Lowcut_Resonance(WBDelay* d, float q)
{
    BIQ_Set_Resonance(&d->lowcut, q);
    updateDecayBound(d);
}

void WBDelay_Set_Highcut_Resonance(WBDelay* d, float q)
{
    BIQ_Set_Resonance(&d->highcut, q);
    updateDecayBound(d);
}

double WBDelay_Loop_Gain(const WBDelay* d)
{
    return static_cast<double>(d->boundedDecay) * d->loopPeak;
}

double WBDelay_Tail_Seconds(const WBDelay* d)
{
    const double rate = static_cast<double>(d->sampleRate);
    const double line = static_cast<double>(std::max(d->targetLength, d->length));
    // A resonant filter delays a tone near its peak by about its time constant, so a turn
    // of the loop lasts the line plus both filters' time constants; after the last turn
    // the filters ring out (60 dB in ln(1000) time constants).
    const double filters =
        BIQ_Time_Constant_Samples(&d->lowcut) + BIQ_Time_Constant_Samples(&d->highcut);
    const double gain = WBDelay_Loop_Gain(d);
    // The turn in flight, the turns the loop gain needs for 60 dB, and one for the windows
    // in which a level is judged. A loop gain this small has the first repeat 60 dB down.
    double turns = 2.0;
    if (gain > 1.0e-3)
        turns += std::ceil(std::log(1.0e-3) / std::log(std::min(gain, WBDELAY_MAX_LOOP_GAIN)));
    return (turns * (line + filters) + std::log(1000.0) * filters) / rate;
}

const float* wbdelay_detail::Process_Full(WBDelay* d, float inL, float inR) noexcept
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

    wbdelay_detail::Glide_Feedback(d);

    const int32_t r = d->readIndex;
    float* line = d->current;
    // Until this turn has written every frame, the frame read is one it has not written
    // yet (the turn writes each frame just after reading it): what the buffer holds there
    // is left over from an earlier turn and stands for the zeros of a cleared line.
    const WBDelay_Stint& stint = d->currentStint;
    const bool unwritten = wbdelay_detail::Stint_Has_Unwritten(stint, d->length);
    const float oldL = unwritten ? 0.0f : line[2 * r];
    const float oldR = unwritten ? 0.0f : line[2 * r + 1];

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
    const float writtenL = limitLineValue(static_cast<float>(sL));
    const float writtenR = limitLineValue(static_cast<float>(sR));
    line[2 * r] = writtenL;
    line[2 * r + 1] = writtenR;
    ++d->currentStint.frames;
    int32_t& silentRun = d->currentStint.silentRun;
    silentRun = isPositiveZero(writtenL) && isPositiveZero(writtenR)
                    ? (silentRun < WBDELAY_SILENT_BUFFER ? silentRun + 1 : silentRun)
                    : 0;
    // A whole turn of +0 writes leaves the line all +0; with both filters clear too, the
    // delay is idle until something is sent into it. A turn that began past the end of a
    // shortened line wrote its first frame outside it, so it covers the line only one
    // frame later: resting sooner would leave a frame of an older turn in the line.
    const bool lineRewritten = !wbdelay_detail::Stint_Has_Unwritten(stint, d->length);
    d->idle = silentRun >= d->length && lineRewritten && BIQ_History_Is_Clear(&d->lowcut) &&
              BIQ_History_Is_Clear(&d->highcut);

    if (d->fade > 0.0f)
    {
        // The outgoing line holds what its last turn wrote; anything else stands for zeros.
        const bool held = stintWrote(d->previousStint, r);
        const float previousL = held ? d->previous[2 * r] : 0.0f;
        const float previousR = held ? d->previous[2 * r + 1] : 0.0f;
        d->output[0] = oldL * mix + previousL * (1.0f - mix);
        d->output[1] = oldR * mix + (1.0f - mix) * previousR;
    }
    else
    {
        d->output[0] = oldL;
        d->output[1] = oldR;
    }

    d->readIndex = wbdelay_detail::Next_Read_Index(d, r);
    return d->output;
}
