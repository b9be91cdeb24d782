// The rankings, hell floors, recruitment, camps, troops, inter-server battle
// and reputation functions through their case files and golden request
// table, on the real play state: server bodies go through its handlers,
// the tables are filled record by record; and the algorithms directly.
#include "CampTables.h"
#include "ClientState.h"
#include "EnumNameTable.h"
#include "HellTable.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "LotteryTables.h"
#include "MapMarks.h"
#include "PlayScriptCases.h"
#include "ProgressScriptApi.h"
#include "QueuedBattles.h"
#include "ReputationTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace progress_cases {

// The way back from the inter-server battle is recorded.
class ProgressPlayBacking final : public PlayCaseBacking {
public:
    using PlayCaseBacking::PlayCaseBacking;

    // Held as a plain flag so that a "given" line can switch the battle on and the way home can
    // switch it off.
    bool IsInterBattle() const override { return interBattle; }
    void PointLineHomeFromInterBattle() override
    {
        // Clearing the flag makes the script's own IsInterBattle answer false straight after the
        // exit, and the counter lets a test tell one call from none or two.
        interBattle = false;
        ++wayHome;
    }

    bool interBattle { false };
    int32_t wayHome { 0 };
};

// "7,8,9" as item ids.
void ReadIds(const std::string& list, KArray<uint16_t>& ids)
{
    // Items are parted by commas alone, since a space already ends the word in the case line. An
    // item that is not a number makes std::stoi throw, and the cast keeps the low 16 bits of a
    // larger one.
    std::istringstream in(list);
    std::string id;
    while (std::getline(in, id, ','))
        ids.Push(uint16_t(std::stoi(id)));
}

class ProgressScriptTest : public PlayScriptCaseTest<ProgressPlayBacking> {
protected:
    ProgressScriptTest() : PlayScriptCaseTest({ RankingScriptRows(), CampScriptRows(), ReputationScriptRows() }) { }

    void TearDown() override
    {
        // ResetOwn leaves ItemInfoSlots prepared for further use, so the table is freed here once
        // more after the base class has finished its own teardown.
        PlayScriptCaseTest::TearDown();
        ItemInfoSlots.clearAndFree();
    }

    // The tables and lists here are globals that outlive the fixture, so whatever one case appends
    // would still be there for the next one unless it is released here.
    void ResetOwn() override
    {
        InGameState& play = GetInGameState();
        // As entering play leaves it: no destination selected.
        play.recruitmentIndex = -1;
        HellInfoList.clearAndFree();
        RecruitmentList.clearAndFree();
        FreeCampTable();
        FreeTroopsLvlTable();
        FreeRepLvlTable();
        FreeRepNameTable();
        QueuedBattles.Clear();
        MapMarkList.Empty();
        ItemInfoSlots.clearAndFree();
        // Prepared again right after being freed, because an "item" line looks up and stores into
        // the table without preparing it first.
        ItemInfoSlots.prepare();
        // The line change tests compare the step they end on, so it has to start from a known
        // value.
        SetChangeLineStep(0);
        backing.interBattle = false;
        backing.wayHome = 0;
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        // The result tells whether the line was understood: false for an unknown first word or a
        // failed read. Branches with a list of open length return true themselves, because their
        // loops only stop once a read has failed.
        InGameState& play = GetInGameState();
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        // The fixture owns the unit and the play state merely points at it, so the pointer is set
        // again whenever a new unit replaces the old one.
        if (what == "player") {
            player = std::make_unique<KUnit>();
            player->unitId = 7;
            play.playerUnit = player.get();
        } else if (what == "item") {
            // item <slot> <item id> <type name> <level>
            const int32_t slot = int32_t(number());
            const int32_t id = int32_t(number());
            const std::string type = text().Text();
            const int32_t level = int32_t(number());
            // The item info is shared by id. A second line with the same id in another slot reuses
            // the first record, and its type and level are read but have no effect.
            if (!GetItemInfo(id)) {
                ItemInfo* info = NewRecord<ItemInfo>();
                info->guid = id;
                info->subclass = FindEnumValue(type.c_str());
                info->level = level;
                ItemInfoSlots.put(id, info);
            }
            // The slot takes ownership of the instance, so a later line for the same slot destroys
            // the earlier item.
            auto item = std::make_unique<ItemInstance>();
            item->itemId = uint16_t(id);
            play.itemSlots[slot] = std::move(item);
        } else if (what == "hell") {
            // hell <id> <floor name> <floor num> <need item> <reward>...
            HellInfo* floor = NewRecord<HellInfo>();
            floor->id = int32_t(number());
            floor->floor_name = text();
            floor->floor_num = int32_t(number());
            floor->need_item = int32_t(number());
            // Rewards run to the end of the line: "hell 3 f 2 50 7 8" gives need_item 50 and the
            // rewards 7 and 8. The read that ends the loop leaves the stream failed, hence the
            // direct return.
            int32_t reward = 0;
            while (in >> reward)
                floor->reward_item.Push(reward);
            HellInfoList.append(floor);
            return true;
        } else if (what == "dest") {
            RecruitmentInfo* row = NewRecord<RecruitmentInfo>();
            row->dest_id = int32_t(number());
            row->dest_name = text();
            RecruitmentList.append(row);
        } else if (what == "dests") {
            // dests <n>: rows 100.. named d0..
            const int32_t count = int32_t(number());
            // "dests 3" appends 100 named d0, 101 named d1 and 102 named d2, which gives long
            // lists for paging without a line for each row.
            for (int32_t i = 0; i < count; ++i) {
                RecruitmentInfo* row = NewRecord<RecruitmentInfo>();
                row->dest_id = 100 + i;
                row->dest_name = KString(("d" + std::to_string(i)).c_str());
                RecruitmentList.append(row);
            }
        } else if (what == "camp") {
            CampInfo* camp = NewRecord<CampInfo>();
            camp->camp_id = uint16_t(number());
            camp->camp_name = text();
            camp->camp_desc = text();
            camp->camp_icon = text();
            CampList.append(camp);
        } else if (what == "office") {
            // office <camp> <office id> <name> <icon> <rank> <money> <items1> [<items7>]
            CampOfficeInfo* office = NewRecord<CampOfficeInfo>();
            office->camp_id = int16_t(number());
            office->office_id = uint16_t(number());
            office->office_name = text();
            office->office_icon = text();
            office->office_needrank = int32_t(number());
            office->office_money = int32_t(number());
            // Both lists are optional. The first fills office_items[0] and the second
            // office_items[6], one below the numbers in the line's description. Camp 28 goes to
            // its own list and every other camp id to the list for 29.
            std::string list;
            if (in >> list)
                ReadIds(list, office->office_items[0]);
            if (in >> list)
                ReadIds(list, office->office_items[6]);
            (office->camp_id == 28 ? CampOfficeList28 : CampOfficeList29).append(office);
            // An office without its second list has already failed a read by now, which is
            // allowed, so the check at the end is bypassed.
            return true;
        } else if (what == "battle") {
            CampBattleInfo* battle = NewRecord<CampBattleInfo>();
            battle->battle = text();
            battle->battle_name = text();
            battle->battle_desc = text();
            battle->battle_needlvl = int32_t(number());
            CampBattleList.append(battle);
        } else if (what == "queued") {
            // queued <key> <state> <kind> <owner> <time>
            BattlePrepareEntry entry;
            entry.battleName = text();
            entry.queueState = uint32_t(number());
            entry.queueKind = uint8_t(number());
            entry.ownerName = text();
            entry.prepareTime = float(number());
            // The entry is stored under its battle name and carries the same name itself, so key
            // and content agree.
            QueuedBattles.Set(entry.battleName, entry);
        } else if (what == "troopslvl") {
            // troopslvl <exp> <max value> <top level> (<property value> <amount>)...
            TroopsLvlInfo* level = NewRecord<TroopsLvlInfo>();
            level->exp = int32_t(number());
            level->max_value = int32_t(number());
            level->max_level = int32_t(number());
            // A pair is pushed only when both numbers were read, so a property without an amount
            // at the end of the line adds nothing.
            int32_t property = 0;
            float amount = 0;
            while (in >> property >> amount)
                level->effects.Push(LevelPropEffect { uint16_t(property), amount });
            TroopsLvlList.append(level);
            return true;
        } else if (what == "replvl") {
            RepLvlInfo* level = NewRecord<RepLvlInfo>();
            level->Level = int32_t(number());
            level->Reputation = int32_t(number());
            level->Name = text();
            RepLvlList.append(level);
        } else if (what == "repname") {
            RepNameInfo* zone = NewRecord<RepNameInfo>();
            zone->ReputationID = int32_t(number());
            zone->Name = text();
            RepNameList.append(zone);
        } else if (what == "interbattle") {
            backing.interBattle = true;
        } else {
            return false;
        }
        // Reaching the end of the line is no failure by itself. Only a read that found no fitting
        // word makes the line count as wrong.
        return !in.fail();
    }
};

TEST_F(ProgressScriptTest, RankingCasesHold)
{
    // The cases return their mismatches as a list, so comparing with an empty one makes a failing
    // run print what went wrong.
    EXPECT_EQ(Cases("ranking.txt"), Results {});
}

TEST_F(ProgressScriptTest, CampCasesHold)
{
    EXPECT_EQ(Cases("camp.txt"), Results {});
}

TEST_F(ProgressScriptTest, ReputationCasesHold)
{
    EXPECT_EQ(Cases("reputation.txt"), Results {});
}

TEST_F(ProgressScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("progress_requests.txt"), Results {});
}

TEST_F(ProgressScriptTest, EveryRowHasACase)
{
    // The request table counts as well, so a row that appears only there is already covered.
    EXPECT_EQ(RowsWithoutACase({ "ranking.txt", "camp.txt", "reputation.txt", "progress_requests.txt" }), Results {});
}

// In play the line change says goodbye itself: nothing is sent now, the
// drag and the movement are let go and a pending exit is forgotten.
TEST_F(ProgressScriptTest, LeavingTheInterBattleInPlayStartsTheLineChangeAtItsGoodbye)
{
    InGameState& play = GetInGameState();
    ASSERT_TRUE(Given("interbattle"));
    // The exit request and the drag are set beforehand, since finding them at 0 afterwards proves
    // something only if they were not 0 before.
    play.exitRequested = 1;
    play.camera.dragging = 1;
    play.camera.dragMoved = 1;
    MapMarkList.Push(MapMarkEntry { 1, 2 });
    // State 4 is the in-play case here, while the next test uses state 2 for being elsewhere. The
    // same script call takes a different path in each.
    h.setState(4);
    EXPECT_EQ(h.lua("InterBattle.exit()"), Results {});
    EXPECT_EQ(h.sent, Results {});
    EXPECT_EQ(backing.wayHome, 1);
    EXPECT_EQ(h.lua("return InterBattle.IsInterBattle()"), Results { "false" });
    // Step 2 still has the goodbye ahead of it, which fits the empty list of sent bodies. Outside
    // play the call ends on step 4 with the goodbye already sent.
    EXPECT_EQ(GetChangeLineStep(), 2);
    EXPECT_EQ(play.exitRequested, 0);
    EXPECT_EQ(play.camera.dragging, 0);
    // The battle's map marks survive at this point. Outside play the same call empties them at
    // once.
    EXPECT_EQ(MapMarkList.Count(), 1);
}

// Elsewhere the goodbye goes at once, the map marks of the battle go, and
// the reconnection follows.
TEST_F(ProgressScriptTest, LeavingTheInterBattleOutsidePlaySaysGoodbyeAndReconnects)
{
    InGameState& play = GetInGameState();
    play.exitRequested = 1;
    MapMarkList.Push(MapMarkEntry { 1, 2 });
    // No "interbattle" line is given in this test, yet the way home is still recorded below, so
    // the exit does not depend on the battle flag.
    h.setState(2);
    EXPECT_EQ(h.lua("InterBattle.exit()"), Results {});
    EXPECT_EQ(h.sent, Results { "77 01" });
    EXPECT_EQ(backing.wayHome, 1);
    EXPECT_EQ(GetChangeLineStep(), 4);
    EXPECT_EQ(MapMarkList.Count(), 0);
    // Unlike in play, a pending exit request is left as it was.
    EXPECT_EQ(play.exitRequested, 1);
}

// Entry t names troops t for the drawing over units; entry 0 is a blank.
TEST_F(ProgressScriptTest, TheTroopsNamesReplaceTheListWithABlankFirst)
{
    KArray<KString>& names = GetInGameState().troopsNames;
    // A leftover name shows that the call replaces the list. Had it appended, the count below
    // would be 4.
    names.Push(KString("old"));
    h.setState(4);
    EXPECT_EQ(h.lua("Troops.setTroopsName('A', 'B')"), Results {});
    ASSERT_EQ(names.Count(), 3);
    EXPECT_STREQ(names[0].Text(), " ");
    EXPECT_STREQ(names[1].Text(), "A");
    EXPECT_STREQ(names[2].Text(), "B");
    // Without arguments the list still gets its three entries. The missing names become empty
    // texts, so indexing by troops number stays valid.
    h.lua("Troops.setTroopsName()");
    ASSERT_EQ(names.Count(), 3);
    EXPECT_STREQ(names[1].Text(), "");
}

// Mode 2 starts 30 before the index but not below 0: 65 gives 35, 31 gives 1, and 25 gives 0 where
// an unsigned subtraction would wrap. Mode 1 starts at the index itself. Any other mode tried here
// starts at 0 and also sets the index back to 0.
TEST(DarkDragonPaging, StepsBackByThirtyOrStartsAgain)
{
    struct Case {
        uint16_t index;
        int32_t mode;
        uint32_t start;
        uint16_t after;
    };
    const Case cases[] = {
        { 25, 2, 0, 25 }, { 30, 2, 0, 30 }, { 31, 2, 1, 31 }, { 65, 2, 35, 65 }, { 65, 1, 65, 65 },
        { 0, 1, 0, 0 }, { 65, 0, 0, 0 }, { 65, 3, 0, 0 }, { 65, -1, 0, 0 },
    };
    for (const Case& c : cases) {
        // The function may change the index through its parameter, so it works on a copy and the
        // table row stays as it is.
        uint16_t index = c.index;
        EXPECT_EQ(DarkDragonPageStart(index, c.mode), c.start) << c.index << " mode " << c.mode;
        EXPECT_EQ(index, c.after) << c.index << " mode " << c.mode;
    }
}

// The first argument is the destination selected so far and the third the one asked for. Going
// from 5 to 2 drops the old position 60, so both position and start become 0.
TEST(RecruitmentPaging, ANewDestinationStartsAfreshWhateverTheMode)
{
    for (int32_t mode : { 0, 1, 3, 4 }) {
        const RecruitmentPage page = PageRecruitment(5, 60, 2, mode);
        EXPECT_EQ(page.selected, 2) << mode;
        EXPECT_EQ(page.position, 0) << mode;
        EXPECT_EQ(page.start, 0) << mode;
        EXPECT_FALSE(page.emptyList) << mode;
    }
    // With -1, the value for nothing selected, even destination 0 counts as new and becomes the
    // selected one.
    EXPECT_EQ(PageRecruitment(-1, 0, 0, 2).selected, 0);
}

// Mode 1 starts 40 before the position and mode 3 starts 20 before it, neither below 0: from 60
// they give 20 and 40, and from 30 mode 1 gives 0. Both keep the position, but only mode 3 asks
// for the list to be emptied. Mode 4 sets start and position to 0, and modes 0 and 2 start at the
// position.
TEST(RecruitmentPaging, TheSameDestinationPagesFromThePosition)
{
    struct Case {
        int32_t position, mode, start, after;
        bool emptied;
    };
    const Case cases[] = {
        { 60, 1, 20, 60, false }, { 40, 1, 0, 40, false }, { 30, 1, 0, 30, false },
        { 60, 3, 40, 60, true },  { 20, 3, 0, 20, true },  { 60, 4, 0, 0, false },
        { 60, 0, 60, 60, false }, { 60, 2, 60, 60, false }, { 0, 1, 0, 0, false },
    };
    for (const Case& c : cases) {
        const RecruitmentPage page = PageRecruitment(2, c.position, 2, c.mode);
        EXPECT_EQ(page.selected, 2);
        EXPECT_EQ(page.start, c.start) << c.position << " mode " << c.mode;
        EXPECT_EQ(page.position, c.after) << c.position << " mode " << c.mode;
        EXPECT_EQ(page.emptyList, c.emptied) << c.position << " mode " << c.mode;
    }
}

// The copy owns its texts: it outlives the line it was made from.
TEST(TroopsTopEntryCopy, CopiesEveryFieldIntoStorageOfItsOwn)
{
    auto source = std::make_unique<TroopsTopEntry>();
    source->id = 35;
    source->name = "ab";
    source->flag = 1;
    source->otherId = 9;
    source->otherFlag = 2;
    source->value = 77;
    const TroopsTopEntry copy = TroopsTopEntry::Copy(*source);
    // Equal text at a different address shows that the name was duplicated and not shared.
    EXPECT_NE(copy.name.Text(), source->name.Text());
    // The source is destroyed before the fields are read, so a copy that still pointed into it
    // would be reading freed memory.
    source.reset();
    EXPECT_EQ(copy.id, 35u);
    EXPECT_STREQ(copy.name.Text(), "ab");
    EXPECT_EQ(copy.flag, 1);
    EXPECT_EQ(copy.otherId, 9u);
    // The source never had an other name. The copy allocates nothing for it, yet Text() still
    // yields an empty string that can be read.
    EXPECT_FALSE(copy.otherName.IsAllocated());
    EXPECT_STREQ(copy.otherName.Text(), "");
    EXPECT_EQ(copy.otherFlag, 2);
    EXPECT_EQ(copy.value, 77u);
}

} // namespace progress_cases
