#pragma once

#include "EnvelopeModel.h"
#include "ParameterMapping.h"
#include "PointCurve.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The whole saved state of one instance: five curves, 13 parameter values and the editor's
// two view settings, as one 14784-byte record. Projects store it as an opaque block, so the
// layout is fixed forever: little-endian binary32 floats and int32s, no header.
//
// Everything added since follows the record in an extension (layout in EncodeExtension), so
// that the first 14784 bytes of every state stay what an older release reads and writes.
namespace StateRecord
{

constexpr int kSize = 14784;
constexpr int kCurveBytes = kEnvelopePointCount * 4;
constexpr int kParametersOffset = kEnvelopeTargetCount * kCurveBytes; // 14720
constexpr int kGridTypeOffset = kParametersOffset + ParameterMapping::kParameterCount * 4;
constexpr int kSelectedTargetOffset = kGridTypeOffset + 4;
constexpr int kReservedOffset = kSelectedTargetOffset + 4;
static_assert(kReservedOffset + 4 == kSize, "the record is exactly 14784 bytes");

enum class LaneMode : int32_t
{
    Drawn = 0,
    Points = 1,
};

struct LanePoints
{
    LaneMode mode;
    PointCurve::Curve curve;
};

struct Contents
{
    float curves[kEnvelopeTargetCount][kEnvelopePointCount];
    float parameters[ParameterMapping::kParameterCount];
    int32_t gridType;
    int32_t selectedTarget;
    float reserved;
    // The parameters appended after the 13, in index order; they live in the extension.
    float appended[ParameterMapping::kAppendedParameterCount];
    // The MIDI trigger's channel: 0 for any, else 1 to 16. Extension version 2 on.
    int32_t midiChannel;
    // How each lane is owned: drawn (its curve alone) or by points, which render the curve
    // the record holds. Extension version 3 on; a drawn lane's points mean nothing.
    LanePoints lanes[kEnvelopeTargetCount];
};

// The 14784-byte record alone: Encode writes exactly the bytes an older release wrote, and
// Decode gives every appended parameter its default, as a record without an extension loads.
void Encode(const Contents& contents, uint8_t* record);
void Decode(const uint8_t* record, Contents& contents);

// The extension, little-endian throughout:
//   0  4 bytes  tag "TVx1"
//   4  uint32   format version (this release writes 3)
//   8  uint32   length of the field area that follows, in bytes
//  12  fields   version 1: uint32 count, then `count` binary32 values of the appended
//               parameters in index order (version 1 wrote 10, versions 2 and 3 write 15:
//               a reader takes the ones it knows and leaves the rest at their defaults);
//               version 2 adds, right after those values, a uint32 MIDI trigger channel
//               (0 any, 1 to 16); version 3 adds after it, for each of the five lanes in
//               curve order, a uint32 mode (0 drawn, 1 points), a uint32 point count N (0
//               for a drawn lane, else 1 to 256) and N points of three binary32 values
//               (position, value, bend). Later versions append their own sections after
//               the ones before them, which a reader that does not know them skips by the
//               length
//  12 + length  uint32 CRC-32 (the zlib / ISO-HDLC one) of every byte from the tag to the
//               end of the fields
constexpr uint8_t kExtensionTag[4] = {'T', 'V', 'x', '1'};
constexpr uint32_t kExtensionVersion = 3;
constexpr int kExtensionHeaderSize = 12;
constexpr int kParameterBlockSize = 4 + ParameterMapping::kAppendedParameterCount * 4;
constexpr int kMidiChannelSize = 4;
constexpr int kLaneHeaderSize = 8;
constexpr int kPointSize = 12;
constexpr int kExtensionSize = kExtensionHeaderSize + kParameterBlockSize + kMidiChannelSize +
                               kEnvelopeTargetCount * kLaneHeaderSize + 4;
// The state this version writes while every lane is drawn: the record, then its extension.
// Each point of a points lane adds kPointSize bytes.
constexpr int kWholeSize = kSize + kExtensionSize;
static_assert(kWholeSize == 14908, "version 3's extension is 124 bytes with every lane drawn");
constexpr int kLongestWholeSize =
    kWholeSize + kEnvelopeTargetCount * PointCurve::kMostPoints * kPointSize;
// The whole states versions 1 and 2 wrote.
constexpr int kVersion1WholeSize = 14844;
constexpr int kVersion2WholeSize = 14868;

// The bytes of the whole state of `contents`: kWholeSize and 12 more for every point of
// its points lanes.
size_t WholeSize(const Contents& contents);
void EncodeExtension(const Contents& contents, uint8_t* extension);
// The record and its extension, WholeSize(contents) bytes.
void EncodeWhole(const Contents& contents, uint8_t* bytes);
std::vector<uint8_t> EncodeWhole(const Contents& contents);

// What reading a state's extension found.
enum class ExtensionStatus
{
    None,      // the bare record: every appended parameter takes its default
    Read,      // this version's extension
    ReadNewer, // a later version's: the fields this version knows were read
    // Damaged: the record alone is loaded, every appended parameter at its default.
    BadTag,     // the bytes after the record are no extension
    Short,      // cut off before its end
    BadCrc,     // its bytes are not those that were written
    BadVersion, // version 0, which no release writes
    BadLength,  // the fields do not fit the length it gives
};
bool IsDamaged(ExtensionStatus status);
// A phrase for messages: "its tag is wrong", "it is cut short" ...
const char* Describe(ExtensionStatus status);

struct ReadResult
{
    ExtensionStatus status = ExtensionStatus::None;
    // Bytes after a whole, valid extension, which nothing writes and nothing reads.
    size_t trailingBytes = 0;
};

// Decodes a state of `size` bytes, at least kSize: the record, then the extension if it
// holds a valid one. Where the extension is damaged the appended parameters keep their
// defaults, as for a bare record.
ReadResult DecodeWhole(const uint8_t* bytes, size_t size, Contents& contents);

// The CRC-32 the extension carries.
uint32_t Crc32(const uint8_t* bytes, size_t size);

// Makes a record from a damaged or foreign project safe to play: parameter values are
// clamped to 0..1 with NaN replaced by the parameter's default (and the appended switches
// and choices set to their nearest step), a MIDI channel outside 0..16 taken as any, a points
// lane whose points break the model's rules (or an unknown mode) taken as drawn, curve points
// clamped to 0..1 with NaN replaced by the target's neutral value. A record this plug-in wrote is
// left bit for bit as it was. The view settings are kept as stored (the editor never uses them as
// an index without checking them).
void Sanitise(Contents& contents);

// The value at which a target's curve has no audible effect.
float NeutralCurveValue(EnvelopeTarget target);

} // namespace StateRecord

// The one factory program, "Default preset", as its stored state: neutral curves, the
// default parameter values and a view on the Volume curve without a grid. A PresetRecord is
// a whole state as this version writes it, the record and its extension, whose length
// depends on the points its lanes hold.
using PresetRecord = std::vector<uint8_t>;
const PresetRecord& VPresetsData();
constexpr int kNumPrograms = 1;
