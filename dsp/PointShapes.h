#pragma once

#include "CurveEditing.h"
#include "PointCurve.h"

#include <optional>

// The curve menu for a lane owned as points: its shapes that are made of lines, as points,
// and its whole-curve transforms worked on the points. Each transform renders what the
// table transform of the same name (CurveEditing) gives on the curve's rendered table,
// within an ulp, so a lane sounds the same whichever way it is owned; the points stay
// points the producer can go on editing.
//
// Pure functions on the fixed-size curve: nothing allocates, and the caller writes the
// result in under the processor's callback lock (VantlerAudioProcessor::setLanePoints).
namespace PointShapes
{

// The points of a menu shape made of lines: the constants (Zero, Half, Full: one point),
// RampUp, RampDown, Triangle, Square, Pulse, Stairs4 and Stairs8. Nothing for the curved
// shapes and for Random steps, whose cells the table places on its own points.
std::optional<PointCurve::Curve> ShapeCurve(CurveEditing::Shape shape);

// value -> 1 - value. A bend is the fraction of its segment's change reached along it, so
// the mirrored segment keeps its bend.
PointCurve::Curve Invert(const PointCurve::Curve& curve);

// Time runs backwards around the loop's start: a point at p moves to 1 - p and each
// segment, run the other way, takes its negated bend. Nothing when the result would need
// more than kMostPoints points (a step at the loop's start can add two).
std::optional<PointCurve::Curve> Reverse(const PointCurve::Curve& curve);

// Moves the curve by one cell of `grid` (1/16 of the loop without a grid), later in the
// loop for a positive `direction`, earlier for a negative one, wrapping around. The points
// move by exactly a cell, so points on the grid stay on it; the table moves by whole table
// points instead, which on grids whose cells are no whole number of them (24, 12 and 6
// cells) is up to a table point less.
PointCurve::Curve Shift(const PointCurve::Curve& curve, const CurveEditing::Grid& grid,
                        int direction);

// The loop in half the time, twice. Where the first copy's last point and the second's
// first coincide, one is kept. Nothing when the result would need more than kMostPoints.
std::optional<PointCurve::Curve> RepeatTwice(const PointCurve::Curve& curve);

} // namespace PointShapes
