#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

// Finds the onsets of transients in a stereo signal (each kick of a drum loop) with no
// lookahead, to restart the curves' loop on them.
//
// The level is the frame's sample peak, the larger of |left| and |right|. A fast envelope
// (instant attack, short hold and release) follows it and a slow one follows the fast one. A
// trigger fires when the fast envelope is at or above the threshold and has risen to at
// least TD_RISE_RATIO times the slow one; the detector is then disarmed until the fast
// envelope has fallen back to within TD_REARM_RATIO of the slow one, so a kick's
// ringing or a held note's ripple cannot fire again. No trigger follows another sooner
// than the hold time.
//
// Everything after the level is in double precision: at 768 kHz the slow envelope moves
// by about 1e-5 of its distance each frame, which single precision rounds away once the
// two envelopes are within a fraction of a percent, leaving the slow one stuck short of
// the fast one. The level and the threshold are floats, compared exactly (see
// TD_Set_Threshold_Db).

constexpr float TD_MIN_THRESHOLD_DB = -60.0f;
constexpr float TD_MAX_THRESHOLD_DB = 0.0f;
constexpr float TD_MIN_HOLD_SECONDS = 0.010f;
constexpr float TD_MAX_HOLD_SECONDS = 1.0f;
constexpr float TD_DEFAULT_THRESHOLD_DB = -24.0f;
constexpr float TD_DEFAULT_HOLD_SECONDS = 0.060f;

// The fast envelope holds each peak for 25 ms before it falls (10 ms time constant):
// through the troughs of any tone from 20 Hz up it stays at the tone's peak, so a held
// note gives a flat envelope instead of one that dips and rises again every cycle.
constexpr double TD_FAST_HOLD_SECONDS = 0.025;
constexpr double TD_FAST_RELEASE_SECONDS = 0.010;
// The slow envelope is the level a transient has to rise above. It rises over 20 ms, so
// an onset stands well clear of it, yet a held sound has caught it up before its hold
// runs out; it falls within 15 ms, so a hit that has died away no longer masks the next.
constexpr double TD_SLOW_ATTACK_SECONDS = 0.020;
constexpr double TD_SLOW_RELEASE_SECONDS = 0.015;

// A transient doubles the level (+6 dB) over what was sounding: a held sound's ripple,
// even a 20 Hz tone's, stays well under this, while a kick over a bass line or a hat
// over a pad clears it.
constexpr double TD_RISE_RATIO = 2.0;
// Re-armed once the fast envelope is back within +3 dB of the slow one: halfway, in dB,
// between a steady sound and a new onset, so a transient fires once and the next one
// is heard.
constexpr double TD_REARM_RATIO = 1.4142135623730951;

// Envelopes below -140 dBFS (far under the lowest threshold) are taken as silence and
// set to 0, so a decay ends instead of running on through denormals.
constexpr double TD_SILENCE = 1.0e-7;

struct TD_Detector
{
    double fast;          // peak envelope: instant attack
    double slow;          // follows `fast`
    int32_t fastHoldLeft; // frames before `fast` starts to fall
    int32_t fastHoldFrames;
    double fastRelease; // per-frame factors and steps, from the sample rate
    double slowAttack;
    double slowRelease;
    float sampleRate;
    float thresholdDb;
    float threshold; // linear: the float nearest 10^(thresholdDb / 20)
    float holdSeconds;
    int32_t holdFrames;
    int32_t maxHoldFrames;   // TD_MAX_HOLD_SECONDS at the rate
    int32_t framesSinceFire; // counts up to maxHoldFrames, whatever the hold
    bool armed;
};

// Sets the rate's time constants, the default threshold and hold, and clears the state.
// A rate that is not positive and finite is taken as 44.1 kHz.
void TD_Init(TD_Detector* d, float sampleRate) noexcept;

// Clamped to -60..0 dB; NaN leaves the threshold as it was. A frame whose peak is at or
// above the float nearest 10^(db / 20) (computed in double) reaches the threshold: at
// 0 dB that is 1.0f exactly, full scale.
void TD_Set_Threshold_Db(TD_Detector* d, float db) noexcept;

// Clamped to 0.010..1.0 s, rounded to whole frames; NaN leaves the hold as it was. Takes
// effect at once, counted from the last trigger.
void TD_Set_Hold_Seconds(TD_Detector* d, float seconds) noexcept;

// Silence before the next frame: envelopes at 0, armed, the hold run out.
void TD_Reset(TD_Detector* d) noexcept;

// One frame; true when a trigger fires on it. Inline: it runs on every frame of the
// render loop.
inline bool TD_Process(TD_Detector* d, float left, float right) noexcept
{
    const float l = std::fabs(left), r = std::fabs(right);
    float peak = l > r ? l : r;
    // NaN or infinity would stick in the envelopes for good: such a frame counts as silent.
    if (!(peak <= FLT_MAX))
        peak = 0.0f;
    const double level = static_cast<double>(peak);

    double fast = d->fast;
    if (level >= fast)
    {
        fast = level;
        d->fastHoldLeft = d->fastHoldFrames;
    }
    else if (d->fastHoldLeft > 0)
    {
        --d->fastHoldLeft;
    }
    else
    {
        const double decayed = fast * d->fastRelease;
        fast = level > decayed ? level : (decayed >= TD_SILENCE ? decayed : 0.0);
    }
    d->fast = fast;

    if (d->framesSinceFire < d->maxHoldFrames)
        ++d->framesSinceFire;

    // The rise is measured against the slow envelope as it was before this frame, so a
    // click on silence fires on its first sample.
    const double slow = d->slow;
    bool fired = false;
    if (d->armed)
    {
        if (fast >= static_cast<double>(d->threshold) && fast >= TD_RISE_RATIO * slow)
        {
            // A transient inside the hold is spent too: firing it once the hold ran out
            // would restart the loop late, away from any onset.
            d->armed = false;
            fired = d->framesSinceFire >= d->holdFrames;
        }
    }
    else if (fast <= TD_REARM_RATIO * slow)
    {
        d->armed = true;
    }
    if (fired)
        d->framesSinceFire = 0;

    const double step = fast > slow ? d->slowAttack : d->slowRelease;
    const double moved = slow + (fast - slow) * step;
    d->slow = moved >= TD_SILENCE ? moved : 0.0;
    return fired;
}

// Runs TD_Process over n frames. Writes the indices of the frames that fired, in order,
// to firedFrames (at most maxFired of them) and returns how many fired in all.
int TD_Process_Block(TD_Detector* d, const float* left, const float* right, int n, int* firedFrames,
                     int maxFired) noexcept;
