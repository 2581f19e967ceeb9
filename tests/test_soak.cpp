// A long session: minutes of audio at 48 kHz while every parameter is automated, curves
// are redrawn from another thread under the callback lock, states load and programs
// change. Nothing may go non-finite, memory may not grow, and the state at the end must
// save and restore exactly. TARVEL_SOAK_SECONDS sets the length of audio (default ten
// minutes).
#include "ProcessMemory.h"
#include "ProcessorHarness.h"
#include "Sanitizers.h"
#include "StateRecord.h"
#include "TestRecords.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// AddressSanitizer holds freed memory in quarantine, so resident size says nothing there;
// LeakSanitizer checks that build for leaks instead.
constexpr bool kResidentSizeIsMeaningful = !TARVEL_ADDRESS_SANITIZER;

double soakSeconds()
{
    const char* fromEnvironment = std::getenv("TARVEL_SOAK_SECONDS");
    return fromEnvironment != nullptr ? std::atof(fromEnvironment) : 600.0;
}

} // namespace

TEST(Soak, LongSessionWithEverythingMoving)
{
    const double rate = 48000.0;
    const int block = 512;
    const auto totalBlocks = static_cast<int64_t>(soakSeconds() * rate / block);
    ProcessorHarness h(rate, block);
    auto& p = h.processor;
    p.setUIPresent(true);

    std::atomic<bool> running{true};
    std::atomic<int> edits{0}, loads{0};
    std::thread editor(
        [&]
        {
            testsignals::Noise noise(77);
            while (running.load())
            {
                const float roll = noise.unit();
                if (roll < 0.6f)
                {
                    // A stroke in the envelope editor: the callback lock held for the write.
                    auto* curve = p.getEnvelopeData(static_cast<EnvelopeTarget>(noise.below(5)));
                    const int from = noise.below(700), to = from + noise.below(36);
                    const float level = noise.unit();
                    const juce::ScopedLock lock(p.getCallbackLock());
                    for (int i = from; i < to; ++i)
                        curve->values[i] = level;
                    curve->changed = true;
                    edits.fetch_add(1);
                }
                else if (roll < 0.8f)
                {
                    p.getParameters()[noise.below(13)]->setValue(noise.unit());
                }
                else if (roll < 0.95f)
                {
                    const auto record = testrecords::RandomValidRecord(noise);
                    p.setStateInformation(record.data(), static_cast<int>(record.size()));
                    loads.fetch_add(1);
                }
                else
                {
                    p.setCurrentProgram(0);
                }
                if (p.hasParamChanges())
                    p.getParamChanges();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    testsignals::Noise noise(5);
    bool finite = true;
    long residentAfterWarmUp = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t b = 0; b < totalBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, 0.5f * noise.next());
        if (b % 8 == 0)
            p.getParameters()[noise.below(13)]->setValue(noise.unit());
        h.playHead.position = b * block;
        h.playHead.bpm = 90.0 + 60.0 * std::sin(static_cast<double>(b) * 1e-4);
        {
            const juce::ScopedLock lock(p.getCallbackLock());
            p.processBlock(buffer, midi);
        }
        for (int c = 0; c < 2; ++c)
            finite = finite && std::isfinite(buffer.getMagnitude(c, 0, block));
        if (b == totalBlocks / 10)
            residentAfterWarmUp = ResidentBytes();
    }
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    running.store(false);
    editor.join();

    const double audioSeconds = static_cast<double>(totalBlocks * block) / rate;
    std::printf("soak: %.0f s of audio in %.1f s (%.0fx real time), %d curve edits, %d state "
                "loads\n",
                audioSeconds, wallSeconds, audioSeconds / wallSeconds, edits.load(), loads.load());
    EXPECT_TRUE(finite);
    EXPECT_GT(edits.load(), 0);
    EXPECT_GT(loads.load(), 0);
    if (kResidentSizeIsMeaningful)
    {
        EXPECT_LT(ResidentBytes() - residentAfterWarmUp, 2L * 1024 * 1024) << "memory grew";
    }

    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    VantlerAudioProcessor fresh;
    fresh.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock again;
    fresh.getStateInformation(again);
    EXPECT_EQ(saved, again);
}
