/*
 * Checks the registry that turns enum names into numbers, both through the shared EnumNameTable
 * and through tables filled locally by the registration routines. Names come in runs, and the
 * tests compare each run with a list of expected cases, then single names with fixed values.
 * FindEnumValue answers 0 for an unknown name, which is also a valid value, so some tests must
 * look at the entries or the count to tell the two apart.
 */
#include "EnumNameRuns.h"
#include "EnumNameTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Read by a static initialiser of this program, before main: the registry
// must already be complete for it.
const int32_t kJumpReadAtStart = FindEnumValue("MT_Jump");

// The values 0 to 2 index groupTotals, so a further group needs a larger array there.
enum RunGroup { ServerSettings, GameEnums, FeatureEnums };

// What one run must look like. Values rise by one from firstValue, so a run of 3 names starting at
// 5 must read 5, 6 and 7.
struct RunCase {
    RunGroup group;
    const char* first;
    const char* last;
    int32_t count;
    int32_t firstValue;
    int32_t lastValue;
};

// Rows are matched to runs by index, so they must stand in the order in which AllRuns joins the
// groups.
constexpr RunCase kRunCases[] = {
#include "EnumNameRunCases.inc"
};

std::vector<EnumNameRun> AllRuns()
{
    std::vector<EnumNameRun> runs;
    for (auto group : { ServerSettingNameRuns(), GameEnumNameRuns(), FeatureEnumNameRuns() })
        runs.insert(runs.end(), group.begin(), group.end());
    return runs;
}

// Counts the names in a table of its own, since the shared one holds them mixed with the names of
// the other routines.
int32_t UnitPropertyNameCount()
{
    KEnumNameMap table;
    RegisterUnitPropertyNames(table);
    return table.Count();
}

} // namespace

TEST(EnumNameTable, EveryRunHasItsCountAndTheValuesOfItsEnds)
{
    const std::vector<EnumNameRun> runs = AllRuns();
    // Must stop the test on a mismatch: the loop uses one index for both lists and would run past
    // the end of the shorter one.
    ASSERT_EQ(runs.size(), std::size(kRunCases));
    int32_t groupTotals[3] = {};
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunCase& c = kRunCases[i];
        const EnumNameRun& run = runs[i];
        SCOPED_TRACE(c.first);
        groupTotals[c.group] += c.count;
        // Also fatal, because the loop over places below indexes the names up to the expected
        // count.
        ASSERT_EQ(int32_t(run.names.size()), c.count);
        EXPECT_STREQ(run.names.front(), c.first);
        EXPECT_STREQ(run.names.back(), c.last);
        EXPECT_EQ(FindEnumValue(c.first), c.firstValue);
        EXPECT_EQ(FindEnumValue(c.last), c.lastValue);
        // Every name of the run reads back its own place: no later run
        // overwrote it.
        for (int32_t place = 0; place < c.count; ++place)
            EXPECT_EQ(FindEnumValue(run.names[place]), c.firstValue + place) << run.names[place];
    }
    EXPECT_EQ(groupTotals[ServerSettings], kServerSettingNameCount);
    EXPECT_EQ(groupTotals[GameEnums], kGameEnumNameCount);
    EXPECT_EQ(groupTotals[FeatureEnums], kFeatureEnumNameCount);
    EXPECT_EQ(kServerSettingNameCount + kGameEnumNameCount, 1800);
}

TEST(EnumNameTable, NamedValuesIncludingTheIrregularOnes)
{
    // Worked values from the list: USC_Trap is class 4, place 3, so 4 * 65536 + 3 = 262147.
    // EST_Fashion is 10 * 6 + 1 = 61, and FASHION_Back lies 7 further on, at 68.
    struct Case { const char* name; int32_t value; };
    const Case cases[] = {
        { "GSF_UpgradeTo20Rate", 63 }, { "GSI_SecondPwd", 237 }, { "GSS_BugReportURL", 16 },
        { "GSF_Max", 293 }, { "GSI_Max", 323 }, { "GSS_Max", 31 },
        { "CR_CommonError", 149 }, { "GE_Max", 137 }, { "MT_Jump", 8 }, { "MT_HeartBeat", 10 },
        { "NPCDialogMax", 65 }, { "NPCPurpleInherit", 66 }, { "NPCMysteryMoneyShop", 81 },
        { "IS_Head", 0 }, { "IS_None", 26 },
        { "EITYouBlockHim", 7 }, { "EITYouAreBlocked", 8 }, { "EIT_TooFar", 9 },
        { "ELootMethodMax", 4 }, { "EGMax", 6 },
        // Class times 65536 plus the place in the class.
        { "USC_Human", 65536 }, { "USC_Trap", 262147 },
        { "ISC_Essential", 393223 }, { "ISC_Arrow", 851968 }, { "ISC_Rumout", 720942 },
        { "ISC_Exp", 786432 }, { "ISC_Etc", 720896 },
        // Mall categories: 10k + 1, then their sub-categories.
        { "EST_None", 0 }, { "EST_Recommendation", 1 }, { "RECO_Gifts", 5 }, { "EST_Gem", 11 },
        { "EST_Fashion", 61 }, { "FASHION_Back", 68 }, { "EST_VipShop", 81 },
        // Two runs may share a prefix; the prefix says nothing about the value.
        { "EDR_Draw", 1 }, { "EDR_Female", 1 },
        { "EGLT_UNION", 33 }, { "ESRCDECLARE", 26 }, { "EDESTDECLARE", 27 }, { "EDESTNOONLINE", 32 },
        { "EGLT_BATTL_IMMUNE", 28 },
        { "EQuestion_Right", 0 }, { "EQuestion_Wrong", 1 }, { "EExamination_New", 8 },
        { "ECV_CharVersion6", 6 }, { "ECV_TalismanVersion0", 0 },
        { "EPR_IsLive", 1 }, { "EFHT_Init", 0 }, { "EPR_Select", 1 }, { "EPR_Rand", 2 },
        { "Need_No_Monunt", 2 }, { "Mount_And_Master", 3 },
        { "EGP_Max", 22 }, { "EAT_MountOn", 1 }, { "EAT_PlayerGotRank", 26 }, { "EAchievementTypeMax", 27 },
        { "EASR_Already", 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindEnumValue(c.name), c.value) << c.name;
}

TEST(EnumNameTable, ItemSubclassesAreRegisteredOutOfClassOrder)
{
    std::vector<int32_t> classes;
    for (const EnumNameRun& run : GameEnumNameRuns()) {
        // For a run of this rule the key is the class number, the factor of 65536 in its values.
        // The prefix keeps other classed runs out of the list.
        if (run.rule == EnumRunRule::ClassPlace && std::string(run.names.front()).starts_with("ISC_"))
            classes.push_back(run.key);
    }
    const std::vector<int32_t> expected { 1, 2, 3, 4, 13, 5, 6, 7, 8, 9, 10, 12, 11 };
    EXPECT_EQ(classes, expected);
}

TEST(EnumNameTable, UnregisteredNamesReadAsZeroAndAddNothing)
{
    // Taken before the lookups, so that a lookup which inserted the missing name would show in the
    // count at the end.
    const int32_t count = EnumNameTable().Count();
    // The near misses below prove something only if the exact name has a value other than 0.
    ASSERT_NE(FindEnumValue("ISC_Arrow"), 0);
    const char* misses[] = { "cr_ok", "CR_OK", "ISC_arrow", "ISC_Arrow ", "NoSuchEnumName", "" };
    for (const char* name : misses)
        EXPECT_EQ(FindEnumValue(name), 0) << name;
    // The cast picks the overload for C strings, as there is another for KString.
    EXPECT_EQ(FindEnumValue(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(FindEnumValue(KString()), 0);
    EXPECT_EQ(FindEnumValue(KString("ISC_Arrow")), 851968);
    EXPECT_EQ(EnumNameTable().Count(), count);
}

TEST(EnumNameTable, NamesThatDifferOnlyInCaseAreTwoEntries)
{
    // Both spellings have the value 0, which a missing name would read as too, so only walking the
    // entries shows that both exist.
    int32_t seen = 0;
    for (const EnumNameEntry& node : EnumNameTable()) {
        if (node.key == "EPE_Ok" || node.key == "EPE_OK") {
            ++seen;
            EXPECT_EQ(node.value, 0);
        }
    }
    EXPECT_EQ(seen, 2);
}

TEST(EnumNameTable, IterationVisitsEveryPairOnce)
{
    const KEnumNameMap& table = EnumNameTable();
    // The sum holds only while no name is registered by two routines; a shared name would be one
    // entry and leave the count short.
    EXPECT_EQ(table.Count(), kServerSettingNameCount + kGameEnumNameCount + kFeatureEnumNameCount
                                 + UnitPropertyNameCount());
    std::set<std::string> names;
    int32_t visits = 0;
    int32_t largest = 0;
    for (const EnumNameEntry& node : table) {
        ++visits;
        names.insert(node.key.Text());
        EXPECT_GE(node.value, 0) << node.key.Text();
        EXPECT_EQ(FindEnumValue(node.key), node.value);
        largest = std::max(largest, node.value);
    }
    EXPECT_EQ(visits, table.Count());
    // Equal visits alone would not do: one pair visited twice could hide another that was skipped.
    // The set of names rules that out.
    EXPECT_EQ(int32_t(names.size()), table.Count());
    // The value of ISC_Arrow, class 13 at place 0: 13 * 65536.
    EXPECT_EQ(largest, 851968);
    // 3028 to 4104 names leave the map at 2048 buckets.
    EXPECT_EQ(table.BucketCount(), 2048);
}

TEST(EnumNameTable, EachRoutineRegistersItsOwnNames)
{
    // A local table starts empty, so it shows what each routine adds, without touching the shared
    // registry.
    KEnumNameMap table;
    RegisterEnumNames(table);
    EXPECT_EQ(table.Count(), kServerSettingNameCount + kGameEnumNameCount);
    EXPECT_EQ(table.FindValue("GSS_Max"), 31);
    EXPECT_EQ(table.FindValue("ETI_TargetCoolDown"), 8);
    // Find tells an absent name from one whose value is 0, which FindValue could not. The feature
    // names are not registered at this point.
    EXPECT_EQ(table.Find("JIG_OK"), nullptr);
    RegisterFeatureEnumNames(table);
    EXPECT_EQ(table.Count(), kServerSettingNameCount + kGameEnumNameCount + kFeatureEnumNameCount);
    EXPECT_EQ(table.FindValue("EASR_Already"), 2);
}

TEST(EnumNameTable, ARepeatedRegistrationKeepsTheLaterValue)
{
    KEnumNameMap table;
    RegisterEnumName(table, "MT_Jump", 3);
    RegisterEnumName(table, "MT_Jump", 8);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.FindValue("MT_Jump"), 8);
}

TEST(EnumNameTable, CompleteForReadersInStaticInitialisers)
{
    // The order of static initialisers across source files is not fixed by the language, so the
    // registry may not rely on having been set up first. A 0 here would mean that the name was
    // read too early.
    EXPECT_EQ(kJumpReadAtStart, 8);
}

TEST(EnumNameTable, UnitPropertyNamesStandForTheirIndices)
{
    // With indices counted from 0, 805 names end at 804, which is IMAX itself.
    EXPECT_EQ(UnitPropertyNameCount(), 805);
    struct Case { const char* name; int32_t value; };
    const Case cases[] = {
        { "INone", 0 }, { "FExp", 3 }, { "FHP", 189 }, { "FSpeed_C", 542 }, { "FSpeed_P", 545 },
        { "IStateFlags", 615 }, { "IPStateFlags", 616 }, { "IMount1", 788 }, { "IArenaCoinWeekly", 803 },
        { "IMAX", 804 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindEnumValue(c.name), c.value) << c.name;
}
