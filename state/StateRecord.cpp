#include "StateRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

void setAppendedDefaults(Contents& c)
{
    for (int i = 0; i < ParameterMapping::kAppendedParameterCount; ++i)
        c.appended[i] =
            ParameterMapping::HostParameterDefault(ParameterMapping::kParameterCount + i);
    c.midiChannel = 0;
    for (auto& lane : c.lanes)
        lane = LanePoints{LaneMode::Drawn, PointCurve::Curve{}};
}

// The points a lane writes: none for a drawn lane, and a points lane's count kept within
// the model's range, so that no caller's count can run past the array.
int pointsWritten(const LanePoints& lane)
{
    if (lane.mode != LaneMode::Points || lane.curve.count < 1)
        return 0;
    return lane.curve.count < PointCurve::kMostPoints ? lane.curve.count : PointCurve::kMostPoints;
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
    setAppendedDefaults(c);
}

uint32_t Crc32(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

size_t WholeSize(const Contents& c)
{
    size_t size = static_cast<size_t>(kWholeSize);
    for (const auto& lane : c.lanes)
        size += static_cast<size_t>(pointsWritten(lane)) * static_cast<size_t>(kPointSize);
    return size;
}

void EncodeExtension(const Contents& c, uint8_t* extension)
{
    std::memcpy(extension, kExtensionTag, sizeof kExtensionTag);
    putWord(extension + 4, kExtensionVersion);
    uint8_t* at = extension + kExtensionHeaderSize;
    putWord(at, static_cast<uint32_t>(ParameterMapping::kAppendedParameterCount)), at += 4;
    for (float value : c.appended)
        putWord(at, floatBits(value)), at += 4;
    putWord(at, static_cast<uint32_t>(c.midiChannel)), at += 4;
    for (const auto& lane : c.lanes)
    {
        const int count = pointsWritten(lane);
        putWord(at, count > 0 ? 1u : 0u), at += 4;
        putWord(at, static_cast<uint32_t>(count)), at += 4;
        for (int i = 0; i < count; ++i)
        {
            const auto& point = lane.curve.points[static_cast<size_t>(i)];
            putWord(at, floatBits(point.position)), at += 4;
            putWord(at, floatBits(point.value)), at += 4;
            putWord(at, floatBits(point.bend)), at += 4;
        }
    }
    const auto length = static_cast<uint32_t>(at - extension - kExtensionHeaderSize);
    putWord(extension + 8, length);
    putWord(at, Crc32(extension, static_cast<size_t>(at - extension)));
}

void EncodeWhole(const Contents& c, uint8_t* bytes)
{
    Encode(c, bytes);
    EncodeExtension(c, bytes + kSize);
}

std::vector<uint8_t> EncodeWhole(const Contents& c)
{
    std::vector<uint8_t> bytes(WholeSize(c));
    EncodeWhole(c, bytes.data());
    return bytes;
}

bool IsDamaged(ExtensionStatus status)
{
    return status != ExtensionStatus::None && status != ExtensionStatus::Read &&
           status != ExtensionStatus::ReadNewer;
}

const char* Describe(ExtensionStatus status)
{
    switch (status)
    {
    case ExtensionStatus::None:
        return "it has no extension";
    case ExtensionStatus::Read:
    case ExtensionStatus::ReadNewer:
        return "its extension is whole";
    case ExtensionStatus::BadTag:
        return "the bytes after the record are no extension";
    case ExtensionStatus::Short:
        return "its extension is cut short";
    case ExtensionStatus::BadCrc:
        return "its extension's checksum does not match";
    case ExtensionStatus::BadVersion:
        return "its extension's version is unknown";
    case ExtensionStatus::BadLength:
        return "its extension's fields do not fit its length";
    }
    return "";
}

ReadResult DecodeWhole(const uint8_t* bytes, size_t size, Contents& c)
{
    Decode(bytes, c);
    ReadResult result;
    if (size == static_cast<size_t>(kSize))
        return result;
    const uint8_t* extension = bytes + kSize;
    const size_t available = size - static_cast<size_t>(kSize);
    // The tag first: bytes that do not begin with it are no extension at all, however long.
    const size_t tagBytes = std::min(available, sizeof kExtensionTag);
    if (std::memcmp(extension, kExtensionTag, tagBytes) != 0)
        return {ExtensionStatus::BadTag, 0};
    if (available < static_cast<size_t>(kExtensionHeaderSize) + 4)
        return {ExtensionStatus::Short, 0};
    const uint32_t version = getWord(extension + 4);
    const uint32_t length = getWord(extension + 8);
    // In 64 bits: a length near 2^32 must not wrap around to a small extension.
    const uint64_t whole = static_cast<uint64_t>(kExtensionHeaderSize) + length + 4;
    if (whole > available)
        return {ExtensionStatus::Short, 0};
    const size_t checked = static_cast<size_t>(kExtensionHeaderSize) + length;
    if (Crc32(extension, checked) != getWord(extension + checked))
        return {ExtensionStatus::BadCrc, 0};
    if (version == 0)
        return {ExtensionStatus::BadVersion, 0};
    // Version 1's parameter block: a count, then that many values. A later version's longer
    // list is read for the parameters this version has; a shorter one leaves the rest at
    // their defaults.
    const uint8_t* fields = extension + kExtensionHeaderSize;
    if (length < 4)
        return {ExtensionStatus::BadLength, 0};
    const uint32_t count = getWord(fields);
    if (count > (length - 4) / 4)
        return {ExtensionStatus::BadLength, 0};
    const uint32_t known =
        std::min(count, static_cast<uint32_t>(ParameterMapping::kAppendedParameterCount));
    // Version 2's MIDI channel follows the values, wherever their count ends them, and
    // version 3's lanes follow the channel. Every size is checked before anything is read,
    // in 64 bits so that no count can wrap around to a small size.
    const uint64_t channelAt = 4 + 4 * static_cast<uint64_t>(count);
    if (version >= 2 && length < channelAt + kMidiChannelSize)
        return {ExtensionStatus::BadLength, 0};
    uint64_t lanesEnd = channelAt + kMidiChannelSize;
    uint32_t laneCounts[kEnvelopeTargetCount] = {};
    if (version >= 3)
        for (uint32_t& laneCount : laneCounts)
        {
            if (length < lanesEnd + kLaneHeaderSize)
                return {ExtensionStatus::BadLength, 0};
            laneCount = getWord(fields + lanesEnd + 4);
            if (laneCount > static_cast<uint32_t>(PointCurve::kMostPoints) ||
                length < lanesEnd + kLaneHeaderSize + uint64_t{laneCount} * kPointSize)
                return {ExtensionStatus::BadLength, 0};
            lanesEnd += kLaneHeaderSize + uint64_t{laneCount} * kPointSize;
        }
    for (uint32_t i = 0; i < known; ++i)
        c.appended[i] = bitsToFloat(getWord(fields + 4 + 4 * i));
    if (version >= 2)
        c.midiChannel = static_cast<int32_t>(getWord(fields + channelAt));
    if (version >= 3)
    {
        const uint8_t* at = fields + channelAt + kMidiChannelSize;
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
        {
            LanePoints& lane = c.lanes[t];
            const uint32_t mode = getWord(at);
            at += kLaneHeaderSize;
            // A mode this release does not know is read as drawn: the curve in the record is
            // what sounds either way.
            lane.mode = mode == 1u ? LaneMode::Points : LaneMode::Drawn;
            lane.curve.count = static_cast<int>(laneCounts[t]);
            for (uint32_t i = 0; i < laneCounts[t]; ++i, at += kPointSize)
                lane.curve.points[i] =
                    PointCurve::Point{bitsToFloat(getWord(at)), bitsToFloat(getWord(at + 4)),
                                      bitsToFloat(getWord(at + 8))};
            if (mode != 1u)
                lane = LanePoints{LaneMode::Drawn, PointCurve::Curve{}};
        }
    }
    result.status =
        version > kExtensionVersion ? ExtensionStatus::ReadNewer : ExtensionStatus::Read;
    result.trailingBytes = available - static_cast<size_t>(whole);
    return result;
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
    for (int i = 0; i < ParameterMapping::kAppendedParameterCount; ++i)
        c.appended[i] =
            ParameterMapping::LegalValue(ParameterMapping::kParameterCount + i, c.appended[i]);
    if (c.midiChannel < 0 || c.midiChannel > 16)
        c.midiChannel = 0;
    // Points that break the model's rules cannot be edited as points: the lane is drawn, and
    // its curve, which is what sounds, stays as stored.
    for (auto& lane : c.lanes)
        if (lane.mode != LaneMode::Drawn &&
            (lane.mode != LaneMode::Points || !PointCurve::IsValid(lane.curve)))
            lane = LanePoints{LaneMode::Drawn, PointCurve::Curve{}};
}

} // namespace StateRecord

const PresetRecord& VPresetsData()
{
    static const PresetRecord record = []
    {
        // Decode of any record sets what the record does not hold to its default: the
        // appended parameters, the MIDI channel, every lane drawn.
        auto c = std::make_unique<StateRecord::Contents>();
        StateRecord::Decode(std::vector<uint8_t>(StateRecord::kSize).data(), *c);
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
            for (float& point : c->curves[t])
                point = StateRecord::NeutralCurveValue(static_cast<EnvelopeTarget>(t));
        for (int i = 0; i < ParameterMapping::kParameterCount; ++i)
            c->parameters[i] = ParameterMapping::DefaultValue(i);
        c->gridType = 0;
        c->selectedTarget = static_cast<int32_t>(EnvelopeTarget::Volume);
        c->reserved = 60.0f;
        return StateRecord::EncodeWhole(*c);
    }();
    return record;
}
