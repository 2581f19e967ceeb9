#include "ParameterMapping.h"
#include "TestSignals.h"
#include "WBDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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
    // A decay whose loop gain stays under the bound's knee with the initial filters (Q 2
    // each).
    const Delay d = makeDelay(0.25f, 0.3f, 44100);
    EXPECT_EQ(d->length, 11025);
    EXPECT_EQ(d->targetLength, 11025);
    EXPECT_EQ(d->readIndex, 0);
    EXPECT_EQ(d->fade, 0.0f);
    EXPECT_EQ(d->decay, 0.3f);
    EXPECT_EQ(d->boundedDecay, 0.3f) << "under the bound the decay is used as set";
    EXPECT_EQ(d->feedback, 0.3f) << "a new delay starts at its feedback target";
    EXPECT_EQ(d->current, d->bufferA);
    EXPECT_EQ(d->lowcut.type, BIQ_HIGHPASS);
    EXPECT_EQ(d->lowcut.frequency, 50.0f);
    EXPECT_EQ(d->highcut.type, BIQ_LOWPASS);
    EXPECT_EQ(d->highcut.frequency, 2000.0f);
    EXPECT_EQ(d->highcut.resonance, 2.0f);
}

TEST(WBDelayProcess, ImpulseRepeatsEveryLengthFilteredAgainEachTime)
{
    const Delay d = makeDelay(0.5f, 0.3f, 44100); // under the bound's knee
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
    EXPECT_NEAR(out[22050].left, 0.3f * firstRepeat * firstRepeat, 1e-6f);
}

TEST(WBDelaySetTime, SameLengthLeavesARunningCrossfadeAlone)
{
    // Twin delays switch to a shorter line; in the middle of the crossfade one of them is
    // asked for a time of the same length (a tempo or time change of less than a frame).
    // It must go on exactly as its twin: the old line's echoes fade out over the whole
    // 1000 frames instead of dropping out with a click.
    const Delay retuned = makeDelay(0.25f, 0.5f, 44100);
    const Delay twin = makeDelay(0.25f, 0.5f, 44100);
    testsignals::Noise noise;
    for (int n = 0; n < 12000; ++n)
    {
        const float x = noise.next();
        step(retuned.get(), x, x);
        step(twin.get(), x, x);
    }
    WBDelay_Set_Time(retuned.get(), 0.1f);
    WBDelay_Set_Time(twin.get(), 0.1f);
    double oldLine = 0.0;
    for (int n = 0; n < 1200; ++n)
    {
        if (n == 300)
        {
            WBDelay_Set_Time(retuned.get(), 0.1f + 2e-6f);
            ASSERT_EQ(retuned->targetLength, retuned->length);
        }
        const Frame a = step(retuned.get(), 0.0f, 0.0f);
        const Frame b = step(twin.get(), 0.0f, 0.0f);
        ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << "frame " << n;
        if (n >= 300)
            oldLine += std::fabs(static_cast<double>(a.left));
    }
    EXPECT_GT(oldLine, 1.0) << "the old line was still sounding after the second request";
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
    const Delay d = makeDelay(0.01f, 0.4f, 44100);
    WBDelay_Set_Decay(d.get(), 0.0f);
    EXPECT_EQ(d->feedback, 0.4f) << "setting the decay only stores it";
    for (int n = 0; n < 10; ++n)
        step(d.get(), 0, 0);
    EXPECT_NEAR(d->feedback, 0.4f * std::pow(0.9f, 10.0f), 1e-6f);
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
    ModelDelay(float time, float decayToUse, float rateToUse, float q)
        : a(2 * 400000), b(2 * 400000), rate(rateToUse), decay(decayToUse), feedback(decayToUse)
    {
        BIQ_Init(&lowcut, BIQ_HIGHPASS, 50, 1, q, rate);
        BIQ_Init(&highcut, BIQ_LOWPASS, 2000, 1, q, rate);
        length = targetLength = static_cast<int32_t>(time * rate);
    }

    void setTime(float seconds)
    {
        targetLength = static_cast<int32_t>(seconds * rate);
        // A second retune before any frame keeps the buffers the first one chose, or
        // switches back to both buffers as they were (a running crossfade goes on) when it
        // returns to the running length.
        if (retunePending)
        {
            if (targetLength == length)
            {
                std::swap(current, previous);
                *previous = beforeClear;
                retunePending = false;
            }
            return;
        }
        if (targetLength == length)
            return; // the same length changes nothing, not even a running crossfade
        std::swap(current, previous);
        beforeClear = *current;
        std::fill(current->begin(), current->end(), 0.0f);
        retunePending = true;
    }

    Frame process(float inL, float inR)
    {
        float mix = 1.0f;
        bool crossfading = fade > 0.0f;
        retunePending = false;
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

    std::vector<float> a, b, beforeClear;
    std::vector<float>* current = &a;
    std::vector<float>* previous = &b;
    float rate, decay, feedback, fade = 0.0f;
    int32_t readIndex = 0, targetLength = 0, length = 0;
    bool retunePending = false;
    BIQ_Filter lowcut{}, highcut{};
};
} // namespace

TEST(WBDelayModel, MatchesTheDesignThroughLengthChangesAndSettings)
{
    // A long random sequence: length changes to lines shorter and longer than the 1000-
    // frame crossfade, runs of every size (none at all, shorter and longer than the line),
    // same-length requests, feedback and filter changes. Every frame must match the model,
    // whose buffers are cleared whole on every swap.
    // Filters of Q 0.7 peak at about 1, so the loop gain stays below the bound that
    // lowers the decay, and the design's arithmetic must come through untouched.
    const float rate = 48000;
    const Delay delay = makeDelay(0.25f, 0.8f, rate);
    WBDelay_Set_Lowcut_Resonance(delay.get(), 0.7f);
    WBDelay_Set_Highcut_Resonance(delay.get(), 0.7f);
    ASSERT_EQ(delay->boundedDecay, 0.8f);
    ModelDelay model(0.25f, 0.8f, rate, 0.7f);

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

TEST(WBDelayModel, IdleStretchesSoundAsDesignedAndRingingNeverSkips)
{
    // A delay that has been sent nothing yet is idle: its line and filters hold +0. Then
    // bursts of noise with silences between them, the send silent as +0 and as -0, and
    // denormals flushed as in the plug-in: every frame must match the design, which always
    // runs the full path. (A delay that once rang does not come back to exact zeros: its
    // filters settle into a tiny limit cycle near the flush threshold, so it stays on the
    // full path.)
#if defined(__SSE__)
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040); // flush to zero, denormals are zero
#endif
    const float rate = 48000;
    const Delay delay = makeDelay(0.01f, 0.3f, rate); // under the bound's knee
    ASSERT_EQ(delay->boundedDecay, 0.3f);
    ModelDelay model(0.01f, 0.3f, rate, 2.0f);
    testsignals::Noise noise(5);
    std::vector<bool> idle;
    for (int stretch = 0; stretch < 8; ++stretch)
    {
        const bool burst = stretch >= 2 && stretch % 2 == 0;
        const float silence = stretch % 4 < 2 ? 0.0f : -0.0f;
        for (int n = 0; n < (burst ? 2000 : 20000); ++n)
        {
            const float x = burst ? noise.next() : silence;
            const Frame a = step(delay.get(), x, 0.5f * x);
            const Frame b = model.process(x, 0.5f * x);
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right))
                << "stretch " << stretch << " frame " << n << ": " << a.left << " vs " << b.left;
        }
        idle.push_back(delay->currentStint.silentRun >= delay->length &&
                       BIQ_History_Is_Clear(&delay->lowcut));
    }
#if defined(__SSE__)
    _mm_setcsr(savedCsr);
#endif
    EXPECT_TRUE(idle[0] && idle[1]) << "a delay sent only +0 and -0 is idle";
    EXPECT_FALSE(idle[3]) << "a ringing delay is never idle";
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

namespace
{
// Level of each turn of the line: the RMS over consecutive windows of one delay length,
// the first starting where the input stops. That first turn plays what the line held at
// the stop (the echo of the last stretch of input among it); every later one is made of
// repeats only.
struct Decay
{
    double atStop = 0.0;       // the turn the line held when the input stopped
    double loudestAfter = 0.0; // the loudest turn after it
    double secondsTo60dB = -1; // from the stop until a turn is 60 dB below `atStop`; -1: never
};

// |H(e^jw)| of a filter's coefficients at z1 = e^-jw, evaluated as complex numbers in long
// double: an independent reference for the delay's own peak search.
long double referenceMagnitude(const BIQ_Filter& f, std::complex<long double> z1)
{
    const std::complex<long double> z2 = z1 * z1;
    const std::complex<long double> num = static_cast<long double>(f.b0) +
                                          static_cast<long double>(f.b1) * z1 +
                                          static_cast<long double>(f.b2) * z2;
    const std::complex<long double> den =
        1.0L + static_cast<long double>(f.a1) * z1 + static_cast<long double>(f.a2) * z2;
    return std::abs(num) / std::abs(den);
}

// The peak magnitude of the two feedback filters in series: a sweep of `points`
// log-spaced frequencies from 1 Hz to Nyquist, then a sweep 100 times finer between the
// neighbours of its highest point.
double referencePeak(const WBDelay& d, float rate, int points)
{
    const long double pi = std::acos(-1.0L), lowest = 2.0L * pi / rate;
    const auto gain = [&](int i, int of)
    {
        const long double w = lowest * std::pow(pi / lowest, static_cast<long double>(i) / of);
        const std::complex<long double> z1 = std::polar(1.0L, -w);
        return referenceMagnitude(d.lowcut, z1) * referenceMagnitude(d.highcut, z1);
    };
    int best = 0;
    long double peak = 0.0L;
    for (int i = 0; i <= points; ++i)
    {
        const long double g = gain(i, points);
        if (g > peak)
            peak = g, best = i;
    }
    for (int i = std::max(best - 1, 0) * 100; i <= std::min(best + 1, points) * 100; ++i)
        peak = std::max(peak, gain(i, points * 100));
    return static_cast<double>(peak);
}

Decay measureDecay(WBDelay* d, float rate, const std::vector<float>& input, double maxSeconds)
{
    for (const float x : input)
        step(d, x, x);
    const int turn = d->length;
    Decay result;
    const auto frames = static_cast<int64_t>(maxSeconds * rate);
    for (int64_t start = 0; start + turn <= frames; start += turn)
    {
        double sum = 0.0;
        for (int n = 0; n < turn; ++n)
        {
            const Frame out = step(d, 0.0f, 0.0f);
            sum += static_cast<double>(out.left) * out.left;
        }
        const double rms = std::sqrt(sum / turn);
        if (start == 0)
        {
            result.atStop = rms;
            continue;
        }
        result.loudestAfter = std::max(result.loudestAfter, rms);
        if (rms <= result.atStop * 1.0e-3)
        {
            result.secondsTo60dB = static_cast<double>(start + turn) / rate;
            break;
        }
    }
    return result;
}
} // namespace

TEST(WBDelayBound, RepeatsNeverGrowAndDieAwayWithinTheReportedTail)
{
    // Feedback and both resonances from gentle to their top, the two filters at one
    // frequency (where they used to run away) or apart; a second of full-scale noise and
    // a sine at the filters' common peak. After the input stops no turn of the line may
    // be louder than the one at the stop, and the repeats fall 60 dB within the tail the
    // delay reports. Under the bound too, more feedback always rings longer.
    const float rate = 48000.0f;
    struct Filters
    {
        float lowcutHz, highcutHz;
    };
    int bounded = 0;
    for (const float resonance : {0.0f, 0.5f, 1.0f})
        for (const Filters f : {Filters{1000.0f, 1000.0f}, Filters{200.0f, 5000.0f}})
            for (const bool sine : {false, true})
            {
                double shorterTail = 0.0;
                for (const float feedback : {0.5f, 0.8f, 1.0f})
                {
                    const Delay d = makeDelay(0.25f, 0.5f, rate);
                    WBDelay_Set_Decay(d.get(), ParameterMapping::DelayDecay(feedback));
                    WBDelay_Set_Lowcut_Frequency(d.get(), f.lowcutHz);
                    WBDelay_Set_Highcut_Frequency(d.get(), f.highcutHz);
                    WBDelay_Set_Lowcut_Resonance(d.get(), resonance * 3.0f + 0.3f);
                    WBDelay_Set_Highcut_Resonance(d.get(), resonance * 3.0f + 0.3f);
                    for (int n = 0; n < 100; ++n) // let the feedback settle on its target
                        step(d.get(), 0.0f, 0.0f);
                    bounded += d->boundedDecay < d->decay ? 1 : 0;
                    EXPECT_NEAR(d->loopPeak, referencePeak(*d, rate, 20000), 1e-4 * d->loopPeak)
                        << "the loop's peak gain, against a dense sweep";
                    const std::string name = "feedback " + std::to_string(feedback) +
                                             ", resonance " + std::to_string(resonance) +
                                             ", lowcut " + std::to_string(f.lowcutHz) +
                                             (sine ? ", sine" : ", noise");
                    EXPECT_LE(WBDelay_Loop_Gain(d.get()), WBDELAY_MAX_LOOP_GAIN + 1e-6) << name;

                    testsignals::Noise noise(7);
                    std::vector<float> input(static_cast<size_t>(rate));
                    for (size_t n = 0; n < input.size(); ++n)
                        input[n] =
                            sine ? testsignals::sine(f.lowcutHz, rate, static_cast<int64_t>(n))
                                 : noise.next();
                    const double tail = WBDelay_Tail_Seconds(d.get());
                    const Decay decay = measureDecay(d.get(), rate, input, tail + 1.0);
                    ASSERT_GT(decay.atStop, 0.0) << name;
                    EXPECT_LE(decay.loudestAfter, decay.atStop * 1.001) << name;
                    EXPECT_GE(decay.secondsTo60dB, 0.0) << name << ": never fell 60 dB";
                    EXPECT_LE(decay.secondsTo60dB, tail) << name;
                    // A loop this weak has its repeats 60 dB down within the same few turns
                    // at any feedback; measured by the turn, the tail cannot grow there.
                    if (WBDelay_Loop_Gain(d.get()) > 0.1)
                        EXPECT_GT(decay.secondsTo60dB, shorterTail) << name << ": more feedback";
                    else
                        EXPECT_GE(decay.secondsTo60dB, shorterTail) << name;
                    shorterTail = decay.secondsTo60dB;
                }
            }
    EXPECT_GT(bounded, 0) << "the table must reach settings the bound has to lower";
}

TEST(WBDelayBound, LowersTheDecayOnlyWhereTheLoopWouldGain)
{
    const Delay d = makeDelay(0.05f, 0.881118f, 44100);
    WBDelay_Set_Lowcut_Resonance(d.get(), 0.3f);
    WBDelay_Set_Highcut_Resonance(d.get(), 0.3f);
    EXPECT_EQ(d->boundedDecay, 0.881118f) << "gentle filters: the decay as set";

    // Both filters resonating at one frequency gain about Q^2 = 11 there.
    WBDelay_Set_Lowcut_Frequency(d.get(), 1000);
    WBDelay_Set_Highcut_Frequency(d.get(), 1000);
    WBDelay_Set_Lowcut_Resonance(d.get(), 3.3f);
    WBDelay_Set_Highcut_Resonance(d.get(), 3.3f);
    EXPECT_NEAR(d->loopPeak, 3.3 * 3.3, 0.5);
    EXPECT_NEAR(WBDelay_Loop_Gain(d.get()), WBDELAY_MAX_LOOP_GAIN, 1e-6);
    EXPECT_EQ(d->decay, 0.881118f) << "the setting itself is kept";

    // The feedback glides to the new target rather than jumping.
    const float before = d->feedback;
    step(d.get(), 0.0f, 0.0f);
    EXPECT_NEAR(d->feedback, before + (d->boundedDecay - before) * 0.1f, 1e-7f);
}

TEST(WBDelayRunaway, WorstCaseFeedbackStaysQuietForAMinute)
{
    // Highest feedback, both feedback filters resonating at one frequency: the design's
    // loop gain is about 9.6. The bound keeps every repeat quieter than the last, so the
    // line never comes near the ceiling that used to catch this case.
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
    EXPECT_LT(peak, 16.0f) << "+24 dBFS: the resonant first pass, never a runaway";
}

TEST(WBDelaySetTime, SecondRetuneBeforeAnyFrameActsAsTheLastOneAlone)
{
    // A delay-time change and a tempo change applied in one block retune twice before a
    // frame renders. The result must be that of the second retune alone, sample for
    // sample: above all the repeats in the line must survive, and a crossfade that was
    // running when a pair of retunes came back to its length runs on.
    const float rate = 44100;
    struct Case
    {
        float first, second;
        bool midCrossfade; // both delays switched to 0.2 s 300 frames before
    };
    for (const Case c : {Case{0.2f, 0.15f, false}, Case{0.2f, 0.25f, false},
                         Case{0.25f, 0.25f, false}, Case{0.15f, 0.2f, true}})
    {
        const Delay twice = makeDelay(0.25f, 0.5f, rate);
        const Delay once = makeDelay(0.25f, 0.5f, rate);
        WBDelay_Set_Lowcut_Resonance(twice.get(), 0.7f);
        WBDelay_Set_Lowcut_Resonance(once.get(), 0.7f);
        testsignals::Noise noise(3);
        for (int n = 0; n < 20000; ++n)
        {
            const float x = noise.next();
            step(twice.get(), x, x);
            step(once.get(), x, x);
            if (c.midCrossfade && n == 19700)
                WBDelay_Set_Time(twice.get(), 0.2f), WBDelay_Set_Time(once.get(), 0.2f);
        }
        WBDelay_Set_Time(twice.get(), c.first);
        WBDelay_Set_Time(twice.get(), c.second);
        WBDelay_Set_Time(once.get(), c.second);
        double energy = 0.0;
        for (int n = 0; n < 30000; ++n)
        {
            const float x = n < 5000 ? noise.next() : 0.0f;
            const Frame a = step(twice.get(), x, x);
            const Frame b = step(once.get(), x, x);
            energy += static_cast<double>(a.left) * a.left;
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right))
                << c.first << " then " << c.second << " s, frame " << n;
        }
        EXPECT_GT(energy, 1.0) << "the repeats are still there";
    }
}

TEST(WBDelayBound, KnobMapsSmoothlyOntoTheLoopGainUpToTheBoundAtItsEnd)
{
    // Over the knob's travel the loop gain in force rises strictly (until the mapping's
    // own flat top at 0.999), without jumps, and reaches the bound only at the end. Where
    // the filters' loop stays within the bound at the knob's end, the decay is as set.
    EXPECT_EQ(ParameterMapping::DelayDecay(1.0f), WBDELAY_MAX_DECAY);
    struct Filters
    {
        float hz, q;
    };
    const Delay d = makeDelay(0.05f, 0.5f, 48000);
    for (const Filters f : {Filters{1000, 0.3f}, Filters{1000, 0.7f}, Filters{1000, 1.3f},
                            Filters{1000, 2.0f}, Filters{1000, 3.3f}, Filters{20, 3.3f}})
    {
        WBDelay_Set_Lowcut_Frequency(d.get(), f.hz);
        WBDelay_Set_Highcut_Frequency(d.get(), f.hz);
        WBDelay_Set_Lowcut_Resonance(d.get(), f.q);
        WBDelay_Set_Highcut_Resonance(d.get(), f.q);
        const bool reachesTheBound = WBDELAY_MAX_DECAY * d->loopPeak > WBDELAY_MAX_LOOP_GAIN;
        double before = 0.0;
        for (int i = 0; i <= 1000; ++i)
        {
            const float knob = i / 1000.0f;
            WBDelay_Set_Decay(d.get(), ParameterMapping::DelayDecay(knob));
            const double gain = WBDelay_Loop_Gain(d.get());
            const std::string where = std::to_string(f.hz) + " Hz, Q " + std::to_string(f.q) +
                                      ", knob " + std::to_string(knob);
            if (!reachesTheBound)
            {
                ASSERT_EQ(d->boundedDecay, d->decay) << where;
            }
            if (i > 0 && knob <= 0.999f)
            {
                ASSERT_GT(gain, before) << where;
            }
            if (knob < 0.999f)
            {
                ASSERT_LT(gain, WBDELAY_MAX_LOOP_GAIN) << where;
            }
            ASSERT_LT(gain - before, 0.02) << "no jump: " << where;
            before = gain;
        }
        if (reachesTheBound)
        {
            EXPECT_NEAR(before, WBDELAY_MAX_LOOP_GAIN, 1e-6) << f.hz << " Hz, Q " << f.q;
        }
    }
}

TEST(WBDelayBound, PeakMatchesAnAccurateReferenceAtEveryRate)
{
    // Low corners at high rates are where the peak was lost to rounding (up to 6.6 times
    // too high at 384 kHz, infinite at 768 kHz). Corners from 20 Hz, resonances from
    // gentle to the top, each filter on its own.
    using ParameterMapping::DelayFilterFrequency;
    using ParameterMapping::DelayFilterResonance;
    for (const float rate : {44100.f, 48000.f, 96000.f, 192000.f, 384000.f, 768000.f})
    {
        const Delay d = makeDelay(0.05f, 0.5f, rate);
        for (const float lowcut : {0.0f, 0.03f, 0.1f, 0.3f, 1.0f})
            for (const float highcut : {0.0f, 0.03f, 0.1f, 0.3f, 1.0f})
                for (const float lowQ : {0.0f, 0.75f, 1.0f})
                    for (const float highQ : {0.0f, 0.75f, 1.0f})
                    {
                        WBDelay_Set_Lowcut_Frequency(d.get(), DelayFilterFrequency(lowcut));
                        WBDelay_Set_Highcut_Frequency(d.get(), DelayFilterFrequency(highcut));
                        WBDelay_Set_Lowcut_Resonance(d.get(), DelayFilterResonance(lowQ));
                        WBDelay_Set_Highcut_Resonance(d.get(), DelayFilterResonance(highQ));
                        const double reference = referencePeak(*d, rate, 1000);
                        ASSERT_NEAR(d->loopPeak, reference, 0.005 * reference)
                            << rate << " Hz: corners " << lowcut << " and " << highcut
                            << ", resonances " << lowQ << " and " << highQ;
                    }
    }
}

TEST(WBDelayBound, SameRepeatsFromAProjectAtEveryRate)
{
    // Both delay filters at 20 Hz with Q 2.55: the feedback in force must not depend on
    // the rate (it was 0.109 at 384 kHz against 0.151 at 48 kHz).
    float at48k = 0.0f;
    for (const float rate : {48000.f, 96000.f, 192000.f, 384000.f, 768000.f})
    {
        const Delay d = makeDelay(0.05f, ParameterMapping::DelayDecay(0.8f), rate);
        for (auto set : {WBDelay_Set_Lowcut_Frequency, WBDelay_Set_Highcut_Frequency})
            set(d.get(), 20.0f);
        for (auto set : {WBDelay_Set_Lowcut_Resonance, WBDelay_Set_Highcut_Resonance})
            set(d.get(), ParameterMapping::DelayFilterResonance(0.75f));
        if (rate == 48000.f)
            at48k = d->boundedDecay;
        EXPECT_NEAR(d->boundedDecay, at48k, 0.03f * at48k) << rate;
    }
}

// A retune that shortens the line in silence brings back a buffer an earlier retune left
// full of echoes. Its frames read as zeros until the new turn has written them all, and
// the delay may rest only after that: resting one frame early left one old echo sample in
// the line, which clicked out when sound came back.
TEST(WBDelaySetTime, ABufferBroughtBackInSilenceHoldsNoOldEchoes)
{
    constexpr float rate = 48000.0f;
    auto d = makeDelay(0.1f, 0.5f, rate); // 4800 frames, longer than a crossfade
    step(d.get(), 1.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
        step(d.get(), 0.0f, 0.0f);   // the first buffer rings with echoes
    WBDelay_Set_Time(d.get(), 0.2f); // 9600 frames in the other buffer
    for (int i = 0; i < 2000; ++i)
        step(d.get(), 0.0f, 0.0f);
    // Digital silence: the running line and the filters at exact zero (as a long silence
    // leaves them once denormals flush), and a whole turn of +0 written since.
    std::fill(d->current, d->current + 2 * d->capacityFrames, 0.0f);
    BIQ_Clear_History(&d->lowcut);
    BIQ_Clear_History(&d->highcut);
    for (int i = 0; i < 2 * 9600; ++i)
        step(d.get(), 0.0f, 0.0f);
    ASSERT_TRUE(d->idle);
    while (d->readIndex < 7000)
        step(d.get(), 0.0f, 0.0f);

    WBDelay_Set_Time(d.get(), 0.1f); // back to the first buffer, read index past its end
    for (int i = 0; i < 2 * 4800; ++i)
        step(d.get(), 0.0f, 0.0f);
    // Sound comes back: nothing may come out before its first echo, a turn later.
    for (int i = 0; i < 4800; ++i)
    {
        const float in = i == 0 ? 1.0f : 0.0f;
        const Frame out = step(d.get(), in, in);
        ASSERT_TRUE(out.left == 0.0f && out.right == 0.0f)
            << "an old echo at frame " << i << ": " << out.left;
    }
}
