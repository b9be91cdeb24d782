// The script interface as the scripts see it after the registration pass:
// its tables and names, the alias groups, the placeholder of the pending
// names, the published globals and constants; the agreement check between
// the modules and the data; and every name called with odd arguments in
// every client state.
#include "EngineScriptApi.h"
#include "EnumNameTable.h"
#include "GameCoreTestSupport.h"
#include "ScriptApi.h"
#include "ScriptCall.h"
#include "ScriptHost.h"
#include "ScriptSweep.h"
#include "ScriptTestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The engine's one module list.
const std::span<const ScriptModule> kModules = ScriptApiModules();

std::vector<std::string> ReadLines(const char* file)
{
    std::ifstream in(std::string(SCRIPT_DATA_DIR) + "/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The value of TABLE.NAME on the stack's top (popped by the caller).
void PushScriptName(const std::string& qualified)
{
    const ScriptName split = SplitScriptName(qualified);
    lua_getfield(ScriptState, LUA_GLOBALSINDEX, std::string(split.table).c_str());
    lua_getfield(ScriptState, -1, std::string(split.name).c_str());
    lua_remove(ScriptState, -2);
}

lua_CFunction FunctionOf(const std::string& qualified)
{
    PushScriptName(qualified);
    const lua_CFunction function = lua_iscfunction(ScriptState, -1) ? lua_tocfunction(ScriptState, -1) : nullptr;
    lua_pop(ScriptState, 1);
    return function;
}

class ScriptApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterScriptApi(kModules);
        ASSERT_NE(ScriptState, nullptr);
    }
    void TearDown() override { CloseScriptState(); }

    double Number(const char* name)
    {
        lua_getfield(ScriptState, LUA_GLOBALSINDEX, name);
        const double value = lua_tonumber(ScriptState, -1);
        lua_pop(ScriptState, 1);
        return value;
    }
    int Type(const char* name)
    {
        lua_getfield(ScriptState, LUA_GLOBALSINDEX, name);
        const int type = lua_type(ScriptState, -1);
        lua_pop(ScriptState, 1);
        return type;
    }
};

TEST(ScriptManifest, HoldsEveryRegistrationAndTheAliasGroups)
{
    const std::span<const char* const> names = ScriptManifestNames();
    EXPECT_EQ(names.size(), 2610u);
    std::map<std::string, int> perTable;
    std::map<std::string, int> seen;
    for (const char* name : names) {
        ++seen[name];
        ++perTable[std::string(SplitScriptName(name).table)];
    }
    EXPECT_EQ(seen.size(), 2606u);
    EXPECT_EQ(perTable.size(), 211u);
    std::vector<std::string> twice;
    for (const auto& [name, count] : seen)
        if (count > 1)
            twice.push_back(name);
    EXPECT_EQ(twice, (std::vector<std::string> { "EditorActor.setEditUnitDispID", "Element.setActivation",
                                                 "Pet.getDemonState", "ReputationInst.getValueByzoneID" }));
    const std::pair<const char*, int> counts[] = {
        { "System", 124 }, { "Frame", 97 }, { "Ctrl", 28 }, { "Pet", 94 }, { "Guild", 105 },
        { "EditorActor", 61 }, { "KYY", 14 }, { "Element", 8 }, { "EnchatItem", 1 }, { "GameTest", 3 },
    };
    for (const auto& [table, count] : counts)
        EXPECT_EQ(perTable[table], count) << table;
    // The order of registration: first and last names.
    EXPECT_STREQ(names.front(), "System.log");
    EXPECT_STREQ(names.back(), "GameTest.showQuestEff");

    int aliasNames = 0;
    for (const char* group : ScriptAliasGroups()) {
        for (const std::string& name : Words(group)) {
            ++aliasNames;
            EXPECT_TRUE(seen.contains(name)) << name;
        }
    }
    EXPECT_EQ(ScriptAliasGroups().size(), 31u);
    EXPECT_EQ(aliasNames, 89);
}

TEST(ScriptManifest, TheBuildTakesTheDataFilesAsTheyStand)
{
    std::vector<std::string> built(ScriptManifestNames().begin(), ScriptManifestNames().end());
    built.insert(built.end(), ScriptAliasGroups().begin(), ScriptAliasGroups().end());
    EXPECT_EQ(ReadLines("script_manifest.txt"), built);
    EXPECT_EQ(ReadLines("script_pending.txt"),
              std::vector<std::string>(ScriptPendingNames().begin(), ScriptPendingNames().end()));
}

TEST(ScriptManifest, ModulesAndDataAgree)
{
    EXPECT_EQ(CheckScriptApi(kModules), std::vector<std::string> {});
}

int Other(lua_State*)
{
    return 0;
}
int Another(lua_State*)
{
    return 0;
}

namespace {

std::vector<std::string> WordsOf(const char* line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Pending names the disagreement cases can claim: an alias group none of
// whose names is built yet, and two names of no group. Empty once every
// such name is built.
struct PendingExamples {
    std::vector<std::string> group;
    std::vector<std::string> loners;
};

PendingExamples FindPendingExamples()
{
    const std::set<std::string> pending(ScriptPendingNames().begin(), ScriptPendingNames().end());
    std::set<std::string> grouped;
    PendingExamples examples;
    for (const char* line : ScriptAliasGroups()) {
        const std::vector<std::string> names = WordsOf(line);
        grouped.insert(names.begin(), names.end());
        const bool allPending = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return pending.contains(name);
        });
        if (allPending && examples.group.empty())
            examples.group = names;
    }
    for (const std::string& name : pending) {
        if (!grouped.contains(name) && examples.loners.size() < 2)
            examples.loners.push_back(name);
    }
    return examples;
}

} // namespace

TEST(ScriptManifest, EachDisagreementIsReported)
{
    struct Case {
        std::string what;
        std::vector<ScriptRow> rows;
        std::string fault;
    };
    std::vector<Case> cases = {
        { "a row outside the manifest", { { "Nowhere.call", Other } }, "row outside the manifest: Nowhere.call" },
        { "two functions for one name", { { "KYY.joinTeam", Other } }, "two functions for one name: KYY.joinTeam" },
        { "a row without a function", { { "Unit.find", nullptr } }, "row without a name or a function: Unit.find" },
    };
    // The rows name the pending names they claim, so the texts must live
    // as long as the cases.
    const PendingExamples examples = FindPendingExamples();
    if (!ScriptPendingNames().empty()) {
        const char* const pending = ScriptPendingNames()[0];
        cases.push_back({ "a pending name with a row", { { pending, Other } },
                          std::string("pending name with a row: ") + pending });
    }
    if (examples.group.size() >= 2) {
        const char* const first = examples.group[0].c_str();
        const char* const second = examples.group[1].c_str();
        std::string line;
        for (const std::string& name : examples.group)
            line += (line.empty() ? "" : " ") + name;
        cases.push_back({ "an alias group over two functions", { { first, Other }, { second, Another } },
                          "alias group split over several functions: " + line });
        cases.push_back({ "an alias group half built", { { first, Other } }, "alias group partly pending: " + line });
    }
    if (examples.loners.size() == 2) {
        cases.push_back({ "one function for unrelated names",
                          { { examples.loners[0].c_str(), Other }, { examples.loners[1].c_str(), Other } },
                          "one function for names of no alias group: " });
    }
    for (const Case& c : cases) {
        std::vector<ScriptModule> modules(kModules.begin(), kModules.end());
        modules.push_back(c.rows);
        const std::vector<std::string> faults = CheckScriptApi(modules);
        bool found = false;
        for (const std::string& fault : faults)
            found = found || fault.starts_with(c.fault);
        EXPECT_TRUE(found) << c.what;
    }
    // Without the modules their names are neither built nor pending.
    const std::vector<std::string> faults = CheckScriptApi({});
    std::set<std::string> built;
    for (ScriptModule module : kModules)
        for (const ScriptRow& row : module)
            built.insert(row.name);
    EXPECT_EQ(faults.size(), built.size());
    for (const std::string& fault : faults)
        EXPECT_TRUE(fault.starts_with("name with neither a row nor a pending line")) << fault;
}

TEST_F(ScriptApiTest, TheGlobalTablesAreExactlyTheManifestsWithOnlyCFunctions)
{
    std::map<std::string, std::set<std::string>> expected;
    for (const char* qualified : ScriptManifestNames()) {
        const ScriptName split = SplitScriptName(qualified);
        expected[std::string(split.table)].insert(std::string(split.name));
    }
    const std::set<std::string> libraries { "_G", "string", "table", "math", "debug", "coroutine" };
    std::map<std::string, std::set<std::string>> found;
    lua_pushnil(ScriptState);
    while (lua_next(ScriptState, LUA_GLOBALSINDEX)) {
        if (lua_type(ScriptState, -1) == LUA_TTABLE && lua_type(ScriptState, -2) == LUA_TSTRING) {
            const std::string table = lua_tostring(ScriptState, -2);
            if (!libraries.contains(table)) {
                std::set<std::string>& names = found[table];
                lua_pushnil(ScriptState);
                while (lua_next(ScriptState, -2)) {
                    EXPECT_TRUE(lua_iscfunction(ScriptState, -1)) << table;
                    names.insert(lua_tostring(ScriptState, -2));
                    lua_pop(ScriptState, 1);
                }
            }
        }
        lua_pop(ScriptState, 1);
    }
    EXPECT_EQ(found, expected);
    size_t keys = 0;
    for (const auto& [table, names] : found)
        keys += names.size();
    EXPECT_EQ(keys, 2606u);
    for (const char* closed : { "io", "os", "package" })
        EXPECT_EQ(Type(closed), LUA_TNIL) << closed;
}

TEST_F(ScriptApiTest, AliasGroupsShareOneFunctionAndOtherNamesHaveTheirOwn)
{
    std::set<std::string> grouped;
    for (const char* group : ScriptAliasGroups()) {
        const std::vector<std::string> names = Words(group);
        const lua_CFunction first = FunctionOf(names[0]);
        ASSERT_NE(first, nullptr) << group;
        for (const std::string& name : names) {
            EXPECT_EQ(FunctionOf(name), first) << name;
            grouped.insert(name);
        }
    }
    EXPECT_EQ(FunctionOf("System.isKeyDown"), FunctionOf("Key.ISDown"));
    EXPECT_EQ(FunctionOf("EditorActor.setRToolBone"), FunctionOf("EditorActor.setLToolBone"));

    // Among the built names, a shared function always means one group.
    std::map<lua_CFunction, std::set<std::string>> namesOf;
    for (const char* name : ScriptManifestNames())
        if (FunctionOf(name) != ScriptNotBuilt)
            namesOf[FunctionOf(name)].insert(name);
    for (const auto& [function, names] : namesOf) {
        if (names.size() == 1)
            continue;
        bool oneGroup = false;
        for (const char* group : ScriptAliasGroups()) {
            const std::vector<std::string> words = Words(group);
            oneGroup = oneGroup || std::set<std::string>(words.begin(), words.end()) == names;
        }
        EXPECT_TRUE(oneGroup) << *names.begin();
    }
    // Built functions and the functions still to come make 2,548: each
    // pending name is one, less the names a pending group shares.
    const std::set<std::string> pending(ScriptPendingNames().begin(), ScriptPendingNames().end());
    size_t toCome = pending.size();
    for (const char* group : ScriptAliasGroups()) {
        const std::vector<std::string> words = Words(group);
        if (pending.contains(words[0]))
            toCome -= words.size() - 1;
    }
    EXPECT_EQ(namesOf.size() + toCome, 2548u);
}

TEST_F(ScriptApiTest, ThePendingNamesAreExactlyThoseBoundToThePlaceholder)
{
    std::set<std::string> placeholder;
    for (const char* name : ScriptManifestNames())
        if (FunctionOf(name) == ScriptNotBuilt)
            placeholder.insert(name);
    EXPECT_EQ(placeholder, std::set<std::string>(ScriptPendingNames().begin(), ScriptPendingNames().end()));
}

TEST_F(ScriptApiTest, NameListsEnumerationNamesAndConstantsArePublished)
{
    const std::pair<const char*, double> values[] = {
        { "IK_None", 0 },           { "IK_MAX", 255 },      { "PT_Max", 2 },         { "CHAT_Rumour", 11 },
        { "IME_MAX", 17 },          { "FE_OnLoad", 0 },     { "FE_Max", 28 },        { "GST_TimeUp", 0 },
        { "CGST_Max", 12 },         { "NPST_Max", 6 },      { "NPCT_Max", 5 },       { "RST_Max", 18 },
        { "EBT_Max", 5 },           { "SKT_Max", 4 },       { "ESUT_Max", 8 },       { "INone", 0 },
        { "FSpeed_C", 542 },        { "IMAX", 804 },        { "SPIRIT_LEVEL_MAX", 100 },
        { "ITEM_BANK_SLOT", 150 },  { "CALLBACK_TIME", 1364745600 },                 { "MAX_WESTSKY_TIMES", 3 },
        { "XuanMeiMainMax", 1000000000 },
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(Number(name), value) << name;
    // Floats are single precision widened.
    EXPECT_EQ(Number("LOAN_DAILY_RATE"), double(0.05f));
    EXPECT_NE(Number("LOAN_DAILY_RATE"), 0.05);
    EXPECT_EQ(Number("LOAN_INTEREST"), double(0.01f));
    EXPECT_EQ(Number("LOAN_EXP_RATE"), double(0.3f));
    // 61 settings of 60 constants, three of them floats.
    std::set<std::string> constants;
    int floats = 0;
    for (const ScriptConstant& constant : ScriptConstants()) {
        constants.insert(constant.name);
        floats += constant.isFloat;
    }
    EXPECT_EQ(ScriptConstants().size(), 61u);
    EXPECT_EQ(constants.size(), 60u);
    EXPECT_EQ(floats, 3);
    // Only the twelve lists are published, not every list of the engine.
    EXPECT_EQ(Type("FAT_Center"), LUA_TNIL);
    // Every pair of the enum registry.
    for (const EnumNameEntry& pair : EnumNameTable())
        ASSERT_EQ(Number(pair.key.Text()), pair.value) << pair.key.Text();
}

int32_t CountGlobalsAndClose()
{
    int32_t count = 0;
    lua_pushnil(ScriptState);
    while (lua_next(ScriptState, LUA_GLOBALSINDEX)) {
        ++count;
        lua_pop(ScriptState, 1);
    }
    CloseScriptState();
    return count;
}

TEST(ScriptApiGlobals, NoStepOverwritesAnotherStepsGlobal)
{
    OpenScriptState();
    const int32_t libraries = CountGlobalsAndClose();
    RegisterScriptApi(kModules);
    const int32_t all = CountGlobalsAndClose();
    // 383 list names, 3,833 enumeration names, 211 tables, 60 constants.
    EXPECT_EQ(EnumNameTable().Count(), 3833);
    EXPECT_EQ(all - libraries, 383 + 3833 + 211 + 60);
}

// The rows without the play-state guard that send: the arena team and
// recall requests, the answers to friend, lover and mentoring requests,
// the player-killing switches and credit request, and the selection's
// password and rename.
bool SendsInAnyState(std::string_view qualified)
{
    static const std::set<std::string_view> names {
        "Arena.getArenaReward", "Friend.accept", "Friend.decline", "ZhaoHui.invite", "ZhaoHui.accept",
        "ZhaoHui.decline", "System.PKON", "System.PKOFF", "System.openCredit", "SelectChar.sendPW",
        "SelectChar.changeName",
        // Answers to lover and mentoring requests, leaving a master, and
        // the image over the player.
        "Lover.accept", "Lover.decline", "Prentice.accept", "Prentice.del", "Master.accept",
        "Relation.setDesireShow",
        // Mastery item level-ups, crafting and choosing a title.
        "Equip.ItemLevelUp", "Formula.use", "Formula.cancel", "RankInst.set",
        // The PK mode.
        "Duel.chgPKMode",
        // The instance box and leaving, the speed-run query, ending the
        // stay-online mode and the fool's-day answer.
        "InstLevel.openBox", "InstLevel.leaveInst", "InstSpeed.Query", "StayOnline.close", "FoolDay.choice",
        // The exam's bare requests, the account reward query, the
        // validation code and the bounty requests.
        "Exam.accept", "Exam.cancel", "Exam.chance", "AccAccount.queryRewardInfo", "ValidateCode.send",
        "ValidateCode.refresh", "XuanShang.publish", "XuanShang.query", "XuanShang.jiebang", "XuanShang.loc",
        // The ranking and troops queries and the inter-server battle's way
        // in and out.
        "MiscTop.moneyQuery", "MiscTop.reputationQuery", "MiscTop.victoryQuery", "MiscTop.loveQuery",
        "MiscTop.postPrenticeQuery", "Troops.Query", "InterBattle.sign", "InterBattle.cancelsign",
        "InterBattle.enter", "InterBattle.exit",
        // The guild member's sign, handing the guild over, closing the guild
        // storage, giving up the guild quests, and the group battle's query
        // and leaving.
        "Guild.setSign", "Guild.demise", "Guild.StorageClose", "GuildQuest.quitGuildQuest",
        "GroupBattle.RequestInfo", "GroupBattle.leave",
        // Wings feeding and relics, the wishing well, loans and the practice NPC's value.
        "NewWings.leftFeed", "NewWings.rightLevelUp", "NewWings.setOnSheli", "NewWings.setOffSheli",
        "NewWings.addSheliExp", "NewWings.addSheliExpOne", "WishWell.BeginWish", "WishWell.GetReward",
        "ExpLoan.beginExpLoan", "ExpLoan.BeginRepayment", "practiceInfo.getEXPracticeTodayValue",
        // A pet's soul extraction.
        "SoulPet.extractUsePet",
        // Property points and the rewards.
        "Unit.propPointAdd", "Unit.resetPropPoint", "Unit.GetReward", "Unit.GetOnlineReward", "Unit.DeclineReward",
        "Unit.handleLevelUp",
        // The west map's requests, the wheel's stop and the compose answer.
        "West.refresh", "West.discover", "West.answer", "Circle.playerStop", "Compose.playOK",
        // The mall's information, credit and supply queries, the lottery's
        // prize and stake, the currency exchanges and the desire box.
        "Mall.queryInfo", "Mall.queryCredit", "Mall.querySupply", "Lottery.getReward", "Lottery.buy",
        "Money.ContributeExchangeRich", "Money.RichExchangeContribute", "DesireBox.getItem",
        "DesireBox.continueRand",
        // Inspecting a player, adding a mount and a mount collection.
        "Unit.queryPlayer", "MountInst.add", "MountCollect.activate",
    };
    const std::string_view table = SplitScriptName(qualified).table;
    return table == "Arena33" || table == "Arena55" || names.contains(qualified);
}

bool SendsOnlyInPlay(std::string_view qualified)
{
    return !SendsInAnyState(qualified);
}

TEST_F(ScriptApiTest, EveryNameAnswersOddArgumentsInEveryStateWithoutAnError)
{
    ScriptTestEngine engine;
    InstallScriptServices(&engine);
    for (int32_t state = -1; state < 6; ++state) {
        for (const int32_t spent : { 0, 100 }) {
            engine.state = state;
            engine.spent = spent;
            engine.sent.clear();
            EXPECT_EQ(SweepScriptApi(SendsOnlyInPlay), std::vector<std::string> {}) << "state " << state
                                                                                  << ", spent " << spent;
            if (state != 4) {
                EXPECT_EQ(engine.sent, std::vector<std::string> {}) << "state " << state;
            }
            EXPECT_EQ(SweepScriptApi(SendsInAnyState), std::vector<std::string> {}) << "state " << state
                                                                                  << ", spent " << spent;
        }
    }
    InstallScriptServices(nullptr);
    ForgetWhatTheSweepLeft();
}

TEST_F(ScriptApiTest, TheDoNothingFunctionsAnswerNothing)
{
    std::vector<std::string> names;
    for (const ScriptRow& row : ScriptStubRows())
        names.push_back(row.name);
    for (const std::string& name : names) {
        const std::string chunk = "return select('#', " + name + "(1, 'a', {}))";
        ASSERT_EQ(luaL_loadstring(ScriptState, chunk.c_str()), 0);
        ASSERT_EQ(lua_pcall(ScriptState, 0, 1, 0), 0) << name;
        EXPECT_EQ(lua_tonumber(ScriptState, -1), 0) << name;
        lua_pop(ScriptState, 1);
    }
    int kyy = 0;
    for (const char* name : ScriptManifestNames())
        if (SplitScriptName(name).table == "KYY") {
            ++kyy;
            EXPECT_NE(FunctionOf(name), ScriptNotBuilt) << name;
        }
    EXPECT_EQ(kyy, 14);
    int likeLog = 0;
    for (const char* name : ScriptManifestNames())
        likeLog += SplitScriptName(name).table == "KYY" && FunctionOf(name) == FunctionOf("System.log");
    EXPECT_EQ(likeLog, 4);
}

TEST_F(ScriptApiTest, APendingNameAnswersNil)
{
    // A name still pending, or, once none is, the placeholder under a name
    // of the test's own.
    std::string name = "Pending.call";
    if (!ScriptPendingNames().empty())
        name = ScriptPendingNames()[0];
    else
        RegisterScriptFunction(ScriptNotBuilt, "call", "Pending");
    const std::string chunk = "return select('#', " + name + "('x')), " + name + "('x')";
    ASSERT_EQ(luaL_loadstring(ScriptState, chunk.c_str()), 0);
    ASSERT_EQ(lua_pcall(ScriptState, 0, 2, 0), 0);
    EXPECT_EQ(lua_tonumber(ScriptState, -2), 0);
    EXPECT_TRUE(lua_isnil(ScriptState, -1));
    lua_pop(ScriptState, 2);
}

} // namespace
