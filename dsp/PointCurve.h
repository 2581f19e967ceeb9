#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <initializer_list>

// A curve owned as points joined by bent segments, as plain data and plain functions: the
// editor only maps the mouse to these calls, and a lane owned this way renders its points
// into the table of kEnvelopePointCount values the engine reads (EnvelopeModel).
//
// Positions run over the loop from 0 to 1 and values from 0 to 1. Points are kept in
// position order; two points may share a position, which makes an explicit step (the
// segment between them has no width, and at that position the curve already takes the
// later point's value). The segment from the last point to the first crosses the loop's
// end (the wrap segment) and bends by the last point's bend; a last point at 1 with a
// first point at 0 makes the wrap segment a step at the loop's end. One point is a
// constant.
//
// Everything here except Simplify works on the fixed-size Curve in place and never
// allocates, so the editor may call it under the processor's callback lock.
namespace PointCurve
{

constexpr int kMostPoints = 256;

struct Point
{
    float position; // 0..1 in the loop
    float value;    // 0..1
    float bend;     // -1..1, of the segment that starts here: 0 straight, > 0 eases out
};

struct Curve
{
    std::array<Point, kMostPoints> points{};
    int count = 1; // 1..kMostPoints; points past `count` mean nothing
};

// A set of point indices (the editor's selection).
using Selection = std::bitset<kMostPoints>;

// A curve of `points` (in position order), the first kMostPoints of them: how code, the
// tests and a list kept elsewhere (the undo history) make one.
Curve CurveOf(const Point* points, size_t count) noexcept;
inline Curve CurveOf(std::initializer_list<Point> points) noexcept
{
    return CurveOf(points.begin(), points.size());
}

// The bend family: the fraction of a segment's change reached at `u` (0..1) along it,
//     f(u) = expm1(a u) / expm1(a),  a = -kBendSteepness * bend,
// exactly u at bend 0. Positive bends ease out (fast start, slow end), negative ones ease
// in, and bend -b is bend b turned half round, so reversing a segment only negates its
// bend. f runs from exactly 0 to exactly 1 and never leaves that range. Unlike a power
// curve u^k, whose slope at one end becomes infinite, both ends keep a finite slope, so a
// strong bend never turns into a click.
//
// At full bend a segment covers 95 % of its change in its first half: a pluck or a duck's
// recovery, with its tail still audible.
constexpr double kBendSteepness = 6.0;
float Bend(float u, float bend) noexcept;

// Where table point i of `count` sits in the loop: i / count, rounded once, the phase at
// which the engine reads that point alone (EnvelopeModel::PositionAtPhase).
inline float TablePosition(int i, int count) noexcept
{
    return static_cast<float>(i) / static_cast<float>(count);
}

// Writes `count` table values, value i being ValueAt(curve, TablePosition(i, count)).
void Render(const Curve& curve, float* table, int count) noexcept;

// The curve's value at `position` (clamped to 0..1); at 1, the value the loop ends on.
float ValueAt(const Curve& curve, float position) noexcept;

// The point that starts the segment under `position`: the last point at or before it, or
// the last point (the wrap segment) before the first point.
int SegmentAt(const Curve& curve, float position) noexcept;

// The point nearest (position, value) within `radius`, distances in the curve's own units
// on both axes; -1 when none is that near.
int NearestPoint(const Curve& curve, float position, float value, float radius) noexcept;

// The largest |curve - table| over the table's points.
float MaxDeviation(const Curve& curve, const float* table, int count) noexcept;

// True when the curve keeps every rule above: 1..kMostPoints points in position order,
// positions and values within 0..1, bends within -1..1.
bool IsValid(const Curve& curve) noexcept;

// Editing. Indices out of range change nothing.

// Adds a point at (position, value), both clamped to 0..1, after any points at that
// position. It takes the bend of the segment it splits. Returns its index, or -1 (nothing
// added) when the curve already holds kMostPoints.
int AddPoint(Curve& curve, float position, float value) noexcept;

// Moves point `index` to (position, value). With `gridCells` > 0 the position snaps to the
// nearest of the grid's divisions first; it then stays between its neighbours' positions
// and within 0..1, and the value within 0..1.
void MovePoint(Curve& curve, int index, float position, float value, int gridCells = 0) noexcept;

// Sets the bend of the segment that starts at point `index`, clamped to -1..1.
void SetBend(Curve& curve, int index, float bend) noexcept;

// Every selected point's segment becomes straight.
void Straighten(Curve& curve, const Selection& selection) noexcept;

// Deletes the selected points, but never the last one: with every point selected the
// first stays. Returns how many were deleted.
int DeletePoints(Curve& curve, const Selection& selection) noexcept;

// Moves the selected points together by dp in position and dv in value. Both moves are
// cut short so that the group keeps its shape, stays within 0..1 and does not pass an
// unselected neighbour (it may reach one, making a step).
void MoveSelection(Curve& curve, const Selection& selection, float dp, float dv) noexcept;

// Scales the selected points' values by `factor` about the middle of their range, each
// clamped to 0..1.
void ScaleSelection(Curve& curve, const Selection& selection, float factor) noexcept;

// Points that render within `maxError` (absolute, in value units) of every point of the
// looping table, at most kMostPoints of them, all straight: a greedy Ramer-Douglas-Peucker
// over the loop from table point 0, where a jump of more than 1/64 (and more than
// `maxError`) between neighbouring table points becomes a step. A table too busy for
// kMostPoints points gives the best kMostPoints found, which MaxDeviation then tells.
// Allocates: call it outside the callback lock.
Curve Simplify(const float* table, int count, float maxError);

} // namespace PointCurve
