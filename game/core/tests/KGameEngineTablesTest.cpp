// The game engine's table load: paths from its properties, the geometry it
// keeps referenced, and where its own steps fall among the loads.

#include "CharacterCreationTables.h"
#include "EngineTableServices.h"
#include "GameCoreTestSupport.h"
#include "GameTables.h"
#include "KGeom.h"
#include "PlatProcess.h"
#include "TempFolder.h"
#include "UnitSideTables.h"

#include <algorithm>

using Calls = std::vector<std::string>;

namespace {

// Notes its loads in the seam record.
class RecordingGeom : public KGeom {
public:
    void Load(bool background) override { RecordSeamCall("LoadGeom background %d", int(background)); }
};

class GameEngineTables : public GameCoreTest {
protected:
    void TearDown() override
    {
        FreeMonthTable();
        ClearEmoteTable();
        GameCoreTest::TearDown();
    }
    KGameEngine engine;
};

TEST_F(GameEngineTables, PathsComeFromTheStringPropertyOfTheKey)
{
    engine.monthTable = "data\\month";
    engine.worldServerPort = 7000;
    EXPECT_STREQ(engine.GetTablePath("monthTable").Text(), "data\\month");
    EXPECT_STREQ(engine.GetTablePath("evilTable").Text(), "");
    // Not a string property, or no property at all.
    EXPECT_STREQ(engine.GetTablePath("worldServerPort").Text(), "");
    EXPECT_STREQ(engine.GetTablePath("noSuchTable").Text(), "");
}

TEST_F(GameEngineTables, EveryGeometryThePropertiesNameIsReferencedOnceInTheForeground)
{
    RecordingGeom loot;
    RecordingGeom level;
    KGeom duel;
    engine.lootEffect = &loot;
    engine.duelGeom = &duel;
    engine.itemLevelEffects.Push(&level);
    engine.itemLevelEffects.Push(nullptr);
    engine.itemLevelEffects.Push(&loot);

    engine.LoadGameTables();
    EXPECT_TRUE(engine.tablesLoaded);
    EXPECT_EQ(loot.refCount, 2);
    EXPECT_EQ(level.refCount, 1);
    EXPECT_EQ(duel.refCount, 1);
    Calls calls = Recorded();
    // After the VIP tables and the first progress report, before the second.
    auto firstReport = std::find(calls.begin(), calls.end(), "FireGameEvent 11");
    auto load = std::find(calls.begin(), calls.end(), "LoadGeom background 0");
    ASSERT_NE(load, calls.end());
    EXPECT_LT(firstReport, load);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadGeom background 0"), 2);
    EXPECT_NE(std::find(load, calls.end(), "FireGameEvent 11"), calls.end());
    engine.lootEffect = nullptr;
    engine.duelGeom = nullptr;
    engine.itemLevelEffects.Empty();
}

TEST_F(GameEngineTables, ConfiguredTablesLoadAndUnbuiltOnesAreRecordedInOrder)
{
    TempFolder folder;
    folder.Write("month.csv", "id,day\r\n2,28\r\n");
    folder.Write("emote.csv", "id,name,action\r\n101,wave,\r\n");
    engine.monthTable = folder.Path("month").c_str();
    engine.emoteTable = folder.Path("emote").c_str();
    engine.LoadGameTables();
    ASSERT_NE(GetMonthInfo(2), nullptr);
    EXPECT_EQ(GetMonthInfo(2)->day, 28);
    // A table the units own loads at its place through the engine.
    ASSERT_NE(FindEmote(0), nullptr);
    EXPECT_STREQ(FindEmote(0)->name.Text(), "wave");

    Calls loads;
    for (const std::string& call : Recorded()) {
        if (call.rfind("LoadTable ", 0) == 0)
            loads.push_back(call.substr(10));
    }
    Calls unbuilt;
    for (const GameTableEntry& entry : GameTableEntries()) {
        const GameTableEntry* supplied = entry.IsLoad() ? FindEngineTable(entry.configKey) : nullptr;
        if (supplied && !supplied->HasLoader())
            unbuilt.push_back(entry.secondKey ? std::string(entry.configKey) + " " + entry.secondKey : entry.configKey);
    }
    EXPECT_EQ(loads, unbuilt);
    // The loader of two paths is built: it loads, and is not recorded.
    EXPECT_EQ(std::find(loads.begin(), loads.end(), "fabao_props_table fabao_props_name"), loads.end());
}

// The tables see the player character's name while the engine runs.
TEST_F(GameEngineTables, TheEngineBacksTheTablesServicesFromInitToShutdown)
{
    plat::SetRawCommandLine("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure W 42 L|K|A");
    ASSERT_TRUE(engine.Init());
    plat::SetRawCommandLine(nullptr);
    engine.myUnitName = "Li";
    EXPECT_EQ(&CurrentTableServices(), &GetEngineTableServices());
    EXPECT_STREQ(CurrentTableServices().MyUnitName(), "Li");
    EXPECT_EQ(CurrentTableServices().CurrentPlayState(), nullptr);
    EXPECT_TRUE(engine.Shutdown());
    EXPECT_NE(&CurrentTableServices(), &GetEngineTableServices());
    EXPECT_STREQ(CurrentTableServices().MyUnitName(), "");
}

} // namespace
