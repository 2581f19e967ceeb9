#include "StateRecord.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace StateRecord;

namespace
{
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
    ASSERT_EQ(r.size(), 14784u);
    // Curves: Volume, Highcut and Glitch all 1.0, Lowcut and Delay all 0.0.
    const uint32_t curveBits[] = {0x3F800000, 0x3F800000, 0, 0x3F800000, 0};
    for (int t = 0; t < 5; ++t)
        for (int i = 0; i < 736; ++i)
            ASSERT_EQ(wordAt(r, t * 2944 + i * 4), curveBits[t]) << "curve " << t << " point " << i;

    const uint32_t parameterBits[] = {0x3EDB6DA8, 0x3E800000, 0x3EB38AA0, 0x3EA56042, 0x3E87D9BA,
                                      0x3F3529AA, 0x3E570A3D, 0x00000000, 0x3F00AEC9, 0x00000000,
                                      0x3F0263A6, 0x3EFAB5A2, 0x3F800000};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(wordAt(r, 14720 + 4 * i), parameterBits[i]) << "parameter " << i;
    EXPECT_EQ(wordAt(r, 14772), 0u) << "grid type";
    EXPECT_EQ(wordAt(r, 14776), 0u) << "selected target";
    EXPECT_EQ(wordAt(r, 14780), 0x42700000u) << "reserved 60.0";
    // Little-endian on every machine: the first byte of 1.0f is its lowest.
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(r[3], 0x3F);
}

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
    c->gridType = 99;
    c->selectedTarget = -4;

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
    EXPECT_EQ(c->gridType, 99) << "view settings are kept as stored";
    EXPECT_EQ(c->selectedTarget, -4);
}
