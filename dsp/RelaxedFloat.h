#pragma once

// Relaxed atomic access to plain float storage shared between threads.
//
// The level table and the curves are written on one thread (the audio thread, a state
// load) and painted on another without a lock. Display needs no ordering, only values
// that are never torn and accesses a race detector can see as atomic; on every target
// these compile to plain loads and stores, so the audio thread pays nothing. The storage
// stays plain floats because the engine reads it per sample under the callback lock.
static_assert(__atomic_always_lock_free(sizeof(float), nullptr),
              "floats must be lock-free atomics");

inline float RelaxedLoad(const float* location) noexcept
{
    float value;
    __atomic_load(location, &value, __ATOMIC_RELAXED);
    return value;
}

inline void RelaxedStore(float* location, float value) noexcept
{
    __atomic_store(location, &value, __ATOMIC_RELAXED);
}
