#include "PointCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace PointCurve
{

namespace
{
// NaN goes to `lo`, so a value from a broken gesture can never reach the table.
float clampTo(float x, float lo, float hi)
{
    if (!(x > lo))
        return lo;
    return x > hi ? hi : x;
}

float clamp01(float x)
{
    return clampTo(x, 0.0f, 1.0f);
}

int countOf(const Curve& curve)
{
    return std::min(std::max(curve.count, 1), kMostPoints);
}

float fraction(float offset, float width)
{
    return clamp01(offset / width);
}

// The value `u` of the way from `from` to `to` along a segment bent by `bend`. Each half
// is worked out from its own end, so both ends come out exactly; a straight ramp from 0
// to 1 gives u itself and one from 1 to 0 gives 1 - u, as the envelope model's ramps are
// written.
float along(float from, float to, float bend, float u)
{
    const float s = Bend(u, bend);
    const float d = to - from;
    const float v = s <= 0.5f ? from + d * s : to - d * (1.0f - s);
    return clampTo(v, std::min(from, to), std::max(from, to));
}

float valueIn(const Curve& curve, int n, int k, float t)
{
    const Point& a = curve.points[static_cast<size_t>(k)];
    if (n == 1)
        return a.value;
    if (k < n - 1)
    {
        const Point& b = curve.points[static_cast<size_t>(k + 1)];
        return along(a.value, b.value, a.bend, fraction(t - a.position, b.position - a.position));
    }
    // The wrap segment runs from the last point to the first point one loop later.
    const Point& b = curve.points[0];
    const float width = (b.position + 1.0f) - a.position;
    if (!(width > 0.0f)) // a step at the loop's end, read at the end itself
        return a.value;
    const float offset = t >= a.position ? t - a.position : t - (a.position - 1.0f);
    return along(a.value, b.value, a.bend, fraction(offset, width));
}

int segmentIn(const Curve& curve, int n, float t)
{
    const auto begin = curve.points.begin();
    const auto after = std::upper_bound(
        begin, begin + n, t, [](float p, const Point& point) { return p < point.position; });
    const int k = static_cast<int>(after - begin) - 1;
    return k < 0 ? n - 1 : k;
}
} // namespace

Curve CurveOf(const Point* points, size_t count) noexcept
{
    Curve curve;
    curve.count = static_cast<int>(count < static_cast<size_t>(kMostPoints) ? count : kMostPoints);
    for (int i = 0; i < curve.count; ++i)
        curve.points[static_cast<size_t>(i)] = points[i];
    return curve;
}

float Bend(float u, float bend) noexcept
{
    const float x = clamp01(u);
    const float b = std::isnan(bend) ? 0.0f : clampTo(bend, -1.0f, 1.0f);
    if (b == 0.0f)
        return x;
    // expm1 keeps the family accurate as the bend nears 0, where it meets the straight line.
    const double a = -kBendSteepness * static_cast<double>(b);
    return clamp01(static_cast<float>(std::expm1(a * static_cast<double>(x)) / std::expm1(a)));
}

float ValueAt(const Curve& curve, float position) noexcept
{
    const int n = countOf(curve);
    const float t = clamp01(position);
    return valueIn(curve, n, segmentIn(curve, n, t), t);
}

void Render(const Curve& curve, float* table, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        table[i] = ValueAt(curve, TablePosition(i, count));
}

int SegmentAt(const Curve& curve, float position) noexcept
{
    const int n = countOf(curve);
    return segmentIn(curve, n, clamp01(position));
}

int NearestPoint(const Curve& curve, float position, float value, float radius) noexcept
{
    const int n = countOf(curve);
    int nearest = -1;
    float best = radius * radius;
    for (int k = 0; k < n; ++k)
    {
        const Point& p = curve.points[static_cast<size_t>(k)];
        const float dp = p.position - position, dv = p.value - value;
        const float d = dp * dp + dv * dv;
        if (d <= best && (nearest < 0 || d < best))
        {
            nearest = k;
            best = d;
        }
    }
    return radius >= 0.0f ? nearest : -1;
}

float MaxDeviation(const Curve& curve, const float* table, int count) noexcept
{
    float worst = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float e = std::fabs(ValueAt(curve, TablePosition(i, count)) - table[i]);
        if (!(e <= worst)) // a NaN stays, so no table with one passes for close
            worst = e;
    }
    return worst;
}

bool IsValid(const Curve& curve) noexcept
{
    if (curve.count < 1 || curve.count > kMostPoints)
        return false;
    float previous = 0.0f;
    for (int k = 0; k < curve.count; ++k)
    {
        const Point& p = curve.points[static_cast<size_t>(k)];
        if (!(p.position >= previous && p.position <= 1.0f && p.value >= 0.0f && p.value <= 1.0f &&
              p.bend >= -1.0f && p.bend <= 1.0f))
            return false;
        previous = p.position;
    }
    return true;
}

int AddPoint(Curve& curve, float position, float value) noexcept
{
    const int n = countOf(curve);
    if (n >= kMostPoints)
        return -1;
    const float p = clamp01(position);
    const int split = segmentIn(curve, n, p);
    const int at = p < curve.points[0].position ? 0 : split + 1;
    // Both halves keep the bent segment's character rather than snapping straight.
    const float bend = curve.points[static_cast<size_t>(split)].bend;
    std::copy_backward(curve.points.begin() + at, curve.points.begin() + n,
                       curve.points.begin() + n + 1);
    curve.points[static_cast<size_t>(at)] = Point{p, clamp01(value), bend};
    curve.count = n + 1;
    return at;
}

void MovePoint(Curve& curve, int index, float position, float value, int gridCells) noexcept
{
    const int n = countOf(curve);
    if (index < 0 || index >= n)
        return;
    float p = position;
    if (gridCells > 0)
    {
        const float cells = static_cast<float>(gridCells);
        p = std::round(p * cells) / cells;
    }
    const float lo = index > 0 ? curve.points[static_cast<size_t>(index - 1)].position : 0.0f;
    const float hi = index < n - 1 ? curve.points[static_cast<size_t>(index + 1)].position : 1.0f;
    Point& point = curve.points[static_cast<size_t>(index)];
    point.position = clampTo(p, lo, hi);
    point.value = clamp01(value);
}

void SetBend(Curve& curve, int index, float bend) noexcept
{
    if (index < 0 || index >= countOf(curve))
        return;
    curve.points[static_cast<size_t>(index)].bend =
        std::isnan(bend) ? 0.0f : clampTo(bend, -1.0f, 1.0f);
}

void Straighten(Curve& curve, const Selection& selection) noexcept
{
    const int n = countOf(curve);
    for (int k = 0; k < n; ++k)
        if (selection[static_cast<size_t>(k)])
            curve.points[static_cast<size_t>(k)].bend = 0.0f;
}

int DeletePoints(Curve& curve, const Selection& selection) noexcept
{
    const int n = countOf(curve);
    int kept = 0;
    for (int k = 0; k < n; ++k)
        if (!selection[static_cast<size_t>(k)])
            curve.points[static_cast<size_t>(kept++)] = curve.points[static_cast<size_t>(k)];
    if (kept == 0) // everything was selected: the first point was not moved, and stays
        kept = 1;
    curve.count = kept;
    return n - kept;
}

void MoveSelection(Curve& curve, const Selection& selection, float dp, float dv) noexcept
{
    const int n = countOf(curve);
    auto& points = curve.points;
    const auto selected = [&](int k) { return selection[static_cast<size_t>(k)]; };
    float dpLo = -1.0f, dpHi = 1.0f, vLo = 1.0f, vHi = 0.0f;
    bool any = false;
    for (int k = 0; k < n; ++k)
    {
        if (!selected(k))
            continue;
        any = true;
        const Point& p = points[static_cast<size_t>(k)];
        if (k == 0 || !selected(k - 1))
            dpLo = std::max(dpLo, (k == 0 ? 0.0f : points[static_cast<size_t>(k - 1)].position) -
                                      p.position);
        if (k == n - 1 || !selected(k + 1))
            dpHi =
                std::min(dpHi, (k == n - 1 ? 1.0f : points[static_cast<size_t>(k + 1)].position) -
                                   p.position);
        vLo = std::min(vLo, p.value);
        vHi = std::max(vHi, p.value);
    }
    if (!any)
        return;
    const float shift =
        std::isnan(dp) ? 0.0f : clampTo(dp, std::min(dpLo, 0.0f), std::max(dpHi, 0.0f));
    const float lift = std::isnan(dv) ? 0.0f : clampTo(dv, -vLo, 1.0f - vHi);
    for (int k = 0; k < n; ++k)
        if (selected(k))
        {
            points[static_cast<size_t>(k)].position += shift;
            points[static_cast<size_t>(k)].value =
                clamp01(points[static_cast<size_t>(k)].value + lift);
        }
    // The limits above are differences of floats, so a moved point may still land an ulp
    // past a neighbour or the loop's ends: these two sweeps put it back on the limit.
    float floor = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        float& p = points[static_cast<size_t>(k)].position;
        if (selected(k))
            p = std::max(p, floor);
        floor = p;
    }
    float ceiling = 1.0f;
    for (int k = n - 1; k >= 0; --k)
    {
        float& p = points[static_cast<size_t>(k)].position;
        if (selected(k))
            p = std::min(p, ceiling);
        ceiling = p;
    }
}

void ScaleSelection(Curve& curve, const Selection& selection, float factor) noexcept
{
    if (!std::isfinite(factor))
        return;
    const int n = countOf(curve);
    float lo = 1.0f, hi = 0.0f;
    for (int k = 0; k < n; ++k)
        if (selection[static_cast<size_t>(k)])
        {
            lo = std::min(lo, curve.points[static_cast<size_t>(k)].value);
            hi = std::max(hi, curve.points[static_cast<size_t>(k)].value);
        }
    const float centre = (lo + hi) * 0.5f;
    for (int k = 0; k < n; ++k)
        if (selection[static_cast<size_t>(k)])
        {
            float& v = curve.points[static_cast<size_t>(k)].value;
            v = clamp01(centre + (v - centre) * factor);
        }
}

namespace
{
// A vertex of the table's line: a table point (`sampled`, whose error counts) or a point
// the line needs that the table never reads (the top of a step, the loop's end).
struct Vertex
{
    float position;
    float value;
    bool sampled;
    bool kept;
};

// A jump this large between neighbouring table points reads as an edge the producer
// meant, not a steep slope: a smooth shape over 736 points never changes this fast.
constexpr float kStepJump = 1.0f / 64.0f;
} // namespace

Curve Simplify(const float* table, int count, float maxError)
{
    Curve out;
    if (table == nullptr || count < 1)
        return out;
    const float tolerance = maxError > 0.0f ? maxError : 0.0f;
    std::vector<float> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = clamp01(table[i]);
    const auto at = [&](int i) { return v[static_cast<size_t>(i % count)]; };

    // step[i]: an edge between table points i - 1 and i; step[count] is the loop's end.
    std::vector<char> step(static_cast<size_t>(count) + 1, 0);
    int forced = 1;
    for (int i = 1; i <= count && count > 1; ++i)
        if (std::fabs(at(i) - at(i - 1)) > std::max(kStepJump, tolerance))
        {
            step[static_cast<size_t>(i)] = 1;
            forced += i < count ? 2 : 1;
        }
    if (forced > kMostPoints) // edges everywhere: the plain line does better
        std::fill(step.begin(), step.end(), 0);
    const auto isStep = [&](int i) { return step[static_cast<size_t>(i)] != 0; };

    // The run into an edge continues its last slope up to the edge, so a ramp's reset
    // stays one straight segment.
    const auto edgeValue = [&](int j)
    {
        if (j >= 2 && !isStep(j - 1))
            return clamp01(at(j - 1) + (at(j - 1) - at(j - 2)));
        return at(j - 1);
    };

    std::vector<Vertex> line;
    line.reserve(static_cast<size_t>(count) * 2 + 1);
    line.push_back({0.0f, at(0), true, true});
    for (int i = 1; i < count; ++i)
    {
        const float t = TablePosition(i, count);
        if (isStep(i))
            line.push_back({t, edgeValue(i), false, true});
        line.push_back({t, at(i), true, isStep(i)});
    }
    // The loop's end: an edge's top, or point 0 again, which the wrap segment then draws
    // without a point of its own.
    const bool endStep = isStep(count);
    line.push_back({1.0f, endStep ? edgeValue(count) : at(0), false, true});

    int points = 0;
    for (const Vertex& x : line)
        points += x.kept ? 1 : 0;
    if (!endStep)
        --points;

    // Greedy: the worst point of all becomes a point until every one is within the
    // tolerance, so a busy table's kMostPoints go where they help most.
    const int last = static_cast<int>(line.size()) - 1;
    while (points < kMostPoints)
    {
        int worst = -1;
        float worstError = tolerance;
        for (int a = 0; a < last;)
        {
            int b = a + 1;
            while (!line[static_cast<size_t>(b)].kept)
                ++b;
            const Vertex& from = line[static_cast<size_t>(a)];
            const Vertex& to = line[static_cast<size_t>(b)];
            for (int j = a + 1; j < b; ++j)
            {
                const Vertex& x = line[static_cast<size_t>(j)];
                // The arithmetic Render uses for this segment, so the error is the one heard.
                const float e = std::fabs(
                    along(from.value, to.value, 0.0f,
                          fraction(x.position - from.position, to.position - from.position)) -
                    x.value);
                if (x.sampled && e > worstError)
                {
                    worst = j;
                    worstError = e;
                }
            }
            a = b;
        }
        if (worst < 0)
            break;
        line[static_cast<size_t>(worst)].kept = true;
        ++points;
    }

    out.count = 0;
    for (int j = 0; j <= last; ++j)
        if (line[static_cast<size_t>(j)].kept && (j < last || endStep))
            out.points[static_cast<size_t>(out.count++)] = Point{
                line[static_cast<size_t>(j)].position, line[static_cast<size_t>(j)].value, 0.0f};
    return out;
}

} // namespace PointCurve
