// The guild, guild quest and group battle script functions through their
// case files and golden request table, on the real play state: its handlers
// fill the model where a case feeds a body, its request operations send
// into the harness. A living player unit (id 7) is there unless a case takes
// it away. And the member sort directly.
#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "GuildBuildingTables.h"
#include "GuildScriptApi.h"
#include "GuildTables.h"
#include "InGameState.h"
#include "KTexture.h"
#include "KUnit.h"
#include "PlayScriptCases.h"
#include "RecordContainers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

namespace guild_cases {

// Lets a case choose between no guild icon list at all and a list that may be empty or hold null
// entries.
class GuildPlayBacking final : public StoppedClockBacking {
public:
    using StoppedClockBacking::StoppedClockBacking;

    PlayOverheadLook OverheadLook() const override
    {
        PlayOverheadLook look;
        // Hands out the address of the array itself, not a copy, so it is valid only while this
        // backing lives. The null pointer stands for icons that are not shown.
        look.guildIcons = iconsShown ? &icons : nullptr;
        return look;
    }

    KArray<KTexture*> icons;
    bool iconsShown { false };
};

// Empties the global record tables that the "gbuilding", "gproduce", "gcommand", "gexpend",
// "passive" and "memlvl" lines fill. They outlive a fixture, so without this a record from one
// case would be found by another.
void FreeGuildTables()
{
    FreeGBuildingTable();
    FreeGProduceTable();
    FreeGCommandTable();
    FreeGExpendTable();
    FreeGuidPassiveTable();
    GuildMemLvlList.clearAndFree();
}

// Works as one chain: a "given" line goes to GivenOwn, which fills the play state, the backing or
// the global guild tables, and the script functions then read from there. ResetOwn has to undo
// whatever GivenOwn can set outside the play state.
class GuildScriptTest : public PlayScriptCaseTest<GuildPlayBacking> {
protected:
    GuildScriptTest()
        : PlayScriptCaseTest(
              { GuildScriptRows(), GuildManageScriptRows(), GuildBuildScriptRows(), GuildBattleScriptRows() })
    {
    }

    void ResetOwn() override
    {
        // The icon array and the passive records hold plain pointers to textures that the fixture
        // owns. They are emptied before the textures are destroyed, so that no pointer is left to
        // a dead texture.
        backing.icons.Empty();
        backing.iconsShown = false;
        FreeGuildTables();
        FreeFilterWords();
        textures.clear();
        // Comes with the reset so that a "level" line has a unit to write to.
        PlaceLivingPlayer();
    }

    // Makes a new texture for each call, even for a name used before. The vector holds owning
    // pointers, so the returned address stays good when the vector grows, until ResetOwn clears
    // it.
    KTexture* Texture(const KString& name)
    {
        textures.push_back(std::make_unique<KTexture>());
        textures.back()->name = name;
        return textures.back().get();
    }

    // Gives the first member of that name, or null. The pointer goes into the member array itself,
    // so use it before another member is pushed.
    GuildMemberInfo* MemberNamed(const KString& name)
    {
        for (GuildMemberInfo& member : GetInGameState().guildMembers)
            if (member.name == name)
                return &member;
        return nullptr;
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        // Follows the usual pattern: false for an unknown word, a missing target record or a field
        // that could not be read. Branches with optional or open-ended fields return true
        // themselves, because their last read may fail on a good line.
        InGameState& play = GetInGameState();
        GuildInfo& guild = play.myGuild;
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "level") {
            player->SetInt(ILevel, int32_t(number()));
        } else if (what == "setting") {
            // The setting is given by its enum name and turned into the index here. It is read
            // before the value, as the fields stand in that order on the line.
            const int32_t index = FindEnumValue(text());
            backing.serverInts[index] = int32_t(number());
        } else if (what == "icons") {
            // icons <name>...: the guild icons; "-" is an empty entry.
            backing.iconsShown = true;
            // A line with no names has still switched the icons on, so the script functions get an
            // empty list and not a null one.
            std::string name;
            while (in >> name)
                backing.icons.Push(name == "-" ? nullptr : Texture(KString(name.c_str())));
            return true;
        } else if (what == "member") {
            // member <name> <position> [<offline mark> [<vote>]]
            GuildMemberInfo member;
            member.name = text();
            // The guild position is kept in the level field; the sort helpers and GuildPositionOf
            // below use it the same way.
            member.level = uint8_t(number());
            long long value = 0;
            // The offline mark and the vote may be left out. A failed read leaves the field at its
            // default, and the stream stays failed, so the second read then does nothing either.
            if (in >> value)
                member.offlineSince = uint32_t(value);
            if (in >> value)
                member.vote = uint32_t(value);
            play.guildMembers.Push(member);
            return true;
        } else if (what == "sortvalues") {
            // sortvalues <name> <first small> <second small> <first number> <third number>
            GuildMemberInfo* member = MemberNamed(text());
            // The member must come from an earlier "member" line; otherwise the line is refused
            // instead of being passed over in silence.
            if (!member)
                return false;
            member->byteB = uint8_t(number());
            member->byteC = uint8_t(number());
            // Going through a signed number keeps a negative value's bits: -1 is stored as
            // 4294967295 and reads back as -1 when cast to signed, as KeptInOrder does.
            member->valueA = uint32_t(int32_t(number()));
            member->valueD = uint32_t(int32_t(number()));
        } else if (what == "applicant") {
            GuildApplicant applicant;
            applicant.name = text();
            applicant.text = text();
            applicant.byteA = uint8_t(number());
            applicant.byteB = uint8_t(number());
            play.guildPrepMembers.Push(applicant);
        } else if (what == "bulletin") {
            std::string rest;
            std::getline(in, rest);
            // The rest of the line still begins with the space after the word, so one character is
            // skipped: " hi all" becomes "hi all". An empty rest has nothing to skip, and stepping
            // forward would pass the end of the string.
            guild.bulletin = KString(rest.c_str() + (rest.empty() ? 0 : 1));
            // Reading an empty rest marks the stream failed, so the common check would refuse a
            // bulletin with no text.
            return true;
        } else if (what == "vote") {
            // vote <open> <tally 1..4>
            guild.voteOpen = number() != 0;
            for (uint32_t& tally : guild.vote)
                tally = uint32_t(number());
        } else if (what == "resources") {
            for (uint32_t& resource : guild.resources)
                resource = uint32_t(number());
        } else if (what == "attr") {
            const int32_t index = int32_t(number());
            guild.guildAttrs[index] = float(number());
        } else if (what == "buildinglevel") {
            const int32_t kind = int32_t(number());
            guild.buildingLevels[kind] = uint8_t(number());
        } else if (what == "known") {
            // known <guild id> <name> <value> <number>
            const uint32_t id = uint32_t(number());
            GuildCacheEntry entry;
            entry.guildName = text();
            entry.valueA = int32_t(number());
            entry.valueB = int32_t(number());
            // The whole entry is assigned, so a second line for the same guild id replaces the
            // name and both values.
            play.guildInfoCache.FindOrAdd(id) = entry;
        } else if (what == "listed") {
            // listed <id> <name> <int32> <byte> <second text> <16-bit> <float>
            GuildListEntry entry;
            entry.guildId = uint32_t(number());
            entry.name = text();
            entry.value1 = uint32_t(number());
            entry.byteValue = uint8_t(number());
            entry.secondName = text();
            entry.value2 = uint16_t(number());
            // The float's bits are kept in the integer field: 1.5 is stored as 0x3FC00000, not as
            // 1.
            entry.value3 = std::bit_cast<uint32_t>(float(number()));
            play.guildList.Push(entry);
        } else if (what == "listcount") {
            // The count of the page is apart from the entries; "listed" lines do not change it, so
            // a case can make the two differ.
            play.guildListPage.count = uint16_t(number());
        } else if (what == "ally" || what == "enemy" || what == "lookally" || what == "lookenemy") {
            // Four words share one entry layout, and the word picks the list it goes to. The last
            // list is the one left over, so a fifth word added to the condition above would land
            // among the looked-up enemies unless it gets its own choice.
            GuildRelationEntry entry;
            entry.name = text();
            entry.value1 = uint32_t(number());
            entry.value2 = uint32_t(number());
            (what == "ally"      ? play.guildAllies
             : what == "enemy"   ? play.guildEnemies
             : what == "lookally" ? play.lookedGuildAllies
                                  : play.lookedGuildEnemies)
                .Push(entry);
        } else if (what == "memlvl") {
            auto* record = NewRecord<GuildMemLvlInfo>();
            record->level = int32_t(number());
            record->num = int32_t(number());
            record->need_prosperity = int32_t(number());
            record->need_eager = int32_t(number());
            // The list owns the record from here on; FreeGuildTables frees it.
            GuildMemLvlList.append(record);
        } else if (what == "works") {
            // works <building> <left> <total> <technic> <left> <total> <product> <left> <total> <command>
            guild.buildingInProgress = int32_t(number());
            // For building, technic and product the time left belongs to the guild and the total
            // time to the play state. The command has an id and no times.
            guild.buildTimeLeft = float(number());
            play.guildBuildTotalTime = float(number());
            guild.technicInProgress = int32_t(number());
            guild.technicTimeLeft = float(number());
            play.guildTechnicTotalTime = float(number());
            guild.produceItem = uint16_t(number());
            guild.produceTimeLeft = float(number());
            play.guildProduceTotalTime = float(number());
            guild.commandId = uint8_t(number());
        } else if (what == "log") {
            // log <name> <action> <item id> <value>
            GuildStorageLogEntry entry;
            entry.name = text();
            entry.action = uint8_t(number());
            entry.item.itemId = uint16_t(number());
            // Signed first, so that a negative time in a case keeps its bits in the unsigned
            // field.
            entry.time = uint32_t(int32_t(number()));
            guild.storageLog.Push(entry);
        } else if (what == "logitem") {
            // logitem <i> <count> <bound> <dur> <max> <time> <level> <signer> <sockets> <rand id> <rand count>
            //         <magic> <t-magic> <t-magic value> <raw time> <display> <embed count>
            ItemInstance& item = guild.storageLog[int32_t(number())].item;
            // Changes the item of an entry that an earlier "log" line made, counted from 0 in the
            // order of those lines. The item id set there is left as it was.
            item.count = uint8_t(number());
            item.bound = uint8_t(number());
            item.durability = float(number());
            item.maxDurability = float(number());
            item.timeValue = float(number());
            item.level = uint8_t(number());
            item.signer = text();
            item.socketCount = uint8_t(number());
            item.randEffId = uint16_t(number());
            item.randEffCount = uint8_t(number());
            item.magic = uint16_t(number());
            item.tMagicId = uint16_t(number());
            // Another float kept as its bits in an integer field; a plain conversion would lose
            // the fraction and give other bits.
            item.tMagicValue = std::bit_cast<uint32_t>(float(number()));
            item.expireTimeRaw = int32_t(number());
            item.displayId = uint16_t(number());
            item.embedRecordCount = uint8_t(number());
        } else if (what == "logstone") {
            ItemInstance& item = guild.storageLog[int32_t(number())].item;
            const int32_t socket = int32_t(number());
            // "logstone 0 2 77" puts stone 77 into the socket with index 2 of the first log entry.
            // Other sockets keep what they had.
            item.socketStones[socket] = uint16_t(number());
        } else if (what == "gbuilding") {
            // gbuilding <kind> <level> <prosperity> <gmoney> <material> <popularity> <time> <description>
            auto* record = NewRecord<GBuildingInfo>();
            record->guid = uint16_t(number());
            record->level = uint8_t(number());
            record->prosperity = int32_t(number());
            record->gmoney = int32_t(number());
            record->material = int32_t(number());
            record->popularity = int32_t(number());
            record->building_time = int32_t(number());
            record->description = text();
            // The order of this array decides which rate gets which value: member_max is 0.5,
            // gmoney_max 1.5, and so on to produce_spd at 9.5. As they all differ, a script
            // function that returned the wrong rate would show up. The loop bound has to match the
            // number of entries.
            float* rates[] = { &record->member_max,    &record->gmoney_max,   &record->gmaterial_max,
                               &record->exp_time,      &record->profit,       &record->gmoney_inc,
                               &record->gmaterial_inc, &record->building_spd, &record->research_spd,
                               &record->produce_spd };
            // Rate i is i + 0.5.
            for (int32_t i = 0; i < 10; ++i)
                *rates[i] = float(i) + 0.5f;
            // The key is the kind alone; the level sits in the record. A "gneed" line finds the
            // record by both.
            GBuildingMap.add(record->guid, record);
        } else if (what == "gneed") {
            // gneed <kind> <level> <needed kind> <needed level>
            const int32_t kind = int32_t(number());
            const int32_t level = int32_t(number());
            // The lookup returns a const pointer, but the record was made as a plain object by a
            // "gbuilding" line, so writing through the cast is allowed. Without such a line before
            // it there is no record, and the line is refused.
            GBuildingInfo* record = const_cast<GBuildingInfo*>(GetGBuildingInfo(kind, level));
            if (!record)
                return false;
            const int32_t needKind = int32_t(number());
            record->needBuildings.Push(GBuildingNeed { needKind, uint8_t(number()) });
        } else if (what == "gproduce") {
            // gproduce <guid> <needed kind> <needed level> <prosperity> <gmoney> <material> <popularity> <time>
            auto* record = NewRecord<GProduceInfo>();
            record->guid = uint16_t(number());
            record->needBuilding = int32_t(number());
            record->needLevel = uint8_t(number());
            record->prosperity = int32_t(number());
            record->gmoney = int32_t(number());
            record->material = int32_t(number());
            record->popularity = int32_t(number());
            record->building_time = int32_t(number());
            // One record is entered in two maps, by its own guid and by the building it needs, so
            // both lookups lead to the same object.
            GProduceMap.setLastWins(record->guid, record);
            GProduceByBuildingMap.add(record->needBuilding, record);
        } else if (what == "gcommand") {
            // gcommand <level> <name> <description> <prosperity> <gmoney> <material> <popularity> <state> <remain>
            auto* record = NewRecord<GCommandInfo>();
            record->level = int32_t(number());
            record->token_name = text();
            record->token_descripti = text();
            record->prosperity = int32_t(number());
            record->gmoney = int32_t(number());
            record->material = int32_t(number());
            record->popularity = int32_t(number());
            record->state = int32_t(number());
            record->remain_time = int32_t(number());
            GCommandList.append(record);
        } else if (what == "gexpend") {
            auto* record = NewRecord<GExpendInfo>();
            record->level = int32_t(number());
            record->expend_money = int32_t(number());
            record->expend_prosperity = int32_t(number());
            GExpendList.append(record);
        } else if (what == "passive") {
            // passive <level> <name> <describe> [<icon>]
            auto* record = NewRecord<GuidPassiveInfo>();
            record->level = int32_t(number());
            record->name = text();
            record->describe = text();
            std::string icon;
            // The icon is optional. Its texture belongs to the fixture and not to the record,
            // which is why ResetOwn frees the tables before the textures.
            if (in >> icon)
                record->icon = Texture(KString(icon.c_str()));
            GuidPassiveList.append(record);
            return true;
        } else if (what == "passiveeffect") {
            // Passives are counted from 0 in the order of their lines. An index with no record
            // refuses the line; otherwise the effect is added after those the passive already has.
            GuidPassiveInfo* record = GuidPassiveList.at(int32_t(number()));
            if (!record)
                return false;
            const int32_t kind = int32_t(number());
            record->effects.Push(PropEffect { kind, float(number()) });
        } else if (what == "forbid") {
            filterWords.Push(text());
        } else if (what == "trader") {
            play.traderGoods.Push(TraderGoodsEntry { uint16_t(number()) });
        } else if (what == "quest") {
            // quest <text1> <text2> <need> <per contribute> <type> <principal> <need guid>
            GuildQuestEntry quest;
            quest.text1 = text();
            quest.text2 = text();
            quest.need_num = int32_t(number());
            quest.per_contribute = int32_t(number());
            quest.quest_type = int32_t(number());
            quest.need_Principal = int32_t(number());
            quest.quest_need_guid = int32_t(number());
            play.guildQuests.quests.Push(quest);
        } else if (what == "progress") {
            long long value = 0;
            // Takes as many numbers as the line has and adds them to those already there. The loop
            // ends on a failed read, hence the return of its own.
            while (in >> value)
                play.guildQuests.progress.Push(uint32_t(value));
            return true;
        } else if (what == "questset") {
            // questset <total counter> <all finished>
            play.guildQuests.totalCounter = int32_t(number());
            play.guildQuestsAllDone = uint8_t(number());
        } else if (what == "battle") {
            // battle <state> <countdown> <opposing guild> <morale> <morale> <16-bit value>
            guild.inBattle = uint8_t(number());
            guild.battleTimeLeft = float(number());
            guild.enemyGuildName = text();
            guild.ownMorale = uint16_t(number());
            guild.enemyMorale = uint16_t(number());
            guild.battleValue = uint16_t(number());
        } else if (what == "freeze") {
            guild.freezeState = uint8_t(number());
            guild.freezeValue = uint8_t(number());
        } else if (what == "groupbattle") {
            // groupbattle <exists> <name> <leader>
            play.groupBattle.active = uint8_t(number());
            play.groupBattle.battleName = text();
            play.groupBattle.leaderName = text();
        } else if (what == "battlemember") {
            GroupBattleMember member;
            member.memberId = uint32_t(number());
            member.name = text();
            member.byte1 = uint8_t(number());
            member.byte2 = uint8_t(number());
            play.groupBattle.members.Push(member);
        } else {
            return false;
        }
        // The fixed-length branches meet here: one field too few or one that is not a number has
        // left the stream failed.
        return !in.fail();
    }

    // Owns the textures that the icon array and the passive records point to, so it has to outlast
    // both.
    std::vector<std::unique_ptr<KTexture>> textures;
};

TEST_F(GuildScriptTest, MemberAndGuildInfoCasesHold)
{
    EXPECT_EQ(Cases("guild.txt"), Results {});
}

TEST_F(GuildScriptTest, ManagementCasesHold)
{
    EXPECT_EQ(Cases("guild_manage.txt"), Results {});
}

TEST_F(GuildScriptTest, BuildingAndStorageCasesHold)
{
    EXPECT_EQ(Cases("guild_build.txt"), Results {});
}

TEST_F(GuildScriptTest, QuestAndBattleCasesHold)
{
    EXPECT_EQ(Cases("guild_battle.txt"), Results {});
}

TEST_F(GuildScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("guild_requests.txt"), Results {});
}

TEST_F(GuildScriptTest, EveryRowHasACase)
{
    // The golden table is listed beside the four case files. A new file of guild cases has to be
    // named here as well as in a test that runs it.
    EXPECT_EQ(RowsWithoutACase(
                  { "guild.txt", "guild_manage.txt", "guild_build.txt", "guild_battle.txt", "guild_requests.txt" }),
              Results {});
}

TEST_F(GuildScriptTest, ClosingTheTraderEmptiesItsGoods)
{
    InGameState& play = GetInGameState();
    // One item is put in directly, so the first call has something to leave alone and the second
    // something to remove.
    play.traderGoods.Push(TraderGoodsEntry { 5 });
    h.setState(1);
    h.lua("Guild.TraderClose()");
    EXPECT_EQ(play.traderGoods.Count(), 1) << "outside play";
    h.setState(4);
    h.lua("Guild.TraderClose()");
    EXPECT_TRUE(play.traderGoods.IsEmpty());
    // The message is its two-byte id with no body, 0x042D with the low byte first.
    EXPECT_EQ(h.sent, Results { "2D 04" });
}

TEST(GuildMemberCopy, EveryFieldWithTextsOfTheirOwn)
{
    // The numeric fields get values that differ from one another, so a copy that mixed up two of
    // them would fail the comparison below.
    GuildMemberInfo source;
    source.name = "name";
    source.title = "";
    source.level = 21;
    source.byteB = 2;
    source.byteC = 3;
    source.valueD = 4;
    source.valueA = 5;
    source.textA = "sign";
    source.textB = "rank";
    source.valueB = 6;
    source.offlineSince = 7;
    source.vote = 8;
    // Needs more than 32 bits; a copy through a 32-bit number would leave 0x23456789.
    source.value64 = 0x123456789ULL;
    source.battleMember = 1;
    const GuildMemberInfo copy(source);
    EXPECT_EQ(copy.name, "name");
    // Compares addresses, not characters: equal text in the same buffer would mean that the copy
    // shares the source's text instead of holding its own.
    EXPECT_NE(copy.name.Text(), source.name.Text());
    EXPECT_NE(copy.textA.Text(), source.textA.Text());
    EXPECT_EQ(copy.title.Length(), 0);
    EXPECT_EQ(copy.textA, "sign");
    EXPECT_EQ(copy.textB, "rank");
    EXPECT_EQ(std::tuple(copy.level, copy.byteB, copy.byteC, copy.valueD, copy.valueA, copy.valueB, copy.offlineSince,
                         copy.vote, copy.value64, copy.battleMember),
              std::tuple(uint8_t(21), uint8_t(2), uint8_t(3), 4u, 5u, 6u, 7u, 8u, 0x123456789ULL, uint8_t(1)));
    GuildMemberInfo assigned;
    // Gives the target a text of its own first, so that the assignment runs over a member already
    // in use and not a blank one.
    assigned.name = "old";
    assigned = source;
    EXPECT_EQ(assigned.textB, "rank");
    EXPECT_EQ(assigned.value64, 0x123456789ULL);
}

/// \name The member sort
GuildMemberInfo SortMember(int32_t n, uint8_t position, uint32_t offline, int32_t value)
{
    // The number n goes into the name alone and takes no part in the order, so a member can be
    // followed through a sort by its name.
    GuildMemberInfo member;
    member.name = KString(("m" + std::to_string(n)).c_str());
    member.level = position;
    member.offlineSince = offline;
    // One value feeds four fields in different directions. With 6, byteB is 6, byteC is 249,
    // valueA is -44 and valueD is 44, so a sort that used byteC where byteB was meant would come
    // out reversed.
    member.byteB = uint8_t(value);
    member.byteC = uint8_t(255 - value);
    member.valueA = uint32_t(value - 50);
    member.valueD = uint32_t(50 - value);
    return member;
}

// Members in a shuffled order with many ties, so that both the quicksort
// and the selection sort ranges see equal members.
KArray<GuildMemberInfo> SortFixture(int32_t count, uint32_t seed)
{
    // A fixed seed makes a failing list come back on the next run of the same build.
    std::mt19937 random(seed);
    KArray<GuildMemberInfo> members;
    // Positions run from 0 to 21, offline marks from 0 to 3 and values from 0 to 6. About half the
    // marks are 0: a third directly, and a quarter of the remaining two thirds. With 300 members
    // and seven values, ties cannot be avoided.
    for (int32_t n = 0; n < count; ++n)
        members.Push(SortMember(n, uint8_t(random() % 22), random() % 3 == 0 ? 0 : uint32_t(random() % 4),
                                int32_t(random() % 7)));
    return members;
}

// Before(a, b): a must not come after b under the key.
bool KeptInOrder(const GuildMemberInfo& a, const GuildMemberInfo& b, int32_t key)
{
    // Keys come in pairs: 0 and 1 for the offline mark, then level, byteB, byteC, valueA and
    // valueD. From key 2 on, the even key is ascending and the odd one descending. Equal members
    // pass in either order, so the sort need not be stable.
    const int32_t offA = int32_t(a.offlineSince);
    const int32_t offB = int32_t(b.offlineSince);
    switch (key) {
    // Key 0 puts large marks first and online members, whose mark is 0, last; key 1 turns the
    // marks round. Under both, online members go by position with the highest first. Two marks of
    // 5 pass in either order, but of two online members, position 3 before 21 is refused.
    case 0: return offA > offB || (offA == offB && (offA != 0 || a.level >= b.level));
    case 1: return offA < offB || (offA == offB && (offA != 0 || a.level >= b.level));
    case 2: return a.level <= b.level;
    case 3: return a.level >= b.level;
    case 4: return a.byteB <= b.byteB;
    case 5: return a.byteB >= b.byteB;
    case 6: return a.byteC <= b.byteC;
    case 7: return a.byteC >= b.byteC;
    // These fields are stored unsigned but ordered as signed numbers, so a stored 4294967246
    // counts as -50 and goes before 0.
    case 8: return int32_t(a.valueA) <= int32_t(b.valueA);
    case 9: return int32_t(a.valueA) >= int32_t(b.valueA);
    case 10: return int32_t(a.valueD) <= int32_t(b.valueD);
    // Stands for key 11, the last one the size test uses. A key outside 0 to 11 would land here
    // too, so do not check such a key with this function.
    default: return int32_t(a.valueD) >= int32_t(b.valueD);
    }
}

std::vector<std::string> NamesOf(const KArray<GuildMemberInfo>& members)
{
    // Copies the names out as strings, so a list taken before a sort is not changed when the
    // members move.
    std::vector<std::string> names;
    for (const GuildMemberInfo& member : members)
        names.push_back(member.name.Text());
    return names;
}

TEST(GuildMemberSort, EveryKeyOrdersListsOfEverySizeAndKeepsEveryMember)
{
    // Twelve keys, eight sizes and three seeds make 288 sorts. With 0 or 1 members there is no
    // pair to compare, and just the check on the names is left.
    for (int32_t key = 0; key < 12; ++key)
        for (const int32_t count : { 0, 1, 2, 8, 9, 17, 64, 300 })
            for (uint32_t seed = 1; seed <= 3; ++seed) {
                KArray<GuildMemberInfo> members = SortFixture(count, seed);
                std::vector<std::string> before = NamesOf(members);
                SortGuildMembers(members, key);
                // Checking neighbours is enough, because the order carries over: if the first may
                // stand before the second and the second before the third, the first may stand
                // before the third.
                for (int32_t i = 1; i < members.Count(); ++i)
                    ASSERT_TRUE(KeptInOrder(members[i - 1], members[i], key))
                        << "key " << key << ", " << count << " members, at " << i;
                std::vector<std::string> after = NamesOf(members);
                // Sorting both name lists takes the order out of the comparison. The names in a
                // fixture are unique, so a member lost or written twice leaves the lists
                // different.
                std::sort(before.begin(), before.end());
                std::sort(after.begin(), after.end());
                EXPECT_EQ(after, before) << "key " << key << ", " << count << " members";
            }
}

TEST(GuildMemberSort, OfflineKeysPutOnlineMembersByPositionAndTiesEnd)
{
    // Equal non-zero offline marks are equal under keys 0 and 1; the sort
    // still ends and keeps them together.
    KArray<GuildMemberInfo> members;
    members.Push(SortMember(0, 3, 0, 0));
    members.Push(SortMember(1, 9, 5, 0));
    members.Push(SortMember(2, 21, 0, 0));
    members.Push(SortMember(3, 1, 5, 0));
    members.Push(SortMember(4, 2, 2, 0));
    SortGuildMembers(members, 0);
    // The marks come out as 5, 5, 2, 0, 0. The first two places belong to m1 and m3 in either
    // order, so they are not checked; m2 with position 21 goes before m0 with position 3.
    EXPECT_EQ(members[2].name, "m4");
    EXPECT_EQ(members[3].name, "m2");
    EXPECT_EQ(members[4].name, "m0");
    SortGuildMembers(members, 1);
    // Now the online members lead, still with the higher position first, and the two marks of 5
    // share the last two places.
    EXPECT_EQ(members[0].name, "m2");
    EXPECT_EQ(members[1].name, "m0");
    EXPECT_EQ(members[2].name, "m4");
    // Many members all equal under a key, and a key outside 0..11.
    KArray<GuildMemberInfo> same;
    for (int32_t n = 0; n < 200; ++n)
        same.Push(SortMember(n, 4, 7, 3));
    // With 200 equal members, a scan that waited for a smaller or larger one could run past the
    // end or go on for ever; getting to the count is the point of the check.
    SortGuildMembers(same, 0);
    // For a key outside the range no order is expected, just that the sort returns and the member
    // count stays.
    SortGuildMembers(same, 12);
    SortGuildMembers(same, -1);
    EXPECT_EQ(same.Count(), 200);
}

TEST(GuildPosition, TheFirstMemberOfTheNameOrMinusOne)
{
    KArray<GuildMemberInfo> members;
    // An empty list gives the same -1 as a name that is not in it.
    EXPECT_EQ(GuildPositionOf(members, KString("a")), -1);
    members.Push(SortMember(0, 17, 0, 0));
    // Two members share the name m0, with positions 17 and 21. The result is the position of the
    // first, not its index, which would be 0.
    members.Push(SortMember(0, 21, 0, 0));
    EXPECT_EQ(GuildPositionOf(members, KString("m0")), 17);
    // Upper and lower case count as different, and an empty name does not match a member that has
    // one.
    EXPECT_EQ(GuildPositionOf(members, KString("M0")), -1);
    EXPECT_EQ(GuildPositionOf(members, KString("")), -1);
}

} // namespace guild_cases
