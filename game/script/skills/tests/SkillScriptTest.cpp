// The skill, profession, title and state script functions through their
// case files and golden request table, on the real play state: its skill
// requests run under a test backing that sends into the harness and raises
// through it. Table records are made in place by the "given" lines.
#include "CatapultTables.h"
#include "ElementTables.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "FormulaTable.h"
#include "GuildTechnicTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "LevelTables.h"
#include "ListHelpers.h"
#include "NetMessage.h"
#include "PlayServices.h"
#include "ProfessionTables.h"
#include "RankTable.h"
#include "ScriptCases.h"
#include "SkillScriptApi.h"
#include "SkillTable.h"
#include "StateTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace skill_script_cases {

// Catches what the skill requests send and raise, and serves server settings from two arrays that
// the "given" lines write. The harness is held by reference and must outlive it.
class SkillPlayBacking final : public PlayServices {
public:
    explicit SkillPlayBacking(ScriptHarness& h) : m_h(h) { }

    // The arrays belong to the backing and not to the play state, so resetting the model does not
    // touch them and Reset calls this as well.
    void Clear()
    {
        std::fill(std::begin(serverInts), std::end(serverInts), 0);
        std::fill(std::begin(serverFloats), std::end(serverFloats), 0.0f);
    }

    void SendLocked(NetMessage& message) override { m_h.sent.push_back(HexOf(message)); }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        // Passed on within the same call, so script handlers have run by the time the request that
        // raised the event goes on.
        RaiseScriptGameEvent(id, args, count);
    }
    const char* MyUnitName() const override { return m_h.myName.Text(); }
    // An index outside the array reads as 0, the same as a setting that no line has given.
    int32_t ServerInt(int32_t index) const override { return index >= 0 && index < 400 ? serverInts[index] : 0; }
    float ServerFloat(int32_t index) const override { return index >= 0 && index < 300 ? serverFloats[index] : 0; }

    // Indexed by the enum value that a "serverint" line names. The sizes here and the limits in
    // the two readers above must change together.
    int32_t serverInts[400] {};
    float serverFloats[300] {};

private:
    ScriptHarness& m_h;
};

// Empties the tables that "given" lines fill, so a case starts without the records of the one
// before. A line kind that fills a new table needs an entry here too.
void FreeSkillFixtureTables()
{
    FreeSkillTable();
    hiddenSkillParticles.Clear();
    FreeProTable();
    FreeGuildTechnicTable();
    // Filled by its own "technictype" lines, apart from the technic records, and so emptied on its
    // own.
    guildTechnicTypes.Empty();
    FreeFormulaTable();
    FreeRankTable();
    FreeLvlInfoTable();
    FreeStateTable();
    FreeCatapultTypeTable();
    FreeCatapultDmgTable();
    EquipSkillExpMap.clearAndFree();
}

// Runs the case files on the shared play state. Reset gives an empty model and tables with their
// slots ready, Given fills them line by line, and the backing records what the script calls send.
class SkillScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPlayServices(&backing);
        Reset();
    }
    void TearDown() override
    {
        // Clears the shared play state while the services are still installed; they are withdrawn
        // afterwards, before the backing is destroyed.
        Reset();
        InstallPlayServices(nullptr);
    }

    void Reset()
    {
        InGameState& play = GetInGameState();
        play.ResetModel();
        // Points into the region list, so it is cleared before the list is emptied.
        play.regionMap.currentRegion = nullptr;
        play.regionMap.regions.Empty();
        FreeSkillFixtureTables();
        // These four slot lists are set up again once their tables are freed; the "skill",
        // "formula", "state" and "level" lines put records into them by number.
        skillInfoByGuid.prepare();
        FormulaLists.prepare();
        StateInfoSlots.prepare();
        lvlInfoByLevel.prepare();
        backing.Clear();
        // The next "player" line then builds a new unit with full default values.
        player.reset();
    }

    // Builds the unit on first use, so a case without a "player" line gets no unit from here.
    // Later "player" lines in the same case change the unit that is already there.
    KUnit& Player()
    {
        if (!player) {
            player = std::make_unique<KUnit>();
            player->unitId = 7;
            // Starts above zero so that the player is alive unless a line says "dead", which sets
            // this value to 0.
            player->SetFloat(FHP, 100);
            player->SetFloat(FMP, 100);
            GetInGameState().playerUnit = player.get();
        }
        return *player;
    }

    // The model a "given" line describes.
    bool Given(const std::string& words)
    {
        // Each branch below reads its words in the order of its assignments, so reordering them
        // changes the format of the case files. False means the line was not understood or was too
        // short.
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        // key value pairs to the end of the line
        auto pairs = [&](auto apply) {
            // Runs until no key is left and lets apply read what belongs to the key, so a key may
            // take no value, one or two. The last read fails at the end of the line, which is why
            // the result is returned directly and not taken from the stream.
            std::string key;
            while (in >> key) {
                if (!apply(key))
                    return false;
            }
            return true;
        };
        if (what == "skill") {
            // skill <guid> <level> [key value]...
            SkillInfo* skill = NewRecord<SkillInfo>();
            skill->guid = int32_t(number());
            skill->level = int32_t(number());
            // The answer is kept for later, so a line with an unknown key still puts its record
            // into the table before it is refused.
            const bool ok = pairs([&](const std::string& key) {
                if (key == "name") skill->cl_name = text();
                else if (key == "desc") skill->cl_desc = text();
                else if (key == "prof") skill->professions = int32_t(number());
                else if (key == "type") skill->skillType = int32_t(number());
                else if (key == "target") skill->target = int32_t(number());
                else if (key == "cd") skill->curCoolDown = float(number());
                else if (key == "cdtype") skill->cd_type = int32_t(number());
                else if (key == "hp") skill->need_hp = float(number());
                else if (key == "mp") skill->need_mp = float(number());
                else if (key == "dist") skill->curDist = float(number());
                else if (key == "radius") skill->radius = float(number());
                else if (key == "prep") skill->curPrepareTime = float(number());
                else if (key == "seq") skill->sequence = int32_t(number());
                else if (key == "page") skill->skill_page = int32_t(number());
                else if (key == "lvl") skill->need_lvl = int32_t(number());
                else if (key == "passive") skill->is_passive = number() != 0;
                else if (key == "mod") {
                    // The slot is read in a statement of its own so that it surely comes before
                    // the value. It is used as an index without a check, so it must fit the array.
                    const int32_t slot = int32_t(number());
                    skill->modifierTotal[slot] = float(number());
                } else return false;
                return true;
            });
            const int32_t guid = skill->guid;
            skillInfoByGuid.put(guid, skill);
            // A guid may have several lines, one for each level, but is listed once.
            if (findIndex(skillGuids, [&](int32_t g) { return g == guid; }) < 0)
                skillGuids.Push(guid);
            return ok;
        } else if (what == "evil") {
            // Read first because the number after it is the skill to add to this profession's
            // list.
            const int32_t profession = int32_t(number());
            evilSkills.FindOrAdd(profession).Push(int32_t(number()));
        } else if (what == "learn") {
            const int32_t guid = int32_t(number());
            const int32_t level = int32_t(number());
            // The skill is looked up now and the result stored, so its "skill" line must come
            // earlier in the case than this one.
            play.learnedSkills.Push(LearnedSkillEntry { GetSkillInfo(guid, level) });
        } else if (what == "firstlearn") {
            play.firstLearnedSkills.Push(uint32_t(number()));
        } else if (what == "points") {
            // Takes one number for each value the play state holds; a shorter line fails.
            for (uint32_t& value : play.skillPointValues)
                value = uint32_t(number());
        } else if (what == "cooldown") {
            SkillCooldownEntry entry;
            entry.type = uint32_t(number());
            entry.remaining = float(number());
            entry.fullLength = float(number());
            play.skillCooldowns.Push(entry);
        } else if (what == "casting") {
            play.castingSkillId = uint16_t(number());
        } else if (what == "player") {
            KUnit& unit = Player();
            // "dead" and "catapult" stand alone, the other keys take a number. The catapult flag
            // is joined with OR and so keeps the flags already set.
            return pairs([&](const std::string& key) {
                if (key == "dead") unit.SetFloat(FHP, 0);
                else if (key == "catapult") unit.SetInt(IPStateFlags, unit.GetInt(IPStateFlags) | (1 << UPSF_Catapult));
                else if (key == "mode") unit.physicMode = int32_t(number());
                else if (key == "mp") unit.SetFloat(FMP, float(number()));
                else if (key == "guildmoney") unit.SetInt(IGuildMoney, int32_t(number()));
                else return false;
                return true;
            });
        } else if (what == "ground") {
            // Braces fix the order of the three reads from left to right, so the line gives x, y
            // and z in that order.
            play.skillTargetPoint = KVector { float(number()), float(number()), float(number()) };
        } else if (what == "spirit") {
            const int32_t index = int32_t(number());
            play.activeSpiritIndex = uint8_t(index);
            // Just the first three indexes have a skill list to fill. A line such as "spirit 3"
            // sets the active index and needs no further numbers.
            if (index < 3)
                for (uint16_t& skill : play.demonSouls[index].skills)
                    skill = uint16_t(number());
        } else if (what == "cardskills") {
            // Takes as many skills as the line has. The loop ends on a failed read, so the branch
            // returns true instead of going on to the fail check.
            double value = 0;
            while (in >> value)
                play.cardSkills.Push(uint16_t(value));
            return true;
        } else if (what == "mountitem") {
            auto item = std::make_unique<ItemInstance>();
            item->itemId = uint16_t(number());
            // The slot takes over the item, and an item put there by an earlier line is destroyed.
            play.itemSlots[6] = std::move(item);
        } else if (what == "serverfloat" || what == "serverint") {
            // The setting is named by its enum name in the case file and turned into the array
            // index here, so the cases do not depend on the numbers.
            const int32_t index = FindEnumValue(text().Text());
            if (what == "serverint")
                backing.serverInts[index] = int32_t(number());
            else
                backing.serverFloats[index] = float(number());
        } else if (what == "catapult") {
            // catapult <type> <weapon> <armor> [skill value]...
            CatapultTypeInfo* info = NewRecord<CatapultTypeInfo>();
            info->type = int32_t(number());
            info->weapon_type = int32_t(number());
            info->armor_type = int32_t(number());
            double skill = 0;
            // Pairs of skill and value to the end of the line; "12 1 15 3" gives two pairs. As
            // with the other open lists, the ending read fails and the branch returns true itself.
            while (in >> skill)
                info->skills.Push(IntPair { int32_t(skill), int32_t(number()) });
            CatapultTypeList.append(info);
            return true;
        } else if (what == "catapultrate") {
            CatapultDmgInfo* info = NewRecord<CatapultDmgInfo>();
            info->weapon_type = int32_t(number());
            info->armor_type = int32_t(number());
            // One rate for one pairing of weapon and armor type, the same two numbers that a
            // "catapult" line gives.
            info->rate = float(number());
            CatapultDmgList.append(info);
        } else if (what == "profession") {
            // profession <id> <name> <icon> <desc1>
            ProInfo* info = NewRecord<ProInfo>();
            info->id = int32_t(number());
            info->name = text();
            info->icon = text();
            info->desc1 = text();
            ProList.append(info);
        } else if (what == "proskill") {
            // proskill <profession> <guid> <min> <max>
            const int32_t profession = int32_t(number());
            ProfessionSkillEntry entry;
            const int32_t guid = int32_t(number());
            // Read before the lookup below, which uses the lowest level to find the skill record.
            entry.minLevel = int32_t(number());
            entry.maxLevel = int32_t(number());
            // The "skill" line for this guid and its lowest level must come first, since the entry
            // keeps what the lookup finds at this moment.
            entry.info = GetSkillInfo(guid, entry.minLevel);
            professionSkills.FindOrAdd(profession).Push(entry);
        } else if (what == "technic") {
            // technic <guid> <level> <name> <prosperity> <money>
            GuildTechnicInfo* info = NewRecord<GuildTechnicInfo>();
            info->guid = int32_t(number());
            info->level = int32_t(number());
            info->cl_name = text();
            info->need_guild_prosperity = int32_t(number());
            info->need_guild_money = int32_t(number());
            // Not part of the line; each technic made here takes 60.
            info->research_time = 60;
            GuildTechnicList.append(info);
        } else if (what == "technictype") {
            GuildTechnicType type;
            type.guid = int32_t(number());
            type.topLevel = int32_t(number());
            // Kept apart from the technic records, so a case that needs both the records and the
            // top level must give both kinds of line.
            guildTechnicTypes.Push(type);
        } else if (what == "technicLevel") {
            const int32_t guid = int32_t(number());
            // The guid is used directly as the index, so it must lie within the guild's level
            // list.
            play.myGuild.technicLevels[guid] = uint8_t(number());
        } else if (what == "member") {
            GuildMemberInfo member;
            member.name = text();
            member.level = uint8_t(number());
            play.guildMembers.Push(member);
        } else if (what == "guild") {
            // Sets the first two resources; others keep what the reset left.
            play.myGuild.resources[0] = uint32_t(number());
            play.myGuild.resources[1] = uint32_t(number());
        } else if (what == "equip") {
            // equip <slot> <level> <lockBits> [id level value1 value2]...
            EquipEffect entry;
            // The words slot, level and lock bits of the line go into effectId, effectValue and
            // lockMask, in that order.
            entry.effectId = uint8_t(number());
            entry.effectValue = uint16_t(number());
            entry.lockMask = uint8_t(number());
            double id = 0;
            // Each detail is four numbers, and the first of them is also the loop's test: "1 2 0.5
            // 0.7" gives one detail of kind 1 with detailId 2 and the two values.
            while (in >> id) {
                EquipEffectDetail detail;
                detail.kind = uint8_t(id);
                detail.detailId = uint16_t(number());
                detail.value1 = float(number());
                detail.value2 = float(number());
                entry.details.Push(detail);
            }
            play.equipEffects.Push(entry);
            return true;
        } else if (what == "equipstate") {
            play.equipSkilledLevel = int32_t(number());
            play.equipSkilledValue = int32_t(number());
        } else if (what == "equipexp") {
            // Read apart from the value, since two reads inside one call have no fixed order.
            const int32_t level = int32_t(number());
            EquipSkillExpMap.setLastWins(level, int32_t(number()));
        } else if (what == "formula") {
            // formula <id> <level> <name> <material x6> <num x6>
            FormulaInfo* info = NewRecord<FormulaInfo>();
            info->guid = int32_t(number());
            info->level = int32_t(number());
            info->name = text();
            // All materials come first and then all amounts, so the first amount belongs to the
            // first material and so on. Unused places still need a number in the line.
            for (int32_t& material : info->material)
                material = int32_t(number());
            for (int32_t& num : info->num)
                num = int32_t(number());
            // The remaining fields are the same for each formula, so the cases expect output 900
            // with number 2 whatever the line says.
            info->output = 900;
            info->out_num = 2;
            info->need_technology_guid = 4;
            info->need_technology_level = 3;
            info->type = 11;
            info->need_ms = 50;
            FormulaLists.put(info->guid, info);
        } else if (what == "known") {
            play.learnedFormulas.Push(uint16_t(number()));
        } else if (what == "rank") {
            // rank <id> <name> <type> <profession> <level>
            RankInfo* info = NewRecord<RankInfo>();
            info->id = int32_t(number());
            info->name = text();
            info->desc = KString("d");
            info->type = text();
            info->profID = int32_t(number());
            info->level = int32_t(number());
            // Colour and effect are fixed values that a float holds exactly, so they come back
            // without rounding.
            info->color = KColor { 0.5f, 0.25f, 1.0f, 1.0f };
            info->effects.Push(RankEffect { 12, 1.5f });
            RankInfoList.append(info);
        } else if (what == "ownrank") {
            RankEntry entry;
            entry.rankId = uint16_t(number());
            entry.value = uint32_t(number());
            play.ranks.Push(entry);
        } else if (what == "level") {
            LvlInfo* info = NewRecord<LvlInfo>();
            info->level = int32_t(number());
            info->exp = int32_t(number());
            info->sp = int32_t(number());
            lvlInfoByLevel.put(info->level, info);
        } else if (what == "state") {
            // state <id> <name> <removable>
            StateInfo* info = NewRecord<StateInfo>();
            info->guid = int32_t(number());
            info->cl_name = text();
            info->can_remove = number() != 0;
            // Class, type and buff are the same for each state; what a line can vary is the id,
            // the name and whether it can be removed.
            info->class_ = 4;
            info->state_type = 2;
            info->buff = true;
            StateInfoSlots.put(info->guid, info);
        } else if (what == "active") {
            ActiveStateEntry entry;
            entry.stateId = uint16_t(number());
            entry.duration = float(number());
            // A state starts with its full duration left, and "tickstates" lines then run it down.
            entry.timeLeft = entry.duration;
            play.activeStates.Push(entry);
        } else if (what == "tickstates") {
            // Steps the time in equal parts instead of one jump: "tickstates 3 0.5" makes three
            // calls of 0.5, which add up to 1.5.
            const int32_t ticks = int32_t(number());
            const float dt = float(number());
            for (int32_t i = 0; i < ticks; ++i)
                play.TickActiveStates(dt);
        } else if (what == "region") {
            MapRegion region;
            region.name = text();
            region.player_rule = int32_t(number());
            play.regionMap.regions.Push(region);
            // Adding to the list may move its elements, so the pointer is taken again after each
            // push. The player's region is the first one given, however many follow.
            play.regionMap.currentRegion = &play.regionMap.regions[0];
        } else {
            return false;
        }
        // Shared by the branches with a fixed number of words: a missing one fails the line, while
        // simply reaching its end does not.
        return !in.fail();
    }

    // Must stay ahead of the backing, which refers to it from construction on.
    ScriptHarness h { SkillScriptRows(), ProfessionScriptRows(), TitleScriptRows(), StateScriptRows() };
    SkillPlayBacking backing { h };
    // Owns the unit; the play state is given a plain pointer to it by Player.
    std::unique_ptr<KUnit> player;
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};

// An empty result is expected, so a failing case shows up in the test output through the
// comparison.
TEST_F(SkillScriptTest, SkillCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("skill.txt"), hooks), Results {});
}

TEST_F(SkillScriptTest, ProfessionCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("profession.txt"), hooks), Results {});
}

TEST_F(SkillScriptTest, TitleCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("title.txt"), hooks), Results {});
}

TEST_F(SkillScriptTest, StateCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("state.txt"), hooks), Results {});
}

// The row lists are handed over again beside the harness, so the run knows which rows to hold
// against the golden bodies.
TEST_F(SkillScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("requests.txt"), hooks,
                                { SkillScriptRows(), ProfessionScriptRows(), TitleScriptRows(), StateScriptRows() }),
              Results {});
}

// Fails when a script row has no case in these five files, so a new function cannot be added
// without one.
TEST_F(SkillScriptTest, EveryRowHasACase)
{
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("skill.txt"), ScriptCaseFile("profession.txt"),
                                 ScriptCaseFile("title.txt"), ScriptCaseFile("state.txt"),
                                 ScriptCaseFile("requests.txt") },
                               { SkillScriptRows(), ProfessionScriptRows(), TitleScriptRows(), StateScriptRows() }),
              Results {});
}

TEST(EquipReroll, CostsByLockedEffects)
{
    struct Case {
        uint8_t lockBits;
        int32_t effects, cost;
    };
    // No lock costs 100, one 200, two 300 and three 500; with four or more locked and one still
    // free the cost is 0. The answer is -1 when there are no effects or all of them are locked.
    // Bits beyond the effect count do not matter: 0xF0 with 3 effects costs 100, the same as no
    // lock.
    const Case cases[] = {
        { 0, 3, 100 }, { 1, 3, 200 }, { 3, 3, 300 }, { 7, 3, -1 }, { 0, 0, -1 }, { 0xF0, 3, 100 },
        { 0x07, 5, 500 }, { 0x0F, 5, 0 }, { 0x1F, 6, 0 }, { 0xFF, 8, -1 }, { 0x7F, 8, 0 },
    };
    // The bits are turned into an int for the message because a uint8_t would be printed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(EquipRerollCost(c.lockBits, c.effects), c.cost) << int(c.lockBits) << " " << c.effects;
}

TEST(EquipReroll, FeeGrowsWithTheUsesAboveTheSetting)
{
    // Equal arguments give 10, and one more in the first adds 40. Below the setting the fee goes
    // on falling and turns negative, as 4 against 5 shows with 10 - 40 = -30; it does not stop at
    // 0.
    EXPECT_EQ(EquipSkilledFee(5, 5), 10);
    EXPECT_EQ(EquipSkilledFee(6, 5), 50);
    EXPECT_EQ(EquipSkilledFee(4, 5), -30);
}

} // namespace skill_script_cases
