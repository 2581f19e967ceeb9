#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A stereo second-order filter: one set of coefficients, one history per channel.
// The designs are the Audio EQ Cookbook's peakingEQ, LPF and HPF.

enum
{
    BIQ_PEAK = 0,
    BIQ_LOWPASS = 1,
    BIQ_HIGHPASS = 2,
};

// Designs are evaluated at no more than this fraction of the sample rate. Near Nyquist
// the cookbook poles reach the unit circle and the filter blows up; at 0.46 a 20 kHz
// corner stays untouched from 43.5 kHz up, so every rate a studio uses for mixing keeps
// the exact design, while 8-32 kHz projects get a corner just under Nyquist instead of
// a runaway filter.
constexpr float BIQ_MAX_FREQUENCY_RATIO = 0.46f;

// Safety net for filters whose settings move while they run. Each design is stable on
// its own, but a resonant filter whose Q and corner are switched around quickly enough
// (automation jumping every few milliseconds while a curve sweeps) can pump energy until
// its history overflows, after which it would output NaN forever. Outputs this far above
// full scale (+100 dBFS) never come from a working filter, so callers treat them as a
// runaway and clear the histories; everything below is left exactly as designed.
constexpr double BIQ_RUNAWAY_LEVEL = 1.0e5;

struct BIQ_History
{
    float x1, y1, x2, y2;
};

struct BIQ_Filter
{
    float frequency; // as requested; the design may use less, see BIQ_MAX_FREQUENCY_RATIO
    float resonance; // Q
    float gain;      // dB, peaking design only
    float sampleRate;
    float a0; // left un-normalised; processing never reads it
    float a1, a2, b0, b1, b2;
    BIQ_History left;
    BIQ_History right;
    int32_t type;
};

// The normalised coefficients a design produced, to be put back later unchanged.
struct BIQ_Coefficients
{
    float a1, a2, b0, b1, b2;
};

inline BIQ_Coefficients BIQ_Get_Coefficients(const BIQ_Filter* f) noexcept
{
    return BIQ_Coefficients{f->a1, f->a2, f->b0, f->b1, f->b2};
}

inline void BIQ_Set_Coefficients(BIQ_Filter* f, const BIQ_Coefficients& c) noexcept
{
    f->a1 = c.a1;
    f->a2 = c.a2;
    f->b0 = c.b0;
    f->b1 = c.b1;
    f->b2 = c.b2;
}

// An unstable rounding of a design is redesigned at a corner BIQ_REDESIGN_STEP times
// higher, as often as needed (at most BIQ_MAX_REDESIGN_STEPS times, a bound for the
// audio thread far above the few steps the worst case takes).
constexpr float BIQ_REDESIGN_STEP = 1.01f;
constexpr int BIQ_MAX_REDESIGN_STEPS = 100;

// True when both poles of the current coefficients lie inside the unit circle: a2 < 1
// and |a1| < 1 + a2, with a margin just under the coefficients' resolution there.
bool BIQ_Is_Stable(const BIQ_Filter* f) noexcept;

void BIQ_Init(BIQ_Filter* f, int type, float frequency, float gain, float resonance,
              float sampleRate);
void BIQ_Set_Frequency(BIQ_Filter* f, float frequency);
void BIQ_Set_Resonance(BIQ_Filter* f, float resonance);
void BIQ_Set_Samplerate(BIQ_Filter* f, float sampleRate);

// |H(e^jw)|^2 of the filter's current (single-precision) coefficients at `s` = sin^2(w/2)
// (taken from w itself, not from cos w, which loses the low frequencies to rounding),
// evaluated in double precision. Used to bound loops that contain the filter; never on
// the per-sample path.
double BIQ_Magnitude_Squared(const BIQ_Filter* f, double s);

// sin^2(w/2), the argument BIQ_Magnitude_Squared takes.
inline double BIQ_Sin_Half_Squared(double w)
{
    const double half = std::sin(0.5 * w);
    return half * half;
}

// Time constant in samples of the filter's slowest pole (its response falls by e in this
// time). It also bounds the delay the filter adds to a tone near its peak.
double BIQ_Time_Constant_Samples(const BIQ_Filter* f);

// Silences both histories, keeping the coefficients.
inline void BIQ_Clear_History(BIQ_Filter* f) noexcept
{
    f->left = BIQ_History{};
    f->right = BIQ_History{};
}

// True when every history value is exactly +0: the filter then turns +0 into +0 and
// keeps its histories as they are.
inline bool BIQ_History_Is_Clear(const BIQ_Filter* f) noexcept
{
    uint32_t bits[8];
    static_assert(sizeof bits == sizeof f->left + sizeof f->right, "two histories of four");
    std::memcpy(bits, &f->left, sizeof f->left);
    std::memcpy(bits + 4, &f->right, sizeof f->right);
    return (bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5] | bits[6] | bits[7]) == 0u;
}

// True unless a frame is non-finite or past BIQ_RUNAWAY_LEVEL.
inline bool BIQ_Is_Sane(double left, double right) noexcept
{
    return std::fabs(left) < BIQ_RUNAWAY_LEVEL && std::fabs(right) < BIQ_RUNAWAY_LEVEL;
}

namespace biq_detail
{
inline float Process_Channel(const BIQ_Filter* f, BIQ_History* h, double value) noexcept
{
    const float x = static_cast<float>(value);
    const float y = f->b0 * x + f->b1 * h->x1 + f->b2 * h->x2 - f->a1 * h->y1 - f->a2 * h->y2;
    h->x2 = h->x1;
    h->x1 = x;
    h->y2 = h->y1;
    h->y1 = y;
    return y;
}
} // namespace biq_detail

// Direct Form I in single precision, both channels. Inline: it runs four times per sample
// frame in the engine.
#if defined(__SSE2__)
// The two channels run in two SIMD lanes: every lane does the same IEEE single-precision
// operations in the same order as the scalar form below, so the bits are the same.
inline void BIQ_Process_Sample(BIQ_Filter* f, double* left, double* right) noexcept
{
    static_assert(sizeof(BIQ_History) == 4 * sizeof(float), "x1, y1, x2, y2");
    float* historyL = &f->left.x1;
    float* historyR = &f->right.x1;
    const __m128 x = _mm_cvtpd_ps(_mm_set_pd(*right, *left)); // [xL, xR, 0, 0]
    const __m128 hl = _mm_loadu_ps(historyL);                 // [x1L, y1L, x2L, y2L]
    const __m128 hr = _mm_loadu_ps(historyR);
    const __m128 x1 = _mm_unpacklo_ps(hl, hr); // [x1L, x1R, y1L, y1R]
    const __m128 x2 = _mm_unpackhi_ps(hl, hr); // [x2L, x2R, y2L, y2R]
    const __m128 y1 = _mm_movehl_ps(x1, x1);   // [y1L, y1R, ...]
    const __m128 y2 = _mm_movehl_ps(x2, x2);   // [y2L, y2R, ...]
    __m128 y = _mm_mul_ps(_mm_set1_ps(f->b0), x);
    y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(f->b1), x1));
    y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(f->b2), x2));
    y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(f->a1), y1));
    y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(f->a2), y2));
    // Each channel's history moves on to [x, y, x1, y1].
    const __m128 now = _mm_unpacklo_ps(x, y);      // [xL, yL, xR, yR]
    const __m128 before = _mm_unpacklo_ps(x1, y1); // [x1L, y1L, x1R, y1R]
    _mm_storeu_ps(historyL, _mm_movelh_ps(now, before));
    _mm_storeu_ps(historyR, _mm_movehl_ps(before, now));
    const __m128d out = _mm_cvtps_pd(y);
    _mm_storel_pd(left, out);
    _mm_storeh_pd(right, out);
}
#else
inline void BIQ_Process_Sample(BIQ_Filter* f, double* left, double* right) noexcept
{
    *left = static_cast<double>(biq_detail::Process_Channel(f, &f->left, *left));
    *right = static_cast<double>(biq_detail::Process_Channel(f, &f->right, *right));
}
#endif
