// The editing operations on a curve, on curves small enough to read: 8 points drawn over
// an area 8 pixels wide, one pixel per point, all starting at 0.5.
#include "CurveEditing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct CurveDeleter
{
    // Lets unique_ptr free each envelope through DestroyEnvelopeData.
    void operator()(EnvelopeModel::EnvelopeData* c) const { EnvelopeModel::DestroyEnvelopeData(c); }
};
using Curve = std::unique_ptr<EnvelopeModel::EnvelopeData, CurveDeleter>;

Curve halfCurve(int points = 8)
{
    // All points of a Half envelope start at 0.5, as the untouched points in every expectation
    // below show.
    return Curve(EnvelopeModel::CreateEnvelopeData(points, EnvelopeModel::EnvelopeType::Half));
}

std::vector<float> pointsOf(const EnvelopeModel::EnvelopeData& c)
{
    // Copies exactly count values, for exact vector comparison.
    return std::vector<float>(c.values, c.values + c.count);
}

void expectPoints(const EnvelopeModel::EnvelopeData& c, const std::vector<float>& expected,
                  const std::string& name)
{
    // A count mismatch stops only this helper, so no out-of-range values are read.
    ASSERT_EQ(static_cast<size_t>(c.count), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(c.values[i], expected[i], 1e-6f) << name << ", point " << i;
}
} // namespace

TEST(CurveEditing, PointIndexIsTheNearestPointWithinTheCurve)
{
    const Curve c = halfCurve();
    struct Case
    {
        float position;
        int expected;
    };
    // With 8 points the position rounds to the nearest index, half up (2.49 → 2, 2.5 → 3), and is
    // held to 0..7. Infinities go to the nearer end and NaN gives 0.
    for (const Case k : {Case{0.0f, 0}, Case{2.49f, 2}, Case{2.5f, 3}, Case{7.4f, 7}, Case{9.0f, 7},
                         Case{-3.0f, 0}, Case{INFINITY, 7}, Case{-INFINITY, 0}, Case{NAN, 0}})
        EXPECT_EQ(CurveEditing::PointIndex(c.get(), k.position), k.expected)
            << "position " << k.position;
}

TEST(CurveEditing, PressesAndCells)
{
    struct Case
    {
        const char* name;
        // Otherwise the grid is that many cells, each 1/cells of the loop wide.
        int cells; // 0: a press without a grid
        int x;
        float value;
        bool wrote;
        std::vector<float> expected;
    };
    // With 8 points over 8 pixels, x is the point index. A cell of four spans two points, so x 5
    // falls in the cell of points 4 and 5. Past the right edge only point 7 is written, not the
    // whole last cell. A 32-cell grid gives cells a quarter point wide, so FillCell returns false
    // and writes nothing.
    const Case cases[] = {
        {"press writes the point under x",
         0,
         3,
         1.0f,
         true,
         {0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"values above 1 are held at 1",
         0,
         0,
         1.7f,
         true,
         {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"values below 0 are held at 0",
         0,
         7,
         -0.2f,
         true,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}},
        {"a cell of four fills both its points",
         4,
         5,
         0.25f,
         true,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.5f, 0.5f}},
        {"the first cell", 4, 0, 0.0f, true, {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"past the right edge the last point",
         4,
         8,
         1.0f,
         true,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f}},
        {"cells narrower than a point hold none",
         32,
         1,
         1.0f,
         false,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& k : cases)
    {
        const Curve c = halfCurve();
        // DrawPoint's result is not checked, so wrote stays true for the press cases.
        bool wrote = true;
        if (k.cells == 0)
            CurveEditing::DrawPoint(c.get(), 8.0f, k.x, k.value);
        else
            wrote = CurveEditing::FillCell(c.get(), 8.0f, {k.cells, 1.0f / k.cells}, k.x, k.value);
        EXPECT_EQ(wrote, k.wrote) << k.name;
        expectPoints(*c, k.expected, k.name);
    }
}

TEST(CurveEditing, LinesWriteEveryPointFromTheLastEventUpToThisOne)
{
    // A drag from x0 to x1 writes the straight line at x0, x0 + 0.9, ... short of x1 (the
    // next event writes on from x1); heights run from the top (0) to the bottom (1).
    struct Case
    {
        const char* name;
        int fromX;
        float fromHeight;
        int x;
        float height;
        std::vector<float> expected;
    };
    // Values are 1 − height. In the first case the positions 0, 0.9, ..., 6.3 round to points, so
    // 4.5 writes point 5 and 5.4 then overwrites it: 1 − 5.4/7 = 0.228571. 7.2 would reach x1, so
    // point 7 stays 0.5. The second case steps down from 6 by 0.9 to 2.4, leaving points 0 and 1
    // untouched.
    const Case cases[] = {
        {"rising to the right",
         0,
         0.0f,
         7,
         1.0f,
         {1.0f, 0.871428f, 0.742857f, 0.614286f, 0.485714f, 0.228571f, 0.1f, 0.5f}},
        {"falling to the left",
         6,
         1.0f,
         2,
         0.2f,
         {0.5f, 0.5f, 0.72f, 0.54f, 0.36f, 0.18f, 0.0f, 0.5f}},
        {"no move writes the one point",
         4,
         0.9f,
         4,
         0.25f,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& k : cases)
    {
        const Curve c = halfCurve();
        EXPECT_TRUE(CurveEditing::DrawLine(c.get(), 8.0f, k.fromX, k.fromHeight, k.x, k.height))
            << k.name;
        expectPoints(*c, k.expected, k.name);
    }
    const Curve c = halfCurve();
    // An area 0 wide returns false and leaves every point at 0.5.
    EXPECT_FALSE(CurveEditing::DrawLine(c.get(), 0.0f, 0, 0.0f, 5, 1.0f)) << "an area of no width";
    expectPoints(*c, std::vector<float>(8, 0.5f), "an area of no width");
}

TEST(CurveEditing, NudgesMoveABellAndStayWithinZeroToOne)
{
    // Radius 2 around x = 4: the bell's weights at the points 3, 4 and 5 are
    // (0.5 sin(pi/4))^3, 1/8 and again (0.5 sin(3pi/4))^3; its edges weigh 0.
    const float side = 0.0441942f;
    struct Case
    {
        const char* name;
        int x;
        float movement;
        std::vector<float> expected;
    };
    // A negative movement raises the curve, by movement × weight: 0.8 × 1/8 lifts point 4 to 0.6.
    // At −8 the centre 1.5 is held at 1, while the sides reach 0.5 + 8 × 0.0441942 = 0.853553. At
    // x 0 the left half of the bell falls outside and is dropped.
    const Case cases[] = {
        {"up in the middle",
         4,
         -0.8f,
         {0.5f, 0.5f, 0.5f, 0.5f + 0.8f * side, 0.6f, 0.5f + 0.8f * side, 0.5f, 0.5f}},
        {"down",
         4,
         0.8f,
         {0.5f, 0.5f, 0.5f, 0.5f - 0.8f * side, 0.4f, 0.5f - 0.8f * side, 0.5f, 0.5f}},
        {"held at 1", 4, -8.0f, {0.5f, 0.5f, 0.5f, 0.853553f, 1.0f, 0.853553f, 0.5f, 0.5f}},
        {"only the half inside the left edge",
         0,
         -0.8f,
         {0.6f, 0.5f + 0.8f * side, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& k : cases)
    {
        const Curve c = halfCurve();
        EXPECT_TRUE(CurveEditing::Nudge(c.get(), 8.0f, 2.0f, k.x, k.movement)) << k.name;
        expectPoints(*c, k.expected, k.name);
    }
    const Curve c = halfCurve();
    // Radius 2 around x 12 covers 10..14, which holds none of the 8 points, so Nudge returns
    // false.
    EXPECT_FALSE(CurveEditing::Nudge(c.get(), 8.0f, 2.0f, 12, -0.5f)) << "wholly past the edge";
    EXPECT_EQ(pointsOf(*c), std::vector<float>(8, 0.5f));
}

namespace
{
using CurveEditing::Points;
using CurveEditing::Shape;

void expectNear(const Points& actual, const Points& expected, const std::string& name)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << name << ", point " << i;
}
} // namespace

TEST(CurveShapes, TheMenuShapesOnEightPoints)
{
    struct Case
    {
        Shape shape;
        const char* name;
        Points expected;
    };
    const float third = 1.0f / 3.0f, seventh = 1.0f / 7.0f;
    // On 8 points the triangle peaks at point 4 and ends at 0.25, one step short of 0. Square is
    // high for the first half and pulse for the first quarter. Stairs of four give two points per
    // level, in thirds. The S-curve values equal 0.5 − 0.5 cos(πi/8).
    const Case cases[] = {
        {Shape::Triangle, "triangle", {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f}},
        {Shape::Square, "square", {1, 1, 1, 1, 0, 0, 0, 0}},
        {Shape::Pulse, "pulse", {1, 1, 0, 0, 0, 0, 0, 0}},
        {Shape::Stairs4, "stairs of four", {0, 0, third, third, 2 * third, 2 * third, 1, 1}},
        {Shape::Stairs8,
         "stairs of eight",
         {0, seventh, 2 * seventh, 3 * seventh, 4 * seventh, 5 * seventh, 6 * seventh, 1}},
        {Shape::SCurve,
         "S-curve",
         {0, 0.0380602f, 0.146447f, 0.308658f, 0.5f, 0.691342f, 0.853553f, 0.96194f}},
    };
    for (const Case& c : cases)
        expectNear(CurveEditing::ShapePoints(c.shape, 8, {}, 0), c.expected, c.name);
}

TEST(CurveShapes, CurvedShapesRunTheWayTheirNamesSay)
{
    // Rise: from 0, always rising, below the straight ramp (slow start). Fall: from 1,
    // always falling, below the straight ramp down (fast drop). Pump: from 0, always
    // rising, above the straight ramp and most of the way back by mid-loop.
    struct Case
    {
        Shape shape;
        const char* name;
        float first;
        bool rising;
        bool aboveRamp;
    };
    for (const Case c : {Case{Shape::ExpRise, "exponential rise", 0.0f, true, false},
                         Case{Shape::ExpFall, "exponential fall", 1.0f, false, false},
                         Case{Shape::Pump, "pump", 0.0f, true, true}})
    {
        const Points p = CurveEditing::ShapePoints(c.shape, 736, {}, 0);
        EXPECT_NEAR(p[0], c.first, 1e-6f) << c.name;
        for (size_t i = 1; i < p.size(); ++i)
        {
            ASSERT_TRUE(c.rising ? p[i] > p[i - 1] : p[i] < p[i - 1]) << c.name << ", " << i;
            const float t = static_cast<float>(i) / 736.0f;
            const float ramp = c.rising ? t : 1.0f - t;
            ASSERT_TRUE(c.aboveRamp ? p[i] > ramp : p[i] < ramp) << c.name << ", " << i;
        }
    }
    // Point 368 of 736 is mid-loop, where the pump must already be above 0.9.
    EXPECT_GT(CurveEditing::ShapePoints(Shape::Pump, 736, {}, 0)[368], 0.9f);
}

TEST(CurveShapes, TheModelsOwnShapesAndSeededRandomSteps)
{
    for (const auto& [shape, type] :
         {std::pair{Shape::Zero, EnvelopeModel::EnvelopeType::Zero},
          std::pair{Shape::Half, EnvelopeModel::EnvelopeType::Half},
          std::pair{Shape::Full, EnvelopeModel::EnvelopeType::Full},
          std::pair{Shape::Sine, EnvelopeModel::EnvelopeType::Sine},
          std::pair{Shape::RampDown, EnvelopeModel::EnvelopeType::RampDown},
          std::pair{Shape::RampUp, EnvelopeModel::EnvelopeType::RampUp}})
    {
        const Curve model(EnvelopeModel::CreateEnvelopeData(736, type));
        // These six shapes must equal the envelope model's own data exactly, not just nearly.
        EXPECT_EQ(CurveEditing::ShapePoints(shape, 736, {}, 0), pointsOf(*model))
            << "the envelope model's shape " << static_cast<int>(type);
    }

    const CurveEditing::Grid eighths{8, 1.0f / 8.0f};
    const Points a = CurveEditing::ShapePoints(Shape::RandomSteps, 736, eighths, 42);
    EXPECT_EQ(a, CurveEditing::ShapePoints(Shape::RandomSteps, 736, eighths, 42))
        << "the same seed, the same steps";
    EXPECT_NE(a, CurveEditing::ShapePoints(Shape::RandomSteps, 736, eighths, 43));
    // An eight-cell grid over 736 points gives cells of 92 points, and each cell must hold the
    // value of its first point.
    for (int cell = 0; cell < 8; ++cell)
        for (int i = cell * 92; i < (cell + 1) * 92; ++i)
            ASSERT_EQ(a[static_cast<size_t>(i)], a[static_cast<size_t>(cell * 92)])
                << "one level per grid cell, cell " << cell;
    for (float v : a)
        ASSERT_TRUE(v >= 0.0f && v < 1.0f);
}

TEST(CurveTransforms, OnARampOfEightPoints)
{
    const Points ramp{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    const CurveEditing::Grid quarters{4, 0.25f};
    struct Case
    {
        const char* name;
        Points actual;
        Points expected;
    };
    // Reverse keeps point 0 and mirrors the rest. A quarter cell is 2 of the 8 points, so a shift
    // moves the values two places with wrap-around. Repeat twice keeps every other point and plays
    // them twice. Quantise puts each cell's mean in both its points, e.g. (0 + 0.1)/2 = 0.05.
    const Case cases[] = {
        {"invert", CurveEditing::Invert(ramp), {1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f}},
        {"reverse keeps the loop start",
         CurveEditing::Reverse(ramp),
         {0, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}},
        {"shift right by a grid cell",
         CurveEditing::Shift(ramp, quarters, 1),
         {0.6f, 0.7f, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}},
        {"shift left by a grid cell",
         CurveEditing::Shift(ramp, quarters, -1),
         {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0, 0.1f}},
        {"repeat twice",
         CurveEditing::RepeatTwice(ramp),
         {0, 0.2f, 0.4f, 0.6f, 0, 0.2f, 0.4f, 0.6f}},
        {"quantise to the grid cells",
         CurveEditing::Quantise(ramp, quarters),
         {0.05f, 0.05f, 0.25f, 0.25f, 0.45f, 0.45f, 0.65f, 0.65f}},
    };
    for (const Case& c : cases)
        expectNear(c.actual, c.expected, c.name);

    // Without a grid a shift moves by a sixteenth of the loop.
    Points longer(32, 0.0f);
    longer[0] = 1.0f;
    // A sixteenth of 32 points is 2, so the 1 at point 0 moves to point 2.
    EXPECT_EQ(CurveEditing::Shift(longer, {}, 1)[2], 1.0f);
}

TEST(CurveTransforms, SmoothingSpreadsASpikeAndKeepsALevel)
{
    Points spike(32, 0.0f);
    spike[0] = 0.9f;
    const Points smoothed = CurveEditing::Smooth(spike);
    // The 0.9 spike spreads as 0.1 over the nine points from −4 to 4, wrapping around the loop
    // start, while point 5 stays 0; a constant curve stays unchanged.
    for (int i : {-4, -1, 0, 3, 4})
        EXPECT_NEAR(smoothed[static_cast<size_t>((i + 32) % 32)], 0.1f, 1e-6f)
            << "around the loop's start, point " << i;
    EXPECT_EQ(smoothed[5], 0.0f);
    EXPECT_EQ(CurveEditing::Smooth(Points(32, 0.25f)), Points(32, 0.25f));
}

TEST(CurveEditing, GridDragsFillTheCellUnderThePointerAndTheCellsCrossed)
{
    const CurveEditing::Grid quarters{4, 0.25f};
    struct Case
    {
        const char* name;
        int fromX;
        float fromValue;
        int x;
        float value;
        std::vector<float> expected;
    };
    const float third = 1.0f / 3.0f;
    // Cells are two points each: x 1 lies in cell 0 and x 7 in cell 3. The pointer's starting cell
    // is not written. The cells crossed take the value at their distance along the cells, so 1/3
    // at cell 1, 2/3 at cell 2 and 1 at cell 3. Any x past either edge is held to the end cell, so
    // a drag from 30 to 40 rewrites cell 3 with the new value.
    const Case cases[] = {
        {"right across three cells",
         1,
         0.0f,
         7,
         1.0f,
         {0.5f, 0.5f, third, third, 2 * third, 2 * third, 1, 1}},
        {"left across two cells",
         6,
         1.0f,
         1,
         0.0f,
         {0, 0, third, third, 2 * third, 2 * third, 0.5f, 0.5f}},
        {"within one cell", 4, 0.9f, 5, 0.1f, {0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.5f, 0.5f}},
        {"past the right edge the last cell",
         5,
         0.5f,
         40,
         1.0f,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1}},
        {"on and on past the right edge",
         30,
         0.5f,
         40,
         0.0f,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0}},
        {"on and on past the left edge",
         -3,
         0.5f,
         -9,
         1.0f,
         {1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& k : cases)
    {
        const Curve c = halfCurve();
        EXPECT_TRUE(
            CurveEditing::FillCells(c.get(), 8.0f, quarters, k.fromX, k.fromValue, k.x, k.value))
            << k.name;
        expectPoints(*c, k.expected, k.name);
    }
}
