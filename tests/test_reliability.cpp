// What hosts throw at a plug-in: odd rates and block sizes, extreme settings, tempo 0,
// pre-roll, broken input, re-preparing, and state records of every kind.
#include "ProcessorHarness.h"
#include "StateRecord.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using EnvelopeModel::EnvelopeType;
using ParameterMapping::kParameterCount;

namespace
{
// For input within ±1: the main path can gain up to about Q² (both filters resonating at
// one frequency, Q up to 6.5) and the delay returns at most its line's ceiling of 64.
constexpr float kPeakBound = 128.0f;

// Accumulates over every block given to take: finite latches false and subnormal latches true at
// the first offending sample, and peak keeps the largest magnitude seen, so one bad sample
// anywhere in a run fails the whole cell.
struct Check
{
    bool finite = true;
    bool subnormal = false;
    float peak = 0.0f;

    void take(const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float x = b.getSample(c, i);
                finite = finite && std::isfinite(x);
                subnormal = subnormal || std::fpclassify(x) == FP_SUBNORMAL;
                // std::fmax returns the other argument when one is NaN, so a NaN sample leaves
                // peak unchanged and is caught by finite instead; an infinity does raise peak to
                // infinity.
                peak = std::fmax(peak, std::fabs(x));
            }
    }
};

// Every call advances the shared generator, so later blocks and cells depend on how many frames
// were drawn before them.
std::vector<float> noiseBlock(testsignals::Noise& noise, int frames)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (float& x : out)
        x = noise.next();
    return out;
}

// Walks target indices 0 to kEnvelopeTargetCount - 1 and casts each one, which reaches every
// target only while the targets are numbered contiguously from 0.
void setAllCurves(VantlerAudioProcessor& p, EnvelopeType type)
{
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(static_cast<EnvelopeTarget>(t)), type);
}

void randomCurves(VantlerAudioProcessor& p, testsignals::Noise& noise)
{
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
    {
        auto* curve = p.getEnvelopeData(static_cast<EnvelopeTarget>(t));
        for (int i = 0; i < curve->count; ++i)
            curve->values[i] = noise.unit();
    }
}

void setAllParameters(VantlerAudioProcessor& p, float value)
{
    for (int i = 0; i < kParameterCount; ++i)
        p.getParameters()[i]->setValue(value);
}

// One extreme situation a host can create: settings, then what the play head does.
struct Scenario
{
    const char* name;
    std::function<void(ProcessorHarness&, testsignals::Noise&)> setUp;
    std::function<void(ProcessorHarness&, int block, int64_t position)> beforeBlock;
};

// Each scenario's setUp runs once on a fresh harness, and its beforeBlock runs before every block;
// playingAt builds a hook that sets the tempo and moves the play head to the running frame count.
std::vector<Scenario> scenarios()
{
    auto playingAt = [](double bpm)
    {
        return [bpm](ProcessorHarness& h, int, int64_t position)
        {
            h.playHead.bpm = bpm;
            h.playHead.position = position;
        };
    };
    auto keep = [](ProcessorHarness&, testsignals::Noise&) {};
    return {
        {"all parameters 0, curves 0",
         [](ProcessorHarness& h, testsignals::Noise&)
         {
             setAllParameters(h.processor, 0.0f);
             setAllCurves(h.processor, EnvelopeType::Zero);
         },
         playingAt(120)},
        {"all parameters 1, curves 1",
         [](ProcessorHarness& h, testsignals::Noise&)
         {
             setAllParameters(h.processor, 1.0f);
             setAllCurves(h.processor, EnvelopeType::Full);
         },
         playingAt(120)},
        {"sine curves, resonances up, tempo 999",
         [](ProcessorHarness& h, testsignals::Noise&)
         {
             setAllCurves(h.processor, EnvelopeType::Sine);
             for (int i : {4, 6, 7, 9, 2, 11})
                 h.processor.getParameters()[i]->setValue(1.0f);
         },
         playingAt(999)},
        {"random curves, tempo 30",
         [](ProcessorHarness& h, testsignals::Noise& n) { randomCurves(h.processor, n); },
         playingAt(30)},
        {"random curves, tempo 29",
         [](ProcessorHarness& h, testsignals::Noise& n) { randomCurves(h.processor, n); },
         playingAt(29)},
        {"tempo 0", keep, playingAt(0)},
        {"tempo 1", keep, playingAt(1)},
        {"tempo 300", keep, playingAt(300)},
        {"tempo changing every block",
         [](ProcessorHarness& h, testsignals::Noise&)
         { setAllCurves(h.processor, EnvelopeType::Sine); },
         [](ProcessorHarness& h, int block, int64_t position)
         {
             // Tempo cycles by block index, for example block 9 uses tempos[9 % 8] = tempos[1],
             // which is 1 bpm.
             const double tempos[] = {0, 1, 29, 30, 300, 999, 120, 77.7};
             h.playHead.bpm = tempos[block % 8];
             h.playHead.position = position;
         }},
        {"transport stopped", keep,
         [](ProcessorHarness& h, int, int64_t)
         {
             // Both fields are written again before every block, so the play head stays stopped at
             // one fixed position for the whole run.
             h.playHead.playing = false;
             h.playHead.position = 12345;
         }},
        {"no play head",
         [](ProcessorHarness& h, testsignals::Noise&) { h.processor.setPlayHead(nullptr); },
         [](ProcessorHarness&, int, int64_t) {}},
        {"pre-roll",
         [](ProcessorHarness& h, testsignals::Noise& n) { randomCurves(h.processor, n); },
         [](ProcessorHarness& h, int, int64_t position)
         { h.playHead.position = position - 100000; }},
    };
}
} // namespace

TEST(ReliabilityMatrix, EveryRateBlockSizeAndExtremeStaysFiniteAndBounded)
{
    // Every rate meets every block size (fixed ones and one varying within the run); the
    // scenarios take turns across the cells, so each meets many rates and sizes. Each
    // cell renders a fifth of a second of full-scale noise.
    const double rates[] = {8000,  11025, 22050,  32000,  44100, 48000,
                            88200, 96000, 176400, 192000, 384000};
    // For 0 the harness is prepared for 1024 frames and each block's size is drawn as 1 +
    // noise.below(1024).
    const int blockSizes[] = {1, 3, 64, 512, 4096, 8192, 0}; // 0: varying
    const auto all = scenarios();
    testsignals::Noise noise(2024);
    size_t turn = 0;
    int cells = 0;
    for (double rate : rates)
        for (int blockSize : blockSizes)
        {
            // The scenarios are assigned round-robin: with 12 scenarios and 7 block sizes per
            // rate, cell 12 wraps back to the first, so each rate pairs the scenarios with
            // different block sizes.
            const Scenario& scenario = all[turn++ % all.size()];
            ProcessorHarness h(rate, blockSize == 0 ? 1024 : blockSize);
            scenario.setUp(h, noise);
            Check check;
            // A fifth of a second at the cell's rate, e.g. 8000 Hz gives 1600 frames; the loop
            // stops only once position reaches total, so the last block may overshoot, and at 8000
            // Hz a single 8192-frame block renders everything.
            const int total = static_cast<int>(rate / 5.0);
            int64_t position = 0;
            for (int block = 0; position < total; ++block)
            {
                const int n = blockSize != 0 ? blockSize : 1 + noise.below(1024);
                scenario.beforeBlock(h, block, position);
                check.take(h.render(noiseBlock(noise, n)));
                position += n;
            }
            ++cells;
            const std::string where = std::string(scenario.name) + " at " +
                                      std::to_string(static_cast<int>(rate)) + " Hz, block " +
                                      std::to_string(blockSize);
            // A non-finite cell stops the test at once, while the subnormal and peak checks let
            // the remaining cells run and report.
            ASSERT_TRUE(check.finite) << where;
            EXPECT_FALSE(check.subnormal) << where;
            EXPECT_LE(check.peak, kPeakBound) << where;
        }
    // 11 rates times 7 block sizes gives 77; this confirms that every cell was rendered.
    EXPECT_EQ(cells, 77);
}

TEST(ReliabilityInput, NonFiniteSamplesAreHeardAsSilence)
{
    // A twin hears the same input with every bad sample replaced by silence; both must
    // produce the same output, during the bad block and after it.
    ProcessorHarness broken(48000, 256), clean(48000, 256);
    // Both twins get identical settings, so any difference in output can only come from the input
    // samples.
    for (auto* h : {&broken, &clean})
    {
        setAllCurves(h->processor, EnvelopeType::Sine);
        h->processor.getParameters()[ParameterMapping::GlitchRange]->setValue(1.0f);
    }
    testsignals::Noise noise(8);
    for (int block = 0; block < 40; ++block)
    {
        auto input = noiseBlock(noise, 256);
        auto repaired = input;
        // Only block 10 is damaged, at every 7th sample from 0: even indices become NaN, odd
        // multiples of 3 become +inf, and the rest become -inf, e.g. 0 → NaN, 7 → -inf, 14 → NaN,
        // 21 → +inf.
        if (block == 10)
            for (size_t i = 0; i < input.size(); i += 7)
            {
                input[i] = i % 2 == 0 ? NAN : (i % 3 == 0 ? INFINITY : -INFINITY);
                repaired[i] = 0.0f;
            }
        // Identical positions keep the twins on the same timeline, and the exact comparison across
        // all 40 blocks requires that nothing from block 10 lingers in later output.
        broken.playHead.position = clean.playHead.position = block * 256;
        const auto a = broken.render(input);
        const auto b = clean.render(repaired);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(a.getSample(c, i), b.getSample(c, i))
                    << "block " << block << " channel " << c << " frame " << i;
    }
}

TEST(ReliabilityHost, BlocksLargerThanPreparedAndThirtyTwoFramePieces)
{
    // Some hosts send more frames than they announced; others cut blocks into small
    // pieces while automating. Both must stay clean.
    ProcessorHarness h(44100, 512);
    setAllCurves(h.processor, EnvelopeType::Sine);
    testsignals::Noise noise(9);
    Check check;
    // A first block of 8192 frames, 16 times the 512 the harness was prepared for.
    check.take(h.render(noiseBlock(noise, 8192)));
    int64_t position = 8192;
    // 2000 pieces of 32 frames (64000 in all), with every parameter set to a fresh random value
    // before each piece.
    for (int piece = 0; piece < 2000; ++piece, position += 32)
    {
        for (int i = 0; i < kParameterCount; ++i)
            h.processor.getParameters()[i]->setValue(noise.unit());
        h.playHead.position = position;
        check.take(h.render(noiseBlock(noise, 32)));
    }
    EXPECT_TRUE(check.finite);
    EXPECT_FALSE(check.subnormal);
    EXPECT_LE(check.peak, kPeakBound);
}

TEST(ReliabilityHost, DecayingTailsNeverOutputSubnormals)
{
    // Silence after a burst: filters and delay repeats decay through the subnormal range,
    // which the render loop flushes to zero.
    ProcessorHarness h(48000, 512);
    // A full Delay curve with feedback at 0.7 keeps repeats ringing long enough to decay through
    // the subnormal range.
    EnvelopeModel::ResetToEnvelopeType(h.processor.getEnvelopeData(EnvelopeTarget::Delay),
                                       EnvelopeType::Full);
    h.processor.getParameters()[ParameterMapping::DelayFeedback]->setValue(0.7f);
    testsignals::Noise noise(10);
    Check check;
    for (int block = 0; block < 2000; ++block)
    {
        h.playHead.position = block * 512;
        // Four blocks of noise (2048 frames), then 1996 silent blocks, 1021952 frames or about
        // 21.3 s at 48 kHz, for the tails to die out in.
        check.take(block < 4 ? h.render(noiseBlock(noise, 512)) : h.renderSilence(512));
    }
    EXPECT_FALSE(check.subnormal);
    EXPECT_TRUE(check.finite);
}

TEST(ReliabilityState, AnyValidRecordSavesBackTheSameBytes)
{
    // Edge values included: 0, 1, -0, subnormals, any grid or target number, any reserved.
    VantlerAudioProcessor p;
    testsignals::Noise noise(11);
    // 1e-40f is a subnormal float, and 0.99999994f is the largest float below 1.
    const float edges[] = {0.0f, 1.0f, -0.0f, 1e-40f, 0.5f, 0.99999994f};
    for (int round = 0; round < 100; ++round)
    {
        auto c = std::make_unique<StateRecord::Contents>();
        for (auto& curve : c->curves)
            for (float& point : curve)
                point = noise.below(4) == 0 ? edges[noise.below(6)] : noise.unit();
        for (float& value : c->parameters)
            value = noise.below(3) == 0 ? edges[noise.below(6)] : noise.unit();
        // Grid type and selected target take arbitrary 32-bit values; the test requires them to be
        // saved back exactly as loaded, whether or not they are meaningful.
        c->gridType = static_cast<int32_t>(noise.next() * 2e9f);
        c->selectedTarget = static_cast<int32_t>(noise.next() * 2e9f);
        c->reserved = noise.next() * 1e6f;
        // Appended values pass through LegalValue, so each record stays valid even though its
        // other fields are unconstrained.
        for (int i = 0; i < ParameterMapping::kAppendedParameterCount; ++i)
            c->appended[i] =
                ParameterMapping::LegalValue(ParameterMapping::kParameterCount + i, noise.unit());
        std::vector<uint8_t> record(StateRecord::kWholeSize);
        StateRecord::EncodeWhole(*c, record.data());
        p.setStateInformation(record.data(), static_cast<int>(record.size()));
        juce::MemoryBlock saved;
        p.getStateInformation(saved);
        // Comparing sizes first keeps the memcmp within saved's data.
        ASSERT_EQ(saved.getSize(), record.size());
        ASSERT_EQ(std::memcmp(saved.getData(), record.data(), record.size()), 0)
            << "round " << round;
    }
}

TEST(ReliabilityHost, ReleaseAndPrepareAtAnotherRateKeepsEverything)
{
    ProcessorHarness h(44100, 512);
    testsignals::Noise noise(12);
    randomCurves(h.processor, noise);
    h.processor.getParameters()[ParameterMapping::DelayTimeFactor]->setValue(1.0f);
    h.render(noiseBlock(noise, 512));
    juce::MemoryBlock before;
    h.processor.getStateInformation(before);

    h.processor.releaseResources();
    // Release, then prepare at a different rate and block size; the saved state must come back
    // byte for byte identical to the one taken before.
    h.prepare(192000, 256);
    juce::MemoryBlock after;
    h.processor.getStateInformation(after);
    EXPECT_EQ(before, after) << "curves, parameters and view settings survive";

    h.playHead.bpm = 30.0;
    Check check;
    for (int block = 0; block < 50; ++block)
    {
        h.playHead.position = block * 256;
        check.take(h.render(noiseBlock(noise, 256)));
    }
    EXPECT_TRUE(check.finite);
    // Four seconds at the new rate is 4 × 192000 = 768000 frames, rather than the 176400 that 4 s
    // took at 44.1 kHz.
    EXPECT_EQ(h.processor.getEngine().delay->length, 4 * 192000) << "room for 4 s at the new rate";
}
