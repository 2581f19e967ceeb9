#include "TestSignals.h"
#include "WBDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct DelayDeleter
{
    void operator()(WBDelay* d) const { WBDelay_Destroy(d); }
};
using Delay = std::unique_ptr<WBDelay, DelayDeleter>;

Delay makeDelay(float time, float decay, float rate)
{
    Delay d(WBDelay_Create());
    WBDelay_Init(d.get(), time, decay, rate);
    return d;
}

struct Frame
{
    float left, right;
};

Frame step(WBDelay* d, float inL, float inR)
{
    const float* out = WBDelay_Process(d, inL, inR);
    return Frame{out[0], out[1]};
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

TEST(WBDelayInit, FieldsAfterInit)
{
    const Delay d = makeDelay(0.25f, 0.6f, 44100);
    EXPECT_EQ(d->length, 11025);
    EXPECT_EQ(d->targetLength, 11025);
    EXPECT_EQ(d->readIndex, 0);
    EXPECT_EQ(d->fade, 0.0f);
    EXPECT_EQ(d->decay, 0.6f);
    EXPECT_EQ(d->feedback, 0.6f) << "a new delay starts at its feedback target";
    EXPECT_EQ(d->current, d->bufferA);
    EXPECT_EQ(d->lowcut.type, BIQ_HIGHPASS);
    EXPECT_EQ(d->lowcut.frequency, 50.0f);
    EXPECT_EQ(d->highcut.type, BIQ_LOWPASS);
    EXPECT_EQ(d->highcut.frequency, 2000.0f);
    EXPECT_EQ(d->highcut.resonance, 2.0f);
}

TEST(WBDelayProcess, ImpulseRepeatsEveryLengthFilteredAgainEachTime)
{
    const Delay d = makeDelay(0.5f, 0.5f, 44100);
    WBDelay_Set_Time(d.get(), 0.25f);
    ASSERT_EQ(d->targetLength, 11025);
    std::vector<Frame> out;
    for (int n = 0; n < 22051; ++n)
        out.push_back(step(d.get(), n == 0 ? 1.0f : 0.0f, 0.0f));

    for (int n = 0; n < 11025; ++n)
        ASSERT_EQ(out[n].left, 0.0f) << "nothing may come out before the delay time, frame " << n;
    // Filtered once: the first output is the impulse through high-pass then low-pass.
    const float firstRepeat = d->lowcut.b0 * d->highcut.b0;
    EXPECT_NEAR(out[11025].left, firstRepeat, 1e-7f);
    EXPECT_EQ(out[11025].right, 0.0f) << "left impulse must stay on the left";
    // The second repeat is scaled by the feedback and passes both filters again.
    EXPECT_NEAR(out[22050].left, 0.5f * firstRepeat * firstRepeat, 1e-6f);
}

TEST(WBDelaySetTime, SameLengthStopsCrossfadeButKeepsBuffers)
{
    const Delay d = makeDelay(0.25f, 0.5f, 44100);
    testsignals::Noise noise;
    for (int n = 0; n < 100; ++n)
        step(d.get(), noise.next(), noise.next());
    WBDelay_Set_Time(d.get(), 0.1f);
    step(d.get(), 0, 0);
    ASSERT_GT(d->fade, 0.0f);
    float* current = d->current;
    const std::vector<float> before(current, current + 2 * 200);

    WBDelay_Set_Time(d.get(), 0.1f + 2e-6f);
    EXPECT_EQ(d->targetLength, d->length);
    EXPECT_EQ(d->fade, -1.0f) << "a running crossfade stops at once";
    EXPECT_EQ(d->current, current) << "no buffer swap";
    EXPECT_EQ(std::vector<float>(current, current + 2 * 200), before) << "nothing cleared";
}

TEST(WBDelayCrossfade, PreviousFadesOutOverThousandFrames)
{
    // Twin delays hear the same sine; one of them changes length. While the new line is
    // still silent the switched delay's output is the old line times (1 - mix), with mix
    // rising from 0 by 0.001 per frame, and nothing from frame 1000 on.
    const float rate = 44100;
    const Delay steady = makeDelay(0.1f, 0.3f, rate);
    const Delay switched = makeDelay(0.1f, 0.3f, rate);
    int64_t n = 0;
    for (; n < 20000; ++n)
    {
        const float x = testsignals::sine(440, rate, n);
        step(steady.get(), x, x);
        step(switched.get(), x, x);
    }
    WBDelay_Set_Time(switched.get(), 0.2f);

    float fade = 1.0f;
    for (int k = 0; k < 1200; ++k, ++n)
    {
        const float x = testsignals::sine(440, rate, n);
        const Frame t = step(steady.get(), x, x);
        const Frame s = step(switched.get(), x, x);
        const float mix = 1.0f - fade;
        fade = static_cast<float>(static_cast<double>(fade) - 0.001);
        if (k < 1000)
            ASSERT_NEAR(s.left, t.left * (1.0f - mix), 1e-6f) << "crossfade frame " << k;
        else
            ASSERT_EQ(s.left, 0.0f) << "previous must be gone by frame " << k;
    }
    EXPECT_LE(switched->fade, 0.0f) << "the crossfade has ended and stays ended";
}

TEST(WBDelayFeedback, GlidesTenPercentPerFrameTowardDecay)
{
    const Delay d = makeDelay(0.01f, 0.5f, 44100);
    WBDelay_Set_Decay(d.get(), 0.0f);
    EXPECT_EQ(d->feedback, 0.5f) << "setting the decay only stores it";
    for (int n = 0; n < 10; ++n)
        step(d.get(), 0, 0);
    EXPECT_NEAR(d->feedback, 0.5f * std::pow(0.9f, 10.0f), 1e-6f);
}

TEST(WBDelayLength, StaysWithinOneFrameAndTheBuffers)
{
    struct Case
    {
        float seconds;
        float rate;
        int32_t expected; // -1: the buffer's capacity
    };
    for (const Case c :
         {Case{0.0f, 44100, 1}, Case{1e-9f, 8000, 1}, Case{-3.0f, 44100, 1}, Case{NAN, 44100, 1},
          Case{4.0f, 48000, 192000}, Case{1e9f, 44100, -1}, Case{INFINITY, 44100, -1}})
    {
        const Delay d = makeDelay(0.25f, 0.5f, c.rate);
        WBDelay_Set_Time(d.get(), c.seconds);
        const int32_t expected = c.expected < 0 ? d->capacityFrames : c.expected;
        EXPECT_EQ(d->targetLength, expected) << c.seconds << " s at " << c.rate;
        for (int n = 0; n < 3; ++n)
            step(d.get(), 1.0f, 1.0f);
        EXPECT_LT(d->readIndex, d->length);
    }
}

TEST(WBDelayMemory, HoldsFourSecondsAtTheReservedRate)
{
    const Delay d = makeDelay(0.25f, 0.5f, 44100);
    EXPECT_GE(d->capacityFrames, 4 * 44100);
    WBDelay_Reserve(d.get(), 48000);
    EXPECT_GE(d->capacityFrames, 4 * 48000);
    EXPECT_LE(WBDelay_Allocated_Bytes(d.get()), 2 * (4 * 48000 + 8) * 2 * 4);
    WBDelay_Reserve(d.get(), 22050);
    EXPECT_GE(d->capacityFrames, 4 * 48000) << "reserving never shrinks";
}

TEST(WBDelayMemory, ReservingKeepsTheLineContents)
{
    const Delay grown = makeDelay(0.05f, 0.7f, 44100);
    const Delay kept = makeDelay(0.05f, 0.7f, 44100);
    testsignals::Noise noise;
    for (int n = 0; n < 30000; ++n)
    {
        if (n == 5000)
            WBDelay_Set_Time(grown.get(), 0.03f), WBDelay_Set_Time(kept.get(), 0.03f);
        if (n == 5500)
            WBDelay_Reserve(grown.get(), 192000);
        const float x = n < 8000 ? noise.next() : 0.0f;
        const Frame a = step(grown.get(), x, -x);
        const Frame b = step(kept.get(), x, -x);
        ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << "frame " << n;
    }
}

namespace
{
// The delay exactly as designed, with whole-buffer clears and no safety nets: the oracle
// that the real delay (partial clears, sized buffers, limits) must match bit for bit.
struct ModelDelay
{
    ModelDelay(float time, float decayToUse, float rateToUse)
        : a(2 * 400000), b(2 * 400000), rate(rateToUse), decay(decayToUse), feedback(decayToUse)
    {
        BIQ_Init(&lowcut, BIQ_HIGHPASS, 50, 1, 2, rate);
        BIQ_Init(&highcut, BIQ_LOWPASS, 2000, 1, 2, rate);
        length = targetLength = static_cast<int32_t>(time * rate);
    }

    void setTime(float seconds)
    {
        targetLength = static_cast<int32_t>(seconds * rate);
        if (targetLength == length)
        {
            fade = -1.0f;
            return;
        }
        std::swap(current, previous);
        std::fill(current->begin(), current->end(), 0.0f);
    }

    Frame process(float inL, float inR)
    {
        float mix = 1.0f;
        bool crossfading = fade > 0.0f;
        if (targetLength != length)
        {
            length = targetLength;
            fade = 1.0f;
            crossfading = true;
        }
        if (crossfading)
        {
            mix = 1.0f - fade;
            fade = static_cast<float>(static_cast<double>(fade) - 0.001);
        }
        if (feedback != decay)
            feedback += (decay - feedback) * 0.1f;
        std::vector<float>& line = *current;
        const size_t r = static_cast<size_t>(readIndex);
        const float oldL = line[2 * r], oldR = line[2 * r + 1];
        double sL = feedback * mix * oldL + inL, sR = feedback * mix * oldR + inR;
        BIQ_Process_Sample(&lowcut, &sL, &sR);
        BIQ_Process_Sample(&highcut, &sL, &sR);
        line[2 * r] = static_cast<float>(sL);
        line[2 * r + 1] = static_cast<float>(sR);
        Frame out{oldL, oldR};
        if (fade > 0.0f)
            out = Frame{oldL * mix + (*previous)[2 * r] * (1.0f - mix),
                        oldR * mix + (1.0f - mix) * (*previous)[2 * r + 1]};
        readIndex = (readIndex + 1) % length;
        return out;
    }

    std::vector<float> a, b;
    std::vector<float>* current = &a;
    std::vector<float>* previous = &b;
    float rate, decay, feedback, fade = 0.0f;
    int32_t readIndex = 0, targetLength = 0, length = 0;
    BIQ_Filter lowcut{}, highcut{};
};
} // namespace

TEST(WBDelayModel, MatchesTheDesignThroughLengthChangesAndSettings)
{
    // A long random sequence: length changes to lines shorter and longer than the 1000-
    // frame crossfade, runs of every size (none at all, shorter and longer than the line),
    // same-length requests, feedback and filter changes. Every frame must match the model,
    // whose buffers are cleared whole on every swap.
    const float rate = 48000;
    const Delay delay = makeDelay(0.25f, 0.8f, rate);
    ModelDelay model(0.25f, 0.8f, rate);
    testsignals::Noise noise(99);
    for (int change = 0; change < 400; ++change)
    {
        const float choice = noise.unit();
        const float seconds = choice < 0.2f   ? 0.25f
                              : choice < 0.5f ? 0.0005f + 0.01f * noise.unit()
                                              : 0.3f * noise.unit() + 0.0001f;
        WBDelay_Set_Time(delay.get(), seconds);
        model.setTime(seconds);
        if (noise.below(5) == 0)
        {
            // Loop gain below 1 (feedback times the two filters' peaks), where the safety
            // limit must never act.
            const float decay = 0.4f * noise.unit(), hz = 20.0f + 10000.0f * noise.unit();
            const float q = 0.3f + 0.7f * noise.unit();
            WBDelay_Set_Decay(delay.get(), decay);
            model.decay = decay;
            WBDelay_Set_Highcut_Frequency(delay.get(), hz);
            BIQ_Set_Frequency(&model.highcut, hz);
            WBDelay_Set_Lowcut_Resonance(delay.get(), q);
            BIQ_Set_Resonance(&model.lowcut, q);
        }
        const int frames = noise.below(4) == 0 ? 0 : noise.below(3000);
        for (int n = 0; n < frames; ++n)
        {
            const float x = noise.next();
            const Frame a = step(delay.get(), x, 0.5f * x);
            const Frame b = model.process(x, 0.5f * x);
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right))
                << "change " << change << " frame " << n << ": " << a.left << " vs " << b.left;
        }
    }
}

TEST(WBDelayRunaway, BrokenFilterStateNeverLatchesInTheLine)
{
    const Delay d = makeDelay(0.001f, 0.5f, 44100);
    d->highcut.left.y2 = NAN; // a filter history that overflowed
    step(d.get(), 0.5f, 0.5f);
    for (int n = 0; n < 4410; ++n)
    {
        const Frame out = step(d.get(), 0.25f, 0.25f);
        ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << "frame " << n;
    }
}

TEST(WBDelayRunaway, WorstCaseFeedbackStaysBoundedForAMinute)
{
    // Highest feedback, both feedback filters resonating at one frequency: the loop gain
    // is far above 1. The line must saturate below the ceiling instead of reaching
    // infinity and NaN.
    const float rate = 44100;
    const Delay d = makeDelay(0.05f, 0.881118f, rate);
    WBDelay_Set_Lowcut_Frequency(d.get(), 1000);
    WBDelay_Set_Highcut_Frequency(d.get(), 1000);
    WBDelay_Set_Lowcut_Resonance(d.get(), 3.3f);
    WBDelay_Set_Highcut_Resonance(d.get(), 3.3f);
    testsignals::Noise noise;
    float peak = 0.0f;
    bool finite = true;
    for (int64_t n = 0; n < 60 * 44100; ++n)
    {
        const float x = n < 4410 ? noise.next() : 0.0f;
        const Frame out = step(d.get(), x, x);
        finite = finite && std::isfinite(out.left) && std::isfinite(out.right);
        peak = std::fmax(peak, std::fmax(std::fabs(out.left), std::fabs(out.right)));
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, WBDELAY_LIMIT_THRESHOLD) << "the setting must really run away";
    EXPECT_LE(peak, WBDELAY_LIMIT_CEILING);
}
