/*
 * Tests the envelope model's preset shapes, its reset and its reading at a phase. Each curve is
 * held by a unique_ptr whose deleter calls DestroyEnvelopeData, so every test frees what it
 * creates. Shape values are checked point by point through a parameterised suite. Reset tests
 * cover unknown types and empty curves. Read tests check that ReadAtPhase interpolates linearly
 * between neighbouring points, with the last segment running back to point 0.
 */
#include "EnvelopeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace EnvelopeModel;

namespace
{
// Lets unique_ptr release curves through DestroyEnvelopeData instead of delete.
struct CurveDeleter
{
    void operator()(EnvelopeData* d) const { DestroyEnvelopeData(d); }
};
using Curve = std::unique_ptr<EnvelopeData, CurveDeleter>;

// The count defaults to the full point count; a count of 0 builds the empty curve used by the
// reset test.
Curve makeCurve(EnvelopeType type, int count = kEnvelopePointCount)
{
    return Curve(CreateEnvelopeData(count, type));
}

struct ShapePoint
{
    EnvelopeType type;
    int index;
    float expected;
};

// The names are indexed by the type's integer value, so their order must match the enum's; the
// point of type Sine at index 184 is named "SinePoint184".
std::string shapePointName(const ::testing::TestParamInfo<ShapePoint>& info)
{
    static const char* const names[] = {"Zero", "Half", "Full", "Sine", "RampDown", "RampUp"};
    return std::string(names[static_cast<int>(info.param.type)]) + "Point" +
           std::to_string(info.param.index);
}

class EnvelopeShapes : public ::testing::TestWithParam<ShapePoint>
{
};
} // namespace

TEST_P(EnvelopeShapes, PointHasDesignedValue)
{
    const ShapePoint c = GetParam();
    const Curve curve = makeCurve(c.type);
    ASSERT_EQ(curve->count, kEnvelopePointCount);
    EXPECT_NEAR(curve->values[c.index], c.expected, 1e-6f)
        << "shape " << static_cast<int>(c.type) << " point " << c.index;
    // A curve fresh from CreateEnvelopeData counts as changed, so whatever watches the flag picks
    // it up.
    EXPECT_TRUE(curve->changed) << "a new curve must start marked as changed";
}

// On 736 points, 184, 368 and 552 are the quarter, half and three-quarter points of one sine
// period. The ramp values fit point i holding 1 - i/736 going down and i/736 going up.
INSTANTIATE_TEST_SUITE_P(AllPresetShapes, EnvelopeShapes,
                         ::testing::Values(ShapePoint{EnvelopeType::Zero, 100, 0.0f},
                                           ShapePoint{EnvelopeType::Half, 735, 0.5f},
                                           ShapePoint{EnvelopeType::Full, 0, 1.0f},
                                           ShapePoint{EnvelopeType::Sine, 0, 0.5f},
                                           ShapePoint{EnvelopeType::Sine, 184, 1.0f},
                                           ShapePoint{EnvelopeType::Sine, 368, 0.5f},
                                           ShapePoint{EnvelopeType::Sine, 552, 0.0f},
                                           ShapePoint{EnvelopeType::RampDown, 0, 1.0f},
                                           ShapePoint{EnvelopeType::RampDown, 735, 1.0f / 736.0f},
                                           ShapePoint{EnvelopeType::RampUp, 0, 0.0f},
                                           ShapePoint{EnvelopeType::RampUp, 735, 735.0f / 736.0f}),
                         shapePointName);

// With values 1 - i/736 and i/736 for i up to 735, the down ramp never reaches 0 and the up ramp
// never reaches 1.
TEST(EnvelopeShapes, RampsNeverReachTheirFarEnd)
{
    const Curve down = makeCurve(EnvelopeType::RampDown);
    const Curve up = makeCurve(EnvelopeType::RampUp);
    for (int i = 0; i < kEnvelopePointCount; ++i)
    {
        EXPECT_GT(down->values[i], 0.0f) << "ramp down point " << i;
        EXPECT_LT(up->values[i], 1.0f) << "ramp up point " << i;
    }
}

TEST(EnvelopeShapes, SineKeepsTheRoundingOfSinglePrecisionSteps)
{
    // The shape is defined through a single-precision step and sine; a double-precision
    // evaluation lands on other bits for most points, which would change saved curves.
    const Curve curve = makeCurve(EnvelopeType::Sine);
    // The step is computed in double and then rounded once to float; each point multiplies a float
    // index by it and takes a float sine.
    const float step = static_cast<float>(2.0 * M_PI / 736.0);
    for (int i : {1, 97, 500, 735})
    {
        const float s = std::sin(static_cast<float>(i) * step);
        EXPECT_EQ(curve->values[i], static_cast<float>(0.5 * s + 0.5)) << "point " << i;
    }
}

TEST(EnvelopeReset, UnknownTypesGiveZerosAndMarkChanged)
{
    // 6 is one past the last of the six named types; -1 and 1000 lie far outside the range.
    for (int raw : {6, -1, 1000})
    {
        const Curve curve = makeCurve(EnvelopeType::Full);
        curve->changed = false;
        ResetToEnvelopeType(curve.get(), static_cast<EnvelopeType>(raw));
        EXPECT_TRUE(curve->changed) << "type " << raw;
        for (int i = 0; i < kEnvelopePointCount; ++i)
            ASSERT_EQ(curve->values[i], 0.0f) << "type " << raw << " point " << i;
    }
}

TEST(EnvelopeReset, EmptyCurveOnlyMarksChanged)
{
    const Curve curve = makeCurve(EnvelopeType::Zero, 0);
    curve->changed = false;
    ResetToEnvelopeType(curve.get(), EnvelopeType::Sine);
    EXPECT_TRUE(curve->changed);
}

TEST(EnvelopeRead, PhaseEdgesAndWrap)
{
    const Curve curve = makeCurve(EnvelopeType::RampDown);
    const float* v = curve->values;
    EXPECT_EQ(ReadAtPhase(curve.get(), 0.0f), v[0]);
    // Phases of 1 or more are not wrapped by their fraction: 7.5 reads point 0, not the point at
    // phase 0.5.
    EXPECT_EQ(ReadAtPhase(curve.get(), 1.0f), v[0]) << "phase 1 reads point 0";
    EXPECT_EQ(ReadAtPhase(curve.get(), 7.5f), v[0]) << "phases above 1 read point 0";
    // 735.5/736 gives x = 735.5, halfway along the segment from point 735 back to point 0.
    EXPECT_NEAR(ReadAtPhase(curve.get(), 735.5f / 736.0f), 0.5f * (v[735] + v[0]), 1e-6f)
        << "the last segment runs back to point 0";
    // x = 10.25 weights point 10 by 0.75 and point 11 by 0.25.
    EXPECT_NEAR(ReadAtPhase(curve.get(), 10.25f / 736.0f), 0.75f * v[10] + 0.25f * v[11], 1e-6f);
}

TEST(EnvelopeRead, FollowsThePeriodicPolylineAtOddPhaseStepsOverSeveralLoops)
{
    // Walk five loops in a step that never lands on a point, so every segment and the
    // wrap are read at many fractions; compare with the polyline evaluated in double.
    const Curve curve = makeCurve(EnvelopeType::Sine);
    const double step = 0.0013717;
    for (double t = 0.0; t < 5.0; t += step)
    {
        // The fractional part keeps i within 0..735, and (i + 1) % 736 turns point 736 into point
        // 0 for the wrap.
        const double phase = t - std::floor(t);
        const double x = phase * 736.0;
        const int i = static_cast<int>(x);
        const double f = x - i;
        const double expected = (1.0 - f) * curve->values[i] + f * curve->values[(i + 1) % 736];
        // 2e-5 allows for the phase being rounded to float before ReadAtPhase reads it.
        ASSERT_NEAR(ReadAtPhase(curve.get(), static_cast<float>(phase)), expected, 2e-5)
            << "phase " << phase;
    }
}
