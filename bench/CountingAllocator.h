#pragma once

#include <atomic>
#include <cstdint>

// Every allocation of a benchmark program passes through the replaced global operator new
// (CountingAllocator.cpp), so a benchmark can report what building an object really asks
// of the heap.
extern std::atomic<int64_t> gAllocatedBytes;
