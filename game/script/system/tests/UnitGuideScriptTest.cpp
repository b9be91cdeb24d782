// The unit, auto-path, map NPC, pet lookup, guide, help, teleport,
// congratulation and element script functions through their case files and
// golden request table, on the real play state: server bodies go through
// its handlers, the data tables are loaded from files written in place, and
// the units live in the backing's unit map. Distances, the teleport cost and
// the NPC sort are tested directly.
#include "ChatLog.h"
#include "ClientState.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "FreshMDTable.h"
#include "HelpTables.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KClient.h"
#include "KEngine.h"
#include "KPathFinder.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PerLevelTables.h"
#include "PetTables.h"
#include "PlatClock.h"
#include "PlayCaseGivens.h"
#include "PlayServices.h"
#include "ScriptCases.h"
#include "ScriptHost.h"
#include "SystemScriptApi.h"
#include "TempFolder.h"
#include "UnitDispTable.h"
#include "UnitGuideScriptApi.h"
#include "WorldMapTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace unit_guide_cases {

// The play state's side of the engine: the unit map, the server settings,
// the relation answer; requests and events land in the harness.
class UnitGuidePlayBacking final : public PlayServices {
public:
    // The harness is held by reference, so it must outlive this object; the fixture declares h
    // before backing for that reason.
    explicit UnitGuidePlayBacking(ScriptHarness& h) : m_h(h) { }

    // Returns every answer to its default and destroys all units. Pointers handed out earlier by
    // FindUnit dangle from here on, so a unit must be looked up again after a reset.
    void Clear()
    {
        std::fill(std::begin(serverInts), std::end(serverInts), 0);
        std::fill(std::begin(serverFloats), std::end(serverFloats), 0.0f);
        attackable = false;
        units.clear();
    }

    // Nothing leaves the process: the message is kept as hex text in the harness's sent list.
    void SendLocked(NetMessage& message) override { m_h.sent.push_back(HexOf(message)); }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        RaiseScriptGameEvent(id, args, count);
    }
    // A linear search by id, with nullptr for an id no case has introduced. The map keeps
    // ownership; since each unit is its own heap object, the pointer survives later growth of the
    // vector.
    KUnit* FindUnit(uint32_t unitId) const override
    {
        for (const std::unique_ptr<KUnit>& unit : units)
            if (unit->unitId == unitId)
                return unit.get();
        return nullptr;
    }
    // An index outside 0 to 399 answers 0 instead of reading beyond the array.
    int32_t ServerInt(int32_t index) const override { return index >= 0 && index < 400 ? serverInts[index] : 0; }
    float ServerFloat(int32_t index) const override { return index >= 0 && index < 400 ? serverFloats[index] : 0; }
    // One flag answers for every pair of units, but a null on either side is refused whatever the
    // flag says.
    bool MayAttack(const KUnit* player, const KUnit* unit) const override { return player && unit && attackable; }
    // A constant, so results that depend on the running time come out the same on every run.
    float RunningTime() const override { return 100; }

    int32_t serverInts[400] {};
    float serverFloats[400] {};
    bool attackable { false };
    std::vector<std::unique_ptr<KUnit>> units;

private:
    ScriptHarness& m_h;
};

// The engine values that scripts can ask for, set by the case words "chatlife" and "characters".
// Reset puts both back to 0 by assigning a fresh object.
class UnitGuideEngineBacking final : public SystemScriptServices {
public:
    float ChatLife() const override { return chatLife; }
    int32_t CharacterCount() const override { return characters; }

    float chatLife { 0 };
    int32_t characters { 0 };
};

// The tables the cases load; each is freed before and after.
void FreeGuideTables()
{
    FreeFreshMDTable();
    FreeHelpTable();
    FreeMiniHelpTable();
    FreeTransTable();
    FreeAutoTable();
    FreePetChgEffTable();
    FreePetPossTable();
    FreePetSpawn();
    FreeOnlineInfoTable();
    // The item slots are emptied and then prepared again, because "record" lines put new records
    // into them after a reset.
    ItemInfoSlots.clearAndFree();
    ItemInfoSlots.prepare();
}

// Joins the harness, the two backings and a fake clock to the one global play state. Cases are
// carried out by two hooks: Reset gives a known start and Given applies one setup line.
class UnitGuideScriptTest : public ::testing::Test {
protected:
    // The services and the clock go in before Reset, which works on the play state and writes the
    // time through the clock pointer.
    void SetUp() override
    {
        InstallPlayServices(&backing);
        InstallSystemScriptServices(&engine);
        // The raw pointer is taken before ownership moves into InstallClock, so that cases can
        // still set the time. It is good only while the fake clock stays installed.
        auto fake = std::make_unique<plat::FakeClock>();
        clock = fake.get();
        previousClock = plat::InstallClock(std::move(fake));
        Reset();
    }
    // Reset comes first because it still writes through the fake clock, which is then replaced by
    // the previous one. Reset also registers the message handlers, so they are emptied once more
    // afterwards. The services are taken out last, before the backings they point to are destroyed
    // with the fixture.
    void TearDown() override
    {
        Reset();
        GetInGameState().messageHandlers = MessageHandlerTable {};
        plat::InstallClock(std::move(previousClock));
        InstallSystemScriptServices(nullptr);
        InstallPlayServices(nullptr);
    }

    // Brings the globals that cases touch back to one starting point. It runs in SetUp, in
    // TearDown and as the first of the case hooks, so any new global that Given changes needs a
    // line here, or its value leaks into the next case.
    void Reset()
    {
        InGameState& play = GetInGameState();
        play.ResetModel();
        // The table is replaced before registering, so registration starts from an empty one
        // however often Reset runs.
        play.messageHandlers = MessageHandlerTable {};
        play.RegisterHandlers();
        // -1 stands for no pet; a "pet" line gives the id.
        play.myPetUnitId = -1;
        play.onlineStartTime = play.onlineStartExp = -1;
        play.autoPath = AutoPathState {};
        play.moveSync.forwardKey = 0;
        InTianGong = false;
        KeyInputBlocked = false;
        FreeGuideTables();
        backing.Clear();
        engine = UnitGuideEngineBacking {};
        // Time starts at the same non-zero value for every case; an "ms" line replaces it with an
        // absolute time and does not add to it.
        clock->milliseconds = 100000;
        PathFinder.zonesPerRow = 0;
        PathFinder.zoneSize = 0;
        PathFinder.startPoint = {};
        // The registered names the cases call with, as the game's globals.
        for (const char* name : { "IMount1", "IEntry", "ILevel", "FHP", "NPCHairFace" })
            h.lua(std::string(name) + " = " + std::to_string(FindEnumValue(name)));
    }

    // Finds the unit or creates it, so a case may name an id in any order: "target 9" before "unit
    // 9 ..." gives one unit that both lines work on. The reference stays good until the next
    // Reset.
    KUnit& UnitWithId(uint32_t unitId)
    {
        if (KUnit* unit = backing.FindUnit(unitId))
            return *unit;
        backing.units.push_back(std::make_unique<KUnit>());
        backing.units.back()->unitId = unitId;
        // New units start with 100 here so that a case need not say so; a later "FHP 0" on the
        // same unit overwrites it.
        backing.units.back()->SetFloat(FHP, 100);
        return *backing.units.back();
    }

    // <key value>...: a property by its registered name (F... a float), or
    // "at x y z", "turn a b c", "flag bit", "pflag bit".
    static bool GiveUnit(KUnit& unit, std::istream& in)
    {
        std::string key;
        // Reads until the words run out, so an empty list is valid and changes nothing. Words
        // before a bad one have already been applied when the function returns false.
        while (in >> key) {
            if (key == "at") {
                unit.location.x = float(GivenNumber(in));
                unit.location.y = float(GivenNumber(in));
                unit.location.z = float(GivenNumber(in));
            } else if (key == "turn") {
                unit.rotation.pitch = int32_t(GivenNumber(in));
                unit.rotation.yaw = int32_t(GivenNumber(in));
                unit.rotation.roll = int32_t(GivenNumber(in));
            } else if (key == "flag" || key == "pflag") {
                // Bits are added to those already set: "flag 0 flag 3" gives 1 | 8 = 9. No word
                // here clears a bit. The shift is done on an unsigned 1 so that bit 31 can be set
                // as well.
                const int32_t property = key == "flag" ? IStateFlags : IPStateFlags;
                unit.SetInt(property, unit.GetInt(property) | int32_t(1u << int32_t(GivenNumber(in))));
            } else if (key == "prep") {
                // Takes exactly three numbers in this order: skill id, start time, duration. The
                // id is cut to 16 bits.
                unit.prepSkillId = uint16_t(GivenNumber(in));
                unit.prepStartTime = float(GivenNumber(in));
                unit.prepTime = float(GivenNumber(in));
            } else {
                // Any other word must be a registered name; a negative result means it is not, and
                // the line is reported as not understood.
                const int32_t property = FindEnumValue(key.c_str());
                if (property < 0)
                    return false;
                // Numbers arrive as double. For integer properties the step through int64_t lets a
                // case write an unsigned value: 4294967295 is stored as -1, where a direct
                // conversion from double to int32_t would be out of range.
                const double value = GivenNumber(in);
                if (key[0] == 'F')
                    unit.SetFloat(property, float(value));
                else
                    unit.SetInt(property, int32_t(int64_t(value)));
            }
        }
        return true;
    }

    // Rows separated by "|" written as a table file and loaded.
    void LoadTable(const std::string& name, const std::string& rows, void (*load)(const char*))
    {
        std::string text = rows;
        // The search resumes two characters on, just past the line break put in. In "a|b|c" the
        // bar at 1 becomes two characters and the search goes on at 3, the "b".
        for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
            text.replace(at, 1, "\r\n");
        // A fresh file name each time: the reader keeps what it read.
        const std::string file = name + std::to_string(++tableFiles);
        // The last row gets its line break too. The file is written with the ending .csv, while
        // the loader is handed the path without it.
        folder.Write(file + ".csv", text + "\r\n");
        load(folder.Path(file).c_str());
    }

    // Applies one setup line of a case: the first word selects what to set and the rest are its
    // arguments. False means that the word, or a property name after it, is unknown.
    bool Given(const std::string& words)
    {
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        std::string rest;
        // The remainder is kept whole, since table rows and server bodies may contain blanks; the
        // stream made from it next serves the words that read their arguments one at a time.
        std::getline(in >> std::ws, rest);
        std::istringstream list(rest);
        struct TableLoad {
            const char* word;
            void (*load)(const char*);
        };
        // These words differ only in their loader, so they are handled by one loop. The word also
        // becomes the first part of the file name, as in "guide1".
        static const TableLoad tables[] = {
            { "guide", LoadFreshMDTable }, { "help", LoadHelpTable },       { "hints", LoadMiniHelpTable },
            { "points", LoadTransTable },  { "mapnpcs", LoadAutoTable },    { "petchange", LoadPetChgEffTable },
            { "petposs", LoadPetPossTable }, { "petspawn", LoadPetSpawn }, { "online", LoadOnlineInfoTable },
        };
        for (const TableLoad& table : tables)
            if (what == table.word) {
                LoadTable(what, rest, table.load);
                return true;
            }
        if (what == "feed") {
            // The body goes through the handlers that Reset registered.
            FeedPlayBody(play, rest);
        } else if (what == "player") {
            // The player is always unit 7, so a case can refer to it by that id, and a bare
            // "player" line is enough to have one.
            KUnit& player = UnitWithId(7);
            play.playerUnit = &player;
            return GiveUnit(player, list);
        } else if (what == "unit") {
            uint32_t id = 0;
            list >> id;
            return GiveUnit(UnitWithId(id), list);
        } else if (what == "target") {
            // An id not seen before creates the unit, so the target pointer is never null after
            // this line.
            uint32_t id = 0;
            list >> id;
            play.targetUnit = &UnitWithId(id);
        } else if (what == "boss") {
            uint32_t id = 0;
            list >> id;
            play.bossUnit = &UnitWithId(id);
        } else if (what == "pet") {
            // Only the id is stored. A case that needs the pet as a unit adds it with a "unit"
            // line.
            list >> play.myPetUnitId;
        } else if (what == "nearby") {
            // Ids are appended, so a second "nearby" line extends the list.
            uint32_t id = 0;
            while (list >> id)
                play.nearbyPlayers.Push(id);
        } else if (what == "npc") {
            // npc <unit id> <NPC function>...: the NPC in dialogue.
            uint32_t id = 0;
            // The unit id is read first; the words left on the line are the NPC's functions. The
            // unit is created if needed and becomes the one in dialogue.
            list >> id;
            KUnit& npc = UnitWithId(id);
            play.dialogNpcId = id;
            GiveNpcFunctions(npc, list);
        } else if (what == "gsi" || what == "gsf") {
            std::string name;
            list >> name;
            // Server settings are named through the same lookup as unit properties, and an unknown
            // name makes the line fail.
            const int32_t index = FindEnumValue(name.c_str());
            if (index < 0)
                return false;
            if (what == "gsi")
                backing.serverInts[index] = int32_t(GivenNumber(list));
            else
                backing.serverFloats[index] = float(GivenNumber(list));
        } else if (what == "attackable") {
            // A switch without an argument: it can only be turned on, and stays on until the next
            // Reset. "tiangong" and "key" work the same way.
            backing.attackable = true;
        } else if (what == "tiangong") {
            InTianGong = true;
        } else if (what == "chatlife") {
            engine.chatLife = float(GivenNumber(list));
        } else if (what == "characters") {
            engine.characters = int32_t(GivenNumber(list));
        } else if (what == "onlinestart") {
            play.onlineStartTime = float(GivenNumber(list));
            play.onlineStartExp = float(GivenNumber(list));
        } else if (what == "grid") {
            // grid <offset x> <offset y> <scale>
            play.autoPath.gridOffsetX = int32_t(GivenNumber(list));
            play.autoPath.gridOffsetY = int32_t(GivenNumber(list));
            play.autoPath.gridScale = float(GivenNumber(list));
        } else if (what == "pathgrid") {
            // pathgrid <zones per row> <zone size>
            PathFinder.zonesPerRow = int32_t(GivenNumber(list));
            PathFinder.zoneSize = int32_t(GivenNumber(list));
        } else if (what == "key") {
            play.moveSync.forwardKey = 1;
        } else if (what == "ms") {
            clock->milliseconds = uint32_t(GivenNumber(list));
        } else if (what == "playtick") {
            // Runs one tick of the play state with the given step. The fake clock is set
            // separately by "ms".
            play.Tick(float(GivenNumber(list)));
        } else if (what == "record") {
            // record <id> <subclass name> [level n]
            ItemInfo* info = NewRecord<ItemInfo>();
            // The id is both the record's own field and the key it is stored under. The slots take
            // over the record, which FreeGuideTables clears away.
            info->guid = int32_t(GivenNumber(list));
            info->subclass = FindEnumValue(GivenText(list));
            std::string key;
            // Words other than "level" are skipped without an error.
            while (list >> key)
                if (key == "level")
                    info->level = int32_t(GivenNumber(list));
            ItemInfoSlots.put(info->guid, info);
        } else if (what == "item") {
            // item <slot> <item id> [count n]
            const int32_t slot = int32_t(GivenNumber(list));
            auto item = std::make_unique<ItemInstance>();
            item->itemId = uint16_t(GivenNumber(list));
            // One piece unless the line says "count n"; the count is cut to 8 bits, so 256 would
            // become 0.
            item->count = 1;
            std::string key;
            while (list >> key)
                if (key == "count")
                    item->count = uint8_t(GivenNumber(list));
            play.itemSlots[slot] = std::move(item);
        } else if (what == "friend") {
            // Only the name matters to the cases; the number paired with it is 0.
            play.friendList.Push(KStringIntPair { GivenText(list), 0 });
        } else if (what == "master") {
            play.masterName = GivenText(list);
        } else if (what == "brother") {
            play.brotherList.Push(GivenText(list));
        } else {
            return false;
        }
        return true;
    }

    // The result lists what did not hold, so a test compares it with an empty list and a failure
    // prints the cases concerned.
    Results RunCases(const char* file) { return RunScriptCases(h, ScriptCaseFile(file), hooks); }

    // Holds the table files and, being a member, lasts as long as the fixture does.
    TempFolder folder;
    // Not set back by Reset on purpose of uniqueness: the number must keep rising across all cases
    // of a test, or a file name would be used twice.
    int32_t tableFiles { 0 };
    // Must stand before backing, which takes a reference to it. It is given the same three row
    // lists that the coverage checks use.
    ScriptHarness h { UnitInfoScriptRows(), AutoPathScriptRows(), GuideScriptRows() };
    UnitGuidePlayBacking backing { h };
    UnitGuideEngineBacking engine;
    plat::FakeClock* clock { nullptr };
    std::unique_ptr<plat::ClockLayer> previousClock;
    // Both functions capture this fixture, so the hooks may not be used beyond its life.
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};

// The coverage test picks these by index, so a file added here must be added there as well.
const char* const kUnitGuideCaseFiles[] = { "unit.txt", "auto_path.txt", "guide.txt", "unit_guide_requests.txt" };

TEST_F(UnitGuideScriptTest, UnitCasesHold)
{
    EXPECT_EQ(RunCases("unit.txt"), Results {});
}

TEST_F(UnitGuideScriptTest, AutoPathAndPetLookupCasesHold)
{
    EXPECT_EQ(RunCases("auto_path.txt"), Results {});
}

TEST_F(UnitGuideScriptTest, GuideHelpTeleportAndElementCasesHold)
{
    EXPECT_EQ(RunCases("guide.txt"), Results {});
}

// The row lists are passed in besides the case file, so the requests are checked against the
// functions as well as against the recorded bodies.
TEST_F(UnitGuideScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("unit_guide_requests.txt"), hooks,
                                { UnitInfoScriptRows(), AutoPathScriptRows(), GuideScriptRows() }),
              Results {});
}

TEST_F(UnitGuideScriptTest, EveryRowHasACase)
{
    // Compares the registered rows with the four case files; a function added to one of the row
    // lists fails here until a case names it.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile(kUnitGuideCaseFiles[0]), ScriptCaseFile(kUnitGuideCaseFiles[1]),
                                 ScriptCaseFile(kUnitGuideCaseFiles[2]), ScriptCaseFile(kUnitGuideCaseFiles[3]) },
                               { UnitInfoScriptRows(), AutoPathScriptRows(), GuideScriptRows() }),
              Results {});
}

// The head point goes through the client's scene view: the case knows the
// screen point of the world point the unit's head is at.
TEST_F(UnitGuideScriptTest, TheNamePointIsTheHeadThroughTheClientsProjection)
{
    // The engine and the client are locals put into the global pointer, so the old pointer is kept
    // and restored at the end.
    KEngine engineObject;
    KClient client;
    KEngine* previous = TheEngine;
    TheEngine = &engineObject;
    engineObject.client = &client;
    UnitDispInfo display;
    display.height = 2.0f;
    UnitDispMap.FindOrAdd(12) = &display;
    h.setState(4);
    // The head is the unit's z plus height times scale: 30 + 2.0 x 1.5 = 33, the z projected on
    // the next line.
    ASSERT_TRUE(Given("unit 30 IDisplayID 12 FDeltaScale_C 1.5 at 10 20 30"));
    const KVector screen = client.WorldToScreen(KVector { 10, 20, 33 });
    // Nine significant digits are enough to write a float and read the same value back.
    char want[3][32];
    snprintf(want[0], sizeof(want[0]), "%.9g", double(screen.x));
    snprintf(want[1], sizeof(want[1]), "%.9g", double(screen.y));
    snprintf(want[2], sizeof(want[2]), "%.9g", double(screen.z));
    const Results got = h.lua("return Unit.getNameLoc(30)");
    ASSERT_EQ(got.size(), 3u);
    // Both sides are parsed back to numbers, so a difference in how the text is written does not
    // count.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::stod(got[i]), std::stod(want[i])) << i;
    // Without a display record there is no head.
    ASSERT_TRUE(Given("unit 31 IDisplayID 13"));
    EXPECT_EQ(h.lua("return Unit.getNameLoc(31)"), Results {});
    // The map and the engine hold pointers to locals of this test; both are detached before the
    // locals go.
    UnitDispMap.Remove(12);
    engineObject.client = nullptr;
    TheEngine = previous;
}

// The start point reaches the path finder once the cool-down is over.
TEST_F(UnitGuideScriptTest, AStartPointIsTakenOnlyAfterTheCooldown)
{
    h.setState(4);
    ASSERT_TRUE(Given("player"));
    // The first call has no cool-down to wait for, so the point is taken at once and no event is
    // raised.
    EXPECT_EQ(h.lua("AutoPath.setStartPoint(5, 6)"), Results {});
    EXPECT_EQ(h.events, Results {});
    EXPECT_EQ(PathFinder.startPoint.x, 5);
    // A tick of 1 is too short: the next call is dropped and the x of the first one, 5, remains.
    ASSERT_TRUE(Given("playtick 1"));
    h.lua("AutoPath.setStartPoint(7, 8)");
    EXPECT_EQ(PathFinder.startPoint.x, 5);
    // After a further tick of 2.5 the call is accepted again.
    ASSERT_TRUE(Given("playtick 2.5"));
    h.lua("AutoPath.setStartPoint(9, 10)");
    EXPECT_EQ(PathFinder.startPoint.x, 9);
    EXPECT_EQ(PathFinder.startPoint.y, 10);
}

TEST(UnitDistances, AreTruncatedExtendedPrecisionLengths)
{
    // The horizontal length leaves out z: (3, 4, 12) gives 5 on the ground and 13 in space.
    // Fractions are cut and not rounded, so 1.5 gives 1.
    const struct {
        KVector a, b;
        int32_t horizontal, spatial;
    } cases[] = {
        { { 0, 0, 0 }, { 0, 0, 0 }, 0, 0 },
        { { 0, 0, 0 }, { 3, 4, 12 }, 5, 13 },
        { { 1.5f, 0, 0 }, { 0, 0, 0 }, 1, 1 },
        { { -3, -4, 0 }, { 0, 0, 0 }, 5, 5 },
        // Past the range of an int: the x87 indefinite value.
        { { 3e9f, 0, 0 }, { -3e9f, 0, 0 }, INT32_MIN, INT32_MIN },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HorizontalDistance(c.a, c.b), c.horizontal) << c.b.x;
        EXPECT_EQ(SpatialDistance(c.a, c.b), c.spatial) << c.b.x;
    }
}

TEST(UnitCatapultType, RoundsUpToTheNextInteger)
{
    EXPECT_EQ(RoundUpToInt(2.3f), 3);
    EXPECT_EQ(RoundUpToInt(2.0f), 2);
    EXPECT_EQ(RoundUpToInt(2.0001f), 3);
    // Up means towards positive infinity, so a negative value loses its fraction: -1.5 gives -1.
    EXPECT_EQ(RoundUpToInt(-1.5f), -1);
}

TEST(TransPointCost, IsDistanceTimesFeeTimesTheLevelFactorTruncated)
{
    TransInfo a;
    TransInfo b;
    b.x = 600;
    b.y = 800;
    // The same point twice is a distance of 0 and costs nothing, whatever the fee and level.
    EXPECT_EQ(TransPointCost(a, a, 10, 10), 0.0f);
    // The offsets 600 and 800 make a distance of 1000. With fee 10 and the scale of 0.001 that is
    // 10 at level 0, as the next line shows; level 10 doubles it to 20.
    EXPECT_EQ(TransPointCost(a, b, 10, 10), 20.0f);
    EXPECT_EQ(TransPointCost(a, b, 0, 10), 10.0f);
    // 1000 x 1.5 x 1 x 0.001 = 1.5 drops its fraction.
    EXPECT_EQ(TransPointCost(a, b, 0, 1.5f), 1.0f);
    b.z = 100;
    // The level factor does not grow evenly: rising in equal steps from 1 at level 0 to 2 at level
    // 10, it would be 1.1 at level 1 and the cost at least 110.
    EXPECT_EQ(TransPointCost(a, b, 1, 100), 101.0f);
}

// A strict order: ties (the same key twice, many times) keep the sort
// inside the list, and the order by each mode holds.
TEST(MapNpcSort, OrdersByEachModeAndToleratesEqualKeys)
{
    // The list under sort holds bare pointers; this vector keeps the entries alive.
    std::vector<std::unique_ptr<AutoTableEntry>> owned;
    KArray<AutoTableEntry*> list;
    // "b" stands twice among the five names, and the third is a two-byte GBK character whose bytes
    // are above 0x7f.
    const char* names[] = { "b", "a", "\xb0\xa1", "b", "c" };
    // Forty entries share four different names and seven x values, so every key has many ties. The
    // second key is shifted by one name, which gives it another order than the first.
    for (int32_t i = 0; i < 40; ++i) {
        owned.push_back(std::make_unique<AutoTableEntry>());
        owned.back()->spell_name = KString(names[i % 5]);
        owned.back()->subclass_id = KString(names[(i + 1) % 5]);
        owned.back()->location_x = float(i % 7);
        list.Push(owned.back().get());
    }
    // Sorts the same list in place each time, so every mode starts from the order the previous one
    // left. Comparing neighbours is enough, as the relations are transitive. The ASSERT leaves
    // only this lambda, not the whole test.
    auto check = [&](int32_t mode, auto inOrder) {
        SortMapNpcs(list, mode, 0, 0);
        ASSERT_EQ(list.Count(), 40);
        for (int32_t i = 1; i < list.Count(); ++i)
            EXPECT_TRUE(inOrder(*list[i - 1], *list[i])) << mode << " " << i;
    };
    auto bytes = [](const KString& s) { return std::string(s.Text()); };
    // Compares bytes as unsigned. Where char is signed, 0xb0 would be negative and come before
    // "a".
    auto unsignedLess = [&](const KString& a, const KString& b) {
        const std::string x = bytes(a), y = bytes(b);
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                            [](char p, char q) { return uint8_t(p) < uint8_t(q); });
    };
    // The even name modes fall and the odd ones rise, while for x mode 2 rises and mode 3 falls.
    // Each condition allows equal neighbours, since ties may stand in any order.
    check(0, [&](const AutoTableEntry& a, const AutoTableEntry& b) { return !unsignedLess(a.spell_name, b.spell_name); });
    check(1, [&](const AutoTableEntry& a, const AutoTableEntry& b) { return !unsignedLess(b.spell_name, a.spell_name); });
    check(2, [](const AutoTableEntry& a, const AutoTableEntry& b) { return a.location_x <= b.location_x; });
    check(3, [](const AutoTableEntry& a, const AutoTableEntry& b) { return a.location_x >= b.location_x; });
    check(4, [&](const AutoTableEntry& a, const AutoTableEntry& b) { return !unsignedLess(a.subclass_id, b.subclass_id); });
    check(5, [&](const AutoTableEntry& a, const AutoTableEntry& b) { return !unsignedLess(b.subclass_id, a.subclass_id); });
    // The GBK lead byte sorts after every ASCII byte.
    EXPECT_STREQ(list[0]->subclass_id.Text(), "a");
    // Sorts by name again, rising, because the last check left the list ordered by the other key.
    // The GBK name must then be at the end, index 39.
    SortMapNpcs(list, 1, 0, 0);
    EXPECT_STREQ(list[39]->spell_name.Text(), "\xb0\xa1");
}

} // namespace unit_guide_cases
