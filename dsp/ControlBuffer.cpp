/*
 * Allocates a buffer's table of at least one float, zeroing the first `count` slots, and frees it
 * again.
 */
#include "ControlBuffer.h"

#include <cstddef>

void CB_Init(CB_Buffer* cb, int count, int capacity)
{
    cb->values = new float[capacity > 0 ? static_cast<std::size_t>(capacity) : std::size_t{1}];
    cb->count = count;
    cb->capacity = capacity;
    for (int i = 0; i < count; ++i)
        cb->values[i] = 0.0f;
}

void CB_CleanUp(CB_Buffer* cb)
{
    delete[] cb->values;
    cb->values = nullptr;
}
