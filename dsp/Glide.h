#pragma once

#include <cstdint>

// A linear glide toward a target over a set number of frames. The last step lands on the
// target exactly, so a settled glide holds the very value it was given: a stage can tell
// "at 1" from "almost 1" and skip its arithmetic there, bit for bit.
struct GLD_Glide
{
    double value;
    double target;
    double step;
    int32_t remaining; // frames until the target; 0: settled
};

inline void GLD_Init(GLD_Glide* g, double value) noexcept
{
    *g = GLD_Glide{value, value, 0.0, 0};
}

// Heads for `target`, reaching it after `frames` frames (at once for 0 frames or less).
inline void GLD_Set_Target(GLD_Glide* g, double target, int32_t frames) noexcept
{
    g->target = target;
    if (frames <= 0 || target == g->value)
    {
        g->value = target;
        g->remaining = 0;
        return;
    }
    g->step = (target - g->value) / static_cast<double>(frames);
    g->remaining = frames;
}

// The value for the next frame.
inline double GLD_Next(GLD_Glide* g) noexcept
{
    if (g->remaining > 0)
    {
        --g->remaining;
        g->value = g->remaining == 0 ? g->target : g->value + g->step;
    }
    return g->value;
}

inline bool GLD_Is_Settled_At(const GLD_Glide* g, double value) noexcept
{
    return g->remaining == 0 && g->value == value;
}
