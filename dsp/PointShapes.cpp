#include "PointShapes.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace PointShapes
{

namespace
{
using PointCurve::Curve;
using PointCurve::kMostPoints;
using PointCurve::Point;

// Rising steps of equal height, each held for its share of the loop: two points a step.
Curve stairs(int steps)
{
    Curve c;
    c.count = 0;
    for (int k = 0; k < steps; ++k)
    {
        const float level = static_cast<float>(k) / static_cast<float>(steps - 1);
        c.points[static_cast<size_t>(c.count++)] =
            Point{static_cast<float>(k) / static_cast<float>(steps), level, 0.0f};
        c.points[static_cast<size_t>(c.count++)] =
            Point{static_cast<float>(k + 1) / static_cast<float>(steps), level, 0.0f};
    }
    return c;
}

Point& at(Curve& c, int k)
{
    return c.points[static_cast<size_t>(k)];
}

const Point& at(const Curve& c, int k)
{
    return c.points[static_cast<size_t>(k)];
}

int countOf(const Curve& curve)
{
    return curve.count < 1 ? 1 : (curve.count > kMostPoints ? kMostPoints : curve.count);
}

constexpr int kTable = kEnvelopePointCount;

// The first of the engine's table points at or past `position`: where a step there is first
// heard. Float positions round, so a step moved with exact arithmetic can still land on the
// other side of a table point than the table transform puts it; the transforms check steps
// against this and put them where the table says.
int firstTablePoint(float position)
{
    int i = static_cast<int>(std::ceil(static_cast<double>(position) * kTable));
    i = i < 0 ? 0 : (i > kTable ? kTable : i);
    while (i > 0 && PointCurve::TablePosition(i - 1, kTable) >= position)
        --i;
    while (i < kTable && PointCurve::TablePosition(i, kTable) < position)
        ++i;
    return i;
}

// Inserts `point` before index `k`; the caller has checked there is room.
void insertAt(Curve& c, int k, const Point& point)
{
    for (int j = c.count; j > k; --j)
        at(c, j) = at(c, j - 1);
    at(c, k) = point;
    ++c.count;
}
} // namespace

std::optional<Curve> ShapeCurve(CurveEditing::Shape shape)
{
    using S = CurveEditing::Shape;
    switch (shape)
    {
    case S::Zero:
        return PointCurve::CurveOf({{0.0f, 0.0f, 0.0f}});
    case S::Half:
        return PointCurve::CurveOf({{0.0f, 0.5f, 0.0f}});
    case S::Full:
        return PointCurve::CurveOf({{0.0f, 1.0f, 0.0f}});
    // The ramps end on a point at the loop's end, so the wrap back is a step there.
    case S::RampUp:
        return PointCurve::CurveOf({{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}});
    case S::RampDown:
        return PointCurve::CurveOf({{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    // Three corners rather than two and the wrap: the producer sees where the fall ends.
    case S::Triangle:
        return PointCurve::CurveOf({{0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    case S::Square:
        return PointCurve::CurveOf(
            {{0.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    case S::Pulse:
        return PointCurve::CurveOf(
            {{0.0f, 1.0f, 0.0f}, {0.25f, 1.0f, 0.0f}, {0.25f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    case S::Stairs4:
        return stairs(4);
    case S::Stairs8:
        return stairs(8);
    default:
        return std::nullopt;
    }
}

Curve Invert(const Curve& curve)
{
    Curve out = curve;
    out.count = countOf(curve);
    for (int k = 0; k < out.count; ++k)
        at(out, k).value = 1.0f - at(out, k).value;
    return out;
}

std::optional<Curve> Reverse(const Curve& curve)
{
    const int n = countOf(curve);
    if (n == 1)
        return curve;
    // Point k takes point n - 1 - k mirrored. The segment it starts is the one that ended
    // there, run the other way; the last point's is the wrap segment run the other way.
    Curve out;
    out.count = n;
    for (int k = 0; k < n; ++k)
    {
        const int from = n - 1 - k;
        const Point& p = at(curve, from);
        at(out, k) = Point{1.0f - p.position, p.value, -at(curve, (from + n - 1) % n).bend};
    }

    // A step takes its later value where it stands; run backwards, the earlier one holds
    // up to and at its mirrored place (point 736 - i reads what point i read). So a step at
    // p moves to the first float past 1 - p worked out exactly, which no table point can
    // fall between; reversing it again brings it back to p.
    for (int k = 0; k < n;)
    {
        int end = k + 1;
        while (end < n && at(out, end).position == at(out, k).position)
            ++end;
        const float p = at(out, k).position;
        const float original = at(curve, n - end).position;
        // Differences of floats within 0..1 are exact in double.
        float past = static_cast<double>(p) > 1.0 - static_cast<double>(original)
                         ? p
                         : std::nextafter(p, 2.0f);
        const int heard = kTable + 1 - firstTablePoint(original);
        if (heard > 0 && heard <= kTable && firstTablePoint(past) != heard)
            past = std::nextafter(PointCurve::TablePosition(heard - 1, kTable), 2.0f);
        if (end - k > 1 && p > 0.0f && p < 1.0f)
            for (int j = k; j < end; ++j)
                at(out, j).position = past;
        k = end;
    }

    // The loop's start stays where it is: the table keeps point 0's value. A step at the
    // loop's start (points at 0 and 1, or several at either) would otherwise be mirrored
    // onto the other side of that point, so the start gets a point of its own, and what
    // follows it starts the smallest normal float later (a denormal would read as 0 where
    // denormals are flushed).
    const float start = PointCurve::ValueAt(curve, 0.0f);
    const bool atStart = at(out, 0).position == 0.0f;
    const bool atEnd = at(out, n - 1).position == 1.0f;
    if ((atStart || atEnd) && PointCurve::ValueAt(out, 0.0f) != start)
    {
        if (atStart)
        {
            if (n + 1 > kMostPoints)
                return std::nullopt;
            for (int k = 0; k < n && at(out, k).position == 0.0f; ++k)
                at(out, k).position = FLT_MIN;
            insertAt(out, 0, Point{0.0f, start, 0.0f});
        }
        else
        {
            // The wrap segment ran from the last point at 1 over the loop's start: it now
            // starts after the start's own point, and the wrap is a step at the loop's end.
            if (n + 2 > kMostPoints)
                return std::nullopt;
            const Point last = at(out, n - 1);
            insertAt(out, 0, Point{FLT_MIN, last.value, last.bend});
            insertAt(out, 0, Point{0.0f, start, 0.0f});
            at(out, out.count - 1).bend = 0.0f;
        }
    }
    return out;
}

Curve Shift(const Curve& curve, const CurveEditing::Grid& grid, int direction)
{
    const int n = countOf(curve);
    if (direction == 0)
        return curve;
    const float cell = grid.cells > 0 ? grid.cellFraction : 1.0f / 16.0f;
    const float by = direction > 0 ? cell : -cell;
    // Points that pass the loop's end come round to its start, and the other way: the list
    // turns round so that it stays in position order, and each point keeps the segment it
    // starts. A point landing exactly on an end stays there, which keeps a step at the
    // loop's end (or start) where it was in the curve.
    Curve out;
    out.count = n;
    int wrapped = 0;
    for (int k = 0; k < n; ++k)
    {
        const float p = at(curve, k).position + by;
        wrapped += (direction > 0 ? p > 1.0f : p < 0.0f) ? 1 : 0;
    }
    const int first = direction > 0 ? n - wrapped : wrapped;
    // Where the cell is a whole number of table points, a step moves by exactly those.
    const int cells = grid.cells > 0 ? grid.cells : 16;
    const int tableBy = kTable % cells == 0 ? (direction > 0 ? 1 : -1) * (kTable / cells) : 0;
    for (int k = 0; k < n; ++k)
    {
        const int from = (first + k) % n;
        const Point& p = at(curve, from);
        float position = p.position + by;
        int heard = tableBy == 0 ? -1 : firstTablePoint(p.position) + tableBy;
        // A wrapped position is taken from the point's own, not from the sum past the end:
        // (p - 1) is exact, so a point at 1 lands exactly on the cell and stays in order
        // with the one from 0 (1 + 1/12 - 1 rounds above 1/12).
        if (position > 1.0f)
        {
            position = (p.position - 1.0f) + by;
            heard -= kTable;
        }
        else if (position < 0.0f)
        {
            position = (p.position + 1.0f) + by;
            heard += kTable;
        }
        const bool step = (from > 0 && at(curve, from - 1).position == p.position) ||
                          (from < n - 1 && at(curve, from + 1).position == p.position);
        if (step && heard > 0 && heard < kTable && firstTablePoint(position) != heard)
            position = PointCurve::TablePosition(heard, kTable);
        at(out, k) = Point{position, p.value, p.bend};
    }
    // Several points landing on the loop's end (or start) are a step there. Drawn as the
    // menu's shapes draw one, its earlier value ends the loop at 1 and its later one starts
    // the loop at 0, so shifting a curve there and back gives its own points again.
    if (direction > 0)
    {
        int group = n - 1;
        while (group > 0 && at(out, group - 1).position == 1.0f)
            --group;
        while (group < n - 1 && at(out, n - 1).position == 1.0f)
        {
            Point moved = at(out, n - 1);
            moved.position = 0.0f;
            --out.count;
            insertAt(out, 0, moved);
            ++group;
        }
    }
    else
    {
        int group = 0;
        while (group < n - 1 && at(out, group + 1).position == 0.0f)
            ++group;
        for (; group > 0; --group)
        {
            Point moved = at(out, 0);
            moved.position = 1.0f;
            for (int k = 0; k < n - 1; ++k)
                at(out, k) = at(out, k + 1);
            at(out, n - 1) = moved;
        }
    }
    return out;
}

std::optional<Curve> RepeatTwice(const Curve& curve)
{
    const int n = countOf(curve);
    if (n == 1)
        return curve;
    Curve out;
    out.count = 0;
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < n; ++k)
        {
            const Point& p = at(curve, k);
            const float position = half == 0 ? p.position * 0.5f : p.position * 0.5f + 0.5f;
            // A point on the one before it, with its value, adds nothing: the segment
            // between them has no width, so only the later one's bend is ever read.
            if (out.count > 0 && at(out, out.count - 1).position == position &&
                at(out, out.count - 1).value == p.value)
                --out.count;
            if (out.count == kMostPoints)
                return std::nullopt;
            at(out, out.count++) = Point{position, p.value, p.bend};
        }
    return out;
}

} // namespace PointShapes
