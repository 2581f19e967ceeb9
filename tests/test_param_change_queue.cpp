/*
 * Exercises ParamChangeQueue, which carries Param{index, value} entries from push to popAll in
 * arrival order and does not merge repeats. Once kCapacity entries are waiting, push fails, and
 * that failure raises a flag that takeOverflow reports once and then resets. clear drops both the
 * waiting entries and the flag. The last test drives the queue from four producer threads against
 * one draining thread.
 */
#include "ParamChangeQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ParamChangeQueue, KeepsEveryChangeInOrder)
{
    ParamChangeQueue queue;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.push(Param{i, 0.1f * static_cast<float>(i)}));
    ASSERT_TRUE(queue.push(Param{1, 0.9f})); // the same parameter again: not merged
    std::vector<Param> out;
    queue.popAll(out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].index, 0);
    EXPECT_EQ(out[3].index, 1);
    EXPECT_EQ(out[3].value, 0.9f);
    out.clear();
    queue.popAll(out);
    EXPECT_TRUE(out.empty());
}

TEST(ParamChangeQueue, OverflowDropsAndIsReportedOnce)
{
    ParamChangeQueue queue;
    for (size_t i = 0; i < ParamChangeQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.push(Param{0, 0.0f}));
    EXPECT_FALSE(queue.push(Param{1, 1.0f}));
    EXPECT_TRUE(queue.takeOverflow());
    EXPECT_FALSE(queue.takeOverflow());
    std::vector<Param> out;
    queue.popAll(out);
    EXPECT_EQ(out.size(), ParamChangeQueue::kCapacity);
    EXPECT_TRUE(queue.push(Param{2, 0.5f})) << "room again once drained";
}

TEST(ParamChangeQueue, ClearEmptiesAndForgetsOverflow)
{
    ParamChangeQueue queue;
    // The bound uses <=, so kCapacity + 1 pushes are made and the last one fails, leaving the
    // overflow flag raised for clear to forget.
    for (size_t i = 0; i <= ParamChangeQueue::kCapacity; ++i)
        queue.push(Param{0, 0.0f});
    queue.clear();
    EXPECT_FALSE(queue.takeOverflow());
    std::vector<Param> out;
    queue.popAll(out);
    EXPECT_TRUE(out.empty());
}

TEST(ParamChangeQueue, ManyProducersLoseNothingAndKeepEachThreadsOrder)
{
    ParamChangeQueue queue;
    constexpr int kThreads = 4, kPerThread = 20000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back(
            [&queue, t]
            {
                // Each producer sends its counter n as the value, so every thread's values must
                // arrive as 0, 1, 2, ... in order; floats hold these integers exactly.
                for (int n = 0; n < kPerThread; ++n)
                    while (!queue.push(Param{t, static_cast<float>(n)}))
                        std::this_thread::yield();
            });
    std::vector<Param> all;
    std::vector<float> next(kThreads, 0.0f);
    bool ordered = true;
    // The loop runs until all 80000 entries have arrived, so a lost entry would keep it running;
    // producers retry a full queue after a yield rather than drop the entry.
    while (all.size() < static_cast<size_t>(kThreads * kPerThread))
    {
        std::vector<Param> batch;
        queue.popAll(batch);
        queue.takeOverflow();
        for (const Param& p : batch)
        {
            ordered = ordered && p.value == next[p.index];
            next[p.index] = p.value + 1.0f;
        }
        all.insert(all.end(), batch.begin(), batch.end());
    }
    // The threads are joined only after draining, since a producer waiting on a full queue needs
    // this consumer to make room before it can finish.
    for (auto& t : producers)
        t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}
