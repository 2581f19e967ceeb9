#pragma once

#include "EnvelopeModel.h"

#include <cstdint>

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

// A free-hand drag from (fromX, fromHeight) to (x, height): the points between take the
// straight line, stepping nine tenths of a point so that none is skipped. False when
// nothing was written (an area of no width).
bool DrawLine(EnvelopeModel::EnvelopeData* curve, float width, int fromX, float fromHeight, int x,
              float height);

// An Alt drag: the points within `radius` pixels of `x` move by `movement` (a change of
// height), weighted by a bell that is 0 at both edges and 1/8 in the middle, and stay
// within 0..1. False when nothing was written.
bool Nudge(EnvelopeModel::EnvelopeData* curve, float width, float radius, int x, float movement);

} // namespace CurveEditing
