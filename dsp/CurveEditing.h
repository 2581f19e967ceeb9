#pragma once

#include "EnvelopeModel.h"

#include <cstdint>
#include <vector>

// Editing operations on one curve, as plain functions: the envelope editor only turns
// mouse events into these calls. Positions are the curve area's pixels, x from the left
// edge (0) to `width`, heights normalised from the top (0) to the bottom (1); values are
// 1 - height. Saved projects hold curves drawn by these rules, so they write exactly the
// points they always have.
//
// None of them allocates or locks: the caller holds the processor's callback lock around
// each call, as around any write into a curve the engine reads.
namespace CurveEditing
{

// The grid the curve area is divided into: `cells` cells, each `cellFraction` of the loop
// wide. No cells: no grid.
struct Grid
{
    int cells = 0;
    float cellFraction = 0.0f;
};

// The point nearest a fractional point position, within the curve.
int32_t PointIndex(const EnvelopeModel::EnvelopeData* curve, float position);

// A press without a grid: the point under pixel `x` takes `value`.
void DrawPoint(EnvelopeModel::EnvelopeData* curve, float width, int x, float value);

// A press or drag on a grid: every point of the cell under pixel `x` takes `value`.
// False when that cell holds no points (nothing written).
bool FillCell(EnvelopeModel::EnvelopeData* curve, float width, const Grid& grid, int x,
              float value);

// A drag on a grid from pixel `fromX` (where `fromValue` was drawn) to `x`: the cell under
// `x` takes `value`, and every cell crossed on the way takes the straight line between the
// two, at its place. The cell of `fromX` keeps what the last event drew. False when no
// cell holding points was written.
bool FillCells(EnvelopeModel::EnvelopeData* curve, float width, const Grid& grid, int fromX,
               float fromValue, int x, float value);

// A free-hand drag from (fromX, fromHeight) to (x, height): the points between take the
// straight line, stepping nine tenths of a point so that none is skipped. False when
// nothing was written (an area of no width).
bool DrawLine(EnvelopeModel::EnvelopeData* curve, float width, int fromX, float fromHeight, int x,
              float height);

// An Alt drag: the points within `radius` pixels of `x` move by `movement` (a change of
// height), weighted by a bell that is 0 at both edges and 1/8 in the middle, and stay
// within 0..1. False when nothing was written.
bool Nudge(EnvelopeModel::EnvelopeData* curve, float width, float radius, int x, float movement);

// Whole-curve shapes and transforms, for the curve menu. They work on a copy of the
// points, made outside the callback lock, and return the new points, which the caller
// writes in under the lock (EnvelopeModel::StorePoints): the audio thread never waits
// on their arithmetic or their allocations.
using Points = std::vector<float>;

// The shapes a producer picks. The first six are the envelope model's own and give
// exactly its points.
enum class Shape
{
    Zero,
    Half,
    Full,
    Sine,
    RampDown,
    RampUp,
    Triangle,    // 0 up to 1 at mid-loop and back
    Square,      // 1 for the first half, 0 for the second
    Pulse,       // 1 for the first quarter
    ExpRise,     // slow start, fast finish
    ExpFall,     // fast drop, slow tail
    SCurve,      // eased from 0 to 1
    Pump,        // a sidechain duck: down at the loop start, a slow recovery to 1
    Stairs4,     // four rising steps
    Stairs8,     // eight rising steps
    RandomSteps, // one random level per grid cell, from `seed`
};

// Every shape with the name the curve menu shows, in the menu's order; the renderer takes
// the same names.
struct ShapeName
{
    Shape shape;
    const char* name;
};
extern const ShapeName kShapeNames[16];

// `count` points of `shape`. Random steps take one level per cell of `grid` (16 cells
// without a grid) from a generator seeded with `seed`: the same seed, the same curve.
Points ShapePoints(Shape shape, int count, const Grid& grid, uint32_t seed);

// A loop has no start or end, so time runs around it: reversing keeps the loop's start in
// place, shifting wraps around.
Points Invert(Points points);  // v -> 1 - v
Points Reverse(Points points); // point i takes point (count - i) mod count
// Moves the curve by one grid cell (1/16 of the loop without a grid), later in the loop
// for a positive `direction`, earlier for a negative one.
Points Shift(Points points, const Grid& grid, int direction);
Points RepeatTwice(Points points); // the loop in half the time, twice
Points Smooth(Points points);      // a circular average over 9 points
// Every cell of `grid` (16 without a grid) takes its mean level.
Points Quantise(Points points, const Grid& grid);

} // namespace CurveEditing
