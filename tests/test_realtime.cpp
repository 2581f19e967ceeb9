// The audio path must never allocate: this binary counts every allocation made by a
// thread while it is marked as rendering, through operator new and malloc alike.
#include "ProcessorHarness.h"
#include "Sanitizers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The guard replaces malloc and forwards to glibc's second entry points. Windows' C runtime
// exports its malloc from a DLL and has no second entry point for a replacement to call, so
// the guard is glibc's alone; the audio path it watches is the same code everywhere.
#if defined(__GLIBC__)
#define TARVEL_ALLOCATION_GUARD (!TARVEL_ADDRESS_SANITIZER && !TARVEL_THREAD_SANITIZER)
#else
#define TARVEL_ALLOCATION_GUARD 0
#endif

namespace
{
thread_local bool rendering = false;
std::atomic<int> allocationsWhileRendering{0};

[[maybe_unused]] void noteAllocation()
{
    if (rendering)
        allocationsWhileRendering.fetch_add(1);
}
// Sanitizer runtimes own malloc themselves; there, and without glibc, the guard stays out
// of the way and the tests are skipped.
bool guardAvailable()
{
    return TARVEL_ALLOCATION_GUARD != 0;
}
} // namespace

#if TARVEL_ALLOCATION_GUARD
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

extern "C" void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}
#endif

TEST(RealTime, ProcessBlockNeverAllocates)
{
    if (!guardAvailable())
        GTEST_SKIP() << "the allocation guard needs glibc and no sanitizer";
    // Everything a render can meet: automation on the audio thread with an editor open,
    // tempo changes that move the delay, curves in motion, pre-roll and a stopped transport.
    ProcessorHarness h(48000, 256);
    auto& p = h.processor;
    p.setUIPresent(true);
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(static_cast<EnvelopeTarget>(t)),
                                           EnvelopeModel::EnvelopeType::Sine);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    testsignals::Noise noise(5);
    for (int block = 0; block < 2000; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(c, i, noise.next());
        h.playHead.bpm = 60.0 + block % 200;
        h.playHead.position = block * 256 - 10000;
        h.playHead.playing = block % 300 < 250;

        rendering = true;
        p.getParameters()[noise.below(13)]->setValue(noise.unit());
        {
            const juce::ScopedLock lock(p.getCallbackLock());
            p.processBlock(buffer, midi);
        }
        rendering = false;
        if (block % 100 == 0)
            p.getParamChanges();
    }
    EXPECT_EQ(allocationsWhileRendering.load(), 0);
}

TEST(RealTime, TheGuardSeesAllocations)
{
    if (!guardAvailable())
        GTEST_SKIP() << "the allocation guard needs glibc and no sanitizer";
    // Stored where the compiler must assume they are used, so neither call is elided.
    static void* volatile escaped[2];
    const int before = allocationsWhileRendering.load();
    rendering = true;
    escaped[0] = std::malloc(64);
    escaped[1] = new int(3);
    rendering = false;
    std::free(escaped[0]);
    delete static_cast<int*>(escaped[1]);
    EXPECT_EQ(allocationsWhileRendering.load() - before, 2);
}
