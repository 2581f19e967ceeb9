#include "ParameterMapping.h"
#include "TestSignals.h"
#include "VantlerProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using EnvelopeModel::EnvelopeType;

namespace
{
EnvelopeModel::EnvelopeData* curve(VantlerProcessor& e, EnvelopeTarget t)
{
    return e.envelopes[static_cast<int>(t)];
}

void fillCurve(VantlerProcessor& e, EnvelopeTarget t, float value)
{
    auto* c = curve(e, t);
    for (int i = 0; i < c->count; ++i)
        c->values[i] = value;
}

// The curves at which no target has an audible effect.
void setNeutralCurves(VantlerProcessor& e)
{
    fillCurve(e, EnvelopeTarget::Volume, 1.0f);
    fillCurve(e, EnvelopeTarget::Highcut, 1.0f);
    fillCurve(e, EnvelopeTarget::Lowcut, 0.0f);
    fillCurve(e, EnvelopeTarget::Glitch, 1.0f);
    fillCurve(e, EnvelopeTarget::Delay, 0.0f);
}

// Runs `frames` frames at distinct phases (a 1-second loop at 44.1 kHz) and returns the
// last output.
VantlerFrame run(VantlerProcessor& e, int frames, float in = 0.5f, int64_t start = 0)
{
    VantlerFrame out{};
    for (int64_t n = start; n < start + frames; ++n)
        out = e.process(in, in, 44100, static_cast<double>((n + 1) % 44100) / 44100.0);
    return out;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// An engine at 44.1 kHz whose curves have no audible effect until a test changes one.
class NeutralEngine : public ::testing::Test
{
  protected:
    NeutralEngine() { setNeutralCurves(e); }
    VantlerProcessor e{736, 120.0f, 44100.0f};
};
} // namespace

TEST(EngineConstruction, MembersStartAtTheirDesignedValues)
{
    VantlerProcessor e(736, 120.0f, 48000.0f);
    EXPECT_EQ(e.volumeGain, 0.0f);
    EXPECT_EQ(e.lowcutAmount, 0.0f);
    EXPECT_EQ(e.highcutAmount, 0.0f);
    EXPECT_EQ(e.volumeRange, 1.0f);
    EXPECT_EQ(e.sampleRate, 48000.0f);
    EXPECT_EQ(e.bpm, 120.0f);
    EXPECT_EQ(e.delayTimeBeats, 0.5f);
    EXPECT_EQ(e.lowcutRange, 10000.0f);
    EXPECT_EQ(e.highcutRange, 80.0f);
    EXPECT_EQ(e.delayLowcutFrequency, 200.0f);
    EXPECT_EQ(e.delayHighcutFrequency, 5000.0f);
    EXPECT_EQ(e.glitchRange, 0.5f);
    EXPECT_EQ(e.lastPhase, -100.0);

    EXPECT_EQ(e.lowcutFilter.type, BIQ_HIGHPASS);
    EXPECT_EQ(e.lowcutFilter.frequency, 300.0f);
    EXPECT_EQ(e.lowcutFilter.resonance, 2.0f);
    EXPECT_EQ(e.highcutFilter.type, BIQ_LOWPASS);
    EXPECT_EQ(e.highcutFilter.frequency, 700.0f);
    EXPECT_EQ(e.highcutFilter.resonance, 0.5f);

    EXPECT_EQ(e.delay->length, 12000) << "half a beat at 120 bpm";
    EXPECT_EQ(e.delay->decay, 0.6f);
    EXPECT_EQ(e.glitchLine->sampleRate, 48000.0f);
    EXPECT_EQ(e.glitchLine->writeIndex, 0);
    EXPECT_EQ(e.glitchLine->smoothedDelay, 0.0);
}

TEST(EngineConstruction, CurvesStartWithTheirConstructionShapes)
{
    VantlerProcessor e(736, 120.0f, 44100.0f);
    struct Case
    {
        EnvelopeTarget target;
        float first, last;
    };
    for (const Case c :
         {Case{EnvelopeTarget::Volume, 1.0f, 1.0f / 736.0f},
          Case{EnvelopeTarget::Lowcut, 0.0f, 0.0f}, Case{EnvelopeTarget::Highcut, 1.0f, 1.0f},
          Case{EnvelopeTarget::Delay, 0.0f, 0.0f}, Case{EnvelopeTarget::Glitch, 1.0f, 1.0f}})
    {
        const auto* data = curve(e, c.target);
        ASSERT_EQ(data->count, 736);
        EXPECT_NEAR(data->values[0], c.first, 1e-6f) << static_cast<int>(c.target);
        EXPECT_NEAR(data->values[735], c.last, 1e-6f) << static_cast<int>(c.target);
    }
}

TEST(EngineConstruction, RatesBelow44kStartAt44100)
{
    struct Case
    {
        float given, expected;
    };
    for (const Case c : {Case{0.0f, 44100.0f}, Case{22050.0f, 44100.0f}, Case{43999.0f, 44100.0f},
                         Case{44000.0f, 44000.0f}, Case{96000.0f, 96000.0f}})
    {
        VantlerProcessor e(736, 120.0f, c.given);
        EXPECT_EQ(e.sampleRate, c.expected) << "constructed at " << c.given;
        EXPECT_EQ(e.lowcutFilter.sampleRate, c.expected);
        EXPECT_EQ(e.glitchLine->sampleRate, c.expected);
    }
}

TEST(EngineSampleRate, FollowsOnlyAChangeOfTheIntegerRate)
{
    VantlerProcessor e(736, 120.0f, 0.0f);
    e.setSamplerate(44100.7f);
    EXPECT_EQ(e.sampleRate, 44100.0f) << "same integer part: nothing changes";

    e.setSamplerate(22050.0f);
    EXPECT_EQ(e.sampleRate, 22050.0f) << "no 44.1 kHz substitution after construction";
    EXPECT_EQ(e.lowcutFilter.sampleRate, 22050.0f);
    EXPECT_EQ(e.highcutFilter.sampleRate, 22050.0f);
    EXPECT_EQ(e.delay->lowcut.sampleRate, 22050.0f);
    EXPECT_EQ(e.delay->targetLength, 5512) << "0.25 s re-derived at the new rate";
    EXPECT_EQ(e.glitchLine->sampleRate, 44100.0f) << "the glitch line keeps its rate";
}

TEST_F(NeutralEngine, VolumeGainRampsUpFromSilenceInAbout230Frames)
{
    e.volumeRange = 1.0f;
    run(e, 230);
    EXPECT_NEAR(e.volumeGain, 1.0f - std::pow(0.99f, 230.0f), 1e-4f);
    EXPECT_NEAR(e.volumeGain, 0.90f, 0.005f);
}

TEST_F(NeutralEngine, VolumeRangeSetsTheGainAtCurveZero)
{
    fillCurve(e, EnvelopeTarget::Volume, 0.0f);
    e.volumeRange = 0.75f;
    run(e, 5000);
    EXPECT_NEAR(e.volumeGain, 0.25f, 1e-5f);
}

TEST_F(NeutralEngine, GlitchRepeatedPhaseSkipsTheGlitchLine)
{
    fillCurve(e, EnvelopeTarget::Glitch, 0.0f);
    e.glitchRange = 1.0f;
    run(e, 3000);
    const int32_t writeIndex = e.glitchLine->writeIndex;
    const double smoothed = e.glitchLine->smoothedDelay;
    const double phase = e.lastPhase;

    e.process(0.9f, 0.9f, 44100, phase);
    EXPECT_EQ(e.glitchLine->writeIndex, writeIndex) << "line must not advance";
    EXPECT_EQ(e.glitchLine->smoothedDelay, smoothed) << "delay must not glide";
    e.process(0.9f, 0.9f, 44100, phase + 1e-6);
    EXPECT_EQ(e.glitchLine->writeIndex, writeIndex + 1);
}

TEST_F(NeutralEngine, GlitchDelayGlidesTowardHalfASecondAtCurveZero)
{
    fillCurve(e, EnvelopeTarget::Glitch, 0.0f);
    e.glitchRange = 1.0f;
    run(e, 1000);
    EXPECT_NEAR(e.glitchLine->smoothedDelay, 0.5 * (1.0 - std::pow(0.999, 1000.0)), 1e-6);
    run(e, 30000, 0.5f, 1000);
    EXPECT_NEAR(e.glitchLine->smoothedDelay, 0.5, 1e-6);
}

TEST_F(NeutralEngine, GlitchLineReadsTheFrameWrittenDelayFramesAgo)
{
    // The output is rebuilt from the input: the glitch stage returns the input of
    // trunc(rate * smoothedDelay) frames ago, then volume and the two filters follow. The
    // filters settle first with the curve at 1; then the curve drops to 0 and the delay
    // glides out toward half a second.
    testsignals::Noise noise;
    std::vector<float> left, right;
    BIQ_Filter lowpass{}, highpass{};
    double smoothed = 0.0;
    for (int n = 0; n < 24000; ++n)
    {
        if (n == 20000)
        {
            fillCurve(e, EnvelopeTarget::Glitch, 0.0f);
            e.glitchRange = 1.0f;
            lowpass = e.highcutFilter; // settled: the filters no longer move
            highpass = e.lowcutFilter;
        }
        left.push_back(noise.next());
        right.push_back(noise.next());
        const VantlerFrame out = e.process(left.back(), right.back(), 44100, (n + 1) / 44100.0);
        if (n < 20000)
            continue;

        smoothed += (0.5 - smoothed) * static_cast<double>(0.001f);
        const auto delay = static_cast<size_t>(44100.0 * smoothed);
        const size_t read = static_cast<size_t>(n) - delay;
        double l = static_cast<double>(left[read] * e.volumeGain);
        double r = static_cast<double>(right[read] * e.volumeGain);
        BIQ_Process_Sample(&lowpass, &l, &r);
        BIQ_Process_Sample(&highpass, &l, &r);
        ASSERT_EQ(out.left, static_cast<float>(l)) << "frame " << n << ", delay " << delay;
        ASSERT_EQ(out.right, static_cast<float>(r)) << "frame " << n;
    }
    EXPECT_GT(static_cast<int>(44100.0 * smoothed), 1500) << "the delay really moved";
}

TEST_F(NeutralEngine, DelaySendTakesTheFilteredSignalAndReturnsBesideIt)
{
    // A twin engine without send gives the filtered main path; a twin delay fed with that
    // path (times the send) gives the repeats. The engine's output is the sum of both.
    VantlerProcessor dry(736, 120.0f, 44100.0f);
    setNeutralCurves(dry);
    fillCurve(e, EnvelopeTarget::Delay, 0.75f);
    WBDelay* twin = WBDelay_Create();
    WBDelay_Init(twin, 60.0f / 120.0f * 0.5f, 0.6f, 44100.0f);
    testsignals::Noise noise;
    for (int n = 0; n < 30000; ++n)
    {
        const float x = n < 5000 ? noise.next() : 0.0f;
        const double phase = (n + 1) / 44100.0;
        const VantlerFrame main = dry.process(x, -x, 44100, phase);
        const VantlerFrame out = e.process(x, -x, 44100, phase);
        const float* wet = WBDelay_Process(twin, static_cast<float>(main.left * 0.75),
                                           static_cast<float>(0.75 * main.right));
        ASSERT_EQ(out.left, static_cast<float>(static_cast<double>(main.left) + wet[0]))
            << "frame " << n;
        ASSERT_EQ(out.right, static_cast<float>(static_cast<double>(main.right) + wet[1]))
            << "frame " << n;
    }
    WBDelay_Destroy(twin);
}

TEST_F(NeutralEngine, RunawayFilterIsClearedInsteadOfSilencingForGood)
{
    run(e, 1000);
    e.lowcutFilter.left.y1 = INFINITY; // what a filter pumped past its range leaves behind
    const VantlerFrame hit = e.process(0.5f, 0.5f, 44100, 1001 / 44100.0);
    EXPECT_TRUE(std::isfinite(hit.left));
    const VantlerFrame after = run(e, 2000, 0.5f, 1001);
    EXPECT_TRUE(std::isfinite(after.left));
    EXPECT_TRUE(std::isfinite(after.right));
}

TEST(EngineGlitch, ReadingOutsideZeroToOneIsClamped)
{
    struct Case
    {
        float point;
        double target;
    };
    for (const Case c : {Case{2.0f, 0.0}, Case{-1.0f, 0.4}, Case{NAN, 0.0}, Case{0.5f, 0.2}})
    {
        VantlerProcessor e(736, 120.0f, 44100.0f);
        setNeutralCurves(e);
        fillCurve(e, EnvelopeTarget::Glitch, c.point);
        e.glitchRange = 0.8f;
        e.process(0.1f, 0.1f, 44100, 0.25);
        EXPECT_NEAR(e.glitchLine->smoothedDelay, c.target * 0.001, 1e-9) << "point " << c.point;
    }
}

TEST(EngineDelaySend, CurveValueScalesTheSendUnclamped)
{
    // The delay is linear in its input: a send of 2 returns twice the repeats of a send of
    // 1, so the wet part (output minus the dry engine) doubles.
    VantlerProcessor dry(736, 120.0f, 44100.0f), one(736, 120.0f, 44100.0f),
        two(736, 120.0f, 44100.0f);
    for (VantlerProcessor* e : {&dry, &one, &two})
        setNeutralCurves(*e);
    fillCurve(one, EnvelopeTarget::Delay, 1.0f);
    fillCurve(two, EnvelopeTarget::Delay, 2.0f);
    testsignals::Noise noise;
    double wetOne = 0, wetTwo = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const float x = n < 3000 ? noise.next() : 0.0f;
        const double phase = (n + 1) / 44100.0;
        const VantlerFrame d = dry.process(x, x, 44100, phase);
        wetOne += std::fabs(one.process(x, x, 44100, phase).left - d.left);
        wetTwo += std::fabs(two.process(x, x, 44100, phase).left - d.left);
    }
    EXPECT_GT(wetOne, 1.0);
    EXPECT_NEAR(wetTwo / wetOne, 2.0, 1e-3);
}

TEST_F(NeutralEngine, SettledNeutralCurvesAreJustTheTwoOpenFilters)
{
    run(e, 20000);
    EXPECT_EQ(e.lowcutFilter.frequency, 40.0f);
    EXPECT_NEAR(e.highcutFilter.frequency, 20000.0f, 0.5f) << "smoothing settles a hair below 1";

    BIQ_Filter lowpass = e.highcutFilter, highpass = e.lowcutFilter;
    testsignals::Noise noise;
    for (int n = 20000; n < 21000; ++n)
    {
        const float x = noise.next();
        const VantlerFrame out = e.process(x, x, 44100, (n + 1) / 44100.0);
        double l = static_cast<double>(x * e.volumeGain), r = l;
        BIQ_Process_Sample(&lowpass, &l, &r);
        BIQ_Process_Sample(&highpass, &l, &r);
        ASSERT_EQ(out.left, static_cast<float>(l)) << "frame " << n;
    }
}

TEST(EngineLowRates, OutputStaysBoundedAtEveryRate)
{
    // The low-pass sweeps up to 20 kHz, above Nyquist below 40 kHz. With the sharpest Q
    // and full-scale noise the output must stay finite and near the input level.
    for (float rate : {8000.f, 11025.f, 22050.f, 32000.f, 44100.f, 192000.f, 384000.f})
    {
        VantlerProcessor e(736, 120.0f, rate);
        e.setSamplerate(rate);
        e.reserveCapacity(rate);
        setNeutralCurves(e);
        e.highcutRange = 20000.0f;
        BIQ_Set_Resonance(&e.highcutFilter, 6.5f);
        BIQ_Set_Resonance(&e.lowcutFilter, 6.5f);
        testsignals::Noise noise;
        float peak = 0.0f;
        for (int n = 0; n < static_cast<int>(rate); ++n)
        {
            const float x = noise.next();
            const VantlerFrame out = e.process(x, x, rate, (n + 1) / rate);
            peak = std::fmax(peak, std::fabs(out.left));
        }
        EXPECT_TRUE(std::isfinite(peak)) << rate;
        EXPECT_LT(peak, 16.0f) << "rate " << rate;
    }
}

TEST(EngineMemory, PreparedFor48kHzHoldsAtMostFourMegabytes)
{
    VantlerProcessor e(736, 120.0f, 0.0f);
    e.reserveCapacity(48000.0f);
    e.setSamplerate(48000.0f);
    EXPECT_LE(e.allocatedBytes(), 4 * 1000 * 1000);
}

TEST(EngineMemory, SmallBuffersSoundExactlyLikeTheFullSizedOnes)
{
    // The reference holds the full 3.2 M-frame glitch line and 3.1 M-frame delay buffers
    // of the fixed-size design. Ten seconds at 48 kHz with moving curves, curve edits,
    // tempo and parameter changes must give the same bits from both.
    const float rate = 48000.0f;
    VantlerProcessor small(736, 120.0f, 0.0f), full(736, 120.0f, 0.0f);
    small.reserveCapacity(rate);
    full.glitchLine = std::make_unique<GlitchLine>(44100.0f, 3200000);
    full.reserveCapacity(776000.0f);
    ASSERT_GE(full.delay->capacityFrames, 3104000);

    testsignals::Noise noise(7);
    const EnvelopeType shapes[] = {EnvelopeType::Sine, EnvelopeType::RampUp, EnvelopeType::Sine,
                                   EnvelopeType::RampDown, EnvelopeType::Sine};
    for (VantlerProcessor* e : {&small, &full})
    {
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
            EnvelopeModel::ResetToEnvelopeType(e->envelopes[t], shapes[t]);
        e->glitchRange = 1.0f;
    }

    double bpm = 120.0, lengthBeats = 2.0;
    int64_t position = 0;
    for (int block = 0; block < 937; ++block) // 937 blocks of 512 frames: 10 s
    {
        // Something changes before most blocks, the same for both engines.
        const int what = noise.below(8);
        const float v = noise.unit();
        const int point = noise.below(736);
        const float bpmStep = 20.0f * noise.next();
        for (VantlerProcessor* e : {&small, &full})
        {
            e->setSamplerate(rate);
            switch (what)
            {
            case 0:
                BIQ_Set_Resonance(&e->highcutFilter, v * 6 + 0.5f);
                BIQ_Set_Resonance(&e->lowcutFilter, (1 - v) * 6 + 0.5f);
                break;
            case 1:
                e->highcutRange = (1 - v) * (1 - v) * 19950 + 50;
                e->lowcutRange = v * v * 10000 + 20;
                break;
            case 2:
                e->delayTimeBeats = 2 * std::fmax(v, 0.001f);
                WBDelay_Set_Time(e->delay, 60 / e->bpm * e->delayTimeBeats);
                break;
            case 3:
                WBDelay_Set_Decay(e->delay, v * 0.881f);
                WBDelay_Set_Lowcut_Frequency(e->delay, v * v * 10000 + 20);
                WBDelay_Set_Highcut_Resonance(e->delay, v * 3 + 0.3f);
                break;
            case 4:
                for (int t = 0; t < kEnvelopeTargetCount; ++t)
                    e->envelopes[t]->values[point] = v;
                break;
            case 5:
                e->glitchRange = v;
                break;
            default:
                break;
            }
        }
        if (what == 6)
        {
            bpm = std::fmin(std::fmax(bpm + bpmStep, 30.0), 300.0);
            for (VantlerProcessor* e : {&small, &full})
            {
                e->bpm = static_cast<float>(bpm);
                WBDelay_Set_Time(e->delay, 60 / e->bpm * e->delayTimeBeats);
            }
        }

        const double period = 60.0 / bpm * rate * lengthBeats;
        for (int i = 0; i < 512; ++i, ++position)
        {
            const double phase = std::fmod(static_cast<double>(position + 1), period) / period;
            const float x = noise.next();
            const float y = testsignals::sine(220, rate, position);
            const VantlerFrame a = small.process(x, y, rate, phase);
            const VantlerFrame b = full.process(x, y, rate, phase);
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right))
                << "block " << block << " frame " << i;
        }
    }
}

TEST(EngineChunks, SoundFrameForFrameLikeProcess)
{
    // The chunked engine reorders whole stages across the frames of a chunk; every frame
    // must still come out with the bits the one-frame path gives it. Curves moving or
    // settled, the delay idle or ringing, repeated phases, and chunks of every size.
    struct Case
    {
        const char* name;
        EnvelopeType shape;
        float delayFeedback;
        bool holdPhase; // every fourth chunk repeats one phase (a transport holding still)
    };
    for (const Case c : {Case{"moving curves", EnvelopeType::Sine, 0.6f, false},
                         Case{"settled curves, idle delay", EnvelopeType::Full, 0.3f, false},
                         Case{"ramps and held phases", EnvelopeType::RampUp, 0.8f, true}})
    {
        VantlerProcessor chunked(736, 120.0f, 48000.0f), framed(736, 120.0f, 48000.0f);
        for (auto* e : {&chunked, &framed})
        {
            for (int t = 0; t < kEnvelopeTargetCount; ++t)
                EnvelopeModel::ResetToEnvelopeType(e->envelopes[t], c.shape);
            if (c.shape == EnvelopeType::Full)
                fillCurve(*e, EnvelopeTarget::Delay, 0.0f);
            WBDelay_Set_Decay(e->delay, c.delayFeedback);
            BIQ_Set_Resonance(&e->highcutFilter, 3.0f);
        }
        testsignals::Noise noise(9);
        int64_t frame = 0;
        for (int chunk = 0; chunk < 600; ++chunk)
        {
            const int frames = 1 + noise.below(VantlerProcessor::kChunkFrames);
            float left[VantlerProcessor::kChunkFrames], right[VantlerProcessor::kChunkFrames];
            double phases[VantlerProcessor::kChunkFrames];
            for (int i = 0; i < frames; ++i, ++frame)
            {
                left[i] = noise.next();
                right[i] = 0.5f * noise.next();
                phases[i] = c.holdPhase && chunk % 4 == 0
                                ? 0.25
                                : static_cast<double>(frame % 24000) / 24000.0;
            }
            float expectedLeft[VantlerProcessor::kChunkFrames];
            float expectedRight[VantlerProcessor::kChunkFrames];
            for (int i = 0; i < frames; ++i)
            {
                const VantlerFrame out = framed.process(left[i], right[i], 48000.0f, phases[i]);
                expectedLeft[i] = out.left;
                expectedRight[i] = out.right;
            }
            chunked.processChunk(left, right, phases, frames);
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE(sameBits(left[i], expectedLeft[i]) &&
                            sameBits(right[i], expectedRight[i]))
                    << c.name << ", chunk " << chunk << " frame " << i << ": " << left[i] << " vs "
                    << expectedLeft[i];
        }
    }
}

namespace
{
// An engine at `rate` as the plug-in prepares one: built before the host names its rate,
// then given the default preset's parameters.
std::unique_ptr<VantlerProcessor> preparedEngine(float rate)
{
    auto e = std::make_unique<VantlerProcessor>(736, 120.0f, 0.0f);
    e->reserveCapacity(rate);
    e->setSamplerate(rate);
    for (int i = 1; i < ParameterMapping::kParameterCount; ++i)
        ParameterMapping::ApplyToEngine(*e, i, ParameterMapping::DefaultValue(i));
    setNeutralCurves(*e);
    return e;
}

// Seconds from the end of `inputSeconds` of noise until the output stays 60 dB below its
// peak over the input's last half second, rendered over a two-second loop.
double measuredTail(VantlerProcessor& e, float rate, double inputSeconds, double maxSeconds)
{
    testsignals::Noise noise(11);
    const auto inputFrames = static_cast<int64_t>(inputSeconds * rate);
    const auto frames = inputFrames + static_cast<int64_t>(maxSeconds * rate);
    const auto loop = static_cast<int64_t>(2.0f * rate);
    float reference = 0.0f;
    int64_t lastLoud = inputFrames;
    for (int64_t n = 0; n < frames; ++n)
    {
        const float x = n < inputFrames ? noise.next() : 0.0f;
        const VantlerFrame out =
            e.process(x, x, rate, static_cast<double>((n + 1) % loop) / static_cast<double>(loop));
        const float level = std::fmax(std::fabs(out.left), std::fabs(out.right));
        if (n < inputFrames)
        {
            if (n >= inputFrames - loop / 4)
                reference = std::fmax(reference, level);
        }
        else if (level > reference * 1e-3f)
            lastLoud = n + 1;
    }
    return static_cast<double>(lastLoud - inputFrames) / rate;
}
} // namespace

TEST(EngineTail, ReportedTailCoversTheMeasuredDecayAtEveryRate)
{
    // The glitch line at its longest delay, with and without a 20 ms delay without
    // feedback after it (so that the glitch line's part of the tail is what counts). Below 44.1 kHz
    // the line, built at 44.1 kHz, holds more than half a second at the engine's rate (2.76 s at 8
    // kHz), and the reported tail must cover that.
    for (const float rate : {8000.f, 22050.f, 32000.f, 44100.f, 96000.f})
        for (const float send : {0.0f, 1.0f})
        {
            const auto e = preparedEngine(rate);
            fillCurve(*e, EnvelopeTarget::Glitch, 0.0f);
            fillCurve(*e, EnvelopeTarget::Delay, send);
            e->glitchRange = 1.0f;
            ParameterMapping::ApplyToEngine(*e, ParameterMapping::DelayTimeFactor, 0.02f);
            ParameterMapping::ApplyToEngine(*e, ParameterMapping::DelayFeedback, 0.0f);
            e->process(0.0f, 0.0f, rate, 0.0); // the first frame brings in the rate's length
            const double reported = e->tailSeconds();
            const double measured = measuredTail(*e, rate, 3.0, reported + 2.0);
            EXPECT_LE(measured, reported) << rate << " Hz, send " << send;
            if (send == 0.0f)
            {
                // The glitch line's longest delay (built at 44.1 kHz), then the filters'
                // short ringing.
                const double line = 0.5 * 44100.0 / rate;
                EXPECT_GE(measured, line - 0.01) << rate;
                EXPECT_LT(measured, line + 0.05) << rate;
            }
        }
}

TEST(EngineHighRates, ResonantLowDelayFilterAt768kHzDiesAway)
{
    // The delay's low-pass at 20 Hz with Q 2.55 and feedback 0.5 used to round to a pole
    // outside the unit circle: a 10 ms burst grew, doubling every second, up to the
    // line's ceiling. It must ring down like any other setting.
    const float rate = 768000.0f;
    const auto e = preparedEngine(rate);
    using namespace ParameterMapping;
    ApplyToEngine(*e, DelayHighcutFrequency, 0.0f);
    ApplyToEngine(*e, DelayHighcutResonance, 0.75f);
    ApplyToEngine(*e, DelayFeedback, 0.5f);
    fillCurve(*e, EnvelopeTarget::Delay, 1.0f);
    testsignals::Noise noise(3);
    float first = 0.0f, last = 0.0f;
    for (int64_t n = 0; n < 4 * static_cast<int64_t>(rate); ++n)
    {
        const float x = n < static_cast<int64_t>(0.01f * rate) ? noise.next() : 0.0f;
        const VantlerFrame out = e->process(x, x, rate, static_cast<double>(n + 1) / (4.0 * rate));
        const float level = std::fabs(out.left);
        ASSERT_TRUE(std::isfinite(level)) << "frame " << n;
        (n < static_cast<int64_t>(rate) ? first : last) =
            std::fmax(n < static_cast<int64_t>(rate) ? first : last, level);
    }
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(last, 1e-3f * first) << "the last three seconds against the first";
}

// --- The appended parameters ---------------------------------------------------------

namespace
{
using namespace ParameterMapping;

// Curves that move every stage, a ringing delay and a deep glitch: every stage audible.
void setBusyEngine(VantlerProcessor& e)
{
    const EnvelopeType shapes[] = {EnvelopeType::Sine, EnvelopeType::RampUp, EnvelopeType::Sine,
                                   EnvelopeType::RampDown, EnvelopeType::Sine};
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::ResetToEnvelopeType(e.envelopes[t], shapes[t]);
    e.glitchRange = 1.0f;
    WBDelay_Set_Decay(e.delay, 0.6f);
}

// Noise that depends on the frame alone, so that a run split in two hears the same input.
float noiseAt(int64_t n)
{
    auto h = static_cast<uint32_t>(n) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<float>(h >> 8) / 16777216.0f - 0.5f;
}

// Renders frames [from, to) of a two-second loop at 44.1 kHz through `e` in chunks, noise
// on the left and a sine on the right; `input`, when given, receives the input frames.
void renderFrames(VantlerProcessor& e, int64_t from, int64_t to, std::vector<VantlerFrame>& out,
                  std::vector<VantlerFrame>* input = nullptr)
{
    for (int64_t start = from; start < to; start += VantlerProcessor::kChunkFrames)
    {
        const int frames =
            static_cast<int>(std::min<int64_t>(VantlerProcessor::kChunkFrames, to - start));
        float left[VantlerProcessor::kChunkFrames], right[VantlerProcessor::kChunkFrames];
        double phases[VantlerProcessor::kChunkFrames];
        for (int i = 0; i < frames; ++i)
        {
            const int64_t n = start + i;
            left[i] = noiseAt(n);
            right[i] = 0.5f * testsignals::sine(330.0, 44100.0, n);
            phases[i] = static_cast<double>((n + 1) % 88200) / 88200.0;
            if (input != nullptr)
                input->push_back(VantlerFrame{left[i], right[i]});
        }
        e.processChunk(left, right, phases, frames);
        for (int i = 0; i < frames; ++i)
            out.push_back(VantlerFrame{left[i], right[i]});
    }
}

bool sameFrames(const VantlerFrame& a, const VantlerFrame& b)
{
    return sameBits(a.left, b.left) && sameBits(a.right, b.right);
}

// The last frame at which `a` and `b` differ, -1 if none.
int64_t lastDifference(const std::vector<VantlerFrame>& a, const std::vector<VantlerFrame>& b)
{
    for (size_t i = a.size(); i-- > 0;)
        if (!sameFrames(a[i], b[i]))
            return static_cast<int64_t>(i);
    return -1;
}
} // namespace

TEST(EngineAppended, DefaultsLeaveEverySampleAsItWas)
{
    // The defaults applied before the first frame and again while the engine runs (a host
    // resending every value), and jumps marked with declick off: not one bit changes.
    VantlerProcessor reference(736, 120.0f, 44100.0f), withDefaults(736, 120.0f, 44100.0f);
    setBusyEngine(reference);
    setBusyEngine(withDefaults);
    const auto applyDefaults = [&]
    {
        for (int i = kParameterCount; i < kHostParameterCount; ++i)
            ApplyToEngine(withDefaults, i, HostParameterDefault(i));
    };
    applyDefaults();
    std::vector<VantlerFrame> a, b;
    renderFrames(reference, 0, 20000, a);
    renderFrames(withDefaults, 0, 10000, b);
    applyDefaults();
    withDefaults.markPhaseJump();
    renderFrames(withDefaults, 10000, 20000, b);
    EXPECT_EQ(lastDifference(a, b), -1);
    EXPECT_EQ(withDefaults.loop.phaseOffset, 0.0);
    EXPECT_EQ(withDefaults.loop.mode, LoopModeChoice::Song);
    EXPECT_FALSE(withDefaults.declickOn());
}

TEST(EngineAppended, MixBlendsInputAndProcessedSignal)
{
    // Set before the first frame, a mix takes effect at once. At 0 the input comes out bit
    // for bit, the delay's repeats included; in between, dry (1 - m) + wet m.
    for (const float m : {0.0f, 0.25f, 0.8f})
    {
        VantlerProcessor wetOnly(736, 120.0f, 44100.0f), mixed(736, 120.0f, 44100.0f);
        setBusyEngine(wetOnly);
        setBusyEngine(mixed);
        ApplyToEngine(mixed, Mix, m);
        std::vector<VantlerFrame> wet, out, input;
        renderFrames(wetOnly, 0, 30000, wet);
        renderFrames(mixed, 0, 30000, out, &input);
        for (size_t i = 0; i < out.size(); ++i)
        {
            const VantlerFrame expected{m * wet[i].left + (1.0f - m) * input[i].left,
                                        m * wet[i].right + (1.0f - m) * input[i].right};
            ASSERT_TRUE(sameFrames(out[i], m == 0.0f ? input[i] : expected))
                << "mix " << m << " frame " << i;
        }
    }
}

TEST(EngineAppended, OutputGainScalesTheMixedSignal)
{
    VantlerProcessor plain(736, 120.0f, 44100.0f), louder(736, 120.0f, 44100.0f);
    setBusyEngine(plain);
    setBusyEngine(louder);
    ApplyToEngine(louder, Output, 30.0f / 36.0f); // +6 dB
    const double gain = OutputGain(30.0f / 36.0f);
    EXPECT_NEAR(gain, 1.9953, 1e-4);
    std::vector<VantlerFrame> a, b;
    renderFrames(plain, 0, 5000, a);
    renderFrames(louder, 0, 5000, b);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(b[i].left, static_cast<float>(static_cast<double>(a[i].left) * gain)) << i;
}

TEST(EngineAppended, SettingsGlideOrCrossfadeOverTheirTimes)
{
    // Changed while the engine runs, a setting reaches its new sound after its glide and
    // not before: the engine that switched renders, from the glide's last frame on, the
    // bits of one that had the new setting from the start. The lanes after the one that
    // switches are off in both (so that no filter or delay downstream remembers the
    // crossfade). An off lane keeps running, so volume and glitch switched back on sound
    // as if they had never been off.
    struct Case
    {
        const char* name;
        int index;
        float from, to;
        int64_t frames; // the glide's length at 44.1 kHz
        bool filtersOn; // the lowcut and highcut lanes (otherwise off)
    };
    constexpr int64_t kSwitch = 20000;
    for (const Case c :
         {Case{"mix", Mix, 1.0f, 0.0f, 882, true}, Case{"mix back", Mix, 0.3f, 1.0f, 882, true},
          Case{"output", Output, 24.0f / 36.0f, 0.0f, 882, true},
          Case{"volume off", VolumeOn, 1.0f, 0.0f, 441, false},
          Case{"volume on", VolumeOn, 0.0f, 1.0f, 441, false},
          Case{"glitch off", GlitchOn, 1.0f, 0.0f, 441, false},
          Case{"glitch on", GlitchOn, 0.0f, 1.0f, 441, false},
          Case{"highcut off", HighcutOn, 1.0f, 0.0f, 441, false},
          Case{"lowcut off", LowcutOn, 1.0f, 0.0f, 441, false}})
    {
        VantlerProcessor switched(736, 120.0f, 44100.0f), target(736, 120.0f, 44100.0f);
        for (auto* e : {&switched, &target})
        {
            setBusyEngine(*e);
            if (!c.filtersOn)
            {
                ApplyToEngine(*e, DelayOn, 0.0f);
                ApplyToEngine(*e, LowcutOn, 0.0f);
                if (c.index != LowcutOn)
                    ApplyToEngine(*e, HighcutOn, 0.0f);
            }
        }
        ApplyToEngine(switched, c.index, c.from);
        ApplyToEngine(target, c.index, c.to);
        std::vector<VantlerFrame> a, b;
        renderFrames(switched, 0, kSwitch, a);
        ApplyToEngine(switched, c.index, c.to);
        renderFrames(switched, kSwitch, kSwitch + 3000, a);
        renderFrames(target, 0, kSwitch + 3000, b);
        EXPECT_EQ(lastDifference(a, b), kSwitch + c.frames - 2)
            << c.name << ": the glide's last frame lands on the new sound";
    }
}

TEST(EngineAppended, AnOffLaneIsNeutral)
{
    // Each lane's curve at its most audible, then the lane off: three quarters of a second
    // of a 1 kHz sine come out as from a neutral engine (within 0.03 dB: the neutral
    // engine's open 40 Hz high-pass lifts 1 kHz by 0.014 dB, which an off low-cut does
    // not). On, the same curve is plainly heard: silenced, filtered, delayed, repeated.
    struct Case
    {
        EnvelopeTarget lane;
        int index;
        float curve;
    };
    const auto level = [](VantlerProcessor& e)
    {
        double sum = 0.0;
        for (int64_t n = 0; n < 44100; ++n)
        {
            const float x = n < 33075 ? 0.5f * testsignals::sine(1000.0, 44100.0, n) : 0.0f;
            const VantlerFrame out = e.process(x, x, 44100, static_cast<double>(n + 1) / 88200.0);
            if (n >= 22050)
                sum += static_cast<double>(out.left) * out.left;
        }
        return 10.0 * std::log10(sum);
    };
    VantlerProcessor neutral(736, 120.0f, 44100.0f);
    setNeutralCurves(neutral);
    const double reference = level(neutral);
    for (const Case c :
         {Case{EnvelopeTarget::Volume, VolumeOn, 0.0f},
          Case{EnvelopeTarget::Highcut, HighcutOn, 0.0f},
          Case{EnvelopeTarget::Lowcut, LowcutOn, 1.0f},
          Case{EnvelopeTarget::Glitch, GlitchOn, 0.3f}, Case{EnvelopeTarget::Delay, DelayOn, 1.0f}})
        for (const bool on : {false, true})
        {
            VantlerProcessor e(736, 120.0f, 44100.0f);
            setNeutralCurves(e);
            fillCurve(e, c.lane, c.curve);
            e.glitchRange = 1.0f;
            WBDelay_Set_Time(e.delay, 0.2501f); // repeats out of phase with the tone
            ApplyToEngine(e, c.index, on ? 1.0f : 0.0f);
            const double difference = level(e) - reference;
            if (on)
                EXPECT_GT(std::fabs(difference), 1.0) << "lane " << static_cast<int>(c.lane);
            else
                EXPECT_LT(std::fabs(difference), 0.03) << "lane " << static_cast<int>(c.lane);
        }
}

TEST(EngineAppended, WithoutItsFiltersANeutralEnginePassesSubAndAir)
{
    for (const double hz : {30.0, 15000.0})
    {
        VantlerProcessor e(736, 120.0f, 44100.0f);
        setNeutralCurves(e);
        ApplyToEngine(e, LowcutOn, 0.0f);
        ApplyToEngine(e, HighcutOn, 0.0f);
        double in = 0.0, out = 0.0;
        for (int64_t n = 0; n < 88200; ++n)
        {
            const float x = 0.5f * testsignals::sine(hz, 44100.0, n);
            const VantlerFrame y = e.process(x, x, 44100, static_cast<double>(n + 1) / 88200.0);
            if (n >= 44100)
            {
                in += static_cast<double>(x) * x;
                out += static_cast<double>(y.left) * y.left;
            }
        }
        EXPECT_LT(std::fabs(10.0 * std::log10(out / in)), 0.01) << hz << " Hz";
    }
}

TEST(EngineAppended, DelayOffStopsSendingAndLetsTheRepeatsRingOut)
{
    // A 100 ms line without feedback, sent the whole signal. Switched off, the repeats of
    // what was sent before still come out, then nothing more although the input goes on.
    VantlerProcessor e(736, 120.0f, 44100.0f), dry(736, 120.0f, 44100.0f);
    for (auto* engine : {&e, &dry})
    {
        setNeutralCurves(*engine);
        WBDelay_Set_Time(engine->delay, 0.1f);
        WBDelay_Set_Decay(engine->delay, 0.0f);
    }
    fillCurve(e, EnvelopeTarget::Delay, 1.0f);
    std::vector<VantlerFrame> out, reference;
    renderFrames(e, 0, 20000, out);
    renderFrames(dry, 0, 20000, reference);
    ApplyToEngine(e, DelayOn, 0.0f);
    renderFrames(e, 20000, 44100, out);
    renderFrames(dry, 20000, 44100, reference);
    const auto wetLevel = [&](int64_t from, int64_t to)
    {
        double sum = 0.0;
        for (int64_t n = from; n < to; ++n)
        {
            const double d = static_cast<double>(out[static_cast<size_t>(n)].left) -
                             reference[static_cast<size_t>(n)].left;
            sum += d * d;
        }
        return sum;
    };
    EXPECT_GT(wetLevel(20441, 24410), 10.0) << "the line's repeats after the crossfade";
    EXPECT_LT(wetLevel(30000, 44100), 1e-6 * wetLevel(20441, 24410)) << "then nothing new";
}

TEST(EngineChunks, NewStagesSoundFrameForFrameLikeProcess)
{
    // Lanes switching, the mix and the output gliding and declicked jumps: chunks of every
    // size give the bits of the one-frame path.
    VantlerProcessor chunked(736, 120.0f, 48000.0f), framed(736, 120.0f, 48000.0f);
    for (auto* e : {&chunked, &framed})
    {
        setBusyEngine(*e);
        ApplyToEngine(*e, Declick, 0.5f);
    }
    testsignals::Noise noise(13);
    int64_t frame = 0;
    double offset = 0.0;
    for (int chunk = 0; chunk < 1500; ++chunk)
    {
        const bool jump = noise.below(20) == 0;
        const int change = noise.below(40);
        const float v = noise.unit();
        if (jump)
            offset = noise.unit();
        for (auto* e : {&chunked, &framed})
        {
            if (change < kAppendedParameterCount && change + kParameterCount != LoopMode)
                ApplyToEngine(*e, change + kParameterCount, v);
            if (jump)
                e->markPhaseJump();
        }
        const int frames = 1 + noise.below(VantlerProcessor::kChunkFrames);
        float left[VantlerProcessor::kChunkFrames], right[VantlerProcessor::kChunkFrames];
        double phases[VantlerProcessor::kChunkFrames];
        for (int i = 0; i < frames; ++i, ++frame)
        {
            left[i] = noise.next();
            right[i] = 0.5f * noise.next();
            phases[i] = std::fmod(static_cast<double>(frame % 24000) / 24000.0 + offset, 1.0);
        }
        VantlerFrame expected[VantlerProcessor::kChunkFrames];
        for (int i = 0; i < frames; ++i)
            expected[i] = framed.process(left[i], right[i], 48000.0f, phases[i]);
        chunked.processChunk(left, right, phases, frames);
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(sameFrames(VantlerFrame{left[i], right[i]}, expected[i]))
                << "chunk " << chunk << " frame " << i;
    }
}
