// The points-curve model: the bend family, rendering into the engine's table (pinned
// against the shapes the table lanes already write), editing and simplifying.
#include "CurveEditing.h"
#include "EnvelopeModel.h"
#include "FactoryPresets.h"
#include "PointCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

using PointCurve::Curve;
using PointCurve::Point;
using PointCurve::Selection;

namespace
{
constexpr int kCount = kEnvelopePointCount;

std::vector<float> rendered(const Curve& c, int count = kCount)
{
    std::vector<float> table(static_cast<size_t>(count));
    PointCurve::Render(c, table.data(), count);
    return table;
}

Selection selectionOf(std::initializer_list<int> indices)
{
    Selection s;
    for (int k : indices)
        s.set(static_cast<size_t>(k));
    return s;
}

std::vector<float> positionsOf(const Curve& c)
{
    std::vector<float> out;
    for (int k = 0; k < c.count; ++k)
        out.push_back(c.points[static_cast<size_t>(k)].position);
    return out;
}

std::vector<float> valuesOf(const Curve& c)
{
    std::vector<float> out;
    for (int k = 0; k < c.count; ++k)
        out.push_back(c.points[static_cast<size_t>(k)].value);
    return out;
}
} // namespace

// ---- The bend family ----

TEST(PointCurveBend, FamilyValuesAlongASegment)
{
    // expm1(-6 b u) / expm1(-6 b), worked out independently to 7 places.
    struct Case
    {
        float bend;
        float at25, at50, at75;
    };
    for (const Case k :
         {Case{-1.0f, 0.0086517f, 0.0474259f, 0.2211997f},
          Case{-0.5f, 0.0585260f, 0.1824255f, 0.4447208f}, Case{0.0f, 0.25f, 0.5f, 0.75f},
          Case{0.5f, 0.5552792f, 0.8175745f, 0.9414740f},
          Case{1.0f, 0.7788003f, 0.9525741f, 0.9913483f}})
    {
        // A segment from 0 to 1 over the whole loop reads the family itself; one from 0.2
        // up to 0.6 over half the loop, scaled into that range.
        const Curve unit = PointCurve::CurveOf({{0.0f, 0.0f, k.bend}, {1.0f, 1.0f, 0.0f}});
        const Curve part = PointCurve::CurveOf({{0.25f, 0.2f, k.bend}, {0.75f, 0.6f, 0.0f}});
        const float expected[] = {k.at25, k.at50, k.at75};
        for (int q = 0; q < 3; ++q)
        {
            const float u = 0.25f * static_cast<float>(q + 1);
            const float tolerance = k.bend == 0.0f ? 0.0f : 1e-6f;
            EXPECT_NEAR(PointCurve::ValueAt(unit, u), expected[q], tolerance) << k.bend << " " << u;
            EXPECT_NEAR(PointCurve::ValueAt(part, 0.25f + 0.5f * u), 0.2f + 0.4f * expected[q],
                        tolerance + 1e-7f)
                << k.bend << " " << u;
        }
        // Both ends exactly: the start at its point, the end where the wrap segment meets
        // the first point one loop later.
        const Curve wrap = PointCurve::CurveOf({{0.0f, 0.7f, 0.0f}, {0.4f, 0.1f, k.bend}});
        EXPECT_EQ(PointCurve::ValueAt(wrap, 0.4f), 0.1f);
        EXPECT_EQ(PointCurve::ValueAt(wrap, 1.0f), 0.7f) << k.bend;
        EXPECT_EQ(PointCurve::Bend(0.0f, k.bend), 0.0f);
        EXPECT_EQ(PointCurve::Bend(1.0f, k.bend), 1.0f);
    }
}

TEST(PointCurveBend, StaysWithinItsEndsIsSmoothAndTurnsHalfRoundWhenNegated)
{
    for (float bend = -1.0f; bend <= 1.0f; bend += 0.125f)
    {
        float previous = 0.0f;
        for (int i = 0; i <= 1000; ++i)
        {
            const float u = static_cast<float>(i) / 1000.0f;
            const float f = PointCurve::Bend(u, bend);
            ASSERT_GE(f, previous) << bend << " " << u; // never turns back
            ASSERT_LE(f, 1.0f);
            previous = f;
            EXPECT_NEAR(PointCurve::Bend(u, -bend), 1.0f - PointCurve::Bend(1.0f - u, bend), 2e-7f);
        }
    }
    // Falling segments stay inside their two values too, at every bend.
    for (float bend : {-1.0f, -0.3f, 0.7f, 1.0f})
    {
        const auto table = rendered(PointCurve::CurveOf({{0.0f, 0.9f, bend}, {1.0f, 0.35f, 0.0f}}));
        for (float v : table)
            ASSERT_TRUE(v <= 0.9f && v >= 0.35f) << bend << " " << v;
    }
    // Near straight, the family meets the line: no jump as a drag passes bend 0.
    for (float u : {0.1f, 0.5f, 0.9f})
    {
        EXPECT_NEAR(PointCurve::Bend(u, 1e-4f), u, 1e-4f);
        EXPECT_NEAR(PointCurve::Bend(u, -1e-4f), u, 1e-4f);
        EXPECT_GT(PointCurve::Bend(u, 1e-4f), PointCurve::Bend(u, -1e-4f));
    }
    // Out-of-range and NaN bends read as the nearest allowed one and as straight.
    EXPECT_EQ(PointCurve::Bend(0.3f, 5.0f), PointCurve::Bend(0.3f, 1.0f));
    EXPECT_EQ(PointCurve::Bend(0.3f, NAN), 0.3f);
}

// ---- Rendering into the table ----

TEST(PointCurveRender, TablePointIIsWhereTheEngineReadsIt)
{
    // The engine finds phase t at count * t, so at table point i's position it reads
    // point i: 736 * t rounds to i, or to a hair below it, a fraction within an ulp of 1.
    for (int i = 0; i < kCount; ++i)
    {
        const float t = PointCurve::TablePosition(i, kCount);
        ASSERT_EQ(t, static_cast<float>(i) / static_cast<float>(kCount));
        const auto at = EnvelopeModel::PositionAtPhase(kCount, t);
        ASSERT_NEAR(static_cast<float>(at.index) + at.fraction, static_cast<float>(i), 1e-4f) << i;
    }
    ASSERT_EQ(PointCurve::TablePosition(kCount / 2, kCount), 0.5f);
}

TEST(PointCurveRender, StraightShapesMatchTheTablesTheyAlreadyWrite)
{
    struct Case
    {
        CurveEditing::Shape shape;
        std::vector<Point> points;
        // 0: bit for bit. Otherwise the shape's formula rounds differently from a line
        // through its corners, and this bounds how far.
        float within;
    };
    using S = CurveEditing::Shape;
    const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
    std::vector<Point> stairs8;
    for (int k = 0; k < 8; ++k)
    {
        const float level = static_cast<float>(k) / 7.0f;
        stairs8.push_back({static_cast<float>(k) / 8.0f, level, 0.0f});
        stairs8.push_back({static_cast<float>(k + 1) / 8.0f, level, 0.0f});
    }
    const Case cases[] = {
        {S::Zero, {{0.0f, 0.0f, 0.0f}}, 0.0f},
        {S::Half, {{0.3f, 0.5f, 0.7f}}, 0.0f},
        {S::Full, {{0.0f, 1.0f, 0.0f}}, 0.0f},
        // The model's ramps multiply by a rounded 1/736, the table position divides: at
        // 172 of the 736 points the two differ by an ulp.
        {S::RampUp, {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}}, 6e-8f},
        {S::RampDown, {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, 6e-8f},
        // 1 - |2t - 1| works the rising half out from the peak, where 1 - 2t rounds to
        // the grid of values near 1; the line from 0 keeps 2t exactly. Half an ulp of
        // 0.5..1 at most; the falling half is exact.
        {S::Triangle, {{0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, 3e-8f},
        {S::Triangle, {{0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f}}, 3e-8f}, // falling as the wrap
        {S::Square,
         {{0.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
         0.0f},
        {S::Pulse,
         {{0.0f, 1.0f, 0.0f}, {0.25f, 1.0f, 0.0f}, {0.25f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
         0.0f},
        {S::Stairs4,
         {{0.0f, 0.0f, 0.0f},
          {0.25f, 0.0f, 0.0f},
          {0.25f, third, 0.0f},
          {0.5f, third, 0.0f},
          {0.5f, twoThirds, 0.0f},
          {0.75f, twoThirds, 0.0f},
          {0.75f, 1.0f, 0.0f},
          {1.0f, 1.0f, 0.0f}},
         0.0f},
        {S::Stairs8, stairs8, 0.0f},
    };
    for (const Case& k : cases)
    {
        Curve c;
        c.count = 0;
        for (const Point& p : k.points)
            c.points[static_cast<size_t>(c.count++)] = p;
        ASSERT_TRUE(PointCurve::IsValid(c));
        const auto shape = CurveEditing::ShapePoints(k.shape, kCount, {}, 0);
        const auto table = rendered(c);
        int differing = 0;
        for (int i = 0; i < kCount; ++i)
        {
            const float expected = shape[static_cast<size_t>(i)];
            const float got = table[static_cast<size_t>(i)];
            differing += got != expected ? 1 : 0;
            ASSERT_NEAR(got, expected, k.within) << static_cast<int>(k.shape) << " point " << i;
        }
        if (k.within == 0.0f)
        {
            EXPECT_EQ(differing, 0) << static_cast<int>(k.shape);
        }
    }
}

TEST(PointCurveRender, AStraightFreehandLineAtOnePixelPerPoint)
{
    // DrawLine over an area as wide as the table walks in 0.9-pixel steps and writes each
    // point the value at the step that last rounded to it, up to half a pixel away from
    // the point: a line between the same two ends matches within half a pixel's rise,
    // exactly at its start and exactly wherever the line is level.
    // The drawing works in heights from the top; its values are 1 - height, and so are
    // the points'.
    struct Case
    {
        int fromX;
        float fromHeight;
        int x;
        float height;
    };
    for (const Case k :
         {Case{100, 0.8f, 300, 0.1f}, Case{0, 0.0f, 735, 1.0f}, Case{400, 0.4f, 460, 0.4f},
          Case{500, 0.25f, 501, 0.75f}, Case{600, 0.3f, 420, 0.9f}})
    {
        std::vector<float> drawn(kCount, NAN);
        EnvelopeModel::EnvelopeData data{drawn.data(), kCount, {}};
        ASSERT_TRUE(CurveEditing::DrawLine(&data, static_cast<float>(kCount), k.fromX, k.fromHeight,
                                           k.x, k.height));
        const float fromValue = 1.0f - k.fromHeight, value = 1.0f - k.height;
        const int left = std::min(k.fromX, k.x), right = std::max(k.fromX, k.x);
        const float leftValue = k.fromX < k.x ? fromValue : value;
        const float rightValue = k.fromX < k.x ? value : fromValue;
        const Curve line =
            PointCurve::CurveOf({{PointCurve::TablePosition(left, kCount), leftValue, 0.0f},
                                 {PointCurve::TablePosition(right, kCount), rightValue, 0.0f}});
        const auto table = rendered(line);
        const float halfPixelRise =
            std::fabs(value - fromValue) / static_cast<float>(right - left) * 0.5f;
        EXPECT_EQ(table[static_cast<size_t>(k.fromX)], drawn[static_cast<size_t>(k.fromX)]);
        int written = 0;
        for (int i = left; i <= right; ++i)
        {
            if (std::isnan(drawn[static_cast<size_t>(i)]))
                continue;
            ++written;
            const float tolerance = value == fromValue ? 0.0f : halfPixelRise + 1e-6f;
            EXPECT_NEAR(table[static_cast<size_t>(i)], drawn[static_cast<size_t>(i)], tolerance)
                << k.fromX << " to " << k.x << ", point " << i;
        }
        EXPECT_GE(written, right - left) << k.fromX;
    }
}

TEST(PointCurveRender, StepsWrapSegmentsAndOnePoint)
{
    struct Case
    {
        const char* name;
        std::vector<Point> points;
        float position;
        float expected;
    };
    const std::vector<Point> step = {
        {0.0f, 0.2f, 0.0f}, {0.5f, 0.2f, 0.0f}, {0.5f, 0.8f, 0.0f}, {1.0f, 0.8f, 0.0f}};
    // The wrap segment from (0.75, 0) to (0.25, 1) one loop later: it crosses the loop's
    // end at 0.5 of its way.
    const std::vector<Point> wrap = {{0.25f, 1.0f, 0.0f}, {0.75f, 0.0f, 0.0f}};
    const std::vector<Point> stepAtStart = {
        {0.0f, 0.3f, 0.0f}, {0.0f, 0.6f, 0.0f}, {0.5f, 0.6f, 0.0f}};
    const Case cases[] = {
        {"one point is a constant", {{0.4f, 0.65f, 1.0f}}, 0.0f, 0.65f},
        {"one point is a constant", {{0.4f, 0.65f, 1.0f}}, 0.9f, 0.65f},
        {"before a step", step, 0.4999f, 0.2f},
        {"a step takes the later value at its position", step, 0.5f, 0.8f},
        {"a step at the loop's end: the end holds the last value", step, 1.0f, 0.8f},
        {"a step at the loop's end: the start takes the first", step, 0.0f, 0.2f},
        {"wrap segment before the loop's end", wrap, 0.875f, 0.25f},
        {"wrap segment at the loop's end", wrap, 1.0f, 0.5f},
        {"wrap segment at the loop's start", wrap, 0.0f, 0.5f},
        {"wrap segment after the loop's start", wrap, 0.125f, 0.75f},
        {"the first point of a wrap", wrap, 0.25f, 1.0f},
        {"a step at the start reads its later value", stepAtStart, 0.0f, 0.6f},
        {"and the wrap runs to its earlier one", stepAtStart, 0.75f, 0.45f},
    };
    for (const Case& k : cases)
    {
        Curve c;
        c.count = 0;
        for (const Point& p : k.points)
            c.points[static_cast<size_t>(c.count++)] = p;
        EXPECT_FLOAT_EQ(PointCurve::ValueAt(c, k.position), k.expected) << k.name;
    }
    // Render is ValueAt at every table position.
    const Curve bent =
        PointCurve::CurveOf({{0.1f, 0.3f, 0.8f}, {0.1f, 0.9f, -0.4f}, {0.6f, 0.0f, 0.5f}});
    const auto table = rendered(bent);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(table[static_cast<size_t>(i)],
                  PointCurve::ValueAt(bent, PointCurve::TablePosition(i, kCount)));
}

TEST(PointCurveRender, StepsOnEveryGridDivisionStartOnTheirTablePoint)
{
    // A level per cell, changing on each division j / cells: table point i takes cell k's
    // level exactly when k / cells <= i / count < (k + 1) / cells, which integers decide.
    for (int cells : {4, 6, 8, 12, 16, 24, 32})
    {
        Curve c;
        c.count = 0;
        const auto level = [&](int k)
        { return static_cast<float>((k * 7) % cells) / static_cast<float>(cells); };
        for (int k = 0; k < cells; ++k)
        {
            const float at = static_cast<float>(k) / static_cast<float>(cells);
            if (k > 0)
                c.points[static_cast<size_t>(c.count++)] = {at, level(k - 1), 0.0f};
            c.points[static_cast<size_t>(c.count++)] = {at, level(k), 0.0f};
        }
        c.points[static_cast<size_t>(c.count++)] = {1.0f, level(cells - 1), 0.0f};
        ASSERT_TRUE(PointCurve::IsValid(c));
        const auto table = rendered(c);
        for (int i = 0; i < kCount; ++i)
        {
            const int k = i * cells / kCount;
            ASSERT_EQ(table[static_cast<size_t>(i)], level(k)) << cells << " cells, point " << i;
        }
    }
}

// ---- Editing ----

TEST(PointCurveEditing, AddPointKeepsOrderAndTakesTheSplitSegmentsBend)
{
    const Curve start =
        PointCurve::CurveOf({{0.2f, 0.5f, 0.3f}, {0.5f, 0.1f, -0.6f}, {0.5f, 0.9f, 0.9f}});
    struct Case
    {
        const char* name;
        float position, value;
        int index;
        Point expected;
    };
    const Case cases[] = {
        {"between two points", 0.3f, 0.4f, 1, {0.3f, 0.4f, 0.3f}},
        {"after the points at its position", 0.5f, 0.2f, 3, {0.5f, 0.2f, 0.9f}},
        {"before the first: splits the wrap segment", 0.1f, 0.7f, 0, {0.1f, 0.7f, 0.9f}},
        {"after the last: splits the wrap segment", 0.8f, 0.7f, 3, {0.8f, 0.7f, 0.9f}},
        {"clamped into the loop and the range", 1.5f, -2.0f, 3, {1.0f, 0.0f, 0.9f}},
        {"NaN goes to 0", NAN, NAN, 0, {0.0f, 0.0f, 0.9f}},
    };
    for (const Case& k : cases)
    {
        Curve c = start;
        ASSERT_EQ(PointCurve::AddPoint(c, k.position, k.value), k.index) << k.name;
        ASSERT_EQ(c.count, 4);
        EXPECT_TRUE(PointCurve::IsValid(c)) << k.name;
        const Point& p = c.points[static_cast<size_t>(k.index)];
        EXPECT_EQ(p.position, k.expected.position) << k.name;
        EXPECT_EQ(p.value, k.expected.value) << k.name;
        EXPECT_EQ(p.bend, k.expected.bend) << k.name;
    }
    Curve full;
    while (PointCurve::AddPoint(full, 0.5f, 0.5f) >= 0)
        ;
    EXPECT_EQ(full.count, PointCurve::kMostPoints);
    EXPECT_EQ(PointCurve::AddPoint(full, 0.1f, 0.1f), -1);
    EXPECT_EQ(full.count, PointCurve::kMostPoints);
}

TEST(PointCurveEditing, MovePointStaysBetweenItsNeighboursAndSnaps)
{
    const Curve start =
        PointCurve::CurveOf({{0.1f, 0.5f, 0.0f}, {0.4f, 0.5f, 0.0f}, {0.6f, 0.5f, 0.0f}});
    struct Case
    {
        const char* name;
        int index;
        float position, value;
        int cells;
        float expectedPosition, expectedValue;
    };
    const Case cases[] = {
        {"free", 1, 0.45f, 0.8f, 0, 0.45f, 0.8f},
        {"stops at the next point (a step)", 1, 0.9f, 0.8f, 0, 0.6f, 0.8f},
        {"stops at the previous point", 1, 0.0f, 0.8f, 0, 0.1f, 0.8f},
        {"the first stops at the loop's start", 0, -0.3f, 1.5f, 0, 0.0f, 1.0f},
        {"the last stops at the loop's end", 2, 1.2f, -0.5f, 0, 1.0f, 0.0f},
        {"snaps to the nearest of 16 cells", 1, 0.33f, 0.2f, 16, 0.3125f, 0.2f},
        {"snaps to sixths exactly", 1, 0.35f, 0.2f, 6, 1.0f / 3.0f, 0.2f},
        {"snaps to the nearest quarter", 1, 0.58f, 0.2f, 4, 0.5f, 0.2f},
        {"a snap past a neighbour stops at it", 1, 0.8f, 0.2f, 2, 0.6f, 0.2f},
    };
    for (const Case& k : cases)
    {
        Curve c = start;
        PointCurve::MovePoint(c, k.index, k.position, k.value, k.cells);
        EXPECT_EQ(c.points[static_cast<size_t>(k.index)].position, k.expectedPosition) << k.name;
        EXPECT_EQ(c.points[static_cast<size_t>(k.index)].value, k.expectedValue) << k.name;
        EXPECT_TRUE(PointCurve::IsValid(c)) << k.name;
    }
    Curve c = start;
    PointCurve::MovePoint(c, 3, 0.2f, 0.2f);
    PointCurve::MovePoint(c, -1, 0.2f, 0.2f);
    EXPECT_EQ(positionsOf(c), positionsOf(start));
}

TEST(PointCurveEditing, BendsStraighteningAndDeleting)
{
    Curve c = PointCurve::CurveOf(
        {{0.0f, 0.1f, 0.0f}, {0.3f, 0.2f, 0.0f}, {0.6f, 0.3f, 0.0f}, {0.9f, 0.4f, 0.0f}});
    PointCurve::SetBend(c, 1, 3.0f);
    PointCurve::SetBend(c, 2, -0.25f);
    PointCurve::SetBend(c, 3, NAN);
    PointCurve::SetBend(c, 4, 0.5f); // past the last point: nothing
    EXPECT_EQ(c.points[1].bend, 1.0f);
    EXPECT_EQ(c.points[2].bend, -0.25f);
    EXPECT_EQ(c.points[3].bend, 0.0f);
    PointCurve::Straighten(c, selectionOf({1}));
    EXPECT_EQ(c.points[1].bend, 0.0f);
    EXPECT_EQ(c.points[2].bend, -0.25f);

    struct Case
    {
        const char* name;
        Selection selection;
        int deleted;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"some", selectionOf({0, 2}), 2, {0.2f, 0.4f}},
        {"none", Selection{}, 0, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"past the last point only", selectionOf({7}), 0, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"all: the first stays", selectionOf({0, 1, 2, 3}), 3, {0.1f}},
        {"all but one", selectionOf({0, 1, 3}), 3, {0.3f}},
    };
    for (const Case& k : cases)
    {
        Curve d = c;
        EXPECT_EQ(PointCurve::DeletePoints(d, k.selection), k.deleted) << k.name;
        EXPECT_EQ(valuesOf(d), k.values) << k.name;
        EXPECT_TRUE(PointCurve::IsValid(d)) << k.name;
    }
}

TEST(PointCurveEditing, MovingASelectionKeepsItsShapeOrderAndRange)
{
    const Curve start = PointCurve::CurveOf({{0.1f, 0.2f, 0.0f},
                                             {0.3f, 0.5f, 0.0f},
                                             {0.4f, 0.7f, 0.0f},
                                             {0.7f, 0.4f, 0.0f},
                                             {0.9f, 0.9f, 0.0f}});
    struct Case
    {
        const char* name;
        Selection selection;
        float dp, dv;
        std::vector<float> positions, values;
    };
    const Case cases[] = {
        {"free",
         selectionOf({1, 2}),
         0.1f,
         -0.1f,
         {0.1f, 0.4f, 0.5f, 0.7f, 0.9f},
         {0.2f, 0.4f, 0.6f, 0.4f, 0.9f}},
        {"stops on the next unselected point",
         selectionOf({1, 2}),
         0.5f,
         0.0f,
         {0.1f, 0.6f, 0.7f, 0.7f, 0.9f},
         {0.2f, 0.5f, 0.7f, 0.4f, 0.9f}},
        {"stops on the previous unselected point",
         selectionOf({1, 2}),
         -0.5f,
         0.0f,
         {0.1f, 0.1f, 0.2f, 0.7f, 0.9f},
         {0.2f, 0.5f, 0.7f, 0.4f, 0.9f}},
        {"the highest stops at 1, the others keep their distance",
         selectionOf({1, 2}),
         0.0f,
         0.5f,
         {0.1f, 0.3f, 0.4f, 0.7f, 0.9f},
         {0.2f, 0.8f, 1.0f, 0.4f, 0.9f}},
        {"the lowest stops at 0",
         selectionOf({0, 3}),
         0.0f,
         -0.5f,
         {0.1f, 0.3f, 0.4f, 0.7f, 0.9f},
         {0.0f, 0.5f, 0.7f, 0.2f, 0.9f}},
        {"the first stops at the loop's start",
         selectionOf({0}),
         -0.4f,
         0.0f,
         {0.0f, 0.3f, 0.4f, 0.7f, 0.9f},
         {0.2f, 0.5f, 0.7f, 0.4f, 0.9f}},
        {"the last stops at the loop's end",
         selectionOf({3, 4}),
         0.4f,
         0.0f,
         {0.1f, 0.3f, 0.4f, 0.8f, 1.0f},
         {0.2f, 0.5f, 0.7f, 0.4f, 0.9f}},
        {"apart: the tightest limit holds for all",
         selectionOf({0, 3}),
         0.3f,
         0.0f,
         {0.3f, 0.3f, 0.4f, 0.9f, 0.9f},
         {0.2f, 0.5f, 0.7f, 0.4f, 0.9f}},
    };
    for (const Case& k : cases)
    {
        Curve c = start;
        PointCurve::MoveSelection(c, k.selection, k.dp, k.dv);
        const auto positions = positionsOf(c), values = valuesOf(c);
        for (size_t i = 0; i < positions.size(); ++i)
        {
            EXPECT_NEAR(positions[i], k.positions[i], 1e-6f) << k.name << ", point " << i;
            EXPECT_NEAR(values[i], k.values[i], 1e-6f) << k.name << ", point " << i;
        }
        EXPECT_TRUE(PointCurve::IsValid(c)) << k.name;
    }
}

TEST(PointCurveEditing, RandomDragsNeverBreakTheCurve)
{
    // Rounding at the limits is where an order breaks by an ulp: drag random selections of
    // random curves hard against their neighbours and ends.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), move(-1.5f, 1.5f);
    for (int trial = 0; trial < 2000; ++trial)
    {
        Curve c;
        c.points[0] = {unit(random), unit(random), 0.0f};
        const int n = 1 + static_cast<int>(random() % 12);
        for (int k = 1; k < n; ++k)
            PointCurve::AddPoint(c, unit(random), unit(random));
        Selection s;
        for (int k = 0; k < n; ++k)
            s.set(static_cast<size_t>(k), random() % 2 == 0);
        PointCurve::MoveSelection(c, s, move(random), move(random));
        ASSERT_TRUE(PointCurve::IsValid(c)) << trial;
        PointCurve::ScaleSelection(c, s, move(random) * 3.0f);
        ASSERT_TRUE(PointCurve::IsValid(c)) << trial;
        PointCurve::MovePoint(c, static_cast<int>(random() % static_cast<unsigned>(n)),
                              move(random), move(random), static_cast<int>(random() % 33));
        ASSERT_TRUE(PointCurve::IsValid(c)) << trial;
    }
}

TEST(PointCurveEditing, ScalingASelectionAboutItsMiddle)
{
    const Curve start =
        PointCurve::CurveOf({{0.1f, 0.2f, 0.0f}, {0.3f, 0.4f, 0.0f}, {0.5f, 0.8f, 0.0f}});
    struct Case
    {
        float factor;
        std::vector<float> values;
    };
    // Points 0 and 2 are selected: their middle is 0.5.
    for (const Case& k : {Case{0.5f, {0.35f, 0.4f, 0.65f}}, Case{0.0f, {0.5f, 0.4f, 0.5f}},
                          Case{-1.0f, {0.8f, 0.4f, 0.2f}}, Case{3.0f, {0.0f, 0.4f, 1.0f}},
                          Case{NAN, {0.2f, 0.4f, 0.8f}}})
    {
        Curve c = start;
        PointCurve::ScaleSelection(c, selectionOf({0, 2}), k.factor);
        const auto values = valuesOf(c);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], k.values[i], 1e-6f) << k.factor << ", point " << i;
    }
}

TEST(PointCurveEditing, HitTesting)
{
    const Curve c = PointCurve::CurveOf(
        {{0.2f, 0.3f, 0.0f}, {0.5f, 0.1f, 0.0f}, {0.5f, 0.9f, 0.0f}, {0.8f, 0.6f, 0.0f}});
    struct Near
    {
        float position, value, radius;
        int expected;
    };
    for (const Near k :
         {Near{0.21f, 0.31f, 0.05f, 0}, Near{0.5f, 0.2f, 0.2f, 1}, Near{0.5f, 0.8f, 0.2f, 2},
          Near{0.3f, 0.3f, 0.05f, -1}, Near{0.8f, 0.6f, 0.0f, 3}, Near{0.8f, 0.6f, -1.0f, -1},
          Near{0.65f, 0.7f, 1.0f, 3}})
        EXPECT_EQ(PointCurve::NearestPoint(c, k.position, k.value, k.radius), k.expected)
            << k.position << ", " << k.value << " within " << k.radius;

    struct Under
    {
        float position;
        int segment;
    };
    for (const Under k :
         {Under{0.1f, 3}, Under{0.2f, 0}, Under{0.49f, 0}, Under{0.5f, 2}, Under{0.7f, 2},
          Under{0.8f, 3}, Under{0.95f, 3}, Under{-1.0f, 3}, Under{2.0f, 3}})
        EXPECT_EQ(PointCurve::SegmentAt(c, k.position), k.segment) << k.position;
}

// ---- Simplifying a table ----

namespace
{
constexpr float kMaxError = 1.0f / 1024.0f;

// Simplifies `table` and checks the points re-render it within the error; returns how
// many points it took.
int simplified(const std::vector<float>& table, const std::string& name, float maxError = kMaxError)
{
    const Curve c = PointCurve::Simplify(table.data(), static_cast<int>(table.size()), maxError);
    EXPECT_TRUE(PointCurve::IsValid(c)) << name;
    EXPECT_LE(PointCurve::MaxDeviation(c, table.data(), static_cast<int>(table.size())), maxError)
        << name;
    return c.count;
}
} // namespace

TEST(PointCurveSimplify, EveryShapeWithinTheError)
{
    using S = CurveEditing::Shape;
    // Lines and steps come back as their fewest points: corners and edges, nothing more.
    struct Case
    {
        S shape;
        int points; // 0: not pinned, only within the error
    };
    const Case cases[] = {
        {S::Zero, 1},     {S::Half, 1},    {S::Full, 1},     {S::Sine, 0},
        {S::RampDown, 2}, {S::RampUp, 2},  {S::Triangle, 2}, {S::Square, 4},
        {S::Pulse, 4},    {S::ExpRise, 0}, {S::ExpFall, 0},  {S::SCurve, 0},
        {S::Pump, 0},     {S::Stairs4, 8}, {S::Stairs8, 16}, {S::RandomSteps, 32},
    };
    for (const Case& k : cases)
    {
        const auto table = CurveEditing::ShapePoints(k.shape, kCount, {}, 99);
        const int points =
            simplified(table, CurveEditing::kShapeNames[static_cast<int>(k.shape)].name);
        std::printf("%-18s %3d points\n", CurveEditing::kShapeNames[static_cast<int>(k.shape)].name,
                    points);
        if (k.points > 0)
        {
            EXPECT_EQ(points, k.points) << static_cast<int>(k.shape);
        }
    }
    // Random steps on grids that do not divide the table: the edges fall between table
    // points and still come back as two points each.
    for (int cells : {6, 12, 24})
    {
        const auto table = CurveEditing::ShapePoints(S::RandomSteps, kCount,
                                                     {cells, 1.0f / static_cast<float>(cells)}, 5);
        EXPECT_EQ(simplified(table, "random steps"), 2 * cells) << cells;
    }
    // The square's points are the ones it is drawn by.
    const auto square = CurveEditing::ShapePoints(S::Square, kCount, {}, 0);
    const Curve c = PointCurve::Simplify(square.data(), kCount, kMaxError);
    EXPECT_EQ(positionsOf(c), (std::vector<float>{0.0f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(valuesOf(c), (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
}

TEST(PointCurveSimplify, FactoryPresetCurvesWithinTheError)
{
    auto contents = std::make_unique<StateRecord::Contents>();
    for (int p = 0; p < FactoryPresets::Count(); ++p)
    {
        const auto record = FactoryPresets::Record(p);
        StateRecord::Decode(record.data(), *contents);
        std::printf("%-28s", FactoryPresets::At(p).name);
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
        {
            const std::vector<float> table(contents->curves[t], contents->curves[t] + kCount);
            const int points = simplified(table, std::string(FactoryPresets::At(p).name) + " " +
                                                     std::to_string(t));
            EXPECT_LE(points, PointCurve::kMostPoints);
            std::printf(" %3d", points);
        }
        std::printf("\n");
    }
}

TEST(PointCurveSimplify, EdgeCases)
{
    // A bent curve's own table comes back within the error, and again as a table.
    const Curve bent = PointCurve::CurveOf(
        {{0.0f, 0.1f, 0.9f}, {0.3f, 0.8f, -0.6f}, {0.3f, 0.2f, 0.4f}, {0.7f, 1.0f, -1.0f}});
    const auto table = rendered(bent);
    EXPECT_LE(simplified(table, "bent, loose", 0.25f), simplified(table, "bent"));
    // Its edge, between table points 220 and 221, is still an edge at a loose error.
    const Curve loose = PointCurve::Simplify(table.data(), kCount, 0.25f);
    int edges = 0;
    for (int k = 1; k < loose.count; ++k)
        edges += loose.points[static_cast<size_t>(k)].position ==
                         loose.points[static_cast<size_t>(k - 1)].position
                     ? 1
                     : 0;
    EXPECT_EQ(edges, 1);
    EXPECT_EQ(PointCurve::ValueAt(loose, PointCurve::TablePosition(221, kCount)), table[221]);

    // Noise needs more than kMostPoints: the best kMostPoints, valid, closer than none.
    std::mt19937 random(3);
    std::vector<float> noise(kCount);
    for (float& v : noise)
        v = static_cast<float>(random() % 1000) / 999.0f;
    const Curve busy = PointCurve::Simplify(noise.data(), kCount, kMaxError);
    EXPECT_EQ(busy.count, PointCurve::kMostPoints);
    EXPECT_TRUE(PointCurve::IsValid(busy));
    EXPECT_LT(PointCurve::MaxDeviation(busy, noise.data(), kCount),
              PointCurve::MaxDeviation(PointCurve::Simplify(noise.data(), kCount, 1.0f),
                                       noise.data(), kCount));

    // Out-of-range values and a NaN come back clamped; a one-point table is a constant.
    std::vector<float> wild(kCount, 1.7f);
    wild[5] = NAN;
    const Curve clamped = PointCurve::Simplify(wild.data(), kCount, kMaxError);
    EXPECT_TRUE(PointCurve::IsValid(clamped));
    EXPECT_EQ(PointCurve::ValueAt(clamped, 0.5f), 1.0f);
    const float one = 0.4f;
    const Curve single = PointCurve::Simplify(&one, 1, kMaxError);
    EXPECT_EQ(single.count, 1);
    EXPECT_EQ(single.points[0].value, 0.4f);
    EXPECT_EQ(PointCurve::Simplify(nullptr, 0, kMaxError).count, 1);
}
