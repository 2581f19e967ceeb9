/*
 * Tests the plain C control buffer: CB_Init sets its count and capacity, both 736 here, and
 * CB_CleanUp frees it, so each test gets a fresh zeroed buffer. CB_Set_Value and
 * CB_Value_At_Factor address a slot by a factor of the count, truncated.
 */
#include "ControlBuffer.h"

#include <gtest/gtest.h>

namespace
{
class ControlBufferTest : public ::testing::Test
{
  protected:
    void SetUp() override { CB_Init(&cb, 736, 736); }
    void TearDown() override { CB_CleanUp(&cb); }
    CB_Buffer cb{};
};
} // namespace

TEST_F(ControlBufferTest, StartsSilent)
{
    EXPECT_EQ(cb.count, 736);
    EXPECT_EQ(cb.capacity, 736);
    for (int i = 0; i < 736; ++i)
        ASSERT_EQ(cb.values[i], 0.0f) << "slot " << i;
}

TEST_F(ControlBufferTest, FactorAddressesTruncatedSlot)
{
    struct Case
    {
        float factor;
        int slot;
    };
    // Slot is factor × 736 truncated: 0.5 → 368, 0.9999 → 735.93 → 735, 367.999/736 → 367, 1/736 →
    // 1.
    for (const Case c : {Case{0.0f, 0}, Case{0.5f, 368}, Case{0.9999f, 735},
                         Case{367.999f / 736.0f, 367}, Case{1.0f / 736.0f, 1}})
    {
        CB_Set_Value(&cb, 0.7f, c.factor);
        EXPECT_EQ(cb.values[c.slot], 0.7f) << "factor " << c.factor;
        EXPECT_EQ(CB_Value_At_Factor(&cb, c.factor), 0.7f) << "factor " << c.factor;
        // Resetting the slot keeps a 0.7 left from an earlier case from passing the checks for a
        // later one.
        cb.values[c.slot] = 0.0f;
    }
}

TEST_F(ControlBufferTest, LastWriteToASlotWins)
{
    // 0.5 × 736 = 368 and 0.5003 × 736 = 368.22 truncate to the same slot, so the second write
    // replaces the first.
    CB_Set_Value(&cb, 0.3f, 0.5f);
    CB_Set_Value(&cb, 0.1f, 0.5003f);
    EXPECT_EQ(CB_Value_At_Factor(&cb, 0.5f), 0.1f);
}
