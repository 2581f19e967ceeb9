// Cost of the transient detector per frame, over a signal that keeps it busy: kicks every
// quarter of a second over noise, so triggers, re-arming and both envelopes' paths all run.
// Part of bench_engine, whose entry flushes denormals as the audio thread does.

#include "TransientDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr size_t kFrames = 48000;

struct Input
{
    std::vector<float> left, right;
};

Input kicksOverNoise()
{
    Input in{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    uint32_t state = 1;
    for (size_t i = 0; i < kFrames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = 0.05f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        const double t = static_cast<double>(i % 12000) / static_cast<double>(kRate);
        const float kick =
            static_cast<float>(0.8 * std::exp(-t / 0.08) * std::sin(2.0 * M_PI * 60.0 * t));
        in.left[i] = kick + noise;
        in.right[i] = kick - noise;
    }
    return in;
}

void reportPerFrame(benchmark::State& state)
{
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(kFrames),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The way the render loop calls it: one frame at a time, the result used at once.
void BM_TransientDetectorPerFrame(benchmark::State& state)
{
    const Input in = kicksOverNoise();
    TD_Detector d;
    TD_Init(&d, kRate);
    int fired = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kFrames; ++i)
            fired += TD_Process(&d, in.left[i], in.right[i]) ? 1 : 0;
        benchmark::DoNotOptimize(fired);
    }
    reportPerFrame(state);
}
BENCHMARK(BM_TransientDetectorPerFrame);

void BM_TransientDetectorBlock(benchmark::State& state)
{
    const Input in = kicksOverNoise();
    TD_Detector d;
    TD_Init(&d, kRate);
    int firedFrames[16];
    for (auto _ : state)
    {
        const int fired = TD_Process_Block(&d, in.left.data(), in.right.data(),
                                           static_cast<int>(kFrames), firedFrames, 16);
        benchmark::DoNotOptimize(fired);
        benchmark::DoNotOptimize(firedFrames);
    }
    reportPerFrame(state);
}
BENCHMARK(BM_TransientDetectorBlock);

} // namespace
