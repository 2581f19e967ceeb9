/*
 * Turns pointer edits and menu commands into writes on a curve's points. Drawing functions map
 * pixel x to position count * x / width, settle it on a point with PointIndex (nearest, then
 * pinned into the curve) and store through writePoint, which clamps to 0..1. Whole-curve functions
 * take points by value and return new ones. ShapePoints builds them from the model's presets, a
 * seeded generator or shapeAt at i / count. The transforms reorder or average them, taking cell
 * ranges from cellStart.
 */
#include "CurveEditing.h"

#include <algorithm>
#include <cmath>

namespace CurveEditing
{

const ShapeName kShapeNames[16] = {
    {Shape::Zero, "Zero"},
    {Shape::Half, "Half"},
    {Shape::Full, "Full"},
    {Shape::Sine, "Sine"},
    {Shape::RampDown, "Ramp down"},
    {Shape::RampUp, "Ramp up"},
    {Shape::Triangle, "Triangle"},
    {Shape::Square, "Square"},
    {Shape::Pulse, "Pulse"},
    {Shape::ExpRise, "Exponential rise"},
    {Shape::ExpFall, "Exponential fall"},
    {Shape::SCurve, "S-curve"},
    {Shape::Pump, "Pump"},
    {Shape::Stairs4, "Stairs of 4"},
    {Shape::Stairs8, "Stairs of 8"},
    {Shape::RandomSteps, "Random steps"},
};

namespace
{
// Rounds to the nearest integer, halves away from zero.
int nearest(float p)
{
    return static_cast<int>(std::round(p));
}

void writePoint(EnvelopeModel::EnvelopeData* curve, int32_t index, float value)
{
    // A height of -0.2 (value 1.2) stores 1.
    curve->values[index] = std::min(std::max(value, 0.0f), 1.0f);
}
} // namespace

int32_t PointIndex(const EnvelopeModel::EnvelopeData* curve, float position)
{
    const int32_t n = curve->count;
    // False for NaN and for magnitudes of 1e9 or more, infinities included, as x / width gives for
    // a zero width; it also keeps the rounding below within int range.
    if (!(position > -1.0e9f && position < 1.0e9f))
        return position > 0.0f ? n - 1 : 0; // an area of no width gives no position
    int32_t index = nearest(position);
    // With 736 points, 735.6 rounds to 736 and is pinned to 735.
    if (index >= n)
        index = n - 1;
    if (index < 0)
        index = 0;
    return index;
}

void DrawPoint(EnvelopeModel::EnvelopeData* curve, float width, int x, float value)
{
    const float n = static_cast<float>(curve->count);
    writePoint(curve, PointIndex(curve, n * (static_cast<float>(x) / width)), value);
}

bool FillCell(EnvelopeModel::EnvelopeData* curve, float width, const Grid& grid, int x, float value)
{
    if (!(width > 0.0f))
        return false;
    const float c = static_cast<float>(grid.cells);
    const float n = static_cast<float>(curve->count);
    // Example: 8 cells of 0.125, 736 points, width 800, x 250: k = 2, and points 184 to 275 are
    // written.
    const int k = static_cast<int>(c * (static_cast<float>(x) / width));
    const int start = static_cast<int>(static_cast<float>(k) * grid.cellFraction * n);
    const int end = static_cast<int>(static_cast<float>(k + 1) * grid.cellFraction * n);
    for (int i = start; i < end; ++i)
        writePoint(curve, PointIndex(curve, static_cast<float>(i)), value);
    return start < end;
}

bool FillCells(EnvelopeModel::EnvelopeData* curve, float width, const Grid& grid, int fromX,
               float fromValue, int x, float value)
{
    if (!(width > 0.0f) || grid.cells <= 0)
        return false;
    const float c = static_cast<float>(grid.cells);
    const auto cellAt = [&](int pixel)
    {
        // A pointer outside the area counts as the first or last cell.
        return std::min(std::max(static_cast<int>(c * (static_cast<float>(pixel) / width)), 0),
                        grid.cells - 1);
    };
    const int from = cellAt(fromX), to = cellAt(x);
    const int direction = to >= from ? 1 : -1;
    bool wrote = false;
    // Starts one cell past `from` and runs through `to` in either direction; from == to runs no
    // steps, so the division below never sees zero.
    for (int k = from + direction; k != to + direction; k += direction)
    {
        const float along = static_cast<float>(k - from) / static_cast<float>(to - from);
        // Example: 4 cells, width 400, cell 0 drawn at 0.2, pointer in cell 3 at 0.8: cells 1, 2
        // and 3 take 0.4, 0.6 and exactly 0.8.
        const float v = k == to ? value : fromValue + (value - fromValue) * along;
        // The cell's centre pixel, e.g. 150 for cell 1 of 4 over 400, which FillCell maps back to
        // cell 1.
        const int cellPixel = static_cast<int>((static_cast<float>(k) + 0.5f) * width / c);
        // FillCell comes first so that the || never skips it.
        wrote = FillCell(curve, width, grid, cellPixel, v) || wrote;
    }
    if (from == to) // the pointer's cell, even with the pointer past the area's edge
        wrote = FillCell(curve, width, grid,
                         static_cast<int>((static_cast<float>(to) + 0.5f) * width / c), value);
    return wrote;
}

bool DrawLine(EnvelopeModel::EnvelopeData* curve, float width, int fromX, float fromHeight, int x,
              float height)
{
    const float n = static_cast<float>(curve->count);
    const float dx = static_cast<float>(x - fromX);
    if (dx == 0.0f)
    {
        writePoint(curve, PointIndex(curve, n * (static_cast<float>(x) / width)), 1.0f - height);
        return true;
    }
    // Nine tenths of a point per step, so no point between the two events is skipped.
    float s = width / n;
    if (dx < 0.0f)
        s = -s;
    // Scaled in double and rounded once to float; which points the walk hits depends on these
    // exact bits.
    s = static_cast<float>(static_cast<double>(s) * 0.9);
    const float dy = height - fromHeight;
    // Only an area of no width gives a step without the sign of dx (zero): no walk.
    if (s == 0.0f || (s > 0.0f) != (dx > 0.0f))
        return false;
    const float x0 = static_cast<float>(fromX);
    float t = 0.0f;
    do
    {
        // Straight line in t; t stays below dx, so the walk stops short of x. Width and count 736
        // with dx 10 write at t = 0, 0.9, ..., 9.9.
        const float value = 1.0f - ((t / dx) * dy + fromHeight);
        writePoint(curve, PointIndex(curve, ((t + x0) / width) * n), value);
        t += s;
    } while (s > 0.0f ? t < dx : t > dx);
    return true;
}

bool Nudge(EnvelopeModel::EnvelopeData* curve, float width, float radius, int x, float movement)
{
    const float n = static_cast<float>(curve->count);
    const float step = width / n;
    if (!(step > 0.0f))
        return false;
    // The phase runs 0 to 1 over the 2 * radius pixels: step 1 and radius 10 give 0.05 per pass.
    const float inc = 1.0f / ((2.0f * radius) / step);

    float p = static_cast<float>(x) - radius;
    float phase = 0.0f;
    if (p < 0.0f)
    {
        // A span cut by the left edge starts part way up the bell: x 5 and radius 10 give phase
        // 0.25.
        phase = (radius - static_cast<float>(x)) * inc;
        p = 0.0f;
    }
    const float p1 = std::min(static_cast<float>(x) + radius, width);
    if (!(p1 > p))
        return false;
    constexpr float kPi = static_cast<float>(3.141592653589793238L);
    do
    {
        // A bell, 0 at both edges and 0.125 in the middle.
        const float bell = 0.5f * std::sin(phase * kPi);
        const float w = bell * bell * bell;
        float& point = curve->values[PointIndex(curve, (p / width) * n)];
        // A positive movement lowers the value, as heights grow downward: 0.4 at the bell's middle
        // takes 0.05 off.
        point -= movement * w;
        if (point > 1.0f)
            point = 1.0f;
        else if (point < 0.0f)
            point = 0.0f;
        phase += inc;
        p += step;
    } while (p1 > p);
    return true;
}

} // namespace CurveEditing

namespace CurveEditing
{

namespace
{
constexpr int kCellsWithoutGrid = 16;

// The cells a whole-curve operation works in: the grid's, or sixteenths.
int cellsOf(const Grid& grid)
{
    return grid.cells > 0 ? grid.cells : kCellsWithoutGrid;
}

// The first point of cell `k` of `cells` over `count` points.
int cellStart(int k, int cells, int count)
{
    // Computed in 64 bits so that k * count cannot overflow. Cell `cells` starts at `count` and
    // neighbouring cells meet exactly, so the cells cover each point once; 16 cells over 736
    // points start every 46.
    return static_cast<int>(static_cast<int64_t>(k) * count / cells);
}

// Where point i lies in the loop, 0 <= t < 1.
float position(int i, int count)
{
    return static_cast<float>(i) / static_cast<float>(count);
}

EnvelopeModel::EnvelopeType modelType(Shape shape)
{
    switch (shape)
    {
    case Shape::Half:
        return EnvelopeModel::EnvelopeType::Half;
    case Shape::Full:
        return EnvelopeModel::EnvelopeType::Full;
    case Shape::Sine:
        return EnvelopeModel::EnvelopeType::Sine;
    case Shape::RampDown:
        return EnvelopeModel::EnvelopeType::RampDown;
    case Shape::RampUp:
        return EnvelopeModel::EnvelopeType::RampUp;
    default:
        return EnvelopeModel::EnvelopeType::Zero;
    }
}

float shapeAt(Shape shape, float t)
{
    // Curvature of the exponential shapes and the pump's recovery: steep enough to hear,
    // gentle enough to leave room between the two ends.
    constexpr float kCurve = 4.0f;
    constexpr float kPi = static_cast<float>(3.141592653589793238L);
    switch (shape)
    {
    case Shape::Triangle:
        return 1.0f - std::fabs(2.0f * t - 1.0f);
    case Shape::Square:
        return t < 0.5f ? 1.0f : 0.0f;
    case Shape::Pulse:
        return t < 0.25f ? 1.0f : 0.0f;
    case Shape::ExpRise:
        // ExpRise at t = 0.5 is (e^2 - 1) / (e^4 - 1), about 0.12.
        return (std::exp(kCurve * t) - 1.0f) / (std::exp(kCurve) - 1.0f);
    case Shape::ExpFall:
        return (std::exp(kCurve * (1.0f - t)) - 1.0f) / (std::exp(kCurve) - 1.0f);
    case Shape::SCurve:
        return 0.5f - 0.5f * std::cos(kPi * t);
    case Shape::Pump:
        return (1.0f - std::exp(-kCurve * 1.5f * t)) / (1.0f - std::exp(-kCurve * 1.5f));
    case Shape::Stairs4:
        return std::floor(t * 4.0f) / 3.0f;
    case Shape::Stairs8:
        return std::floor(t * 8.0f) / 7.0f;
    default:
        return 0.0f;
    }
}
} // namespace

Points ShapePoints(Shape shape, int count, const Grid& grid, uint32_t seed)
{
    Points points(static_cast<size_t>(std::max(count, 1)));
    if (shape <= Shape::RampUp)
    {
        // A view over the vector's storage, which holds at least one float; the `changed` flag the
        // reset sets is dropped with it.
        EnvelopeModel::EnvelopeData view{points.data(), count, {}};
        EnvelopeModel::ResetToEnvelopeType(&view, modelType(shape));
        return points;
    }
    if (shape == Shape::RandomSteps)
    {
        // A small linear congruential generator: the same seed gives the same steps on
        // every build, so undo, redo and saved projects agree.
        uint32_t state = seed;
        const int cells = cellsOf(grid);
        for (int k = 0; k < cells; ++k)
        {
            // One step per cell, even an empty one, so the level of cell k depends only on the
            // seed and k.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits over 2^24: a level in [0, 1), exact in a float.
            const float level = static_cast<float>(state >> 8) / 16777216.0f;
            for (int i = cellStart(k, cells, count); i < cellStart(k + 1, cells, count); ++i)
                points[static_cast<size_t>(i)] = level;
        }
        return points;
    }
    for (int i = 0; i < count; ++i)
        points[static_cast<size_t>(i)] = shapeAt(shape, position(i, count));
    return points;
}

Points Invert(Points points)
{
    for (float& v : points)
        v = 1.0f - v;
    return points;
}

Points Reverse(Points points)
{
    std::reverse(points.begin() + 1, points.end());
    return points;
}

Points Shift(Points points, const Grid& grid, int direction)
{
    const int count = static_cast<int>(points.size());
    // The first cell's length, 46 of 736 points with 16 cells; the modulo makes a single
    // whole-loop cell no move.
    const int by = cellStart(1, cellsOf(grid), count) % count;
    if (by == 0 || direction == 0)
        return points;
    // Later in the loop: what was at point i now sits at point i + by.
    const auto middle = direction > 0 ? points.end() - by : points.begin() + by;
    std::rotate(points.begin(), middle, points.end());
    return points;
}

Points RepeatTwice(Points points)
{
    const size_t count = points.size();
    Points repeated(count);
    for (size_t i = 0; i < count; ++i)
        repeated[i] = points[(2 * i) % count];
    return repeated;
}

Points Smooth(Points points)
{
    constexpr int kReach = 4;
    const int count = static_cast<int>(points.size());
    Points smoothed(points.size());
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.0f;
        for (int k = -kReach; k <= kReach; ++k)
            sum += points[static_cast<size_t>(((i + k) % count + count) % count)];
        smoothed[static_cast<size_t>(i)] = sum / static_cast<float>(2 * kReach + 1);
    }
    return smoothed;
}

Points Quantise(Points points, const Grid& grid)
{
    const int count = static_cast<int>(points.size());
    const int cells = cellsOf(grid);
    for (int k = 0; k < cells; ++k)
    {
        const int start = cellStart(k, cells, count), end = cellStart(k + 1, cells, count);
        // More cells than points leaves empty cells; skipping them avoids dividing by zero.
        if (start >= end)
            continue;
        float sum = 0.0f;
        for (int i = start; i < end; ++i)
            sum += points[static_cast<size_t>(i)];
        const float mean = sum / static_cast<float>(end - start);
        for (int i = start; i < end; ++i)
            points[static_cast<size_t>(i)] = mean;
    }
    return points;
}

} // namespace CurveEditing
