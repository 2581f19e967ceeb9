#pragma once

#include "RelaxedFloat.h"

#include <atomic>
#include <cstdint>

// The five modulation targets. The value indexes the engine's curves, the curves in the
// saved state and the editor's target buttons, so the order is part of the file format.
enum class EnvelopeTarget : int32_t
{
    Volume = 0,
    Highcut = 1,
    Lowcut = 2,
    Glitch = 3,
    Delay = 4,
};

constexpr int kEnvelopeTargetCount = 5;
constexpr int kEnvelopePointCount = 736;

namespace EnvelopeModel
{

// One looping curve: point i stands for loop phase i / count, and the segment after the
// last point runs back to point 0. Values are 0..1 by convention; the engine clamps only
// the glitch reading and passes the others through, so a curve that a corrupt project
// carried outside 0..1 is heard as stored (the processor cleans curves when it loads them).
struct EnvelopeData
{
    float* values;
    int32_t count;
    std::atomic<bool> changed; // repaint hint; written by loads and edits, read by the editor
};

enum class EnvelopeType : int32_t
{
    Zero = 0,
    Half = 1,
    Full = 2,
    Sine = 3,
    RampDown = 4,
    RampUp = 5,
};

// Allocates a record with `count` points shaped as `type` (and `changed` set). Release it
// with DestroyEnvelopeData.
EnvelopeData* CreateEnvelopeData(int count, EnvelopeType type);
void DestroyEnvelopeData(EnvelopeData* data);

// Overwrites every point with the shape and sets `changed`. Unknown types give all zeros.
// Never allocates, so the editor may call it while audio runs.
void ResetToEnvelopeType(EnvelopeData* data, EnvelopeType type);

// Where a phase falls between two points of a curve of `count` points. The engine reads
// all five curves at one phase, so it works this out once per sample.
struct CurvePosition
{
    int32_t index; // the point at or before the phase; -1 for a phase of 1 or more
    int32_t next;  // the point after it, wrapping to 0
    float fraction;
};

inline CurvePosition PositionAtPhase(int32_t count, float phase) noexcept
{
    if (phase >= 1.0f)
        return CurvePosition{-1, 0, 0.0f};
    const float x = static_cast<float>(count) * phase;
    const int32_t i = static_cast<int32_t>(x);
    return CurvePosition{i, i == count - 1 ? 0 : i + 1, x - static_cast<float>(i)};
}

inline float ReadAtPosition(const EnvelopeData* data, const CurvePosition& at) noexcept
{
    const float* points = data->values;
    if (at.index < 0)
        return points[0];
    return at.fraction * points[at.next] + (1.0f - at.fraction) * points[at.index];
}

// The one rule by which every audio-rate reader samples a curve: linear interpolation
// between neighbouring points, wrapping from the last point to point 0, with any phase
// of 1 or more reading point 0. The caller passes a phase in [0, 1) or at least 1.
inline float ReadAtPhase(const EnvelopeData* data, float phase) noexcept
{
    return ReadAtPosition(data, PositionAtPhase(data->count, phase));
}

// Curves are rewritten under the callback lock (drawing, state loads), which keeps the
// engine's readers safe; the window paints them without the lock, so everything that may
// run beside a painting thread goes through these relaxed accesses.
inline float LoadPoint(const EnvelopeData* data, int32_t index) noexcept
{
    return RelaxedLoad(&data->values[index]);
}

// Writes all `count` points from `points` and sets `changed`.
void StorePoints(EnvelopeData* data, const float* points) noexcept;

// Copies all `count` points into `out`.
void LoadPoints(const EnvelopeData* data, float* out) noexcept;

// How the editor draws a curve across a width: the same interpolation, but stopping at
// the last point instead of wrapping to point 0. `factor` is the column over the width.
inline float ReadForDisplay(const EnvelopeData* data, float factor) noexcept
{
    const int32_t n = data->count;
    if (factor >= 1.0f)
        return LoadPoint(data, n - 1);
    const float q = factor * static_cast<float>(n);
    const int32_t i = static_cast<int32_t>(q);
    const float here = LoadPoint(data, i);
    if (i == n - 1)
        return here;
    const float next = LoadPoint(data, i + 1);
    return here + (next - here) * (q - static_cast<float>(i));
}

} // namespace EnvelopeModel
