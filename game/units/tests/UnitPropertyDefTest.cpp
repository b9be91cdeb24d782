/*
 * Checks the table of unit property definitions and the list of synced ones drawn from it.
 * UnitPropertyDefs gives one shared table in which a definition's position is its index.
 * DefineUnitProperties collects pointers to the synced entries in index order, and
 * FindSyncedProperty looks them up by wire index. The expected numbers hang together: a property
 * added or reflagged changes several counts, and a newly synced one shifts the wire indices behind
 * it.
 */
#include "UnitPropertyDef.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The list lives for the whole run and is passed in again on each call, which works because a
// filled list gets no second set of entries.
const KArray<UnitPropertyDef*>& SyncedList()
{
    static KArray<UnitPropertyDef*> synced;
    DefineUnitProperties(synced);
    return synced;
}

} // namespace

// Position equal to index is what lets a property constant serve as a subscript, as in
// definitions[INone]. INone and IMAX have entries of their own and count towards the 805.
TEST(UnitPropertyDef, EveryIndexHasOneDefinitionInOrder)
{
    const auto definitions = UnitPropertyDefs();
    ASSERT_EQ(int32_t(definitions.size()), 805);
    for (int32_t i = 0; i < int32_t(definitions.size()); ++i)
        EXPECT_EQ(definitions[i].index, i) << definitions[i].name.Text();
    EXPECT_STREQ(definitions[INone].name.Text(), "INone");
    EXPECT_STREQ(definitions[IMAX].name.Text(), "IMAX");
    EXPECT_EQ(definitions[IMAX].kind, UPT_Int);
    EXPECT_EQ(definitions[IMAX].flags, 0u);
    // Built once: a second look finds the same objects.
    EXPECT_EQ(UnitPropertyDefs().data(), definitions.data());
}

TEST(UnitPropertyDef, KindsFollowTheNamesAndCompositesComeInFours)
{
    std::map<int32_t, int32_t> kinds;
    for (const UnitPropertyDef& definition : UnitPropertyDefs()) {
        ++kinds[definition.kind];
        const std::string name = definition.name.Text();
        SCOPED_TRACE(name);
        EXPECT_EQ(name[0], definition.kind == UPT_Int ? 'I' : 'F');
        // The four composite kinds must be consecutive and the highest values, or part would run
        // past the suffixes. Subtracting part leads back to the first of the four: FSpeed_B has
        // index 543 and part 1, which gives 542, FSpeed_C.
        if (definition.kind >= UPT_C_C) {
            const char* suffixes[] = { "_C", "_B", "_D", "_P" };
            const int32_t part = definition.kind - UPT_C_C;
            EXPECT_TRUE(name.ends_with(suffixes[part]));
            const std::string stem = name.substr(0, name.size() - 2);
            const UnitPropertyDef& first = UnitPropertyDefs()[definition.index - part];
            EXPECT_EQ(std::string(first.name.Text()), stem + "_C");
        }
    }
    // 17 + 156 + 4 * 158 = 805, the whole table.
    EXPECT_EQ(kinds[UPT_Float], 17);
    EXPECT_EQ(kinds[UPT_Int], 156);
    for (int32_t kind : { UPT_C_C, UPT_C_B, UPT_C_D, UPT_C_P })
        EXPECT_EQ(kinds[kind], 158);
}

TEST(UnitPropertyDef, FlagsValuesHaveTheirCounts)
{
    std::map<uint32_t, int32_t> counts;
    for (const UnitPropertyDef& definition : UnitPropertyDefs()) {
        ++counts[definition.flags];
        // No _D or _P part is flagged, and at most one coding bit is set.
        if (definition.kind == UPT_C_D || definition.kind == UPT_C_P) {
            EXPECT_EQ(definition.flags, 0u) << definition.name.Text();
        }
        // The highest of these four bits alone chooses the coding, so a second one would have no
        // effect.
        EXPECT_LE(__builtin_popcount(definition.flags >> 28), 1) << definition.name.Text();
    }
    // The counts add up to 805. Without the 542 that have no flags and the 2 that have only 0x4,
    // 261 remain, which is the number of synced properties.
    const std::map<uint32_t, int32_t> expected {
        { 0x00000000, 542 }, { 0x00000001, 46 }, { 0x00000002, 1 },  { 0x00000003, 95 }, { 0x00000004, 2 },
        { 0x00000005, 24 },  { 0x00000007, 7 },  { 0x00FFFFFF, 3 },  { 0x10000001, 48 }, { 0x10000003, 2 },
        { 0x20000001, 8 },   { 0x20000007, 1 },  { 0x40000001, 2 },  { 0x40000005, 1 },  { 0x40000007, 2 },
        { 0x80000001, 2 },   { 0x80000003, 8 },  { 0x80000005, 1 },  { 0x80000007, 10 },
    };
    EXPECT_EQ(counts, expected);
}

TEST(UnitPropertyDef, SyncedPropertiesTakeWireIndicesInIndexOrder)
{
    const KArray<UnitPropertyDef*>& synced = SyncedList();
    ASSERT_EQ(synced.Count(), 261);
    // Strictly rising order also rules out a property listed twice.
    for (int32_t i = 1; i < synced.Count(); ++i)
        EXPECT_LT(synced[i - 1]->index, synced[i]->index);

    struct Row {
        uint16_t wire;
        const char* name;
        int32_t index;
        uint32_t flags;
    };
    // A wire index is the position in the synced list plus one, so it falls behind the property
    // index once an unsynced property is passed: FPK has index 15 but wire index 14. ICurSel shows
    // that 0x2 alone is enough to be synced.
    const Row rows[] = {
        { 1, "IClass", 1, 0x00000003 },          { 2, "ILevel", 2, 0x80000007 },
        { 4, "IEvil", 4, 0x40000001 },           { 14, "FPK", 15, 0x20000007 },
        { 21, "FStr_C", 26, 0x00000001 },        { 33, "FHP", 189, 0x00000007 },
        { 45, "FPhyHit_C", 219, 0x10000001 },    { 91, "FSpeed_C", 542, 0x00000003 },
        { 92, "FSpeed_B", 543, 0x00000001 },     { 119, "IStateFlags", 615, 0x00000003 },
        { 125, "IDisplayID", 626, 0x00FFFFFF },  { 156, "ICurSel", 657, 0x00000002 },
        { 189, "IASN_15", 691, 0x00000003 },     { 225, "FGravity_C", 752, 0x10000003 },
        { 261, "IArenaCoinWeekly", 803, 0x00000005 },
    };
    for (const Row& row : rows) {
        const UnitPropertyDef* definition = FindSyncedProperty(synced, row.wire);
        ASSERT_NE(definition, nullptr) << row.wire;
        EXPECT_STREQ(definition->name.Text(), row.name) << row.wire;
        EXPECT_EQ(definition->index, row.index) << row.name;
        EXPECT_EQ(definition->flags, row.flags) << row.name;
    }
    EXPECT_EQ(FindSyncedProperty(synced, 0), nullptr);
    EXPECT_EQ(FindSyncedProperty(synced, 262), nullptr);
    EXPECT_EQ(FindSyncedProperty(synced, 65535), nullptr);
    // The other parts of a synced composite, and the bit-2-only flags, are not synced.
    for (int32_t index : { FSpeed_D, FSpeed_P, IFeedback, IDlgID })
        EXPECT_FALSE(UnitPropertyDefs()[index].IsSynced()) << index;
}

TEST(UnitPropertyDef, ASecondDefinitionAddsNothing)
{
    KArray<UnitPropertyDef*> synced;
    EXPECT_TRUE(DefineUnitProperties(synced));
    EXPECT_TRUE(DefineUnitProperties(synced));
    ASSERT_EQ(synced.Count(), 261);
    // The list points into the shared table and holds no copies, so emptying it leaves the
    // definitions untouched.
    EXPECT_EQ(synced[0], &UnitPropertyDefs()[IClass]);
    // An emptied list (the game engine's reset) is filled again.
    synced.Empty();
    EXPECT_TRUE(DefineUnitProperties(synced));
    EXPECT_EQ(synced.Count(), 261);
}
