#include "CurveEditing.h"

#include <algorithm>
#include <cmath>

namespace CurveEditing
{

namespace
{
// Rounds to the nearest integer, halves away from zero.
int nearest(float p)
{
    return static_cast<int>(std::round(p));
}

void writePoint(EnvelopeModel::EnvelopeData* curve, int32_t index, float value)
{
    curve->values[index] = std::min(std::max(value, 0.0f), 1.0f);
}
} // namespace

int32_t PointIndex(const EnvelopeModel::EnvelopeData* curve, float position)
{
    const int32_t n = curve->count;
    if (!(position > -1.0e9f && position < 1.0e9f))
        return position > 0.0f ? n - 1 : 0; // an area of no width gives no position
    int32_t index = nearest(position);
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
    const int k = static_cast<int>(c * (static_cast<float>(x) / width));
    const int start = static_cast<int>(static_cast<float>(k) * grid.cellFraction * n);
    const int end = static_cast<int>(static_cast<float>(k + 1) * grid.cellFraction * n);
    for (int i = start; i < end; ++i)
        writePoint(curve, PointIndex(curve, static_cast<float>(i)), value);
    return start < end;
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
    s = static_cast<float>(static_cast<double>(s) * 0.9);
    const float dy = height - fromHeight;
    // Only an area of no width gives a step without the sign of dx (zero): no walk.
    if (s == 0.0f || (s > 0.0f) != (dx > 0.0f))
        return false;
    const float x0 = static_cast<float>(fromX);
    float t = 0.0f;
    do
    {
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
    const float inc = 1.0f / ((2.0f * radius) / step);

    float p = static_cast<float>(x) - radius;
    float phase = 0.0f;
    if (p < 0.0f)
    {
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
