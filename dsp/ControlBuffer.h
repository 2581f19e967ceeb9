#pragma once

#include "RelaxedFloat.h"

#include <cstdint>

// A table of values addressed by a position factor 0..1: the render loop stores the input
// level at each loop position and the editor draws it behind the curve. Slots are written
// and read as relaxed atomics, since the two run on different threads.
struct CB_Buffer
{
    float* values;
    int32_t count;    // slots addressed by the factor
    int32_t capacity; // floats allocated
};

void CB_Init(CB_Buffer* cb, int count, int capacity);
void CB_CleanUp(CB_Buffer* cb);

// Slot index for a factor: count * factor in single precision, truncated toward zero.
// Callers pass factors in [0, 1).
inline int32_t CB_Index(const CB_Buffer* cb, float factor) noexcept
{
    return static_cast<int32_t>(static_cast<float>(cb->count) * factor);
}

inline void CB_Set_Value(CB_Buffer* cb, float value, float factor) noexcept
{
    RelaxedStore(&cb->values[CB_Index(cb, factor)], value);
}

inline float CB_Value_At_Factor(const CB_Buffer* cb, float factor) noexcept
{
    return RelaxedLoad(&cb->values[CB_Index(cb, factor)]);
}
