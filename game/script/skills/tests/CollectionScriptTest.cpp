// The card, achievement, palette, viewed player, mount and magic card
// script functions through their case files and golden request table, on
// the real play state: its handlers fill the model from fed server bodies,
// the tables are loaded by their own loaders from the rows a "given" line
// writes, and the client's palettes are set in place.
#include "AchievementTables.h"
#include "CardTables.h"
#include "ClientState.h"
#include "CollectionScriptApi.h"
#include "InGameState.h"
#include "KClient.h"
#include "KEngine.h"
#include "KUnit.h"
#include "MagicCardTables.h"
#include "MountCardTables.h"
#include "NetMessage.h"
#include "PlayServices.h"
#include "ScriptCases.h"
#include "SkillTable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace collection_script_cases {

// Stands in for the services the play state calls: what it sends is kept as text, what it raises
// goes to the scripts, and units come from a plain list. It keeps a reference to the harness, so
// the harness must outlive it.
class CollectionPlayBacking final : public PlayServices {
public:
    explicit CollectionPlayBacking(ScriptHarness& h) : m_h(h) { }

    // The message is kept as hex text in the harness instead of going out, which lets a case
    // compare a request byte for byte.
    void SendLocked(NetMessage& message) override { m_h.sent.push_back(HexOf(message)); }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        RaiseScriptGameEvent(id, args, count);
    }
    KUnit* FindUnit(uint32_t unitId) const override
    {
        // The first unit with the id wins, so giving the same id twice in a case leaves the later
        // unit unreachable through this lookup.
        for (KUnit* unit : units)
            if (unit->unitId == unitId)
                return unit;
        return nullptr;
    }
    const char* MyUnitName() const override { return m_h.myName.Text(); }

    // Borrowed pointers; the fixture's own units vector holds the objects, and NewUnit adds to
    // both lists.
    std::vector<KUnit*> units;

private:
    ScriptHarness& m_h;
};

// Bytes must be parted by blanks: "0a ff 10" gives 10, 255 and 16, while "0aff" would be read as
// one value and cut to its low byte, 255. Reading ends at the first word that is not hex and keeps
// the bytes before it.
std::vector<uint8_t> CollectionBytesOfHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(hex);
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes.push_back(uint8_t(value));
    return bytes;
}

// Each table's loader and the header its rows are written under.
struct FixtureTable {
    // A row in a case file gives its values in this column order, since the header is written
    // directly above it.
    const char* header;
    void (*load)(const char* path);
};

// Maps the name after "table" to its header and loader. The map is built on the first call and
// shared by the tests after it. A new table needs an entry here before case files can use it, and
// a matching line in FreeCollectionFixtureTables.
const std::map<std::string, FixtureTable>& FixtureTables()
{
    static const std::map<std::string, FixtureTable> tables = {
        { "card",
          { "guid,name,Describe1,Describe2,type,level,star_level,displayer_id,need_exp,static_effects,need_items,"
            "skill_guid,clock_time",
            LoadCardTable } },
        { "cardreward", { "card_point,item_id,item_num,is_open", LoadCardRewardTable } },
        { "achievement",
          { "guid,name,desc,type_1,type_2,icon,point,reward_item,item_num,reward_money,reward_exp,reward_rank,"
            "is_show,level,counter",
            LoadAchievementTable } },
        { "counter",
          { "counter_id,counter_type,counter_mini_desc,need_counter_desc,counter_desc,is_show,counter_num_mix,"
            "counter_num_max",
            LoadAchievementcounterTable } },
        { "point", { "ac_point,item_id,item_num,is_open", LoadAchievementPointTable } },
        { "mountcard", { "guid,items,name,describe,color,icon,flymount,displayid", LoadMountCardTable } },
        { "mountreward", { "guid,point,reward_item,item_num", LoadMountRewardTable } },
        { "mountcollect", { "guid,materials", LoadMountCollectTable } },
        { "magiccard", { "guid,score,name,grade,icon,dec_text", LoadMagicCardTable } },
        { "magicgroup", { "group,title,grade,dec_text,icon,materials,rewardid", LoadMagicGroupTable } },
        { "magicfurnace", { "level,exp,rate", LoadMagicFurnaceTable } },
        { "magiccompose", { "guid,materials,need_furnace_level,timer,gain_exp", LoadMagicComposeTable } },
    };
    return tables;
}

// The loaders add to what their tables hold, so rows from one case would still be there in the
// next if a table were left out here.
void FreeCollectionFixtureTables()
{
    FreeCardTable();
    FreeCardRewardTable();
    FreeAchievementTable();
    FreeAchievementcounterTable();
    FreeAchievementPointTable();
    MountCardList.clearAndFree();
    MountCardItemMap.clearAndFree();
    MountCollectList.clearAndFree();
    MountRewardList.clearAndFree();
    FreeMagicCardTable();
    FreeMagicComposeTable();
    FreeMagicFurnaceTable();
    MagicGroupList.clearAndFree();
    MagicGroupIds.Empty();
    FreeSkillTable();
}

// Puts its own engine, client and services under the shared play state for the length of one test.
// Case files drive it through the two hooks: Reset for a clean model and Given for the lines that
// fill it.
class CollectionScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine pointer is global, so the old value is kept here and put back by TearDown.
        previousEngine = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        InstallPlayServices(&backing);
        Reset();
    }
    void TearDown() override
    {
        // Runs while the fixture's engine, client and services are still installed, since Reset
        // works on the play state they serve.
        Reset();
        // Reset has just registered the handlers again, so the table is emptied after it; the
        // other way round they would stay behind in the shared play state.
        GetInGameState().messageHandlers = MessageHandlerTable {};
        // The services are withdrawn before the backing, a member of this fixture, is destroyed.
        InstallPlayServices(nullptr);
        engine.client = nullptr;
        TheEngine = previousEngine;
    }

    void Reset()
    {
        InGameState& play = GetInGameState();
        play.ResetModel();
        // Registration starts from an empty table, so repeated resets do not build on handlers
        // left by an earlier one.
        play.messageHandlers = MessageHandlerTable {};
        play.RegisterHandlers();
        FreeCollectionFixtureTables();
        // The skill slots are set up again after the tables were freed and before a "skill" line
        // puts a record into them.
        skillInfoByGuid.prepare();
        // The player pointer and the backing's list both point into units, so they are dropped
        // before the objects themselves are destroyed.
        play.playerUnit = nullptr;
        backing.units.clear();
        units.clear();
        // A "palette" line pushes its colours after those already held, so old pixels would shift
        // the new ones.
        client.boxPallette = KPalletteTexture {};
        client.vPallette = KPalletteTexture {};
        client.paletteRequestColor = KColor {};
    }

    // Makes a unit that the backing can find by id. The vector holds pointers, so the returned
    // reference stays good while more units are added, up to the next Reset.
    KUnit& NewUnit(uint32_t unitId)
    {
        units.push_back(std::make_unique<KUnit>());
        KUnit& unit = *units.back();
        unit.unitId = unitId;
        backing.units.push_back(&unit);
        return unit;
    }

    // Reads one "given" line: the first word picks the branch and the rest of the line is its
    // arguments. False means the line was not understood, as with an unknown first word, table
    // name or unit key.
    bool Given(const std::string& words)
    {
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        if (what == "feed") {
            // A server body through the play state's handlers.
            std::string hex;
            std::getline(in, hex);
            const std::vector<uint8_t> body = CollectionBytesOfHex(hex);
            // The reader works on the bytes of body, which therefore stays in scope until the
            // dispatch is done.
            NetMessageReader reader(body.data(), int32_t(body.size()));
            DispatchToClientState(&play, reader);
            return true;
        }
        if (what == "table") {
            // table <name> <row>: one row, loaded by the table's loader
            // (which adds to what it holds).
            std::string name;
            std::string row;
            in >> name;
            // Skips the blank after the name, which would otherwise become part of the first
            // column. The row runs to the end of the line, so its values may contain spaces.
            std::getline(in >> std::ws, row);
            const auto table = FixtureTables().find(name);
            if (table == FixtureTables().end())
                return false;
            // The loaders add the extension themselves.
            const std::string file = name + std::to_string(++rows);
            // The file gets the extension but the loader's path does not: if the first table line
            // of a test names card, card1.csv is written and the path ending in card1 is loaded.
            // The counter is not set back by Reset, so names stay different across the cases of
            // one test.
            folder.Write(file + ".csv", std::string(table->second.header) + "\r\n" + row + "\r\n");
            table->second.load(folder.Path(file).c_str());
            return true;
        }
        if (what == "unit" || what == "player") {
            // unit <id> [level n] [mount] [flymount]; player is unit 7 and
            // the play state's own.
            const uint32_t unitId = what == "player" ? 7 : uint32_t(GivenNumber(in));
            KUnit& unit = NewUnit(unitId);
            if (what == "player")
                play.playerUnit = &unit;
            std::string key;
            // "level" takes a number after it, the two mount words stand alone. The flags are
            // joined with OR, so "mount flymount" sets both bits and keeps those already there.
            while (in >> key) {
                if (key == "level")
                    unit.SetInt(ILevel, int32_t(GivenNumber(in)));
                else if (key == "mount")
                    unit.SetInt(IPStateFlags, unit.GetInt(IPStateFlags) | (1 << UPSF_Mount));
                else if (key == "flymount")
                    unit.SetInt(IPStateFlags, unit.GetInt(IPStateFlags) | (1 << UPSF_FlyMount));
                else
                    return false;
            }
            return true;
        }
        if (what == "skill") {
            // skill <guid> <level>: a skill table record.
            SkillInfo* skill = NewRecord<SkillInfo>();
            skill->guid = int32_t(GivenNumber(in));
            skill->level = int32_t(GivenNumber(in));
            skillInfoByGuid.put(skill->guid, skill);
            // Reaching the end of the line is not a failure by itself, so a complete line passes.
            return !in.fail();
        }
        if (what == "palette") {
            // palette <box|v> <width> <0xRRGGBB>...
            const std::string which = GivenText(in).Text();
            // Any word other than "box" picks the second palette.
            KPalletteTexture& palette = which == "box" ? client.boxPallette : client.vPallette;
            palette.width = int32_t(GivenNumber(in));
            std::string colour;
            // Base 16 accepts the 0x in front, so 0xFF8000 is pushed as 16744448. Each word adds
            // one pixel, in line order.
            while (in >> colour)
                palette.pixels.Push(uint32_t(std::stoul(colour, nullptr, 16)));
            return true;
        }
        return false;
    }

    // Declared before the backing, which binds a reference to it; members are built in this order
    // and destroyed in reverse.
    ScriptHarness h { CardScriptRows(), AchievementScriptRows(), ViewedPlayerScriptRows(), MountScriptRows(),
                      MagicCardScriptRows() };
    CollectionPlayBacking backing { h };
    TempFolder folder;
    // Each row file gets a name of its own: read files may be kept by name.
    int32_t rows { 0 };
    KEngine engine;
    KClient client;
    KEngine* previousEngine { nullptr };
    // Owns the units; playerUnit and the backing's list merely point at them.
    std::vector<std::unique_ptr<KUnit>> units;
    // Both hooks capture this fixture, so they act on the same model, client and units that the
    // script calls see.
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};

// The run is compared with an empty result, so whatever it reports makes the test fail and is
// shown in the message.
TEST_F(CollectionScriptTest, CardCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("card.txt"), hooks), Results {});
}

TEST_F(CollectionScriptTest, AchievementAndPaletteCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("achievement.txt"), hooks), Results {});
}

TEST_F(CollectionScriptTest, ViewedPlayerCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("viewed_player.txt"), hooks), Results {});
}

TEST_F(CollectionScriptTest, MountAndMagicCardCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("mount_magic.txt"), hooks), Results {});
}

TEST_F(CollectionScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("collection_requests.txt"), hooks,
                                { CardScriptRows(), AchievementScriptRows(), ViewedPlayerScriptRows(),
                                  MountScriptRows(), MagicCardScriptRows() }),
              Results {});
}

// A script function added to one of these row lists needs a case in one of the five files, or its
// row turns up here and the test fails.
TEST_F(CollectionScriptTest, EveryRowHasACase)
{
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("card.txt"), ScriptCaseFile("achievement.txt"),
                                 ScriptCaseFile("viewed_player.txt"), ScriptCaseFile("mount_magic.txt"),
                                 ScriptCaseFile("collection_requests.txt") },
                               { CardScriptRows(), AchievementScriptRows(), ViewedPlayerScriptRows(),
                                 MountScriptRows(), MagicCardScriptRows() }),
              Results {});
}

// The current palette colour takes each argument's low byte times 1/255.
TEST_F(CollectionScriptTest, SetPalletColorTakesTheLowBytes)
{
    h.setState(4);
    // Three values for three effects: 255 gives full red, 128 a value in between, and 256 has a
    // low byte of 0, so blue ends at 0 instead of above 1.
    h.lua("Pallette.setPalletColor(255, 128, 256)");
    // Multiplying by this rounded factor can differ in the last bit from dividing by 255. The
    // exact check therefore uses the product, and the check against 128 / 255 allows a small
    // difference.
    const float byte = 1.0f / 255.0f;
    EXPECT_EQ(client.paletteRequestColor.r, 1.0f);
    EXPECT_EQ(client.paletteRequestColor.g, 128.0f * byte);
    EXPECT_FLOAT_EQ(client.paletteRequestColor.g, 128.0f / 255.0f);
    EXPECT_EQ(client.paletteRequestColor.b, 0.0f);
    // The script passes no alpha, yet the colour ends up opaque.
    EXPECT_EQ(client.paletteRequestColor.a, 1.0f);
}

// The table's values, unless the progress record has a step of the
// counter: the first such step's value, and its target when it has one.
TEST(AchievementCounterValuesTest, StepsReplaceTheTableValues)
{
    // The table side of the comparison: counter 5 with value 1 and target 10, which the first two
    // cases expect back unchanged.
    AchievementCounterInfo counter;
    counter.counter_id = 5;
    counter.counter_num_mix = 1;
    counter.counter_num_max = 10;
    struct Case {
        const char* what;
        // Each step is written as counter id, value, target and a flag for having its own target.
        // In { 5, 4, 99, 0 } the flag is 0, so 99 is passed over and the target stays 10.
        std::vector<AchievementStep> steps;
        // Tells a null record apart from a record whose steps do not match; both must fall back to
        // the table.
        bool hasRecord;
        int32_t current, target;
    };
    const Case cases[] = {
        { "no progress record", {}, false, 1, 10 },
        { "a record without the counter", { { 6, 4, 8, 1 } }, true, 1, 10 },
        { "a step without its own target", { { 5, 4, 99, 0 } }, true, 4, 10 },
        { "a step with its own target", { { 5, 4, 8, 1 } }, true, 4, 8 },
        { "the first matching step counts", { { 5, 2, 3, 1 }, { 5, 7, 9, 1 } }, true, 2, 3 },
    };
    for (const Case& c : cases) {
        AchievementInfo record;
        for (const AchievementStep& step : c.steps)
            record.steps.Push(step);
        const AchievementCounterValues values = CounterValues(counter, c.hasRecord ? &record : nullptr);
        EXPECT_EQ(values.current, c.current) << c.what;
        EXPECT_EQ(values.target, c.target) << c.what;
    }
}

} // namespace collection_script_cases
