#include "Biquad.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
