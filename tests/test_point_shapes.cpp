// The curve menu on a points lane: its lined shapes as points, and each transform on the
// points against the table transform of the same name on the rendered table.
#include "CurveEditing.h"
#include "EnvelopeModel.h"
#include "PointCurve.h"
#include "PointShapes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using PointCurve::Curve;
using PointCurve::Point;
using Shape = CurveEditing::Shape;

namespace
{
constexpr int kCount = kEnvelopePointCount;
// One ulp of the values nearest 1, the coarsest a value of 0..1 rounds to.
constexpr float kUlp = FLT_EPSILON;

CurveEditing::Points rendered(const Curve& c)
{
    CurveEditing::Points table(static_cast<size_t>(kCount));
    PointCurve::Render(c, table.data(), kCount);
    return table;
}

CurveEditing::Grid gridOf(int cells)
{
    return cells > 0 ? CurveEditing::Grid{cells, 1.0f / static_cast<float>(cells)}
                     : CurveEditing::Grid{};
}

// The largest difference between two tables, and where.
struct Difference
{
    float most = 0.0f;
    int at = -1;
};

Difference compare(const CurveEditing::Points& a, const CurveEditing::Points& b)
{
    Difference d;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const float e = std::fabs(a[i] - b[i]);
        if (!(e <= d.most))
        {
            d.most = e;
            d.at = static_cast<int>(i);
        }
    }
    return d;
}

// Curves that reach every path of the transforms: lined shapes, bends both ways, steps in
// the middle, at the loop's ends and on table points, several points at one place, a wrap
// segment over the loop's start and one point alone.
//
// A moved point's position rounds to a float, and so does the table position it is read
// against; on a steep bent segment that moves a value by the slope times that rounding,
// some ulps (a ramp over 1/20 of the loop, halved, about 1.3e-6). The lined shapes, their
// corners on the grid, stay within an ulp.
constexpr float kBentWithin = 4e-6f;

struct Named
{
    std::string name;
    Curve curve;
    float within = kBentWithin;
};

std::vector<Named> fixtures()
{
    std::vector<Named> all;
    for (Shape s : {Shape::RampUp, Shape::RampDown, Shape::Triangle, Shape::Square, Shape::Pulse,
                    Shape::Stairs4, Shape::Stairs8, Shape::Half})
        all.push_back(
            {"shape " + std::to_string(static_cast<int>(s)), *PointShapes::ShapeCurve(s)});
    all.push_back(
        {"bent, wrapping over the start",
         PointCurve::CurveOf({{0.1f, 0.2f, 0.7f}, {0.4f, 0.9f, -0.5f}, {0.8f, 0.3f, 0.4f}})});
    all.push_back({"bent with a step inside", PointCurve::CurveOf({{0.0f, 0.0f, 0.8f},
                                                                   {0.3125f, 1.0f, 0.0f},
                                                                   {0.3125f, 0.25f, -1.0f},
                                                                   {0.7f, 0.6f, 0.3f}})});
    all.push_back(
        {"steps at both ends",
         PointCurve::CurveOf({{0.0f, 0.9f, 0.5f}, {0.6f, 0.1f, 0.0f}, {1.0f, 0.4f, 0.0f}})});
    all.push_back(
        {"a step at the start",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.0f, 0.8f, -0.6f}, {0.5f, 0.5f, 0.2f}})});
    all.push_back(
        {"a step at the end",
         PointCurve::CurveOf({{0.25f, 0.5f, 0.3f}, {1.0f, 0.1f, 0.0f}, {1.0f, 0.7f, -0.4f}})});
    all.push_back({"three points at one place", PointCurve::CurveOf({{0.125f, 0.0f, 0.0f},
                                                                     {0.5f, 0.3f, 0.0f},
                                                                     {0.5f, 1.0f, 0.0f},
                                                                     {0.5f, 0.6f, 0.5f},
                                                                     {0.875f, 0.2f, 0.0f}})});
    // Steps where a factory pattern puts them, on table points that are no grid fraction.
    const auto table = [](int i) { return PointCurve::TablePosition(i, kCount); };
    all.push_back({"steps on table points", PointCurve::CurveOf({{0.0f, 1.0f, 0.0f},
                                                                 {table(28), 1.0f, 0.0f},
                                                                 {table(28), 0.0f, 0.0f},
                                                                 {table(122), 0.0f, 0.0f},
                                                                 {table(122), 1.0f, 0.0f},
                                                                 {table(207), 1.0f, 0.0f},
                                                                 {table(207), 0.0f, 0.0f},
                                                                 {table(613), 0.0f, 0.0f},
                                                                 {table(613), 1.0f, 0.0f},
                                                                 {table(701), 1.0f, 0.0f},
                                                                 {table(701), 0.0f, 0.0f}})});
    all.push_back(
        {"off the grid", PointCurve::CurveOf({{0.0371f, 0.33f, -0.2f}, {0.6113f, 0.71f, 0.9f}})});
    all.push_back({"one point", PointCurve::CurveOf({{0.3f, 0.4f, 0.5f}})});
    return all;
}
} // namespace

TEST(PointShapes, LinedShapesRenderTheTablesTheMenuDraws)
{
    struct Case
    {
        Shape shape;
        // 0: bit for bit. The ramps' and the triangle's formulas round unlike a line.
        float within;
    };
    const Case cases[] = {
        {Shape::Zero, 0.0f},    {Shape::Half, 0.0f},     {Shape::Full, 0.0f},
        {Shape::RampUp, kUlp},  {Shape::RampDown, kUlp}, {Shape::Triangle, kUlp},
        {Shape::Square, 0.0f},  {Shape::Pulse, 0.0f},    {Shape::Stairs4, 0.0f},
        {Shape::Stairs8, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.shape));
        const auto points = PointShapes::ShapeCurve(c.shape);
        ASSERT_TRUE(points.has_value());
        EXPECT_TRUE(PointCurve::IsValid(*points));
        const auto d =
            compare(rendered(*points), CurveEditing::ShapePoints(c.shape, kCount, {}, 0));
        EXPECT_LE(d.most, c.within) << "at table point " << d.at;
    }
    for (Shape curved : {Shape::Sine, Shape::ExpRise, Shape::ExpFall, Shape::SCurve, Shape::Pump,
                         Shape::RandomSteps})
        EXPECT_FALSE(PointShapes::ShapeCurve(curved).has_value()) << static_cast<int>(curved);
}

TEST(PointShapes, EachTransformRendersTheTableTransformOfTheRenderedTable)
{
    struct Transform
    {
        std::string name;
        std::function<std::optional<Curve>(const Curve&)> onPoints;
        std::function<CurveEditing::Points(CurveEditing::Points)> onTable;
    };
    std::vector<Transform> transforms = {
        {"Invert", [](const Curve& c) { return PointShapes::Invert(c); }, CurveEditing::Invert},
        {"Reverse", PointShapes::Reverse, CurveEditing::Reverse},
        {"RepeatTwice", PointShapes::RepeatTwice, CurveEditing::RepeatTwice},
    };
    // The grids whose cells are whole numbers of table points, where both move alike.
    for (int cells : {0, 32, 16, 8, 4})
        for (int direction : {1, -1})
            transforms.push_back(
                {"Shift " + std::to_string(direction) + " on " + std::to_string(cells) + " cells",
                 [=](const Curve& c) { return PointShapes::Shift(c, gridOf(cells), direction); },
                 [=](CurveEditing::Points t)
                 { return CurveEditing::Shift(std::move(t), gridOf(cells), direction); }});

    for (const Named& f : fixtures())
        for (const Transform& t : transforms)
        {
            SCOPED_TRACE(f.name + ", " + t.name);
            const auto result = t.onPoints(f.curve);
            ASSERT_TRUE(result.has_value());
            ASSERT_TRUE(PointCurve::IsValid(*result));
            const auto d = compare(rendered(*result), t.onTable(rendered(f.curve)));
            EXPECT_LE(d.most, f.within) << "at table point " << d.at;
        }
}

TEST(PointShapes, TransformsUndoneByTheirOppositeRenderTheCurveAgain)
{
    for (const Named& f : fixtures())
    {
        SCOPED_TRACE(f.name);
        const auto table = rendered(f.curve);
        const auto twice = PointShapes::Reverse(*PointShapes::Reverse(f.curve));
        ASSERT_TRUE(twice.has_value());
        EXPECT_LE(compare(rendered(*twice), table).most, f.within) << "reversed twice";
        EXPECT_LE(compare(rendered(PointShapes::Invert(PointShapes::Invert(f.curve))), table).most,
                  f.within)
            << "inverted twice";
        // On grids whose cells are no whole number of table points a position moved there
        // and back can round an ulp away, off the table point a step sat on.
        for (int cells : {0, 32, 8, 4})
        {
            const auto grid = gridOf(cells);
            const Curve back = PointShapes::Shift(PointShapes::Shift(f.curve, grid, 1), grid, -1);
            EXPECT_LE(compare(rendered(back), table).most, f.within) << "shifted on " << cells;
        }
    }
}

TEST(PointShapes, ShiftMovesPointsByExactlyACellAndKeepsStepsAtTheLoopsEnds)
{
    // On 12 cells the table moves by 61 of its 736 points; the points stay on the grid.
    const float twelfth = 1.0f / 12.0f;
    const Curve onGrid = PointCurve::CurveOf(
        {{0.0f, 0.0f, 0.0f}, {5.0f * twelfth, 1.0f, 0.0f}, {0.95f, 0.5f, 0.0f}});
    const Curve later = PointShapes::Shift(onGrid, gridOf(12), 1);
    ASSERT_EQ(later.count, 3);
    EXPECT_EQ(later.points[0].position, (0.95f - 1.0f) + twelfth) << "comes round";
    EXPECT_EQ(later.points[0].value, 0.5f);
    EXPECT_EQ(later.points[1].position, twelfth);
    EXPECT_FLOAT_EQ(later.points[2].position, 6.0f * twelfth);

    // A point landing on the loop's end stays there: the square's step at its end moves to
    // 1/16 whole, with its two points in the order that keeps it a step down.
    const Curve square = *PointShapes::ShapeCurve(Shape::Square);
    const Curve shifted = PointShapes::Shift(square, {}, 1);
    ASSERT_EQ(shifted.count, 4);
    EXPECT_EQ(shifted.points[0].position, 0.0625f);
    EXPECT_EQ(shifted.points[0].value, 0.0f);
    EXPECT_EQ(shifted.points[1].position, 0.0625f);
    EXPECT_EQ(shifted.points[1].value, 1.0f);
    const Curve back = PointShapes::Shift(PointShapes::Shift(square, {}, -1), {}, 1);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(back.points[static_cast<size_t>(k)].position,
                  square.points[static_cast<size_t>(k)].position);
        EXPECT_EQ(back.points[static_cast<size_t>(k)].value,
                  square.points[static_cast<size_t>(k)].value);
    }
}

TEST(PointShapes, ShiftKeepsEveryCurveInOrderOnEveryGrid)
{
    // Points at both ends of the loop (a ramp's, a square's) come round past each other on
    // the grids whose cell is no whole number of table points, where a sum past the end
    // rounds: the shifted curve must still be one the model takes.
    for (const Named& f : fixtures())
        for (int cells : {0, 32, 24, 16, 12, 8, 6, 4})
            for (int direction : {1, -1})
            {
                const Curve shifted = PointShapes::Shift(f.curve, gridOf(cells), direction);
                EXPECT_TRUE(PointCurve::IsValid(shifted))
                    << f.name << ", " << cells << " cells, direction " << direction;
            }
}

TEST(PointShapes, ReverseAndRepeatTwiceRefuseWhatNeedsMoreThanTheMostPoints)
{
    // n straight points spread over the loop, none at its ends.
    const auto spread = [](int n)
    {
        Curve c;
        c.count = n;
        for (int k = 0; k < n; ++k)
            c.points[static_cast<size_t>(k)] =
                Point{(static_cast<float>(k) + 0.5f) / static_cast<float>(n),
                      static_cast<float>(k % 3) / 2.0f, 0.0f};
        return c;
    };
    const auto half = PointShapes::RepeatTwice(spread(128));
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->count, 256);
    EXPECT_FALSE(PointShapes::RepeatTwice(spread(129)).has_value());

    // Corners where the copies meet are kept once: the triangle twice has five corners.
    const auto triangles = PointShapes::RepeatTwice(*PointShapes::ShapeCurve(Shape::Triangle));
    ASSERT_TRUE(triangles.has_value());
    EXPECT_EQ(triangles->count, 5);

    // A step at the loop's start needs two more points once reversed: the start's own, and
    // one where the wrap segment now begins.
    EXPECT_EQ(PointShapes::Reverse(spread(255))->count, 255);
    Curve stepped = spread(255);
    stepped.points[0] = Point{0.0f, 0.0f, 0.0f};
    stepped.points[1] = Point{0.0f, 1.0f, 0.0f};
    EXPECT_FALSE(PointShapes::Reverse(stepped).has_value());
    stepped.count = 254;
    const auto reversed = PointShapes::Reverse(stepped);
    ASSERT_TRUE(reversed.has_value());
    EXPECT_EQ(reversed->count, 256);
}
