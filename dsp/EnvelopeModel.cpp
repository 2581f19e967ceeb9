/*
 * Creates and frees heap curve records, fills them with the six preset shapes, and copies whole
 * curves in and out. Each filling or storing call sets `changed`. StorePoints writes and
 * LoadPoints reads through relaxed accesses, so a thread painting the curve meanwhile sees whole
 * floats.
 */
#include "EnvelopeModel.h"

#include <cmath>

namespace EnvelopeModel
{

EnvelopeData* CreateEnvelopeData(int count, EnvelopeType type)
{
    auto* data = new EnvelopeData{};
    // The trailing () zeroes the floats, and at least one is allocated so values is never null.
    data->values = new float[count > 0 ? static_cast<size_t>(count) : 1u]();
    data->count = count;
    ResetToEnvelopeType(data, type);
    return data;
}

void DestroyEnvelopeData(EnvelopeData* data)
{
    if (data == nullptr)
        return;
    delete[] data->values;
    delete data;
}

void ResetToEnvelopeType(EnvelopeData* data, EnvelopeType type)
{
    const int32_t n = data->count;
    float* points = data->values;

    // The rounding steps below are deliberate: saved projects hold curves made by them,
    // so a reset must reproduce the same bits on every build.
    switch (type)
    {
    case EnvelopeType::Half:
        for (int32_t i = 0; i < n; ++i)
            points[i] = 0.5f;
        break;
    case EnvelopeType::Full:
        for (int32_t i = 0; i < n; ++i)
            points[i] = 1.0f;
        break;
    case EnvelopeType::Sine:
    {
        // 2π in double over n rounded to float, then the step rounded to float: 736 points give a
        // step of about 0.00854, point 0 at 0.5 and point 184 at about 1.
        const float step =
            static_cast<float>(2.0 * M_PI / static_cast<double>(static_cast<float>(n)));
        for (int32_t i = 0; i < n; ++i)
        {
            const float s = std::sin(static_cast<float>(i) * step);
            points[i] = static_cast<float>(0.5 * static_cast<double>(s) + 0.5);
        }
        break;
    }
    case EnvelopeType::RampDown:
    {
        const float inv = 1.0f / static_cast<float>(n);
        // Point 0 is 1 and the last point is about 1/n, never 0; the wrap back to point 0 makes
        // the jump.
        for (int32_t i = 0; i < n; ++i)
            points[i] = 1.0f - static_cast<float>(i) * inv;
        break;
    }
    case EnvelopeType::RampUp:
    {
        const float inv = 1.0f / static_cast<float>(n);
        for (int32_t i = 0; i < n; ++i)
            points[i] = static_cast<float>(i) * inv;
        break;
    }
    case EnvelopeType::Zero:
    default:
        for (int32_t i = 0; i < n; ++i)
            points[i] = 0.0f;
        break;
    }
    data->changed = true;
}

void StorePoints(EnvelopeData* data, const float* points) noexcept
{
    for (int32_t i = 0; i < data->count; ++i)
        RelaxedStore(&data->values[i], points[i]);
    data->changed = true;
}

void LoadPoints(const EnvelopeData* data, float* out) noexcept
{
    for (int32_t i = 0; i < data->count; ++i)
        out[i] = LoadPoint(data, i);
}

} // namespace EnvelopeModel
