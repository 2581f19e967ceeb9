/*
 * Checks the preset record and the extension that follows it, down to the byte: the factory
 * program's exact bits, the encoded extension against fixed bytes, and how decoding treats older,
 * newer, damaged or cut-short states. Test contents come from decoding the factory record and then
 * overriding a few fields, and EncodeWhole turns them into bytes. Byte-level tampering goes
 * through putWordAt and resealExtension, so each case carries only the fault it means to test.
 * Sanitise is checked separately for which values it repairs and which it leaves alone, including
 * lanes whose points break the ordering or range rules.
 */
#include "StateRecord.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace StateRecord;
using ParameterMapping::kAppendedParameterCount;
using ParameterMapping::kParameterCount;

namespace
{
// Builds a word from the four bytes at offset, lowest first, so the expected bit patterns hold
// whatever the machine's byte order.
uint32_t wordAt(const PresetRecord& r, int offset)
{
    return static_cast<uint32_t>(r[offset]) | (static_cast<uint32_t>(r[offset + 1]) << 8) |
           (static_cast<uint32_t>(r[offset + 2]) << 16) |
           (static_cast<uint32_t>(r[offset + 3]) << 24);
}
} // namespace

TEST(DefaultPreset, HoldsTheExactBitsOfTheFactoryProgram)
{
    const PresetRecord& r = VPresetsData();
    // 14908 is the 14784-byte record plus 124 bytes of extension: a 12-byte header, a 108-byte
    // field area and a 4-byte CRC.
    ASSERT_EQ(r.size(), 14908u) << "the record and version 3's extension, every lane drawn";
    // Curves: Volume, Highcut and Glitch all 1.0, Lowcut and Delay all 0.0.
    const uint32_t curveBits[] = {0x3F800000, 0x3F800000, 0, 0x3F800000, 0};
    // Each curve is 736 points of 4 bytes, 2944 bytes, so curve t starts at t * 2944, and the five
    // curves end at 14720, where the parameters begin.
    for (int t = 0; t < 5; ++t)
        for (int i = 0; i < 736; ++i)
            ASSERT_EQ(wordAt(r, t * 2944 + i * 4), curveBits[t]) << "curve " << t << " point " << i;

    const uint32_t parameterBits[] = {0x3EDB6DA8, 0x3E800000, 0x3EB38AA0, 0x3EA56042, 0x3E87D9BA,
                                      0x3F3529AA, 0x3E570A3D, 0x00000000, 0x3F00AEC9, 0x00000000,
                                      0x3F0263A6, 0x3EFAB5A2, 0x3F800000};
    // Thirteen 4-byte parameters fill 14720 to 14772; the grid type, the selected target and the
    // reserved word fill the rest up to 14784.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(wordAt(r, 14720 + 4 * i), parameterBits[i]) << "parameter " << i;
    EXPECT_EQ(wordAt(r, 14772), 0u) << "grid type";
    EXPECT_EQ(wordAt(r, 14776), 0u) << "selected target";
    EXPECT_EQ(wordAt(r, 14780), 0x42700000u) << "reserved 60.0";
    // Little-endian on every machine: the first byte of 1.0f is its lowest.
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(r[3], 0x3F);

    // The extension holds every appended parameter at its default: mix 100 %, output 0 dB
    // (24 / 36), the five lanes on, no phase offset, Song, no declick, no trigger, one shot
    // off, a threshold of -24 dB (36 / 60), a hold of 60 ms, the main input; then the MIDI
    // channel, any.
    const uint32_t appendedBits[] = {0x3F800000, 0x3F2AAAAB, 0x3F800000, 0x3F800000, 0x3F800000,
                                     0x3F800000, 0x3F800000, 0,          0,          0,
                                     0,          0,          0x3F19999A, 0x3EC734EC, 0};
    // The header's tag sits at 14784, followed by version, field length and count. 108 is the
    // 4-byte count, fifteen 4-byte values, the 4-byte MIDI channel and five 8-byte lanes.
    EXPECT_EQ(wordAt(r, 14784 + 4), 3u) << "version";
    EXPECT_EQ(wordAt(r, 14784 + 8), 108u) << "field length";
    EXPECT_EQ(wordAt(r, 14784 + 12), 15u) << "count";
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(wordAt(r, 14784 + 16 + 4 * i), appendedBits[i]) << "appended " << i;
    EXPECT_EQ(wordAt(r, 14784 + 76), 0u) << "MIDI channel";
    // A lane with no points is a mode word and a count word, 8 bytes, so lane n sits at 80 + 8n
    // and the last lane ends at 120, where the CRC sits.
    for (int lane = 0; lane < 5; ++lane)
    {
        EXPECT_EQ(wordAt(r, 14784 + 80 + 8 * lane), 0u) << "lane " << lane << " drawn";
        EXPECT_EQ(wordAt(r, 14784 + 84 + 8 * lane), 0u) << "lane " << lane << " without points";
    }
    EXPECT_EQ(wordAt(r, 14784 + 120), 0x0F3B04FEu) << "CRC-32";
}

namespace
{
// Contents with every curve point, parameter and appended value set; the appended values
// are those of the byte fixture below.
std::unique_ptr<Contents> fixtureContents()
{
    // Starting from the factory record defines every field not set below; the one parameter and
    // one curve point changed here are what the decoding tests look for afterwards.
    auto c = std::make_unique<Contents>();
    Decode(VPresetsData().data(), *c);
    c->parameters[3] = 0.625f;
    c->curves[2][100] = 0.5f;
    const float appended[] = {0.5f, 0.25f, 1.0f, 0.0f, 1.0f,  0.0f,  1.0f, 0.125f,
                              0.5f, 0.75f, 0.5f, 1.0f, 0.25f, 0.75f, 1.0f};
    static_assert(std::size(appended) == kAppendedParameterCount, "every appended value set");
    std::copy(std::begin(appended), std::end(appended), c->appended);
    c->midiChannel = 10;
    // Only Volume gets points; the other four lanes keep the factory record's settings, which is
    // why the byte fixture has zero words for them.
    auto& volume = c->lanes[static_cast<int>(EnvelopeTarget::Volume)];
    volume.mode = LaneMode::Points;
    volume.curve.count = 2;
    volume.curve.points[0] = {0.0f, 0.0f, 0.0f};
    volume.curve.points[1] = {0.5f, 1.0f, 0.5f};
    return c;
}

// The record followed by its extension, as one vector.
std::vector<uint8_t> wholeOf(const Contents& c)
{
    return EncodeWhole(c);
}

// Writes word lowest byte first at offset; the vector must already hold offset + 4 bytes, because
// it indexes rather than appends.
void putWordAt(std::vector<uint8_t>& bytes, size_t offset, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
}

// Gives an extension whose fields were changed a CRC that matches them again.
void resealExtension(std::vector<uint8_t>& bytes)
{
    // The extension starts right after the kSize-byte record.
    const uint8_t* extension = bytes.data() + kSize;
    // Takes the field length from the header's bytes 8 and 9. The CRC covers the 12-byte header
    // plus that many bytes and is written right after them, so if a test changed the length first,
    // the CRC lands at the new end.
    const size_t length = static_cast<size_t>(extension[8]) | (size_t{extension[9]} << 8);
    putWordAt(bytes, static_cast<size_t>(kSize) + 12 + length, Crc32(extension, 12 + length));
}
} // namespace

// Version 1's extension, as the release before the triggers wrote it: the tag "TVx1",
// version 1, a field area of 44 bytes (a count of 10, then the fixture's first ten appended
// values), and the CRC-32 of all of that.
const uint8_t kVersion1Extension[60] = {
    0x54, 0x56, 0x78, 0x31, 0x01, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00,
    0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x40, 0x3F, 0xF5, 0x83, 0x25, 0x11,
};

// Version 2's, as the release before the points wrote it for the fixture's settings: 15
// appended values and the MIDI channel 10.
const uint8_t kVersion2Extension[84] = {
    0x54, 0x56, 0x78, 0x31, 0x02, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x0F, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x80, 0x3F, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x40, 0x3F,
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00,
    0x40, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x0A, 0x00, 0x00, 0x00, 0xF8, 0xB3, 0x2B, 0x77,
};

// Pins the version 3 layout, so any change to the encoding shows up as a byte difference against
// this fixture.
TEST(StateExtension, MatchesItsByteFixture)
{
    // Version 3's layout, byte for byte: the tag, version 3, a field area of 132 bytes (a
    // count of 15, the fifteen appended values, the MIDI channel 10, then the five lanes:
    // Volume by two points (0, 0, straight) and (0.5, 1, bend 0.5), the other four drawn),
    // and the CRC-32.
    const uint8_t expected[148] = {
        0x54, 0x56, 0x78, 0x31, 0x03, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00,
        0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x00, 0x3F,
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x80,
        0x3F, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00,
        0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDE, 0xBC, 0x2C, 0xBF,
    };
    const auto c = fixtureContents();
    const auto bytes = wholeOf(*c);
    // 148 bytes: 12 of header, a 132-byte field area and the CRC. 132 is the default 108 plus the
    // two Volume points at 12 bytes each.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kSize) + sizeof expected);
    // WholeSize must predict EncodeWhole's length without encoding.
    EXPECT_EQ(WholeSize(*c), bytes.size());
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), bytes.begin() + kSize));

    // The record before it is exactly what the record alone encodes, as older releases
    // wrote it: cut to 14784 bytes, a new state is an old one.
    std::vector<uint8_t> record(kSize);
    // Encode writes the record alone into a buffer the caller sizes to kSize.
    Encode(*c, record.data());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin()));

    // The CRC is zlib's: its check value over "123456789".
    const char* check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
}

// Runs DecodeWhole over every kind of state this release may be handed. Each case checks the
// status, the trailing byte count, the appended values, the MIDI channel and the Volume lane, and
// the record's own fields must load in every case.
TEST(StateExtension, LoadsWhatEachKindOfStateHolds)
{
    const auto c = fixtureContents();
    const auto whole = wholeOf(*c);
    const std::vector<uint8_t> record(whole.begin(), whole.begin() + kSize);
    std::vector<float> defaults;
    // When an extension is absent or rejected, appended is left holding these: the host defaults
    // of the parameters that follow the first kParameterCount.
    for (int i = 0; i < kAppendedParameterCount; ++i)
        defaults.push_back(ParameterMapping::HostParameterDefault(kParameterCount + i));
    const std::vector<float> stored(c->appended, c->appended + kAppendedParameterCount);
    // Version 1's ten values, the trigger's settings at their defaults.
    std::vector<float> version1 = defaults;
    // Version 1 stored only the first ten appended values; the other five keep their defaults.
    std::copy(c->appended, c->appended + 10, version1.begin());
    std::vector<uint8_t> version1State = record;
    version1State.insert(version1State.end(), std::begin(kVersion1Extension),
                         std::end(kVersion1Extension));
    std::vector<uint8_t> version2State = record;
    version2State.insert(version2State.end(), std::begin(kVersion2Extension),
                         std::end(kVersion2Extension));

    // Each tampered state starts from a fresh copy of whole, so one case's change never leaks into
    // another.
    const auto changed = [&](const std::function<void(std::vector<uint8_t>&)>& change)
    {
        auto bytes = whole;
        change(bytes);
        return bytes;
    };
    // A later version: two more parameters, the MIDI channel and the lanes after them, and a
    // section of its own after those, all within the length and the CRC.
    const auto newer = changed(
        [](std::vector<uint8_t>& b)
        {
            // valuesEnd is kSize + 76: the 12-byte header, the 4-byte count and fifteen 4-byte
            // values.
            const size_t valuesEnd =
                static_cast<size_t>(kSize) + 12 + 4 + 4 * kAppendedParameterCount;
            // Keeps the MIDI channel and the lanes but drops the old CRC, which is recomputed at
            // the end.
            const std::vector<uint8_t> after(b.begin() + static_cast<std::ptrdiff_t>(valuesEnd),
                                             b.end() - 4);
            b.resize(valuesEnd);
            // Version 4 with a count of 17, so the decoder has to step over two values it does not
            // know.
            putWordAt(b, kSize + 4, 4);
            putWordAt(b, kSize + 12, kAppendedParameterCount + 2);
            for (uint32_t word : {0x3F000000u, 0x3F800000u})
                b.insert(b.end(),
                         {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                          static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)});
            b.insert(b.end(), after.begin(), after.end());
            // An eight-byte section after the lanes that this version does not read.
            b.insert(b.end(), {0x0A, 0x43, 0x45, 0x53, 8, 0, 0, 0});
            // The new field length is 4 for the count, 68 for the values, 68 for the MIDI channel
            // and lanes, and 8 for the section: 148.
            putWordAt(b, kSize + 8, static_cast<uint32_t>(b.size() - kSize - 12));
            // Room for the CRC, which resealExtension then fills.
            b.resize(b.size() + 4);
            resealExtension(b);
        });
    // Where the lanes begin: after the header, the count, the values and the MIDI channel.
    constexpr size_t lanesAt =
        static_cast<size_t>(kSize) + 12 + 4 + 4 * kAppendedParameterCount + 4;
    // Bytes after the record that do not start with the tag.
    std::vector<uint8_t> garbage = record;
    for (int i = 0; i < 100; ++i)
        garbage.push_back(static_cast<uint8_t>(i * 37 + 11));
    auto afterExtension = whole;
    afterExtension.insert(afterExtension.end(), {1, 2, 3});

    // appended is a reference, so the vectors it names must outlive cases; here they are all
    // locals of this test.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        ExtensionStatus status;
        const std::vector<float>& appended;
        // The defaults describe a state whose extension is not read: channel 0, no trailing bytes,
        // the Volume lane drawn.
        int32_t midiChannel = 0;
        size_t trailing = 0;
        LaneMode volume = LaneMode::Drawn;
    };
    const Case cases[] = {
        {"an older release's record", record, ExtensionStatus::None, defaults},
        {"this version's state", whole, ExtensionStatus::Read, stored, 10, 0, LaneMode::Points},
        {"version 1's state", version1State, ExtensionStatus::Read, version1},
        {"version 2's state", version2State, ExtensionStatus::Read, stored, 10},
        {"a lane of more than 256 points",
         changed(
             [](auto& b)
             {
                 // lanesAt + 4 is the Volume lane's point count, just after its mode word; 257 is
                 // past the 256-point limit.
                 putWordAt(b, lanesAt + 4, 257);
                 resealExtension(b);
             }),
         ExtensionStatus::BadLength, defaults},
        {"a lane's points beyond the length",
         changed(
             [](auto& b)
             {
                 // Nine points need 108 bytes, but the field area holds only the two points' 24,
                 // so the count runs past the stated length even though the CRC matches.
                 putWordAt(b, lanesAt + 4, 9);
                 resealExtension(b);
             }),
         ExtensionStatus::BadLength, defaults},
        {"version 2 without room for its MIDI channel",
         changed(
             [](auto& b)
             {
                 // Claims one value more than was written while the length stays the same; this is
                 // reported as BadLength.
                 putWordAt(b, kSize + 12, kAppendedParameterCount + 1);
                 resealExtension(b);
             }),
         ExtensionStatus::BadLength, defaults},
        {"a damaged tag", changed([](auto& b) { b[kSize + 1] ^= 0x20; }), ExtensionStatus::BadTag,
         defaults},
        {"a damaged value (CRC)", changed([](auto& b) { b[kSize + 20] ^= 0x01; }),
         ExtensionStatus::BadCrc, defaults},
        {"a damaged CRC", changed([](auto& b) { b.back() ^= 0x80; }), ExtensionStatus::BadCrc,
         defaults},
        {"an extension cut short", changed([](auto& b) { b.resize(b.size() - 5); }),
         ExtensionStatus::Short, defaults},
        {"a tag and nothing more", changed([](auto& b) { b.resize(kSize + 4); }),
         ExtensionStatus::Short, defaults},
        {"half a tag", changed([](auto& b) { b.resize(kSize + 2); }), ExtensionStatus::Short,
         defaults},
        {"a length beyond the bytes",
         changed([](auto& b) { putWordAt(b, kSize + 8, 0xFFFFFFF0u); }), ExtensionStatus::Short,
         defaults},
        {"a count beyond the length",
         changed(
             [](auto& b)
             {
                 // Claims two more values than the length leaves room for, unlike the newer case,
                 // whose length grows with them.
                 putWordAt(b, kSize + 12, kAppendedParameterCount + 2);
                 resealExtension(b);
             }),
         ExtensionStatus::BadLength, defaults},
        {"version 0",
         changed(
             [](auto& b)
             {
                 // Version 0 is rejected even with a matching CRC.
                 putWordAt(b, kSize + 4, 0);
                 resealExtension(b);
             }),
         ExtensionStatus::BadVersion, defaults},
        {"a later version's longer extension", newer, ExtensionStatus::ReadNewer, stored, 10, 0,
         LaneMode::Points},
        {"garbage after the record", garbage, ExtensionStatus::BadTag, defaults},
        {"bytes after a whole extension", afterExtension, ExtensionStatus::Read, stored, 10, 3,
         LaneMode::Points},
    };
    // Each case decodes into a fresh Contents, so nothing loaded earlier can pass for this case's
    // result.
    for (const Case& k : cases)
    {
        auto loaded = std::make_unique<Contents>();
        const auto read = DecodeWhole(k.bytes.data(), k.bytes.size(), *loaded);
        // Describe puts the status into words for the failure message.
        EXPECT_EQ(read.status, k.status) << k.what << ": " << Describe(read.status);
        EXPECT_EQ(read.trailingBytes, k.trailing) << k.what;
        EXPECT_EQ(std::vector<float>(loaded->appended, loaded->appended + kAppendedParameterCount),
                  k.appended)
            << k.what;
        EXPECT_EQ(loaded->midiChannel, k.midiChannel) << k.what;
        const auto& volume = loaded->lanes[static_cast<int>(EnvelopeTarget::Volume)];
        EXPECT_EQ(volume.mode, k.volume) << k.what;
        // Only a points lane has a curve to check: the fixture's two points, the second with a
        // bend of 0.5.
        if (k.volume == LaneMode::Points)
        {
            EXPECT_EQ(volume.curve.count, 2) << k.what;
            EXPECT_EQ(volume.curve.points[1].bend, 0.5f) << k.what;
        }
        // Whatever follows it, the record loads.
        EXPECT_EQ(loaded->parameters[3], 0.625f) << k.what;
        EXPECT_EQ(loaded->curves[2][100], 0.5f) << k.what;
    }
}

// Writes a version 1 header with a count of 2 but keeps the version 3 field length. The bytes
// after the two values are skipped as padding and stay covered by the resealed CRC.
TEST(StateExtension, AnExtensionWithFewerValuesKeepsTheRestAtTheirDefaults)
{
    // Version 1's extension is its parameter block alone: the rest is padding it skips.
    auto bytes = wholeOf(*fixtureContents());
    putWordAt(bytes, kSize + 4, 1);
    putWordAt(bytes, kSize + 12, 2);
    resealExtension(bytes);
    auto loaded = std::make_unique<Contents>();
    EXPECT_EQ(DecodeWhole(bytes.data(), bytes.size(), *loaded).status, ExtensionStatus::Read);
    EXPECT_EQ(loaded->appended[0], 0.5f);
    EXPECT_EQ(loaded->appended[1], 0.25f);
    // Values past the stored count keep their host defaults.
    for (int i = 2; i < kAppendedParameterCount; ++i)
        EXPECT_EQ(loaded->appended[i], ParameterMapping::HostParameterDefault(kParameterCount + i));
}

// The bytes come from a seeded Noise, so every run tests the same record. The decode has to keep
// raw bits rather than normalise them.
TEST(StateRecordCodec, DecodeThenEncodeGivesTheSameBytes)
{
    testsignals::Noise noise(3);
    std::vector<uint8_t> bytes(kSize);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(noise.below(256));
    auto contents = std::make_unique<Contents>();
    Decode(bytes.data(), *contents);
    std::vector<uint8_t> again(kSize);
    Encode(*contents, again.data());
    EXPECT_EQ(bytes, again) << "every bit pattern, NaNs included, must survive a round trip";
}

// Sets in-range, out-of-range and non-finite values in the curves, parameters and appended
// switches, then checks what Sanitise keeps and what it replaces.
TEST(StateRecordSanitise, KeepsValidValuesAndRepairsBadOnes)
{
    auto c = std::make_unique<Contents>();
    Decode(VPresetsData().data(), *c);
    c->curves[0][5] = 0.25f;
    c->curves[0][6] = -0.0f;
    c->curves[2][0] = 1e-40f; // subnormal but in range
    c->curves[1][7] = 3.0f;
    c->curves[2][8] = -1.0f;
    c->curves[3][9] = NAN;
    c->curves[4][10] = NAN;
    c->parameters[0] = 0.5f;
    c->parameters[1] = 7.0f;
    c->parameters[2] = -INFINITY;
    c->parameters[11] = NAN;
    // Out-of-range view settings, which Sanitise must leave as they are.
    c->gridType = 99;
    c->selectedTarget = -4;
    using namespace ParameterMapping;
    c->appended[Mix - kParameterCount] = 0.3f;
    c->appended[Output - kParameterCount] = NAN;
    c->appended[GlitchOn - kParameterCount] = 0.3f;
    c->appended[DelayOn - kParameterCount] = 0.7f;
    c->appended[LoopMode - kParameterCount] = 0.3f;
    c->appended[Declick - kParameterCount] = INFINITY;

    // The expectations below set the rules. Out-of-range curve and parameter values clamp to 0 or
    // 1: 3 and 7 become 1, -1 and minus infinity become 0. A NaN curve point takes the lane's
    // neutral value, and a NaN parameter takes its default. A switch rounds to 0 or 1: 0.3 becomes
    // 0, while 0.7 and infinity become 1. LoopMode 0.3 moves to the nearest mode, 0.5.
    Sanitise(*c);
    EXPECT_EQ(c->curves[0][5], 0.25f);
    EXPECT_TRUE(std::signbit(c->curves[0][6])) << "valid bits are never rewritten";
    EXPECT_EQ(c->curves[2][0], 1e-40f);
    EXPECT_EQ(c->curves[1][7], 1.0f);
    EXPECT_EQ(c->curves[2][8], 0.0f);
    EXPECT_EQ(c->curves[3][9], 1.0f) << "NaN in the Glitch curve becomes its neutral 1";
    EXPECT_EQ(c->curves[4][10], 0.0f) << "NaN in the Delay curve becomes its neutral 0";
    EXPECT_EQ(c->parameters[0], 0.5f);
    EXPECT_EQ(c->parameters[1], 1.0f);
    EXPECT_EQ(c->parameters[2], 0.0f);
    EXPECT_EQ(c->parameters[11], ParameterMapping::DefaultValue(11));
    EXPECT_EQ(c->appended[Mix - kParameterCount], 0.3f);
    EXPECT_EQ(c->appended[Output - kParameterCount], 24.0f / 36.0f) << "NaN takes the default";
    EXPECT_EQ(c->appended[GlitchOn - kParameterCount], 0.0f) << "a switch is off or on";
    EXPECT_EQ(c->appended[DelayOn - kParameterCount], 1.0f);
    EXPECT_EQ(c->appended[LoopMode - kParameterCount], 0.5f) << "the nearest mode: Restart";
    EXPECT_EQ(c->appended[Declick - kParameterCount], 1.0f);
    EXPECT_EQ(c->gridType, 99) << "view settings are kept as stored";
    EXPECT_EQ(c->selectedTarget, -4);
}

// From the cases: a lane needs at least one point, finite positions that never decrease (equal
// ones allowed) and values within 0 to 1. A bend of 2 is rejected, while -0.5 is kept.
TEST(StateRecordSanitise, PointsThatBreakTheRulesLeaveTheirLaneDrawn)
{
    // The lane's curve in the record is what sounds; points that cannot be edited as points
    // make the lane a drawn one and leave that curve alone.
    struct Case
    {
        const char* what;
        std::vector<PointCurve::Point> points;
        LaneMode expected;
    };
    const Case cases[] = {
        {"points in order", {{0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, -0.5f}}, LaneMode::Points},
        {"a step: two points at one position",
         {{0.25f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.0f}},
         LaneMode::Points},
        {"out of order", {{0.5f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.0f}}, LaneMode::Drawn},
        {"a value above 1", {{0.0f, 1.5f, 0.0f}}, LaneMode::Drawn},
        {"a NaN position", {{NAN, 0.5f, 0.0f}}, LaneMode::Drawn},
        {"a bend beyond 1", {{0.0f, 0.5f, 2.0f}}, LaneMode::Drawn},
        {"no points at all", {}, LaneMode::Drawn},
    };
    for (const Case& k : cases)
    {
        auto c = std::make_unique<Contents>();
        Decode(VPresetsData().data(), *c);
        // A marker in curve 0: whether lane 0 ends up as points or drawn, Sanitise must not touch
        // it.
        c->curves[0][3] = 0.75f;
        auto& lane = c->lanes[0];
        lane.mode = LaneMode::Points;
        // count tells Sanitise how many of the copied points are in use.
        lane.curve.count = static_cast<int>(k.points.size());
        std::copy(k.points.begin(), k.points.end(), lane.curve.points.begin());
        Sanitise(*c);
        EXPECT_EQ(lane.mode, k.expected) << k.what;
        EXPECT_EQ(c->curves[0][3], 0.75f) << k.what << ": the curve stays as stored";
    }
}
