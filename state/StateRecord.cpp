#include "StateRecord.h"

#include <cstring>

namespace StateRecord
{
namespace
{
uint32_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsToFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Byte by byte, so the record is little-endian whatever the machine is.
void putWord(uint8_t* at, uint32_t word)
{
    at[0] = static_cast<uint8_t>(word);
    at[1] = static_cast<uint8_t>(word >> 8);
    at[2] = static_cast<uint8_t>(word >> 16);
    at[3] = static_cast<uint8_t>(word >> 24);
}

uint32_t getWord(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

float clampUnit(float value, float replacementForNaN)
{
    if (value != value)
        return replacementForNaN;
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

void Encode(const Contents& c, uint8_t* record)
{
    uint8_t* at = record;
    for (const auto& curve : c.curves)
        for (float point : curve)
            putWord(at, floatBits(point)), at += 4;
    for (float value : c.parameters)
        putWord(at, floatBits(value)), at += 4;
    putWord(record + kGridTypeOffset, static_cast<uint32_t>(c.gridType));
    putWord(record + kSelectedTargetOffset, static_cast<uint32_t>(c.selectedTarget));
    putWord(record + kReservedOffset, floatBits(c.reserved));
}

void Decode(const uint8_t* record, Contents& c)
{
    const uint8_t* at = record;
    for (auto& curve : c.curves)
        for (float& point : curve)
            point = bitsToFloat(getWord(at)), at += 4;
    for (float& value : c.parameters)
        value = bitsToFloat(getWord(at)), at += 4;
    c.gridType = static_cast<int32_t>(getWord(record + kGridTypeOffset));
    c.selectedTarget = static_cast<int32_t>(getWord(record + kSelectedTargetOffset));
    c.reserved = bitsToFloat(getWord(record + kReservedOffset));
}

float NeutralCurveValue(EnvelopeTarget target)
{
    switch (target)
    {
    case EnvelopeTarget::Lowcut:
    case EnvelopeTarget::Delay:
        return 0.0f;
    default:
        return 1.0f;
    }
}

void Sanitise(Contents& c)
{
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
    {
        const float neutral = NeutralCurveValue(static_cast<EnvelopeTarget>(t));
        for (float& point : c.curves[t])
            point = clampUnit(point, neutral);
    }
    for (int i = 0; i < ParameterMapping::kParameterCount; ++i)
        c.parameters[i] = clampUnit(c.parameters[i], ParameterMapping::DefaultValue(i));
}

} // namespace StateRecord

const PresetRecord& VPresetsData()
{
    static const PresetRecord record = []
    {
        StateRecord::Contents c{};
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
            for (float& point : c.curves[t])
                point = StateRecord::NeutralCurveValue(static_cast<EnvelopeTarget>(t));
        for (int i = 0; i < ParameterMapping::kParameterCount; ++i)
            c.parameters[i] = ParameterMapping::DefaultValue(i);
        c.gridType = 0;
        c.selectedTarget = static_cast<int32_t>(EnvelopeTarget::Volume);
        c.reserved = 60.0f;
        PresetRecord bytes{};
        StateRecord::Encode(c, bytes.data());
        return bytes;
    }();
    return record;
}
