#pragma once

#include "Biquad.h"

#include <cstdint>
#include <cstring>

// Stereo feedback delay with a high-pass and a low-pass filter in the feedback path.
// A change of length switches to the other buffer, which then sounds cleared, and
// crossfades from the old one over 1000 frames.

// The longest delay the plug-in asks for: 2 beats at 30 beats per minute.
constexpr float WBDELAY_MAX_SECONDS = 4.0f;

// Feedback safety net. With both feedback filters resonating near one frequency the loop
// gain can pass 1 and the repeats would grow to infinity, then NaN, and silence the
// plug-in for good. Values written back into the line are left alone up to +30 dBFS,
// far above anything a stable loop produces from program material, and above that are
// bent smoothly toward +36 dBFS, so a runaway loop saturates instead of exploding.
constexpr float WBDELAY_LIMIT_THRESHOLD = 32.0f;
constexpr float WBDELAY_LIMIT_CEILING = 64.0f;

// Loop bound. With both feedback filters resonant near one frequency, one turn through
// the loop can gain more at that frequency than the feedback takes away, and the repeats
// grow until the ceiling above holds them, far too loud for ears and speakers. The decay
// in force is therefore lowered, where needed, so that decay x the peak magnitude of the
// two filters in series stays below this: every repeat is quieter than the one before at
// every frequency. Where the filters could pass it, the decay is mapped onto the loop gain
// through a soft knee that reaches this only at WBDELAY_MAX_DECAY (see updateDecayBound);
// elsewhere the decay is used as set.
constexpr double WBDELAY_MAX_LOOP_GAIN = 0.98;

// The decay at the end of the "Delay feedback" knob (ParameterMapping::DelayDecay(1)).
constexpr float WBDELAY_MAX_DECAY = 0.881118f;

// Which frames of one buffer were written during its last turn as `current`: the frame at
// `startIndex`, then `frames - 1` more running on from there modulo `length`. Buffers are
// never cleared on the audio thread: a frame outside its buffer's stint is read as the
// zero it would hold had the buffer been cleared whole when it came in.
struct WBDelay_Stint
{
    int32_t startIndex;
    int32_t length;
    int64_t frames;
    // Frames written as exact +0 on both channels since the last other value; at least
    // `length` means the whole buffer holds +0. A newly allocated buffer starts at the
    // maximum; one coming in at a retune at 0, since it still holds older frames.
    int32_t silentRun;
};

constexpr int32_t WBDELAY_SILENT_BUFFER = 0x7fffffff;

struct WBDelay
{
    int32_t readIndex;
    int32_t targetLength;
    int32_t length;
    float fade;         // 1 at the start of a crossfade, down by 0.001 per frame; <= 0 means none
    float feedback;     // glides toward boundedDecay
    float decay;        // as set
    float boundedDecay; // decay, lowered where the filters would let repeats grow
    double loopPeak;    // peak magnitude of the two feedback filters in series
    float sampleRate;
    float time;
    float* current;
    float* previous;
    float* bufferA; // interleaved stereo frames, left at 2k, right at 2k + 1
    float* bufferB;
    float output[2];
    BIQ_Filter lowcut;
    BIQ_Filter highcut;

    int32_t capacityFrames; // frames each buffer holds; lengths never exceed it
    WBDelay_Stint currentStint;
    WBDelay_Stint previousStint;
    // The incoming buffer's stint from before a retune, put back if a second retune before
    // any frame returns to the running length.
    WBDelay_Stint parkedStint;
    // The line and both filters hold only +0 (nothing sent in, nothing left ringing):
    // a frame with no send then changes nothing but the position. Kept by the full path.
    bool idle;
};

// WBDelay_Create returns a zeroed record; WBDelay_Init (re)allocates its buffers, so it
// takes a record from WBDelay_Create or one that WBDelay_Init has set up before.
WBDelay* WBDelay_Create();
void WBDelay_Init(WBDelay* d, float time, float decay, float sampleRate);
void WBDelay_Destroy(WBDelay* d);

// Grows both buffers so that WBDELAY_MAX_SECONDS fit at `maxSampleRate`, keeping their
// contents. Allocates: call it only while no other thread processes this delay.
void WBDelay_Reserve(WBDelay* d, float maxSampleRate);
int64_t WBDelay_Allocated_Bytes(const WBDelay* d);

void WBDelay_Set_Samplerate(WBDelay* d, float sampleRate);
void WBDelay_Set_Time(WBDelay* d, float seconds);
void WBDelay_Set_Decay(WBDelay* d, float decay);
void WBDelay_Set_Lowcut_Frequency(WBDelay* d, float hz);
void WBDelay_Set_Highcut_Frequency(WBDelay* d, float hz);
void WBDelay_Set_Lowcut_Resonance(WBDelay* d, float q);
void WBDelay_Set_Highcut_Resonance(WBDelay* d, float q);

// The gain of one turn through the loop at its loudest frequency (at most
// WBDELAY_MAX_LOOP_GAIN).
double WBDelay_Loop_Gain(const WBDelay* d);

// Seconds from the end of the input until the repeats have fallen 60 dB below their level
// then (an upper estimate: what a host must keep processing so that no echo is cut).
double WBDelay_Tail_Seconds(const WBDelay* d);

namespace wbdelay_detail
{
// True while a turn of `length` frames has not yet written every frame of the line: it
// writes each frame just after reading it, and one that began past the end of a shortened
// line wrote its first frame outside the line.
inline bool Stint_Has_Unwritten(const WBDelay_Stint& stint, int32_t length) noexcept
{
    return stint.frames < static_cast<int64_t>(length) + (stint.startIndex >= length ? 1 : 0);
}

const float* Process_Full(WBDelay* d, float inL, float inR) noexcept;

inline uint32_t Bits_Of(float value) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// +0 or -0: a silent send is +-0 depending on the sign of the signal it silenced, and
// either adds to +0 feedback as +0.
inline bool Is_Zero(float value) noexcept
{
    return (Bits_Of(value) & 0x7fffffffu) == 0u;
}

inline void Glide_Feedback(WBDelay* d) noexcept
{
    if (d->feedback != d->boundedDecay)
        d->feedback += (d->boundedDecay - d->feedback) * 0.1f;
}

// The index runs past the length only after a change to a shorter line; every other
// frame it steps by one, which a comparison wraps without an integer division.
inline int32_t Next_Read_Index(const WBDelay* d, int32_t r) noexcept
{
    const int32_t next = r + 1;
    return next < d->length ? next : (next == d->length ? 0 : next % d->length);
}
} // namespace wbdelay_detail

// One frame in, one delayed frame out (no dry part). The returned pair stays valid until
// the next call.
//
// An idle delay sent +-0 outside a crossfade would read +0, filter +0 into +0 and write
// +0 back, every value already in place: only the position and the feedback's glide move,
// inline and without the filters. Anything that still rings, in the line or in a filter,
// keeps the delay off this path.
inline const float* WBDelay_Process(WBDelay* d, float inL, float inR) noexcept
{
    using namespace wbdelay_detail;
    if (!(d->idle && !(d->fade > 0.0f) && d->targetLength == d->length && Is_Zero(inL) &&
          Is_Zero(inR)))
        return Process_Full(d, inL, inR);
    Glide_Feedback(d);
    ++d->currentStint.frames;
    d->output[0] = d->output[1] = 0.0f;
    d->readIndex = Next_Read_Index(d, d->readIndex);
    return d->output;
}
