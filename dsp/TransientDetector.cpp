/*
 * Sets up, tunes, resets and runs the detector whose per-frame step, TD_Process, is inline in the
 * header. TD_Init must come first: it fixes the sample rate, which the hold setter turns into
 * frames. The threshold and hold can then change at any time, and TD_Reset returns the state to
 * silence.
 */
#include "TransientDetector.h"

namespace
{
// The per-frame factor that takes a one-pole envelope 1/e of the way in `seconds`.
double decayPerFrame(double seconds, double rate) noexcept
{
    // For example, 10 ms at 48 kHz gives exp(-1 / 480), about 0.99792.
    return std::exp(-1.0 / (seconds * rate));
}

int32_t framesOf(float seconds, float rate) noexcept
{
    return static_cast<int32_t>(
        std::lround(static_cast<double>(seconds) * static_cast<double>(rate)));
}
} // namespace

void TD_Init(TD_Detector* d, float sampleRate) noexcept
{
    *d = TD_Detector{};
    // Written so that NaN fails the test and falls back, as do infinity and any rate at or below
    // zero.
    d->sampleRate = sampleRate > 0.0f && sampleRate <= FLT_MAX ? sampleRate : 44100.0f;
    const double rate = static_cast<double>(d->sampleRate);
    d->fastHoldFrames = static_cast<int32_t>(std::lround(TD_FAST_HOLD_SECONDS * rate));
    d->fastRelease = decayPerFrame(TD_FAST_RELEASE_SECONDS, rate);
    // Stored as 1 minus the decay because TD_Process moves `slow` by (fast - slow) times this
    // step.
    d->slowAttack = 1.0 - decayPerFrame(TD_SLOW_ATTACK_SECONDS, rate);
    d->slowRelease = 1.0 - decayPerFrame(TD_SLOW_RELEASE_SECONDS, rate);
    d->maxHoldFrames = framesOf(TD_MAX_HOLD_SECONDS, d->sampleRate);
    d->thresholdDb = TD_MAX_THRESHOLD_DB;
    d->holdSeconds = TD_MAX_HOLD_SECONDS;
    TD_Set_Threshold_Db(d, TD_DEFAULT_THRESHOLD_DB);
    TD_Set_Hold_Seconds(d, TD_DEFAULT_HOLD_SECONDS);
    // This leaves framesSinceFire at maxHoldFrames, so the first transient is never held back by
    // the hold.
    TD_Reset(d);
}

void TD_Set_Threshold_Db(TD_Detector* d, float db) noexcept
{
    if (std::isnan(db))
        return;
    d->thresholdDb = db < TD_MIN_THRESHOLD_DB   ? TD_MIN_THRESHOLD_DB
                     : db > TD_MAX_THRESHOLD_DB ? TD_MAX_THRESHOLD_DB
                                                : db;
    // For example, the default of -24 dB gives about 0.0631.
    d->threshold = static_cast<float>(std::pow(10.0, static_cast<double>(d->thresholdDb) / 20.0));
}

void TD_Set_Hold_Seconds(TD_Detector* d, float seconds) noexcept
{
    if (std::isnan(seconds))
        return;
    d->holdSeconds = seconds < TD_MIN_HOLD_SECONDS   ? TD_MIN_HOLD_SECONDS
                     : seconds > TD_MAX_HOLD_SECONDS ? TD_MAX_HOLD_SECONDS
                                                     : seconds;
    // At 44.1 kHz, the default 0.060 s rounds to 2646 frames.
    d->holdFrames = framesOf(d->holdSeconds, d->sampleRate);
}

void TD_Reset(TD_Detector* d) noexcept
{
    d->fast = 0.0;
    d->slow = 0.0;
    d->fastHoldLeft = 0;
    d->armed = true;
    d->framesSinceFire = d->maxHoldFrames;
}

int TD_Process_Block(TD_Detector* d, const float* left, const float* right, int n, int* firedFrames,
                     int maxFired) noexcept
{
    int fired = 0;
    for (int i = 0; i < n; ++i)
    {
        if (TD_Process(d, left[i], right[i]))
        {
            if (fired < maxFired)
                firedFrames[fired] = i;
            // This counts past maxFired too, so a return above maxFired shows that some indices
            // were dropped.
            ++fired;
        }
    }
    return fired;
}
