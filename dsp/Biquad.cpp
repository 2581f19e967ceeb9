#include "Biquad.h"

#include <cmath>

namespace
{
constexpr double kTwoPi = 2.0 * M_PI;

float designFrequency(const BIQ_Filter* f)
{
    const float limit = f->sampleRate * BIQ_MAX_FREQUENCY_RATIO;
    return f->frequency > limit ? limit : f->frequency;
}

void __BIQ_Calc_Peak(BIQ_Filter* f)
{
    const float A = std::sqrt(std::pow(10.0f, f->gain / 20.0f));
    const float w0 = static_cast<float>(static_cast<double>(designFrequency(f)) * kTwoPi /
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
void calcPassDesign(BIQ_Filter* f, bool highpass)
{
    const double w0 =
        static_cast<double>(designFrequency(f)) * kTwoPi / static_cast<double>(f->sampleRate);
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

void __BIQ_Calc_Lowpass(BIQ_Filter* f)
{
    calcPassDesign(f, false);
}

void __BIQ_Calc_Highpass(BIQ_Filter* f)
{
    calcPassDesign(f, true);
}
} // namespace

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
    switch (f->type)
    {
    case BIQ_PEAK:
        __BIQ_Calc_Peak(f);
        break;
    case BIQ_LOWPASS:
        __BIQ_Calc_Lowpass(f);
        break;
    case BIQ_HIGHPASS:
        __BIQ_Calc_Highpass(f);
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

double BIQ_Magnitude_Squared(const BIQ_Filter* f, double cosW)
{
    // With x = cos w and cos 2w = 2x^2 - 1, numerator and denominator of |H|^2 are
    // polynomials in x: no complex arithmetic and no further trigonometry.
    const double b0 = f->b0, b1 = f->b1, b2 = f->b2, a1 = f->a1, a2 = f->a2;
    const double cos2W = 2.0 * cosW * cosW - 1.0;
    const double num =
        b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 * b1 + b1 * b2) * cosW + 2.0 * b0 * b2 * cos2W;
    const double den = 1.0 + a1 * a1 + a2 * a2 + 2.0 * (a1 + a1 * a2) * cosW + 2.0 * a2 * cos2W;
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
