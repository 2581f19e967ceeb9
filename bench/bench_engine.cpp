// Cost of the sound engine: per-frame time with constant and with moving curves, block
// times during a tempo ramp, and the memory and time it takes to build one engine.

#include "ParameterMapping.h"
#include "PointCurve.h"
#include "VantlerProcessor.h"

#include "BlockTimes.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
constexpr float kRate = 48000.0f;

using EnvelopeModel::EnvelopeType;

void applyDefaultPreset(VantlerProcessor& e, float rate = kRate)
{
    e.reserveCapacity(rate);
    e.setSamplerate(rate);
    const EnvelopeType neutral[] = {EnvelopeType::Full, EnvelopeType::Full, EnvelopeType::Zero,
                                    EnvelopeType::Full, EnvelopeType::Zero};
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::ResetToEnvelopeType(e.envelopes[t], neutral[t]);
    for (int i = 0; i < ParameterMapping::kParameterCount; ++i)
        ParameterMapping::ApplyToEngine(e, i, ParameterMapping::DefaultValue(i));
}

std::vector<float> noise(size_t frames)
{
    std::vector<float> out(frames);
    uint32_t state = 1;
    for (float& x : out)
    {
        state = state * 1664525u + 1013904223u;
        x = 0.5f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// Engines that render in chunks are driven the way the plug-in drives them; older ones
// frame by frame, so that one source compares builds from before and after the change.
template <typename Engine, typename = void> struct RendersChunks : std::false_type
{
};
template <typename Engine>
struct RendersChunks<Engine, std::void_t<decltype(Engine::kChunkFrames)>> : std::true_type
{
};

// Engines with declick are told of the loop's wrap, as the render loop tells them.
template <typename Engine, typename = void> struct MarksJumps : std::false_type
{
};
template <typename Engine>
struct MarksJumps<Engine, std::void_t<decltype(std::declval<Engine&>().markPhaseJump())>>
    : std::true_type
{
};

// Renders `frames` frames of a loop `period` frames long, continuing from `position`,
// stepping the phase the way the plug-in's render loop does. The wrap takes a division
// only when it happens: a 64-bit modulo per frame would cost the bench more than some
// engine stages.
template <typename Engine>
void render(Engine& e, const std::vector<float>& input, uint64_t& position, uint64_t period,
            size_t frames)
{
    if constexpr (RendersChunks<Engine>::value)
    {
        constexpr size_t kChunk = static_cast<size_t>(Engine::kChunkFrames);
        float left[kChunk], right[kChunk];
        double phases[kChunk];
        for (size_t start = 0; start < frames; start += kChunk)
        {
            const size_t n = std::min(kChunk, frames - start);
            bool wrapped = false;
            for (size_t i = 0; i < n; ++i)
            {
                wrapped = wrapped || position + 1 >= period;
                position = position + 1 < period ? position + 1 : (position + 1) % period;
                phases[i] = static_cast<double>(position) / static_cast<double>(period);
                left[i] = input[(start + i) & (input.size() - 1)];
                right[i] = -left[i];
            }
            // The chunk holding the wrap starts the glide: close enough for its cost.
            if constexpr (MarksJumps<Engine>::value)
                if (wrapped)
                    e.markPhaseJump();
            e.processChunk(left, right, phases, static_cast<int>(n));
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    else
    {
        for (size_t i = 0; i < frames; ++i)
        {
            position = position + 1 < period ? position + 1 : (position + 1) % period;
            const double phase = static_cast<double>(position) / static_cast<double>(period);
            const float x = input[i & (input.size() - 1)];
            const VantlerFrame out = e.process(x, -x, kRate, phase);
            benchmark::DoNotOptimize(out);
        }
    }
}

void reportPerFrame(benchmark::State& state, size_t framesPerIteration)
{
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(framesPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EngineDefaultPreset(benchmark::State& state)
{
    VantlerProcessor e(736, 120.0f, 0.0f);
    applyDefaultPreset(e);
    const std::vector<float> input = noise(4096);
    const uint64_t period = static_cast<uint64_t>(60.0 / 120.0 * kRate * 4.0);
    uint64_t position = 0;
    render(e, input, position, period, 48000); // let the smoothing settle
    for (auto _ : state)
        render(e, input, position, period, input.size());
    reportPerFrame(state, input.size());
}
BENCHMARK(BM_EngineDefaultPreset);

void BM_EngineAllCurvesMoving(benchmark::State& state)
{
    VantlerProcessor e(736, 120.0f, 0.0f);
    applyDefaultPreset(e);
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::ResetToEnvelopeType(e.envelopes[t], EnvelopeType::Sine);
    const std::vector<float> input = noise(4096);
    const uint64_t period = static_cast<uint64_t>(60.0 / 120.0 * kRate); // one beat: fast curves
    uint64_t position = 0;
    for (auto _ : state)
        render(e, input, position, period, input.size());
    reportPerFrame(state, input.size());
}
BENCHMARK(BM_EngineAllCurvesMoving);

// The appended parameters' stages, with every curve moving: all at their defaults (the
// plain path, as fast as BM_EngineAllCurvesMoving), the mix and output gain working, every
// lane off (each still running), and 10 ms of declick on a one-beat
// loop (its path for every frame, a glide at each wrap).
void BM_EngineAppendedStages(benchmark::State& state)
{
    using namespace ParameterMapping;
    struct Setting
    {
        int index;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"mix 50 %, output -12 dB", {{Mix, 0.5f}, {Output, 12.0f / 36.0f}}},
        {"every lane off",
         {{VolumeOn, 0.0f},
          {HighcutOn, 0.0f},
          {LowcutOn, 0.0f},
          {GlitchOn, 0.0f},
          {DelayOn, 0.0f}}},
        {"declick 10 ms", {{Declick, 0.5f}}},
    };
    const Case& c = cases[state.range(0)];
    VantlerProcessor e(736, 120.0f, 0.0f);
    applyDefaultPreset(e);
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::ResetToEnvelopeType(e.envelopes[t], EnvelopeType::Sine);
    for (int i = kParameterCount; i < kHostParameterCount; ++i)
        ApplyToEngine(e, i, HostParameterDefault(i));
    for (const Setting& s : c.settings)
        ApplyToEngine(e, s.index, s.value);
    const std::vector<float> input = noise(4096);
    const uint64_t period = static_cast<uint64_t>(60.0 / 120.0 * kRate);
    uint64_t position = 0;
    for (auto _ : state)
        render(e, input, position, period, input.size());
    reportPerFrame(state, input.size());
    state.SetLabel(c.name);
}
BENCHMARK(BM_EngineAppendedStages)->DenseRange(0, 3);

// A tempo ramp changes the delay length before every 64-frame block, as the render loop
// does; the worst block must stay close to the median one. The same ramp is rendered by
// several fresh engines and each block keeps its fastest time: a block that is slow by
// design is slow every time, while a preemption of this shared machine hits one run only.
void BM_TempoRampBlocks(benchmark::State& state)
{
    constexpr int kBlocks = 6000;
    constexpr int kRuns = 5;
    const std::vector<float> input = noise(64);
    std::vector<double> fastest(kBlocks, 1e30);
    for (auto _ : state)
    {
        for (int run = 0; run < kRuns; ++run)
        {
            VantlerProcessor e(736, 120.0f, 0.0f);
            applyDefaultPreset(e);
            for (int t = 0; t < kEnvelopeTargetCount; ++t)
                EnvelopeModel::ResetToEnvelopeType(e.envelopes[t], EnvelopeType::Sine);
            EnvelopeModel::ResetToEnvelopeType(e.envelopes[static_cast<int>(EnvelopeTarget::Delay)],
                                               EnvelopeType::Full);
            uint64_t position = 0;
            double bpm = 60.0;
            for (int block = 0; block < kBlocks; ++block)
            {
                bpm += 0.03;
                const auto start = std::chrono::steady_clock::now();
                e.bpm = static_cast<float>(bpm);
                WBDelay_Set_Time(e.delay, 60.0f / e.bpm * e.delayTimeBeats);
                render(e, input, position, static_cast<uint64_t>(60.0 / bpm * kRate * 4.0), 64);
                const auto end = std::chrono::steady_clock::now();
                const double ns = std::chrono::duration<double, std::nano>(end - start).count();
                fastest[block] = std::min(fastest[block], ns);
            }
        }
    }
    ReportBlockTimes(state, fastest);
}
BENCHMARK(BM_TempoRampBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

// A delay retune at 768 kHz after the line has run a whole turn of its longest time
// (2 beats at 30 bpm, 4 s: 3 M frames a buffer). The blocks of 512 frames last 0.67 ms;
// the block that retunes must cost about what the others do, not the clearing of a whole
// line. Each block keeps its fastest time over several runs, as in BM_TempoRampBlocks.
void BM_RetuneBlocks768k(benchmark::State& state)
{
    constexpr float kHighRate = 768000.0f;
    constexpr int kBlock = 512;
    constexpr int kRetunes = 4;
    constexpr int kRuns = 3;
    const int blocksPerTurn = static_cast<int>(4.0f * kHighRate) / kBlock + 1;
    const int blocks = kRetunes * blocksPerTurn;
    const std::vector<float> input = noise(kBlock);
    std::vector<double> fastest(static_cast<size_t>(blocks), 1e30);
    for (auto _ : state)
    {
        for (int run = 0; run < kRuns; ++run)
        {
            VantlerProcessor e(736, 30.0f, 0.0f);
            applyDefaultPreset(e, kHighRate);
            EnvelopeModel::ResetToEnvelopeType(e.envelopes[static_cast<int>(EnvelopeTarget::Delay)],
                                               EnvelopeType::Full);
            ParameterMapping::ApplyToEngine(e, ParameterMapping::DelayTimeFactor, 1.0f);
            const uint64_t period = static_cast<uint64_t>(60.0 / 30.0 * kHighRate * 4.0);
            uint64_t position = 0;
            render(e, input, position, period, static_cast<size_t>(blocksPerTurn) * kBlock);
            for (int block = 0; block < blocks; ++block)
            {
                const auto start = std::chrono::steady_clock::now();
                if (block % blocksPerTurn == 0) // the two longest times in turn
                    ParameterMapping::ApplyToEngine(e, ParameterMapping::DelayTimeFactor,
                                                    block / blocksPerTurn % 2 == 0 ? 0.97f : 1.0f);
                render(e, input, position, period, kBlock);
                const auto end = std::chrono::steady_clock::now();
                const double ns = std::chrono::duration<double, std::nano>(end - start).count();
                fastest[static_cast<size_t>(block)] =
                    std::min(fastest[static_cast<size_t>(block)], ns);
            }
        }
    }
    ReportBlockTimes(state, fastest);
}
BENCHMARK(BM_RetuneBlocks768k)->Iterations(1)->Unit(benchmark::kMillisecond);

// Built the way the plug-in builds it: at the 44.1 kHz start-up rate, then prepared for
// the host's 48 kHz. `bytes_allocated` counts every allocation on the way, `bytes_held`
// what the prepared engine keeps.
void BM_EngineConstruction(benchmark::State& state)
{
    int64_t allocated = 0, held = 0;
    for (auto _ : state)
    {
        const int64_t before = gAllocatedBytes.load();
        VantlerProcessor e(736, 120.0f, 0.0f);
        e.reserveCapacity(kRate);
        e.setSamplerate(kRate);
        allocated = gAllocatedBytes.load() - before;
        held = e.allocatedBytes();
        benchmark::DoNotOptimize(e.delay);
    }
    state.counters["bytes_allocated"] = static_cast<double>(allocated);
    state.counters["bytes_held"] = static_cast<double>(held);
}
BENCHMARK(BM_EngineConstruction)->Unit(benchmark::kMicrosecond);

// A points lane rewrites its whole table under the callback lock on every drag event: the
// worst case, the most points, each segment bent.
void BM_PointCurveRender(benchmark::State& state)
{
    PointCurve::Curve curve;
    curve.count = PointCurve::kMostPoints;
    for (int k = 0; k < curve.count; ++k)
        curve.points[static_cast<size_t>(k)] = {
            static_cast<float>(k) / static_cast<float>(curve.count), static_cast<float>(k % 2),
            k % 3 == 0 ? 0.8f : -0.6f};
    std::vector<float> table(kEnvelopePointCount);
    for (auto _ : state)
    {
        PointCurve::Render(curve, table.data(), kEnvelopePointCount);
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PointCurveRender)->Unit(benchmark::kMicrosecond);

// What one length change cost when it cleared a whole fixed-size delay buffer.
void BM_WholeBufferClear(benchmark::State& state)
{
    std::vector<float> buffer(24832000 / sizeof(float));
    for (auto _ : state)
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WholeBufferClear)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The plug-in flushes denormals on its audio thread; measure under the same rule.
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
