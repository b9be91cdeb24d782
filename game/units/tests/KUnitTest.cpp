/*
 * Checks a unit as a plain store of values, built on the stack without a level. Integer and float
 * accessors share the same 32-bit slots, and the death test and the flag queries read their
 * answers from those slots. Further tests cover the cast from actor to unit and indices outside
 * the slots. That last case depends on the build: with NDEBUG such an access is ignored, otherwise
 * it ends the process with a message.
 */
#include "KGameNPC.h"
#include "KUnit.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

TEST(KUnit, SlotsHoldRawBitsForBothAccessors)
{
    KUnit unit;
    unit.SetFloat(FHP, 1.0f);
    // 0x3F800000 is the IEEE 754 pattern of 1.0f, so the bits are stored without conversion.
    EXPECT_EQ(unit.GetInt(FHP), 0x3F800000);
    unit.SetInt(IArenaCoinWeekly, -2);
    EXPECT_EQ(unit.GetInt(IArenaCoinWeekly), -2);
    // The bits of -2 are 0xFFFFFFFE: an exponent of all ones with a nonzero fraction, which is a
    // NaN.
    EXPECT_TRUE(std::isnan(unit.GetFloat(IArenaCoinWeekly)));
    unit.SetInt(INone, 7);
    EXPECT_EQ(unit.GetInt(INone), 7);
    EXPECT_EQ(unit.GetInt(IClass), 0);
}

TEST(KUnit, IsDeadAtOrBelowZeroButNotForNaN)
{
    struct Case {
        float hp;
        bool dead;
    };
    // The smallest denormals on both sides of zero pin the limit exactly. Comparisons with NaN are
    // false, so a NaN of either sign counts as alive.
    const Case cases[] = {
        { 0.0f, true },
        { -0.0f, true },
        { -1.0f, true },
        { -std::numeric_limits<float>::denorm_min(), true },
        { -std::numeric_limits<float>::infinity(), true },
        { std::numeric_limits<float>::denorm_min(), false },
        { 1.0f, false },
        { std::numeric_limits<float>::quiet_NaN(), false },
        { -std::numeric_limits<float>::quiet_NaN(), false },
    };
    KUnit unit;
    for (const Case& c : cases) {
        unit.SetFloat(FHP, c.hp);
        EXPECT_EQ(unit.IsDead(), c.dead) << c.hp;
    }
}

TEST(KUnit, StateFlagsAreBitsOfTheirWords)
{
    KUnit unit;
    unit.SetInt(IPStateFlags, 1 << UPSF_InvalidTarget);
    EXPECT_EQ(UPSF_InvalidTarget, 9);
    EXPECT_EQ(UPSF_Illegal, 11);
    EXPECT_TRUE(unit.HasPStateFlag(9));
    EXPECT_FALSE(unit.HasPStateFlag(11));
    EXPECT_FALSE(unit.HasStateFlag(9));
    unit.SetInt(IPStateFlags, 1 << UPSF_Illegal);
    EXPECT_FALSE(unit.HasPStateFlag(9));
    EXPECT_TRUE(unit.HasPStateFlag(11));

    // Sets bits 0 and 31, so the sign bit is tested as an ordinary flag.
    unit.SetInt(IStateFlags, int32_t(0x80000001u));
    EXPECT_TRUE(unit.HasStateFlag(USF_Sitting));
    EXPECT_TRUE(unit.HasStateFlag(31));
    EXPECT_FALSE(unit.HasStateFlag(USF_Booth));
}

TEST(KUnit, CastToUnitTakesUnitsAndTheirSubclassesOnly)
{
    KGameNPC npc;
    KUnit unit;
    KPawn pawn;
    EXPECT_EQ(CastToUnit(&npc), &npc);
    EXPECT_EQ(CastToUnit(&unit), &unit);
    EXPECT_EQ(CastToUnit(&pawn), nullptr);
    EXPECT_EQ(CastToUnit(nullptr), nullptr);
}

// An index outside the slots stops a debug build and is ignored otherwise:
// nothing beside the slots is ever written.
TEST(KUnit, IndicesOutsideTheSlotsNeverTouchMemory)
{
    KUnit unit;
    // Every slot gets its own nonzero value, so a stray write shows up in the final loop.
    for (int32_t index = 0; index < kUnitValueCount; ++index)
        unit.SetInt(index, index + 1);
    const uint32_t idBefore = unit.unitId;
#ifdef NDEBUG
    for (int32_t index : { -1, int32_t(IMAX), 805, 100000 }) {
        unit.SetInt(index, 0x5A5A5A5A);
        unit.SetFloat(index, 2.0f);
        EXPECT_EQ(unit.GetInt(index), 0);
        EXPECT_EQ(unit.GetFloat(index), 0.0f);
    }
    EXPECT_FALSE(unit.HasStateFlag(32));
    EXPECT_FALSE(unit.HasPStateFlag(-1));
#else
    // A crash report, if any, lands in a folder of the test's own.
    TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The child processes of the death tests inherit this directory, so it is changed before them
    // and put back after.
    std::filesystem::current_path(folder.Path());
    EXPECT_DEATH(unit.SetInt(IMAX, 1), "unit property index outside 0..803");
    EXPECT_DEATH(unit.SetFloat(-1, 1.0f), "unit property index outside 0..803");
    EXPECT_DEATH((void)unit.GetInt(805), "unit property index outside 0..803");
    EXPECT_DEATH((void)unit.GetFloat(100000), "unit property index outside 0..803");
    EXPECT_DEATH((void)unit.HasStateFlag(32), "unit flag bit outside 0..31");
    std::filesystem::current_path(previous);
#endif
    for (int32_t index = 0; index < kUnitValueCount; ++index)
        ASSERT_EQ(unit.GetInt(index), index + 1);
    EXPECT_EQ(unit.unitId, idBefore);
}
