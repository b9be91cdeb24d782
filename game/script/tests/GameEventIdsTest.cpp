// The client game event ids as script globals and as the program's
// enumeration: the same names, the same values.
#include "ClientGameEvents.h"
#include "ScriptHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Each test gets a newly opened script state with the ids registered in it; the state has to be
// open before registration.
class GameEventIdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenScriptState();
        RegisterGameEventIds();
    }
    void TearDown() override { CloseScriptState(); }

    // The global's number, or -1 when it is not a number.
    static int32_t Global(const char* name)
    {
        ScriptPushGlobal(name);
        // -1 can stand for "no number" because the ids start at 0. The pop keeps the script stack
        // level, as this is called in a loop.
        int32_t value = lua_isnumber(ScriptState, -1) ? int32_t(lua_tointeger(ScriptState, -1)) : -1;
        lua_pop(ScriptState, 1);
        return value;
    }
};

} // namespace

TEST_F(GameEventIdsTest, ScriptsSeeTheIdsByName)
{
    struct Case {
        const char* name;
        int32_t id;
    };
    // Most ids are written as plain numbers, so an entry added or lost in the middle of the
    // enumeration shows up as a shift.
    const Case cases[] = {
        { "CLGE_None", CLGE_None },
        { "CLGE_ServerDisconnected", 15 },
        { "CLGE_ItemSlotUpdateForItem", 90 },
        { "CLGE_ItemBuyingReputaionNotEnough", 159 },
        { "CLGE_petSkillCooldown", 467 },
        { "CLGE_FrameCursorClick", 628 },
        { "ClGE_ItemNotBeUnBind", 632 },
        { "CLGE_SaveAccount", 662 },
        { "CLGE_OpenBankNoEnought", 665 },
        { "CLGE_EndPointInPolygon", 699 },
        { "CLGE_ScriptErr", 778 },
        { "CLGE_UpdatNearbyPlayer", 785 },
        { "CLGE_pwdErrTimes", 800 },
        { "CLGE_SysancShowAck", 937 },
        { "CLGE_VIPInfo", 1069 },
        { "CLGE_Max", 1070 },
        // Only the one spelling of 632 exists.
        { "CLGE_ItemNotBeUnBind", -1 },
    };
    for (const Case& test : cases)
        EXPECT_EQ(Global(test.name), test.id) << test.name;
}

TEST_F(GameEventIdsTest, EveryNameIsOneGlobalOfItsOwnValue)
{
    // Ids run from 0 to 1070, with CLGE_Max itself counted as a name, which makes 1071.
    ASSERT_EQ(ClientGameEventNames.Count(), 1071);
    std::set<std::string> names;
    for (int32_t id = 0; id < ClientGameEventNames.Count(); ++id) {
        const char* name = ClientGameEventNames.Name(id);
        names.insert(name);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        const bool usual = std::string(name).rfind("CLGE_", 0) == 0;
        EXPECT_TRUE(usual || id == ClGE_ItemNotBeUnBind) << name;
        EXPECT_EQ(Global(name), id) << name;
    }
    // The set drops repeated names, so a full size proves that no two ids share one.
    EXPECT_EQ(names.size(), 1071u);
    EXPECT_EQ(ClientGameEventNames.IndexOf("CLGE_ScriptErr"), CLGE_ScriptErr);
    EXPECT_EQ(CLGE_ETexDestAlpha, 777);
}
