#pragma once

#include "EnvelopeModel.h"
#include "ParameterMapping.h"

#include <array>
#include <cstdint>

// The whole saved state of one instance: five curves, 13 parameter values and the editor's
// two view settings, as one 14784-byte record. Projects store it as an opaque block, so the
// layout is fixed forever: little-endian binary32 floats and int32s, no header.
namespace StateRecord
{

constexpr int kSize = 14784;
constexpr int kCurveBytes = kEnvelopePointCount * 4;
constexpr int kParametersOffset = kEnvelopeTargetCount * kCurveBytes; // 14720
constexpr int kGridTypeOffset = kParametersOffset + ParameterMapping::kParameterCount * 4;
constexpr int kSelectedTargetOffset = kGridTypeOffset + 4;
constexpr int kReservedOffset = kSelectedTargetOffset + 4;
static_assert(kReservedOffset + 4 == kSize, "the record is exactly 14784 bytes");

struct Contents
{
    float curves[kEnvelopeTargetCount][kEnvelopePointCount];
    float parameters[ParameterMapping::kParameterCount];
    int32_t gridType;
    int32_t selectedTarget;
    float reserved;
};

void Encode(const Contents& contents, uint8_t* record);
void Decode(const uint8_t* record, Contents& contents);

// Makes a record from a damaged or foreign project safe to play: parameter values are
// clamped to 0..1 with NaN replaced by the parameter's default, curve points clamped to
// 0..1 with NaN replaced by the target's neutral value. A record this plug-in wrote is
// left bit for bit as it was. The view settings are kept as stored (the editor never uses
// them as an index without checking them).
void Sanitise(Contents& contents);

// The value at which a target's curve has no audible effect.
float NeutralCurveValue(EnvelopeTarget target);

} // namespace StateRecord

// The one factory program, "Default preset", as its stored record: neutral curves, the
// default parameter values and a view on the Volume curve without a grid.
using PresetRecord = std::array<uint8_t, StateRecord::kSize>;
const PresetRecord& VPresetsData();
constexpr int kNumPrograms = 1;
