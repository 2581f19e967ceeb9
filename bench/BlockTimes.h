#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Reports the median and the worst of per-block times (each already the fastest of several
// runs of the same sequence, so that a preemption of the machine does not pass for a slow
// block) as benchmark counters.
inline void ReportBlockTimes(benchmark::State& state, std::vector<double> fastestPerBlock)
{
    std::sort(fastestPerBlock.begin(), fastestPerBlock.end());
    const double median = fastestPerBlock[fastestPerBlock.size() / 2];
    state.counters["median_block_ns"] = median;
    state.counters["worst_block_ns"] = fastestPerBlock.back();
    state.counters["worst_over_median"] = fastestPerBlock.back() / median;
}
