// Cost of the whole plug-in processor as a host drives it: processBlock per frame at
// common rates and block sizes, a tempo ramp, and what one instance costs to build.

#include "PluginProcessor.h"
#include "SongPlayHead.h"

#include "BlockTimes.h"
#include "CountingAllocator.h"
#include "ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// A processor with all five curves moving (sine shapes, the delay send on), or left on
// the default preset (constant curves, nothing sent into the delay).
struct MovingProcessor
{
    MovingProcessor(double rate, int block, bool moving = true)
    {
        if (moving)
        {
            for (int t = 0; t < kEnvelopeTargetCount; ++t)
                EnvelopeModel::ResetToEnvelopeType(
                    processor.getEnvelopeData(static_cast<EnvelopeTarget>(t)),
                    EnvelopeModel::EnvelopeType::Sine);
            processor.getParameters()[ParameterMapping::EnvelopeLength]->setValue(0.0f);
        }
        processor.setPlayHead(&playHead);
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
        buffer.setSize(2, block);
        juce::Random random(1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                input.push_back(0.5f * (random.nextFloat() * 2.0f - 1.0f));
    }

    void renderBlock()
    {
        const int n = buffer.getNumSamples();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input.data() + c * n, n);
        const juce::ScopedLock lock(processor.getCallbackLock());
        processor.processBlock(buffer, midi);
        playHead.position += n;
    }

    VantlerAudioProcessor processor;
    SongPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> input;
};

void renderBlocks(benchmark::State& state, bool moving)
{
    const double rate = static_cast<double>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    MovingProcessor p(rate, block, moving);
    for (auto _ : state)
        p.renderBlock();
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(block),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ProcessBlock(benchmark::State& state)
{
    renderBlocks(state, true);
}
BENCHMARK(BM_ProcessBlock)->ArgsProduct({{44100, 48000}, {64, 512, 4096}});

void BM_ProcessBlockDefaultPreset(benchmark::State& state)
{
    renderBlocks(state, false);
}
BENCHMARK(BM_ProcessBlockDefaultPreset)->ArgsProduct({{48000}, {64, 512}});

// The triggers' cost on top of the moving curves, 512-frame blocks at 48 kHz: off (the
// default), MIDI with a note-on in every block, and the transient detector listening to
// the main input (noise, which it hears once and then never again).
void BM_ProcessBlockTriggers(benchmark::State& state)
{
    constexpr int block = 512;
    MovingProcessor p(48000.0, block);
    const int choice = static_cast<int>(state.range(0));
    p.processor.getParameters()[ParameterMapping::Trigger]->setValue(
        static_cast<float>(choice) / 2.0f);
    if (choice == 1)
        p.midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 100);
    for (auto _ : state)
        p.renderBlock();
    state.SetLabel(ParameterMapping::kTriggerNames[choice]);
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(block),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessBlockTriggers)->DenseRange(0, 2);

// The tempo changes before every 64-frame block, so the delay changes length every block.
// Each block keeps its fastest time over five runs of the same ramp (see the engine's
// benchmark for why).
void BM_ProcessorTempoRamp(benchmark::State& state)
{
    constexpr int kBlocks = 4000, kRuns = 5;
    std::vector<double> fastest(kBlocks, 1e30);
    for (auto _ : state)
        for (int run = 0; run < kRuns; ++run)
        {
            MovingProcessor p(48000.0, 64);
            p.playHead.bpm = 60.0;
            for (int block = 0; block < kBlocks; ++block)
            {
                p.playHead.bpm += 0.04;
                const auto start = std::chrono::steady_clock::now();
                p.renderBlock();
                const auto end = std::chrono::steady_clock::now();
                fastest[static_cast<size_t>(block)] =
                    std::min(fastest[static_cast<size_t>(block)],
                             std::chrono::duration<double, std::nano>(end - start).count());
            }
        }
    ReportBlockTimes(state, fastest);
}
BENCHMARK(BM_ProcessorTempoRamp)->Iterations(1)->Unit(benchmark::kMillisecond);

// One instance as a host makes it: built, then prepared for the rate given.
void BM_ProcessorInstance(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    int64_t allocated = 0;
    long resident = 0;
    int64_t engineBytes = 0;
    for (auto _ : state)
    {
        const int64_t before = gAllocatedBytes.load();
        const long residentBefore = ResidentBytes();
        auto p = std::make_unique<VantlerAudioProcessor>();
        p->setRateAndBufferSizeDetails(rate, 512);
        p->prepareToPlay(rate, 512);
        allocated = gAllocatedBytes.load() - before;
        resident = ResidentBytes() - residentBefore;
        engineBytes = p->getEngine().allocatedBytes();
        benchmark::DoNotOptimize(p.get());
    }
    state.counters["bytes_allocated"] = static_cast<double>(allocated);
    state.counters["resident_growth"] = static_cast<double>(resident);
    state.counters["buffer_bytes"] = static_cast<double>(engineBytes);
}
BENCHMARK(BM_ProcessorInstance)
    ->Arg(48000)
    ->Arg(192000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);
} // namespace
