#include "Biquad.h"
#include "ParameterMapping.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Coefficients
{
    int type;
    float frequency, gain, q, rate;
    float a0, b0, b1, b2, a1, a2;
};

class BiquadDesign : public ::testing::TestWithParam<Coefficients>
{
};

// Peak magnitude of the filter's impulse response after `frames`, and whether every
// sample stayed finite: a stable design has rung down by then.
struct Ringing
{
    float tail;
    bool finite;
};

Ringing impulseTail(BIQ_Filter f, int frames, int tailFrames)
{
    Ringing result{0.0f, true};
    for (int n = 0; n < frames; ++n)
    {
        double l = n == 0 ? 1.0 : 0.0, r = l;
        BIQ_Process_Sample(&f, &l, &r);
        result.finite = result.finite && std::isfinite(l);
        if (n >= frames - tailFrames)
            result.tail = std::fmax(result.tail, static_cast<float>(std::fabs(l)));
    }
    return result;
}
} // namespace

TEST_P(BiquadDesign, CoefficientsMatchTheCookbookValues)
{
    const Coefficients c = GetParam();
    BIQ_Filter f;
    BIQ_Init(&f, c.type, c.frequency, c.gain, c.q, c.rate);
    EXPECT_NEAR(f.a0, c.a0, 1e-6f) << "a0 stays un-normalised";
    EXPECT_NEAR(f.b0, c.b0, 1e-7f);
    EXPECT_NEAR(f.b1, c.b1, 1e-7f);
    EXPECT_NEAR(f.b2, c.b2, 1e-7f);
    EXPECT_NEAR(f.a1, c.a1, 2e-7f);
    EXPECT_NEAR(f.a2, c.a2, 2e-7f);
    EXPECT_EQ(f.b0, f.b2);
}

INSTANTIATE_TEST_SUITE_P(
    EngineDefaults, BiquadDesign,
    ::testing::Values(Coefficients{BIQ_LOWPASS, 700, 0, 0.5f, 44100, 1.0995679f, 0.0022596f,
                                   0.0045193f, 0.0022596f, -1.8098578f, 0.8188964f},
                      Coefficients{BIQ_HIGHPASS, 300, 1, 2.0f, 44100, 1.0106825f, 0.9889786f,
                                   -1.9779571f, 0.9889786f, -1.9770535f, 0.9788609f}),
    [](const ::testing::TestParamInfo<Coefficients>& info)
    {
        return std::string(info.param.type == BIQ_LOWPASS ? "Lowpass" : "Highpass") +
               std::to_string(static_cast<int>(info.param.frequency));
    });

TEST(BiquadDesign, HighpassIgnoresGain)
{
    BIQ_Filter a, b;
    BIQ_Init(&a, BIQ_HIGHPASS, 300, 1, 2, 44100);
    BIQ_Init(&b, BIQ_HIGHPASS, 300, -12, 2, 44100);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

TEST(BiquadDesign, PeakWithZeroGainIsIdentity)
{
    BIQ_Filter f;
    BIQ_Init(&f, BIQ_PEAK, 1000, 0, 1.0f, 48000);
    EXPECT_EQ(f.b0, 1.0f) << "b0 equals a0 before normalisation";
    EXPECT_EQ(f.b2, f.a2);
    EXPECT_EQ(f.b1, f.a1);
    testsignals::Noise noise;
    for (int n = 0; n < 256; ++n)
    {
        const float x = noise.next();
        double l = x, r = -x;
        BIQ_Process_Sample(&f, &l, &r);
        ASSERT_NEAR(l, x, 1e-5) << "frame " << n;
        ASSERT_NEAR(r, -x, 1e-5) << "frame " << n;
    }
}

TEST(BiquadProcess, LowpassPassesDcAtUnityGain)
{
    BIQ_Filter f;
    BIQ_Init(&f, BIQ_LOWPASS, 700, 0, 0.5f, 44100);
    double l = 0, r = 0;
    for (int n = 0; n < 20000; ++n)
    {
        l = r = 1.0;
        BIQ_Process_Sample(&f, &l, &r);
    }
    // The single-precision coefficients leave a DC error of about 1e-5.
    EXPECT_NEAR(l, 1.0, 5e-5);
    EXPECT_NEAR(r, 1.0, 5e-5);
}

TEST(BiquadProcess, ChannelsKeepSeparateHistories)
{
    BIQ_Filter f;
    BIQ_Init(&f, BIQ_LOWPASS, 700, 0, 0.5f, 44100);
    double l = 0, r = 0;
    BIQ_Process_Sample(&f, &l, &r);
    EXPECT_EQ(l, 0.0) << "silence in, silence out";
    EXPECT_EQ(r, 0.0);

    l = 1.0;
    r = 0.0;
    BIQ_Process_Sample(&f, &l, &r);
    EXPECT_EQ(l, static_cast<double>(f.b0)) << "first impulse sample is b0";
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(f.right.x1, 0.0f);
    EXPECT_EQ(f.right.y1, 0.0f);
    EXPECT_EQ(f.left.x1, 1.0f);
}

TEST(BiquadProcess, DirectFormOneInSinglePrecision)
{
    // Random histories make the products inexact, so a sum in another order or in double
    // precision lands on other bits for many of these frames.
    BIQ_Filter f;
    BIQ_Init(&f, BIQ_HIGHPASS, 300, 1, 2, 44100);
    testsignals::Noise noise(17);
    for (int n = 0; n < 200; ++n)
    {
        const BIQ_History h{noise.next(), noise.next(), noise.next(), noise.next()};
        f.left = h;
        const double in = noise.next() + 1e-9; // not a float: it is rounded first
        double l = in, r = 0.0;
        BIQ_Process_Sample(&f, &l, &r);
        const float x = static_cast<float>(in);
        const float expected = f.b0 * x + f.b1 * h.x1 + f.b2 * h.x2 - f.a1 * h.y1 - f.a2 * h.y2;
        ASSERT_EQ(l, static_cast<double>(expected)) << "frame " << n;
        ASSERT_EQ(f.left.x2, h.x1);
        ASSERT_EQ(f.left.y2, h.y1);
        ASSERT_EQ(f.left.x1, x);
        ASSERT_EQ(f.left.y1, expected);
    }
}

TEST(BiquadSetters, ResonanceAndRateRedesignWithoutTouchingHistory)
{
    BIQ_Filter f;
    BIQ_Init(&f, BIQ_LOWPASS, 700, 0, 0.5f, 44100);
    double l = 1.0, r = -1.0;
    BIQ_Process_Sample(&f, &l, &r);
    const BIQ_History left = f.left, right = f.right;

    BIQ_Set_Resonance(&f, 3.0f);
    BIQ_Filter expectQ;
    BIQ_Init(&expectQ, BIQ_LOWPASS, 700, 0, 3.0f, 44100);
    EXPECT_EQ(f.frequency, 700.0f);
    EXPECT_EQ(f.b0, expectQ.b0);
    EXPECT_EQ(f.a2, expectQ.a2);

    BIQ_Set_Samplerate(&f, 96000);
    BIQ_Filter expectRate;
    BIQ_Init(&expectRate, BIQ_LOWPASS, 700, 0, 3.0f, 96000);
    EXPECT_EQ(f.frequency, 700.0f);
    EXPECT_EQ(f.b0, expectRate.b0);
    EXPECT_EQ(f.a1, expectRate.a1);

    EXPECT_EQ(f.left.y1, left.y1);
    EXPECT_EQ(f.left.x1, left.x1);
    EXPECT_EQ(f.right.y1, right.y1);
}

TEST(BiquadNyquist, CornersAboveTheLimitAreDesignedAtTheLimit)
{
    // At 32 kHz a 20 kHz corner lies above Nyquist; the filter is designed just below it.
    BIQ_Filter clamped, atLimit;
    BIQ_Init(&clamped, BIQ_LOWPASS, 20000, 0, 6.5f, 32000);
    BIQ_Init(&atLimit, BIQ_LOWPASS, 32000 * BIQ_MAX_FREQUENCY_RATIO, 0, 6.5f, 32000);
    EXPECT_EQ(clamped.frequency, 20000.0f) << "the requested corner is kept for a later rate";
    EXPECT_EQ(clamped.b0, atLimit.b0);
    EXPECT_EQ(clamped.a1, atLimit.a1);

    // From 44.1 kHz up the 20 kHz design is the cookbook's own.
    BIQ_Filter exact, limit;
    BIQ_Init(&exact, BIQ_LOWPASS, 20000, 0, 6.5f, 44100);
    BIQ_Init(&limit, BIQ_LOWPASS, 44100 * BIQ_MAX_FREQUENCY_RATIO, 0, 6.5f, 44100);
    EXPECT_NE(exact.a1, limit.a1);
}

TEST(BiquadNyquist, EveryDesignRingsDownAtEveryRate)
{
    for (float rate : {8000.f, 11025.f, 22050.f, 32000.f, 44100.f, 96000.f, 384000.f})
        for (int type : {BIQ_LOWPASS, BIQ_HIGHPASS})
            for (float hz : {40.f, 10060.f, 20000.f})
                for (float q : {0.3f, 6.5f})
                {
                    BIQ_Filter f;
                    BIQ_Init(&f, type, hz, 0, q, rate);
                    const Ringing ring = impulseTail(f, static_cast<int>(rate) * 2, 64);
                    EXPECT_TRUE(ring.finite);
                    EXPECT_LT(ring.tail, 1e-3f)
                        << "type " << type << " at " << hz << " Hz, Q " << q << ", rate " << rate;
                }
}

namespace
{
// The cookbook's low-pass or high-pass, normalised, as the filter computed it before any
// stability check: the reference for the bits of every design that was stable.
BIQ_Coefficients cookbookPass(int type, float corner, float q, float rate)
{
    const float limit = rate * BIQ_MAX_FREQUENCY_RATIO;
    const double w0 = static_cast<double>(std::min(corner, limit)) * 2.0 * M_PI / rate;
    const double cs = std::cos(w0), alpha = std::sin(w0) / static_cast<double>(q + q);
    const float b0 = static_cast<float>(type == BIQ_HIGHPASS ? (1.0 + cs) / 2.0 : (1.0 - cs) / 2.0);
    const float b1 = static_cast<float>(type == BIQ_HIGHPASS ? -(1.0 + cs) : 1.0 - cs);
    const float a0 = static_cast<float>(1.0 + alpha);
    const float a1 = static_cast<float>(-2.0 * cs), a2 = static_cast<float>(1.0 - alpha);
    return BIQ_Coefficients{a1 / a0, a2 / a0, b0 / a0, b1 / a0, b0 / a0};
}

// The larger pole radius of z^2 + a1 z + a2, in long double.
long double poleRadius(const BIQ_Coefficients& c)
{
    const long double a1 = c.a1, a2 = c.a2, disc = a1 * a1 - 4.0L * a2;
    if (disc < 0.0L)
        return std::sqrt(a2);
    return (std::fabs(a1) + std::sqrt(disc)) / 2.0L;
}

bool sameBits(const BIQ_Coefficients& x, const BIQ_Coefficients& y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// The corners the engine's four filters can take: each filter's knob grid (through its
// mapping) and, where rounding is at its worst, a dense sweep of the lowest corners.
struct FilterRange
{
    const char* name;
    int type;
    float lowest;
    float (*corner)(float v);
    float (*resonance)(float v);
};

std::vector<float> cornersOf(const FilterRange& filter)
{
    std::vector<float> corners;
    for (int i = 0; i <= 54; ++i)
        corners.push_back(filter.corner(i / 54.0f));
    for (float hz = filter.lowest; hz < 4.0f * filter.lowest; hz *= 1.004f)
        corners.push_back(hz);
    return corners;
}
} // namespace

TEST(BiquadStability, EveryDesignAtEveryRateIsStableAndStableOnesKeepTheirBits)
{
    using namespace ParameterMapping;
    // The main low-cut runs from its 40 Hz floor over its range, the main high-cut from
    // its range's lowest corner (50 Hz) up to 20 kHz.
    const FilterRange filters[] = {
        {"delay lowcut", BIQ_HIGHPASS, 20.0f, DelayFilterFrequency, DelayFilterResonance},
        {"delay highcut", BIQ_LOWPASS, 20.0f, DelayFilterFrequency, DelayFilterResonance},
        {"main lowcut", BIQ_HIGHPASS, 40.0f, [](float v) { return 40.0f + LowcutRangeHz(v); },
         MainFilterResonance},
        {"main highcut", BIQ_LOWPASS, 50.0f, [](float v) { return HighcutRangeHz(1.0f - v); },
         MainFilterResonance},
    };
    std::map<float, int> redesigned;
    for (const float rate : {8000.f, 11025.f, 22050.f, 32000.f, 44100.f, 48000.f, 88200.f, 96000.f,
                             176400.f, 192000.f, 352800.f, 384000.f, 705600.f, 768000.f})
        for (const FilterRange& filter : filters)
            for (const float hz : cornersOf(filter))
                for (int k = 0; k <= 11; ++k)
                {
                    const float q = filter.resonance(k / 11.0f);
                    BIQ_Filter f;
                    BIQ_Init(&f, filter.type, hz, 0.0f, q, rate);
                    const BIQ_Coefficients got = BIQ_Get_Coefficients(&f);
                    const std::string where = std::string(filter.name) + " at " +
                                              std::to_string(hz) + " Hz, Q " + std::to_string(q) +
                                              ", " + std::to_string(rate) + " Hz";
                    ASSERT_LT(poleRadius(got), 1.0L) << where;
                    EXPECT_TRUE(BIQ_Is_Stable(&f)) << where;
                    EXPECT_EQ(f.frequency, hz) << "the asked corner is kept for later designs";
                    const BIQ_Coefficients asked = cookbookPass(filter.type, hz, q, rate);
                    if (poleRadius(asked) < 1.0L)
                    {
                        ASSERT_TRUE(sameBits(got, asked))
                            << "a stable design keeps its bits: " << where;
                        continue;
                    }
                    // Replaced by the first stable design of the corners 1 % apart above.
                    ++redesigned[rate];
                    float corner = hz;
                    BIQ_Coefficients step = asked;
                    for (int n = 0; n < 40 && !(poleRadius(step) < 1.0L); ++n)
                    {
                        corner *= BIQ_REDESIGN_STEP;
                        step = cookbookPass(filter.type, corner, q, rate);
                    }
                    EXPECT_TRUE(sameBits(got, step)) << where;
                    EXPECT_LT(corner, 1.5f * hz) << "a slightly higher corner: " << where;
                }
    EXPECT_EQ(redesigned.count(192000.f), 0u) << "up to 192 kHz every design was stable";
    EXPECT_GT(redesigned[352800.f], 0) << "the scan must reach the designs that were not";
    EXPECT_GT(redesigned[768000.f], redesigned[352800.f]);
}

TEST(BiquadStability, ResonantLowCornerAt768kHzRingsDown)
{
    // A delay low-pass at 20 Hz with Q 2.55 used to round to a pole outside the circle and
    // ring up by itself. The replacement is stable and still a resonant low-pass near the
    // asked corner. (Its gain is far from the design's: at this rate single-precision
    // coefficients hold 1 + a1 + a2 to within its own size, stable or not.)
    BIQ_Filter f;
    BIQ_Init(&f, BIQ_LOWPASS, 20.0f, 0.0f, 2.55f, 768000.0f);
    ASSERT_FALSE(poleRadius(cookbookPass(BIQ_LOWPASS, 20.0f, 2.55f, 768000.0f)) < 1.0L);
    const Ringing ring = impulseTail(f, 768000 * 4, 768);
    EXPECT_TRUE(ring.finite);
    EXPECT_LT(ring.tail, 1e-6f);
    double peakHz = 0.0, peak = 0.0;
    for (double hz = 10.0; hz < 60.0; hz += 0.05)
    {
        const double g =
            BIQ_Magnitude_Squared(&f, BIQ_Sin_Half_Squared(2.0 * M_PI * hz / 768000.0));
        if (g > peak)
            peak = g, peakHz = hz;
    }
    EXPECT_GT(peakHz, 18.0) << peak;
    EXPECT_LT(peakHz, 30.0) << peak;
}
