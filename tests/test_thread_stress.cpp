// Hosts set parameters, load states and switch programs from their own threads while the
// audio thread renders and the window reads curves and levels to paint them. This suite does all of
// that at once; built with ThreadSanitizer it proves the hand-over between those threads.

#include "ProcessorHarness.h"
#include "StateRecord.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
// The run length in milliseconds, read from TARVEL_STRESS_MS when it is set, otherwise 1500.
std::chrono::milliseconds stressDuration()
{
    // Long enough to interleave thousands of operations; TSan runs may ask for more.
    const char* fromEnvironment = std::getenv("TARVEL_STRESS_MS");
    return std::chrono::milliseconds(fromEnvironment != nullptr ? std::atoi(fromEnvironment)
                                                                : 1500);
}
} // namespace

TEST(ThreadStress, RenderingWhileHostsAutomateLoadAndSwitchPrograms)
{
    // 48 kHz with 256-frame blocks, matching the buffers the audio thread fills below.
    ProcessorHarness h(48000.0, 256);
    auto& p = h.processor;
    // Tells the processor a window is present, as it would be while the editor thread below reads
    // from it.
    p.setUIPresent(true);
    // The worker threads only record failures in these flags; the checks run on the main thread
    // after every thread has joined.
    std::atomic<bool> running{true};
    std::atomic<bool> finite{true};
    std::atomic<bool> beatInRange{true};
    std::atomic<bool> paintedFinite{true};
    std::atomic<int> blocks{0}, loads{0}, writes{0};

    std::thread audio(
        [&]
        {
            testsignals::Noise noise(1);
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(c, i, 0.5f * noise.next());
                {
                    // Holds the processor's callback lock for the whole block, as a host does
                    // around processBlock.
                    const juce::ScopedLock lock(p.getCallbackLock());
                    p.processBlock(buffer, midi);
                }
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (!std::isfinite(buffer.getSample(c, i)))
                            finite.store(false);
                blocks.fetch_add(1);
            }
        });

    auto automation = [&](uint32_t seed)
    {
        testsignals::Noise noise(seed);
        while (running.load())
        {
            const int index = noise.below(ParameterMapping::kParameterCount);
            const float roll = noise.unit();
            // About 2 % of writes are NaN and another 2 % are 5.0, out of range, so bad host
            // values arrive under contention too.
            const float value = roll < 0.02f ? NAN : (roll < 0.04f ? 5.0f : noise.unit());
            p.getParameters()[index]->setValue(value);
            writes.fetch_add(1);
        }
    };
    // Two automation threads with different seeds write the same parameters at once.
    std::thread hostA(automation, 11u), hostB(automation, 12u);

    std::thread states(
        [&]
        {
            testsignals::Noise noise(21);
            std::vector<uint8_t> record(VPresetsData().begin(), VPresetsData().end());
            while (running.load())
            {
                // Overwrites 64 random bytes of the record each round, so loads meet bad values as
                // well as good ones. The damage builds up from round to round.
                for (int k = 0; k < 64; ++k)
                    record[static_cast<size_t>(noise.below(StateRecord::kSize))] =
                        static_cast<uint8_t>(noise.below(256));
                p.setStateInformation(record.data(), static_cast<int>(record.size()));
                juce::MemoryBlock saved;
                // A save right after the load, then a program switch, all racing the other
                // threads.
                p.getStateInformation(saved);
                p.setCurrentProgram(0);
                loads.fetch_add(1);
            }
        });

    std::thread editor(
        [&]
        {
            while (running.load())
            {
                // Drains the change flags as the window would, without the callback lock.
                if (p.hasParamChanges())
                    p.getParamChanges();
                p.consumeStateChanged();
                const float beat = p.getCurrentBeatFactor();
                if (!(beat >= 0.0f && beat < 1.0f))
                    beatInRange.store(false);
                // What the window paints, without the lock: every curve and the level
                // table, while blocks write the levels and loads rewrite the curves.
                float painted = 0.0f;
                for (int t = 0; t < kEnvelopeTargetCount; ++t)
                    for (int x = 0; x < 736; x += 7)
                        painted += EnvelopeModel::ReadForDisplay(
                            p.getEnvelopeData(static_cast<EnvelopeTarget>(t)), x / 736.0f);
                for (int x = 0; x < 736; x += 7)
                    painted += CB_Value_At_Factor(p.getAudioUIContent(), x / 736.0f);
                if (!std::isfinite(painted))
                    paintedFinite.store(false);
                // A points edit, as the window makes one on a drag, while loads and saves
                // copy the lanes' points.
                const auto lane = p.getLanePoints(EnvelopeTarget::Glitch);
                // If an earlier round already left Glitch as points, those points are written back
                // unchanged. Otherwise it writes a two-point curve whose second value is the
                // current beat, which the check above requires to lie in [0, 1).
                auto curve = PointCurve::CurveOf({{0.0f, 1.0f, 0.0f}, {0.5f, beat, 0.5f}});
                if (lane.mode == StateRecord::LaneMode::Points)
                    curve = lane.curve;
                p.setLanePoints(EnvelopeTarget::Glitch, {StateRecord::LaneMode::Points, curve});
                std::this_thread::yield();
            }
        });

    // The main thread only waits. Once running is false, each loop finishes its current round, and
    // then the joins return.
    std::this_thread::sleep_for(stressDuration());
    running.store(false);
    for (auto* t : {&audio, &hostA, &hostB, &states, &editor})
        t->join();

    EXPECT_TRUE(finite.load()) << "every output sample finite";
    EXPECT_TRUE(beatInRange.load()) << "the play position stays in [0, 1)";
    EXPECT_TRUE(paintedFinite.load()) << "curves and levels read for painting";
    EXPECT_GT(blocks.load(), 10);
    EXPECT_GT(loads.load(), 10);
    EXPECT_GT(writes.load(), 1000);
    juce::MemoryBlock saved;
    // Saves after every thread has stopped. The state must decode fully and be exactly as long as
    // WholeSize predicts for what it holds.
    p.getStateInformation(saved);
    auto contents = std::make_unique<StateRecord::Contents>();
    const auto read = StateRecord::DecodeWhole(static_cast<const uint8_t*>(saved.getData()),
                                               saved.getSize(), *contents);
    EXPECT_EQ(read.status, StateRecord::ExtensionStatus::Read);
    EXPECT_EQ(saved.getSize(), StateRecord::WholeSize(*contents))
        << "one record and its extension, with the Glitch lane's points";
}
