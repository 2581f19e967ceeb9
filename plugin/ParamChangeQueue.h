#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// One host-made parameter change, queued for the editor.
struct Param
{
    int32_t index;
    float value;
};

// The queue of host-made parameter changes that the editor takes on its timer.
//
// Hosts set parameters from any thread, the audio thread included, so adding must never
// lock or allocate: this is a bounded lock-free queue (many producers, one consumer, the
// message thread). When the editor falls behind by more than the capacity, further changes
// are dropped and the queue remembers it, so that the editor can resynchronise from the
// current values instead of growing the queue without end.
class ParamChangeQueue
{
  public:
    static constexpr size_t kCapacity = 1024;

    ParamChangeQueue();

    // Any thread. Returns false (and marks an overflow) when the queue is full.
    bool push(Param change) noexcept;

    // Consumer thread only: appends every queued change, oldest first, to `out`.
    void popAll(std::vector<Param>& out);

    // Consumer thread only: drops everything queued and clears the overflow mark.
    void clear();

    // True when changes were dropped since the last takeOverflow(); clears the mark.
    bool takeOverflow() noexcept { return overflowed.exchange(false, std::memory_order_acq_rel); }

  private:
    bool pop(Param& change) noexcept;

    struct Cell
    {
        std::atomic<size_t> sequence;
        Param change;
    };
    static constexpr size_t kMask = kCapacity - 1;
    static_assert((kCapacity & kMask) == 0, "capacity must be a power of two");

    std::vector<Cell> cells;
    std::atomic<size_t> enqueuePosition{0};
    size_t dequeuePosition = 0;
    std::atomic<bool> overflowed{false};
};
