#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 2.0 * M_PI;

float designFrequency(const BIQ_Filter* f)
{
    const float limit = f->sampleRate * BIQ_MAX_FREQUENCY_RATIO;
    return f->frequency > limit ? limit : f->frequency;
}

void __BIQ_Calc_Peak(BIQ_Filter* f, float corner)
{
    const float A = std::sqrt(std::pow(10.0f, f->gain / 20.0f));
    const float w0 = static_cast<float>(static_cast<double>(corner) * kTwoPi /
                                        static_cast<double>(f->sampleRate));
    const float cs = std::cos(w0);
    const float sn = std::sin(w0);
    const float alpha = sn / (f->resonance + f->resonance);
    f->b0 = 1.0f + alpha * A;
    f->b1 = -2.0f * cs;
    f->b2 = 1.0f - alpha * A;
    f->a0 = 1.0f + alpha / A;
    f->a1 = -2.0f * cs;
    f->a2 = 1.0f - alpha / A;
}

// The low-pass and high-pass share everything but their numerators.
void calcPassDesign(BIQ_Filter* f, float corner, bool highpass)
{
    const double w0 = static_cast<double>(corner) * kTwoPi / static_cast<double>(f->sampleRate);
    const double cs = std::cos(w0);
    const double sn = std::sin(w0);
    const double alpha = sn / static_cast<double>(f->resonance + f->resonance);
    if (highpass)
    {
        f->b0 = static_cast<float>((1.0 + cs) / 2.0);
        f->b1 = static_cast<float>(-(1.0 + cs));
    }
    else
    {
        f->b0 = static_cast<float>((1.0 - cs) / 2.0);
        f->b1 = static_cast<float>(1.0 - cs);
    }
    f->b2 = f->b0;
    f->a0 = static_cast<float>(1.0 + alpha);
    f->a1 = static_cast<float>(-2.0 * cs);
    f->a2 = static_cast<float>(1.0 - alpha);
}

void __BIQ_Calc_Lowpass(BIQ_Filter* f, float corner)
{
    calcPassDesign(f, corner, false);
}

void __BIQ_Calc_Highpass(BIQ_Filter* f, float corner)
{
    calcPassDesign(f, corner, true);
}

void design(BIQ_Filter* f, float corner)
{
    switch (f->type)
    {
    case BIQ_PEAK:
        __BIQ_Calc_Peak(f, corner);
        break;
    case BIQ_LOWPASS:
        __BIQ_Calc_Lowpass(f, corner);
        break;
    case BIQ_HIGHPASS:
        __BIQ_Calc_Highpass(f, corner);
        break;
    default:
        break;
    }
    // The pass designs have b2 == b0; equal numerators give equal quotients, so one
    // division serves both.
    const bool symmetric = f->b2 == f->b0;
    f->b0 = f->b0 / f->a0;
    f->b1 = f->b1 / f->a0;
    f->b2 = symmetric ? f->b0 : f->b2 / f->a0;
    f->a1 = f->a1 / f->a0;
    f->a2 = f->a2 / f->a0;
}
} // namespace

bool BIQ_Is_Stable(const BIQ_Filter* f) noexcept
{
    // Both sums are exact in double precision. Near the circle they take only multiples
    // of 2^-24 (the spacing of a2 just below 1), so a margin of 2^-25 rejects the designs
    // on or outside the circle and no design inside it.
    constexpr double kMargin = 0x1p-25;
    const double a1 = static_cast<double>(f->a1), a2 = static_cast<double>(f->a2);
    return 1.0 - a2 > kMargin && (1.0 + a2) - std::fabs(a1) > kMargin;
}

void BIQ_Init(BIQ_Filter* f, int type, float frequency, float gain, float resonance,
              float sampleRate)
{
    *f = BIQ_Filter{};
    f->type = type;
    f->frequency = frequency;
    f->gain = gain;
    f->resonance = resonance;
    f->sampleRate = sampleRate;
    BIQ_Set_Frequency(f, frequency);
}

void BIQ_Set_Frequency(BIQ_Filter* f, float frequency)
{
    f->frequency = frequency;
    float corner = designFrequency(f);
    design(f, corner);
    // From 352.8 kHz up, a corner of a few tens of Hz puts 1 + a1 + a2 (of the order of
    // w0^2) below the spacing of single-precision a1, and rounding can leave a pole on or
    // outside the unit circle: the filter rings up by itself. Only such a design is
    // replaced, by the nearest corner a step or a few higher whose rounding holds; every
    // stable design keeps its bits.
    const float limit = f->sampleRate * BIQ_MAX_FREQUENCY_RATIO;
    for (int step = 0; step < BIQ_MAX_REDESIGN_STEPS && !BIQ_Is_Stable(f) && corner < limit; ++step)
    {
        corner = std::min(corner * BIQ_REDESIGN_STEP, limit);
        design(f, corner);
    }
}

void BIQ_Set_Resonance(BIQ_Filter* f, float resonance)
{
    f->resonance = resonance;
    BIQ_Set_Frequency(f, f->frequency);
}

void BIQ_Set_Samplerate(BIQ_Filter* f, float sampleRate)
{
    f->sampleRate = sampleRate;
    BIQ_Set_Frequency(f, f->frequency);
}

double BIQ_Magnitude_Squared(const BIQ_Filter* f, double s)
{
    // With s = sin^2(w/2), cos w = 1 - 2s and cos 2w = 1 - 8s + 8s^2, so
    //     |1 + a1 e^-jw + a2 e^-2jw|^2 = (1 + a1 + a2)^2 - 4s (a1 (1 + a2) + 4 a2) + 16 a2 s^2
    // and the same for the numerator. Near a low corner |A|^2 is tiny while the terms of
    // the expansion in cos w are of order 1: their rounding swamped it from 192 kHz up.
    // Here the sums of the single-precision coefficients are exact, and each term is as
    // small as the result.
    const double b0 = f->b0, b1 = f->b1, b2 = f->b2, a1 = f->a1, a2 = f->a2;
    const double bSum = b0 + b1 + b2, aSum = 1.0 + a1 + a2;
    const double num =
        bSum * bSum - 4.0 * s * (b1 * (b0 + b2) + 4.0 * b0 * b2) + 16.0 * b0 * b2 * s * s;
    const double den = aSum * aSum - 4.0 * s * (a1 * (1.0 + a2) + 4.0 * a2) + 16.0 * a2 * s * s;
    return den > 0.0 ? num / den : HUGE_VAL;
}

double BIQ_Time_Constant_Samples(const BIQ_Filter* f)
{
    // Poles of z^2 + a1 z + a2: a complex pair has radius sqrt(a2); a real pair's slower
    // pole is the larger root in magnitude.
    const double a1 = f->a1, a2 = f->a2;
    const double disc = a1 * a1 - 4.0 * a2;
    const double radius = disc < 0.0 ? std::sqrt(a2) : (std::fabs(a1) + std::sqrt(disc)) / 2.0;
    if (!(radius < 1.0))
        return HUGE_VAL;
    if (radius <= 0.0)
        return 0.0;
    return -1.0 / std::log(radius);
}
