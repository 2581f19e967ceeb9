#include "TestSignals.h"
#include "TransientDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t size() const { return left.size(); }
};

std::vector<int> firedFrames(TD_Detector* d, const Stereo& s)
{
    std::vector<int> fired;
    for (size_t i = 0; i < s.size(); ++i)
        if (TD_Process(d, s.left[i], s.right[i]))
            fired.push_back(static_cast<int>(i));
    return fired;
}

TD_Detector detector(float rate, float thresholdDb, float holdSeconds)
{
    TD_Detector d;
    TD_Init(&d, rate);
    TD_Set_Threshold_Db(&d, thresholdDb);
    TD_Set_Hold_Seconds(&d, holdSeconds);
    return d;
}

int framesOf(double seconds, float rate)
{
    return static_cast<int>(std::lround(seconds * static_cast<double>(rate)));
}

// The float a threshold in dB names: a peak of exactly this reaches it.
float linear(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

enum class Click
{
    Impulse, // one sample
    Burst,   // a 1 kHz tone starting at its peak and dying away over a few milliseconds
};

// Adds a click whose largest sample, its first, is `peak` (exactly, onto silence).
void addClick(std::vector<float>& channel, size_t at, Click shape, float peak, float rate)
{
    if (shape == Click::Impulse)
    {
        channel[at] += peak;
        return;
    }
    const int frames = framesOf(0.015, rate);
    for (int k = 0; k < frames && at + static_cast<size_t>(k) < channel.size(); ++k)
    {
        const double t = static_cast<double>(k) / static_cast<double>(rate);
        channel[at + static_cast<size_t>(k)] += static_cast<float>(
            static_cast<double>(peak) * std::exp(-t / 0.003) * std::cos(2.0 * M_PI * 1000.0 * t));
    }
}

enum class Bed
{
    Silence,
    Noise,
    Sine,
};

// How loud the clicks are against the threshold. On silence the edge is exact: a peak of
// the threshold's own float fires and the float just below it does not. Over a bed the
// bed adds to the click's samples, so there the clicks sit 1 dB either side.
enum class Level
{
    AtThreshold,
    FloatBelow,
    DbAbove,
    DbBelow,
};

struct ClickCase
{
    const char* name;
    float rate;
    float thresholdDb;
    Click shape;
    Bed bed;
    Level level;
};

float clickPeak(const ClickCase& c)
{
    const float threshold = linear(c.thresholdDb);
    switch (c.level)
    {
    case Level::AtThreshold:
        return threshold;
    case Level::FloatBelow:
        return std::nextafter(threshold, 0.0f);
    case Level::DbAbove:
        return linear(c.thresholdDb + 1.0f);
    case Level::DbBelow:
        return linear(c.thresholdDb - 1.0f);
    }
    return 0.0f;
}

bool shouldFire(Level level)
{
    return level == Level::AtThreshold || level == Level::DbAbove;
}

class TransientClicks : public ::testing::TestWithParam<ClickCase>
{
};

// Clicks 200 ms apart, past the hold and the envelopes' recovery, at positions off any
// block grid; every other one on the right channel alone and upside down, since the
// level is the larger of |left| and |right|. A bed 20 dB under the threshold runs
// throughout: its own start is below the threshold and must not fire.
TEST_P(TransientClicks, FireWithinAMillisecondOfEachOnsetAndNowhereElse)
{
    const ClickCase c = GetParam();
    Stereo s(static_cast<size_t>(framesOf(1.2, c.rate)));
    const float bed = 0.1f * linear(c.thresholdDb);
    testsignals::Noise noise;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const int64_t frame = static_cast<int64_t>(i);
        const float x = c.bed == Bed::Noise ? bed * noise.next()
                        : c.bed == Bed::Sine
                            ? bed * testsignals::sine(50.0, static_cast<double>(c.rate), frame)
                            : 0.0f;
        s.left[i] = x;
        s.right[i] = x;
    }
    std::vector<int> onsets;
    for (int k = 0; k < 5; ++k)
    {
        const size_t at = static_cast<size_t>(framesOf(0.1237 + 0.2 * k, c.rate));
        onsets.push_back(static_cast<int>(at));
        if (k % 2 == 0)
            addClick(s.left, at, c.shape, clickPeak(c), c.rate);
        else
            addClick(s.right, at, c.shape, -clickPeak(c), c.rate);
    }

    TD_Detector d = detector(c.rate, c.thresholdDb, TD_DEFAULT_HOLD_SECONDS);
    const std::vector<int> fired = firedFrames(&d, s);

    if (!shouldFire(c.level))
    {
        EXPECT_TRUE(fired.empty()) << fired.size() << " triggers, the first at " << fired[0];
        return;
    }
    ASSERT_EQ(fired.size(), onsets.size());
    const int withinOneMs = c.bed == Bed::Silence ? 0 : framesOf(0.001, c.rate);
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        EXPECT_GE(fired[k], onsets[k]) << "click " << k;
        EXPECT_LE(fired[k], onsets[k] + withinOneMs) << "click " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, TransientClicks,
    ::testing::Values(ClickCase{"Burst24dB48k", 48000.0f, -24.0f, Click::Burst, Bed::Silence,
                                Level::AtThreshold},
                      ClickCase{"BurstUnder24dB48k", 48000.0f, -24.0f, Click::Burst, Bed::Silence,
                                Level::FloatBelow},
                      ClickCase{"Impulse60dB48k", 48000.0f, -60.0f, Click::Impulse, Bed::Silence,
                                Level::AtThreshold},
                      ClickCase{"ImpulseUnder60dB48k", 48000.0f, -60.0f, Click::Impulse,
                                Bed::Silence, Level::FloatBelow},
                      ClickCase{"FullScaleBurst0dB44k", 44100.0f, 0.0f, Click::Burst, Bed::Silence,
                                Level::AtThreshold},
                      ClickCase{"BurstUnderFullScale0dB44k", 44100.0f, 0.0f, Click::Burst,
                                Bed::Silence, Level::FloatBelow},
                      ClickCase{"Impulse24dB8k", 8000.0f, -24.0f, Click::Impulse, Bed::Silence,
                                Level::AtThreshold},
                      ClickCase{"Impulse0dB768k", 768000.0f, 0.0f, Click::Impulse, Bed::Silence,
                                Level::AtThreshold},
                      ClickCase{"BurstOverNoise24dB44k", 44100.0f, -24.0f, Click::Burst, Bed::Noise,
                                Level::DbAbove},
                      ClickCase{"BurstUnderOverNoise24dB44k", 44100.0f, -24.0f, Click::Burst,
                                Bed::Noise, Level::DbBelow},
                      ClickCase{"BurstOverSine60dB96k", 96000.0f, -60.0f, Click::Burst, Bed::Sine,
                                Level::DbAbove},
                      ClickCase{"BurstUnderOverSine60dB96k", 96000.0f, -60.0f, Click::Burst,
                                Bed::Sine, Level::DbBelow},
                      ClickCase{"ImpulseOverSine0dB192k", 192000.0f, 0.0f, Click::Impulse,
                                Bed::Sine, Level::DbAbove},
                      ClickCase{"BurstOverNoise24dB768k", 768000.0f, -24.0f, Click::Burst,
                                Bed::Noise, Level::DbAbove},
                      ClickCase{"ImpulseOverNoise60dB8k", 8000.0f, -60.0f, Click::Impulse,
                                Bed::Noise, Level::DbAbove}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// Two equal clicks `gap` frames apart, the hold counted in frames at the rate: the second
// fires only from the hold's last frame on. One inside the hold is dropped for good,
// not fired late once the hold has run out.
struct HoldCase
{
    float rate;
    float holdSeconds;
    int gapMinusHold;
    size_t expectedTriggers;
};

class TransientHold : public ::testing::TestWithParam<HoldCase>
{
};

TEST_P(TransientHold, NoSecondTriggerSoonerThanTheHold)
{
    const HoldCase c = GetParam();
    const int gap = framesOf(c.holdSeconds, c.rate) + c.gapMinusHold;
    const size_t first = static_cast<size_t>(framesOf(0.05, c.rate));
    Stereo s(first + static_cast<size_t>(gap) + static_cast<size_t>(framesOf(0.5, c.rate)));
    addClick(s.left, first, Click::Burst, 0.5f, c.rate);
    addClick(s.left, first + static_cast<size_t>(gap), Click::Burst, 0.5f, c.rate);

    TD_Detector d = detector(c.rate, -24.0f, c.holdSeconds);
    const std::vector<int> fired = firedFrames(&d, s);

    ASSERT_EQ(fired.size(), c.expectedTriggers);
    EXPECT_EQ(fired[0], static_cast<int>(first));
    if (c.expectedTriggers == 2)
    {
        EXPECT_EQ(fired[1], static_cast<int>(first) + gap);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, TransientHold,
    ::testing::Values(HoldCase{48000.0f, 0.060f, -1, 1}, HoldCase{48000.0f, 0.060f, 0, 2},
                      HoldCase{48000.0f, 0.060f, -framesOf(0.01, 48000.0f), 1},
                      HoldCase{48000.0f, 0.060f, framesOf(0.01, 48000.0f), 2},
                      HoldCase{44100.0f, 1.0f, -1, 1}, HoldCase{44100.0f, 1.0f, 0, 2},
                      HoldCase{8000.0f, 0.25f, -1, 1}, HoldCase{768000.0f, 0.060f, 0, 2}));

// Held sounds above the threshold: one trigger on the first frame that reaches the
// threshold where an abrupt one starts, none later however long it lasts. The shortest hold leaves
// re-arming alone to stop a retrigger.
struct SustainedCase
{
    const char* name;
    float rate;
    float thresholdDb;
    float (*signal)(int64_t frame, float rate);
    size_t expectedTriggers;
};

class TransientSustained : public ::testing::TestWithParam<SustainedCase>
{
};

TEST_P(TransientSustained, FiresAtMostOnceAtTheStart)
{
    const SustainedCase c = GetParam();
    Stereo s(static_cast<size_t>(framesOf(2.0, c.rate)));
    for (size_t i = 0; i < s.size(); ++i)
    {
        s.left[i] = c.signal(static_cast<int64_t>(i), c.rate);
        s.right[i] = 0.5f * s.left[i];
    }
    TD_Detector d = detector(c.rate, c.thresholdDb, TD_MIN_HOLD_SECONDS);
    const std::vector<int> fired = firedFrames(&d, s);
    ASSERT_EQ(fired.size(), c.expectedTriggers);
    if (!fired.empty())
    {
        int reached = 0;
        while (std::fabs(s.left[static_cast<size_t>(reached)]) < linear(c.thresholdDb))
            ++reached;
        EXPECT_EQ(fired[0], reached) << "not on the first frame at the threshold";
    }
}

float sine(double hz, int64_t frame, float rate)
{
    return 0.5f * testsignals::sine(hz, static_cast<double>(rate), frame);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, TransientSustained,
    ::testing::Values(SustainedCase{"Sine20Hz48k", 48000.0f, -24.0f,
                                    [](int64_t n, float r) { return sine(20.0, n, r); }, 1},
                      SustainedCase{"Sine35Hz8k", 8000.0f, -40.0f,
                                    [](int64_t n, float r) { return sine(35.0, n, r); }, 1},
                      SustainedCase{"Sine1kHz768k", 768000.0f, -12.0f,
                                    [](int64_t n, float r) { return sine(1000.0, n, r); }, 1},
                      // 3 dB of tremolo at 6 Hz on a 30 Hz tone: ripple that is not a transient.
                      SustainedCase{"Tremolo44k", 44100.0f, -24.0f,
                                    [](int64_t n, float r)
                                    {
                                        const float depth = 0.17f * testsignals::sine(6.0, r, n);
                                        return (1.0f + depth) * sine(30.0, n, r);
                                    },
                                    1},
                      SustainedCase{"Noise96k", 96000.0f, -24.0f,
                                    [](int64_t n, float)
                                    {
                                        // Seeded by the frame so that every call is independent of
                                        // order.
                                        testsignals::Noise noise(
                                            static_cast<uint32_t>(n) * 2654435761u + 1u);
                                        return 0.3f * noise.next();
                                    },
                                    1},
                      // A swell over a second crosses the threshold without ever rising 6 dB over
                      // what was sounding a few tens of milliseconds before.
                      SustainedCase{"FadeIn48k", 48000.0f, -24.0f,
                                    [](int64_t n, float r)
                                    {
                                        const float fade = static_cast<float>(std::fmin(
                                            1.0, static_cast<double>(n) / static_cast<double>(r)));
                                        return fade * sine(200.0, n, r);
                                    },
                                    0}),
    [](const ::testing::TestParamInfo<SustainedCase>& info)
    { return std::string(info.param.name); });

// Four to the floor at 120 bpm: a kick (a falling 150 to 50 Hz sweep dying over 120 ms)
// over a bass line that starts with the first kick and holds, with hats 6 dB under the
// threshold on the off-beats. Each kick fires once, on its first millisecond.
TEST(TransientDrumLoop, EachKickFiresOnce)
{
    for (const float rate : {44100.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        const double beat = 0.5;
        const size_t start = static_cast<size_t>(framesOf(0.0301, rate));
        Stereo s(start + static_cast<size_t>(framesOf(8 * beat, rate)));
        testsignals::Noise noise;
        const float threshold = linear(-18.0f);
        for (size_t i = start; i < s.size(); ++i)
        {
            const double t = static_cast<double>(i - start) / static_cast<double>(rate);
            const double sinceKick = std::fmod(t, beat);
            const double sinceHat = std::fmod(t + 0.5 * beat, beat);
            const double phase =
                2.0 * M_PI *
                (50.0 * sinceKick + 100.0 * 0.03 * (1.0 - std::exp(-sinceKick / 0.03)));
            const double kick = 0.8 * std::exp(-sinceKick / 0.12) * std::sin(phase);
            const double bass = 0.25 * std::sin(2.0 * M_PI * 55.0 * t);
            const double hat = t >= 0.5 * beat ? 0.5 * static_cast<double>(threshold) *
                                                     std::exp(-sinceHat / 0.02) *
                                                     static_cast<double>(noise.next())
                                               : 0.0;
            s.left[i] = static_cast<float>(kick + bass + hat);
            s.right[i] = static_cast<float>(kick - bass + hat);
        }
        TD_Detector d = detector(rate, -18.0f, TD_DEFAULT_HOLD_SECONDS);
        const std::vector<int> fired = firedFrames(&d, s);
        ASSERT_EQ(fired.size(), 8u);
        for (size_t k = 0; k < fired.size(); ++k)
        {
            const int onset =
                static_cast<int>(start) + framesOf(beat * static_cast<double>(k), rate);
            EXPECT_GE(fired[k], onset) << "kick " << k;
            EXPECT_LE(fired[k], onset + framesOf(0.001, rate)) << "kick " << k;
        }
    }
}

// After a full-scale click the envelopes reach exactly 0 within a second at any rate, so
// nothing decays on through denormals; and a NaN or infinite frame counts as silence
// rather than sticking in them.
TEST(TransientDetector, EnvelopesEndAtZeroAndNonFiniteFramesAreSilent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float rate : {8000.0f, 48000.0f, 768000.0f})
    {
        SCOPED_TRACE(rate);
        TD_Detector d = detector(rate, -60.0f, TD_MIN_HOLD_SECONDS);
        EXPECT_TRUE(TD_Process(&d, 1.0f, -1.0f));
        for (int i = 0; i < framesOf(1.0, rate); ++i)
            TD_Process(&d, 0.0f, 0.0f);
        EXPECT_EQ(d.fast, 0.0);
        EXPECT_EQ(d.slow, 0.0);

        EXPECT_FALSE(TD_Process(&d, nan, inf));
        EXPECT_FALSE(TD_Process(&d, -inf, nan));
        EXPECT_EQ(d.fast, 0.0);
        EXPECT_EQ(d.slow, 0.0);
        EXPECT_TRUE(TD_Process(&d, 0.0f, 0.001f));
    }
}

// Settings outside their ranges are held at the ends; NaN changes nothing.
TEST(TransientDetector, SettingsAreClampedToTheirRanges)
{
    const float rate = 48000.0f;
    struct Case
    {
        float db;
        float peak;
        bool fires;
    } cases[] = {
        {-100.0f, linear(-60.0f), true},
        {-100.0f, std::nextafter(linear(-60.0f), 0.0f), false},
        {12.0f, 1.0f, true},
        {12.0f, std::nextafter(1.0f, 0.0f), false},
        {std::numeric_limits<float>::quiet_NaN(), linear(TD_DEFAULT_THRESHOLD_DB), true},
        {std::numeric_limits<float>::quiet_NaN(),
         std::nextafter(linear(TD_DEFAULT_THRESHOLD_DB), 0.0f), false},
    };
    for (const Case& c : cases)
    {
        TD_Detector d;
        TD_Init(&d, rate);
        TD_Set_Threshold_Db(&d, c.db);
        EXPECT_EQ(TD_Process(&d, c.peak, 0.0f), c.fires) << c.db << " dB, peak " << c.peak;
    }

    // Two clicks a second apart: a hold of 5 s is one of 1 s, which lets the second fire.
    TD_Detector d;
    TD_Init(&d, rate);
    TD_Set_Hold_Seconds(&d, 5.0f);
    Stereo s(static_cast<size_t>(framesOf(1.1, rate)));
    s.left[10] = 0.5f;
    s.left[10 + static_cast<size_t>(framesOf(1.0, rate))] = 0.5f;
    EXPECT_EQ(firedFrames(&d, s), (std::vector<int>{10, 10 + framesOf(1.0, rate)}));
}

// The block form reports the same frames as frame-by-frame calls, at most `maxFired` of
// them, and still counts the rest.
TEST(TransientDetector, BlockFormMatchesFramesAndCountsPastItsRoom)
{
    const float rate = 48000.0f;
    Stereo s(static_cast<size_t>(framesOf(1.0, rate)));
    for (int k = 0; k < 6; ++k)
        addClick(s.right, static_cast<size_t>(framesOf(0.011 + 0.15 * k, rate)), Click::Burst,
                 -0.5f, rate);
    TD_Detector byFrame = detector(rate, -24.0f, 0.1f);
    const std::vector<int> expected = firedFrames(&byFrame, s);
    ASSERT_EQ(expected.size(), 6u);

    TD_Detector byBlock = detector(rate, -24.0f, 0.1f);
    int fired[4] = {-1, -1, -1, -1};
    EXPECT_EQ(TD_Process_Block(&byBlock, s.left.data(), s.right.data(), static_cast<int>(s.size()),
                               fired, 3),
              6);
    EXPECT_EQ(std::vector<int>(fired, fired + 3),
              std::vector<int>(expected.begin(), expected.begin() + 3));
    EXPECT_EQ(fired[3], -1) << "wrote past maxFired";
}

// Reset forgets a sound in progress: a click straight after it fires as on silence, even
// one that came inside the hold and over a louder sound before the reset.
TEST(TransientDetector, ResetStartsFromSilence)
{
    TD_Detector d = detector(48000.0f, -24.0f, 1.0f);
    EXPECT_TRUE(TD_Process(&d, 0.9f, 0.9f));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(TD_Process(&d, 0.9f, 0.9f));
    TD_Reset(&d);
    EXPECT_TRUE(TD_Process(&d, 0.1f, 0.0f));
}
} // namespace
