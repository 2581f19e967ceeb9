/*
 * Producers claim a position by compare-exchange on the shared enqueue counter and publish the
 * cell by setting its sequence to position + 1. The single consumer takes the cell whose sequence
 * is its position + 1, then frees it for the next lap with position + kCapacity.
 */
#include "ParamChangeQueue.h"

// A bounded queue after Dmitry Vyukov's design: each cell carries a sequence number that
// tells producers whether it is free and the consumer whether it is filled.

ParamChangeQueue::ParamChangeQueue() : cells(kCapacity)
{
    for (size_t i = 0; i < kCapacity; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool ParamChangeQueue::push(Param change) noexcept
{
    size_t position = enqueuePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = cells[position & kMask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        // Zero means the cell is free at this position. Negative means it still holds an unread
        // change from the lap before, so the queue is full: position 1024 on unread cell 0, with
        // sequence 1, gives -1023. Positive means another producer took the position.
        const auto difference =
            static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0)
        {
            // On failure the exchange reloads position with the current counter, so the loop
            // retries there.
            if (enqueuePosition.compare_exchange_weak(position, position + 1,
                                                      std::memory_order_relaxed))
            {
                cell.change = change;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            overflowed.store(true, std::memory_order_release);
            return false;
        }
        else
        {
            position = enqueuePosition.load(std::memory_order_relaxed);
        }
    }
}

bool ParamChangeQueue::pop(Param& change) noexcept
{
    Cell& cell = cells[dequeuePosition & kMask];
    const size_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (sequence != dequeuePosition + 1)
        return false;
    change = cell.change;
    cell.sequence.store(dequeuePosition + kCapacity, std::memory_order_release);
    ++dequeuePosition;
    return true;
}

void ParamChangeQueue::popAll(std::vector<Param>& out)
{
    Param change{};
    while (pop(change))
        out.push_back(change);
}

void ParamChangeQueue::clear()
{
    Param change{};
    while (pop(change))
    {
    }
    overflowed.store(false, std::memory_order_release);
}
