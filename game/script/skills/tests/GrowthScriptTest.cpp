// The wings, VIP, star map, shortcut, small reward and practice script
// functions through their case files and golden request table, on the real
// play state: its handlers fill the model from fed server bodies, and its
// requests and events land in the harness. Table records are made in place
// by the "given" lines.
#include "EnumNameTable.h"
#include "ClientState.h"
#include "EventArg.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "OLRewardTable.h"
#include "PlayScriptCases.h"
#include "PracticeTables.h"
#include "GrowthScriptApi.h"
#include "RewardTables.h"
#include "StarStoneTables.h"
#include "VipTables.h"
#include "WingsTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace progress_script_cases {

// Effects "key value" to the end of the line.
template <class Effect, class Key>
void ReadEffects(std::istream& in, KArray<Effect>& effects)
{
    // Pairs are read until no further number follows: "3 1.5 4 2" gives the effects 3 with 1.5 and
    // 4 with 2. The read that ends the loop leaves the stream failed, so a branch that calls this
    // returns true itself and does not reach the fail check at the end of GivenOwn.
    double key = 0;
    while (in >> key) {
        double amount = 0;
        in >> amount;
        effects.Push(Effect { Key(key), float(amount) });
    }
}

// Empties the tables that the "given" lines below fill. A new kind of line that fills another
// table needs its cleanup here, or its records carry over into later cases.
void FreeProgressFixtureTables()
{
    WingsLevelMap.clearAndFree();
    WingsPropMap.clearAndFree();
    WingsCollectMap.clearAndFree();
    SheliLevelMap.clearAndFree();
    SheliColorLevelMap.clearAndFree();
    SheliItemMap.clearAndFree();
    SheliWingMap.clearAndFree();
    VipStoreMap.clearAndFree();
    // The groups and levels are a fixed grid of lists, so the lists are emptied and the grid
    // itself stays.
    for (auto& group : VipDescLines)
        for (KArray<KString>& lines : group)
            lines.Empty();
    VipFunGrid.fill(0.0f);
    // The star levels and star maps are written by index, so their entries are set back to
    // defaults in place.
    for (QStarLevelEntry& entry : QStarLevels)
        entry = QStarLevelEntry {};
    for (QStarMapEntry& entry : QStarMaps)
        entry = QStarMapEntry {};
    FreeQStarHoleRateTable();
    QStarStoneMap.clearAndFree();
    TurntableRewardList.clearAndFree();
    WishInfoList.clearAndFree();
    VipExpByLevel.clearAndFree();
    FreeOLRewardTable();
    FreePraticeBase();
    FreePraticeGut();
    // Holds practice guids by cheats guid, filled by "pgut" lines; it has to go together with the
    // records those guids name.
    PraticeCheatsIndex.Clear();
    FreeItemTable();
}

// The base class is given the row lists and runs the case files. This class adds what belongs to
// these tables: ResetOwn empties them and GivenOwn fills them from the lines of a case.
class GrowthScriptTest : public PlayScriptCaseTest<PlayCaseBacking> {
protected:
    GrowthScriptTest()
        : PlayScriptCaseTest(
              { WingsScriptRows(), VipStarScriptRows(), ShortCutRewardScriptRows(), PracticeScriptRows() })
    {
    }

    // The slot lists are prepared after the tables are freed, so that "pgut" and "item" lines can
    // put records into them.
    void ResetOwn() override
    {
        FreeProgressFixtureTables();
        PraticeGutLists.prepare();
        ItemInfoSlots.prepare();
        mount.reset();
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        // Short readers that take the next value from the line. Their order in a branch is the
        // order of the words in the case file, so moving an assignment changes the line format.
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        auto integer = [&] { return int32_t(number()); };
        if (what == "player") {
            // player [vip n] [wings n] [jump n] [mountjump n]
            KUnit& unit = Player();
            std::string key;
            while (in >> key) {
                // The value is read before the key is looked at, so each key here needs a number
                // after it.
                const int32_t value = integer();
                if (key == "vip") unit.SetInt(IVIPLvl, value);
                else if (key == "wings") unit.SetInt(IWings, value);
                else if (key == "jump") unit.jumpState = value;
                else if (key == "mountjump") {
                    // The player's unit holds a plain pointer to its mount, so the fixture owns
                    // the object. A second "mountjump" replaces it and the pointer is set again
                    // straight after.
                    mount = std::make_unique<KUnit>();
                    mount->jumpState = value;
                    unit.mount = mount.get();
                } else return false;
            }
            return true;
        } else if (what == "wingslevel") {
            // wingslevel <level> <left_exp> <success_rate> [key value]...
            WingsLevelInfo* info = NewRecord<WingsLevelInfo>();
            info->level = integer();
            info->left_exp = integer();
            info->success_rate = float(number());
            ReadEffects<PropEffect, int32_t>(in, info->effects);
            // One record per level, unlike the maps filled with add, which gather several rows
            // under a key.
            WingsLevelMap.setLastWins(info->level, info);
            return true;
        } else if (what == "wingsprop") {
            // wingsprop <guid> <name> [key value]...: the guid's next level
            WingsPropInfo* info = NewRecord<WingsPropInfo>();
            info->guid = integer();
            info->name = text();
            ReadEffects<PropEffect, int32_t>(in, info->effects);
            // The level is not written in the line but counted from the rows already held for the
            // guid: none gives level 1, two give level 3. The lines of a guid must therefore stand
            // in level order, and the count must come before the add, or the first row would get
            // level 2.
            const KArray<WingsPropInfo*>* rows = WingsPropMap.find(info->guid);
            info->level = rows ? rows->Count() + 1 : 1;
            WingsPropMap.add(info->guid, info);
            return true;
        } else if (what == "wingscollect") {
            // wingscollect <guid> <name> <icon> <displayid> [key value]...
            WingsCollectInfo* info = NewRecord<WingsCollectInfo>();
            info->guid = integer();
            info->name = text();
            info->icon = text();
            info->displayid = integer();
            ReadEffects<PropEffect, int32_t>(in, info->effects);
            WingsCollectMap.setLastWins(info->guid, info);
            return true;
        } else if (what == "shelilevel") {
            // shelilevel <type> <level> <need_exp> <total_exp> [key value]...
            SheliLevelInfo* info = NewRecord<SheliLevelInfo>();
            // Type and level are kept in one byte each, so values must stay below 256.
            info->type = uint8_t(integer());
            info->level = uint8_t(integer());
            info->need_exp = integer();
            info->total_exp = integer();
            ReadEffects<PropEffect, int32_t>(in, info->effects);
            // Rows of the same type collect under one key, one for each level line.
            SheliLevelMap.add(info->type, info);
            return true;
        } else if (what == "shelicolor") {
            SheliColorLevelInfo* info = NewRecord<SheliColorLevelInfo>();
            info->color = uint8_t(integer());
            info->level = uint8_t(integer());
            // No open list of pairs ends this line, so it goes on to the shared check at the end,
            // where a missing number makes it fail. The other branches without a return of their
            // own do the same.
            SheliColorLevelMap.setLastWins(info->color, info);
        } else if (what == "sheliwing") {
            SheliWingInfo* info = NewRecord<SheliWingInfo>();
            info->level = uint8_t(integer());
            info->slot_max = uint8_t(integer());
            SheliWingMap.setLastWins(info->level, info);
        } else if (what == "sheliitem") {
            SheliItemInfo* info = NewRecord<SheliItemInfo>();
            info->type = uint8_t(integer());
            info->color = uint8_t(integer());
            info->item_guid = uint16_t(integer());
            SheliItemMap.add(info->type, info);
        } else if (what == "item") {
            // item <guid> <name>
            ItemInfo* info = NewRecord<ItemInfo>();
            info->guid = integer();
            info->name = text();
            ItemInfoSlots.put(info->guid, info);
        } else if (what == "vipfun") {
            // vipfun <type> <lvl1> .. <lvl5>
            const int32_t type = integer();
            // Levels count from 1, so a type's values start one place after type * kVipLevelCount.
            // With five levels, type 0 fills places 1 to 5 and type 2 fills 11 to 15; place 0 is
            // not written here.
            for (int32_t level = 1; level <= kVipLevelCount; ++level)
                VipFunGrid[size_t(type * kVipLevelCount + level)] = float(number());
        } else if (what == "vipdesc") {
            // vipdesc <normal|high> <level> <text>
            const std::string group = text().Text();
            const int32_t level = integer();
            // The level in the line starts at 1 and the list at 0, so level 1 goes to index 0 and
            // a level of 0 is not allowed. Lines for the same level are added in order, and a
            // group word other than "high" means normal.
            VipDescLines[group == "high" ? VDG_High : VDG_Normal][level - 1].Push(text());
        } else if (what == "vipstore") {
            VipStoreInfo* info = NewRecord<VipStoreInfo>();
            info->item_guid = integer();
            // Takes as many numbers as the record has levels; a shorter line fails at the end.
            for (int32_t& limit : info->lvl)
                limit = integer();
            VipStoreMap.setLastWins(info->item_guid, info);
        } else if (what == "starlevel") {
            // starlevel <color> <level> <need_exp> <rate>
            const int32_t color = integer();
            const int32_t level = integer();
            // Colours lie one after another, kQStarLevels entries each. A level of that size or
            // more would land in the next colour's entries.
            QStarLevelEntry& entry = QStarLevels[color * kQStarLevels + level];
            entry.need_exp = integer();
            entry.rate = float(number());
        } else if (what == "starmap") {
            QStarMapEntry& entry = QStarMaps[integer()];
            entry.need_exp = integer();
            entry.rate = float(number());
            entry.need_item_num = uint16_t(integer());
        } else if (what == "starhole") {
            // Read into a variable first: the order in which call arguments are evaluated is not
            // fixed, so two reads inside one call could swap hole and rate.
            const int32_t hole = integer();
            QStarHoleRateMap.setLastWins(hole, integer());
        } else if (what == "stone") {
            // stone <guid> <name> <icon> <type> <gain_exp> <color> <price> [key value]...
            QStarStoneInfo* info = NewRecord<QStarStoneInfo>();
            info->star_guid = uint16_t(integer());
            info->name = text();
            info->icon = text();
            info->star_type = uint8_t(integer());
            info->gain_exp = integer();
            info->color = uint8_t(integer());
            info->sell_price = integer();
            // The effect keys of a stone are 16 bits wide, unlike the 32-bit keys of the wings
            // effects.
            ReadEffects<LevelPropEffect, uint16_t>(in, info->effects);
            QStarStoneMap.setLastWins(info->star_guid, info);
            return true;
        } else if (what == "turntable") {
            TurntableRewardInfo* info = NewRecord<TurntableRewardInfo>();
            info->item_guid = integer();
            info->num = uint8_t(integer());
            // Kept in the order of the lines, so a case decides which reward comes first.
            TurntableRewardList.append(info);
        } else if (what == "wish") {
            WishInfo* info = NewRecord<WishInfo>();
            info->item_guid = integer();
            info->item_num = uint8_t(integer());
            WishInfoList.append(info);
        } else if (what == "vipexp") {
            // Level and value are read in separate statements for the same reason as in
            // "starhole".
            const int32_t level = integer();
            VipExpByLevel.setLastWins(level, integer());
        } else if (what == "olreward") {
            // olreward <id> <name> <lasttime> <time> [guid num]...
            OLRewardInfo* info = NewRecord<OLRewardInfo>();
            info->id = integer();
            info->name = text();
            info->lasttime = integer();
            info->time = integer();
            double guid = 0;
            // The guid read is also the loop's test: "7 2 9 1" gives two items, 7 with number 2
            // and 9 with number 1. The last, failing read is why this branch returns true itself.
            while (in >> guid) {
                OLRewardItem* item = NewRecord<OLRewardItem>();
                item->guid = int32_t(guid);
                item->num = integer();
                info->items.append(item);
            }
            OLRewardList.append(info);
            return true;
        } else if (what == "pbase") {
            // pbase <guid> <level> <name> <needNum> <needLevel> [condition value]...
            PraticeBaseInfo* info = NewRecord<PraticeBaseInfo>();
            info->guid = integer();
            info->level = integer();
            info->name = text();
            // Icon and text are the same for each record, which keeps the lines short; a case
            // expects these fixed words.
            info->icon = KString("p.icon");
            info->desc = KString("p.desc");
            info->need_sub_num_for_levelup = integer();
            info->need_sub_level_for_levelup = integer();
            double condition = 0;
            // Values inside braces are evaluated from left to right, so reading the second number
            // there is well ordered.
            while (in >> condition)
                info->learn_conds.Push(IntPair { int32_t(condition), integer() });
            // The first row of a guid enters it in the level list at level 0. Further rows are
            // more levels of the same guid and must not enter it again, so this check has to come
            // before the record is added.
            if (!PraticeBaseMap.find(info->guid))
                PraticeLevelList.Push(PraticeLevel { info->guid, 0 });
            PraticeBaseMap.add(info->guid, info);
            return true;
        } else if (what == "pgut") {
            // pgut <guid> <cheats_guid> <level> <name> <need_exp>
            PraticeGutInfo* info = NewRecord<PraticeGutInfo>();
            info->guid = integer();
            info->cheats_guid = integer();
            info->level = integer();
            info->name = text();
            info->need_exp = integer();
            // From here on the values are fixed or derived, not read from the line. The skill guid
            // is 300 more than the practice guid, so practice 5 teaches skill 305.
            info->need_cheats_level = 2;
            info->skill_guid = 300 + info->guid;
            info->skill_level = info->level;
            info->need_vitality = 11;
            info->need_money = 12;
            info->icon = KString("g.icon");
            info->Type_desc1 = KString("type");
            info->curdesc = KString("cur");
            // Lists the guids under their cheats guid. A guid with several levels has several
            // lines but is listed once.
            KArray<int32_t>& subs = PraticeCheatsIndex.FindOrAdd(info->cheats_guid);
            if (subs.IndexOf(info->guid) < 0)
                subs.Push(info->guid);
            PraticeGutLists.put(info->guid, info);
        } else {
            return false;
        }
        // Reading the last word up to the end of the line does not count as a failure, so a
        // complete line passes and one that is too short does not.
        return !in.fail();
    }

    // Owns the unit that the player's mount pointer refers to.
    std::unique_ptr<KUnit> mount;
};

// The base class finds the file and runs it with the two overrides above; an empty result means
// that no case was reported.
TEST_F(GrowthScriptTest, WingsCasesHold)
{
    EXPECT_EQ(Cases("wings.txt"), Results {});
}

TEST_F(GrowthScriptTest, VipAndStarMapCasesHold)
{
    EXPECT_EQ(Cases("vip_star.txt"), Results {});
}

TEST_F(GrowthScriptTest, ShortCutAndRewardCasesHold)
{
    EXPECT_EQ(Cases("shortcut_reward.txt"), Results {});
}

TEST_F(GrowthScriptTest, PracticeCasesHold)
{
    EXPECT_EQ(Cases("practice.txt"), Results {});
}

TEST_F(GrowthScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("progress_requests.txt"), Results {});
}

// Case file names and the script rows must be kept in step: a new row without a case in one of
// these files is reported here.
TEST_F(GrowthScriptTest, EveryRowHasACase)
{
    EXPECT_EQ(RowsWithoutACase(
                  { "wings.txt", "vip_star.txt", "shortcut_reward.txt", "practice.txt", "progress_requests.txt" }),
              Results {});
}

// The pending points of the right side, step by step.
TEST(WingsPropPoints, AssignWithinTheRightPoints)
{
    // One call and what it must give back. When answers is false there is no result to compare, so
    // the last two fields are written as 0 and not checked.
    struct Step {
        uint32_t guid;
        int32_t delta;
        bool answers;
        int32_t left, points;
    };
    struct Case {
        const char* what;
        int32_t rightPoints;
        std::vector<Step> steps;
    };
    // With 5 points, giving 3 leaves 2 and giving 2 more leaves 0, after which even 1 is refused.
    // Taking back more than an entry holds stops at the entry: from 5 points, a delta of -9 leaves
    // 0 on it and 5 free, not 9.
    const Case cases[] = {
        { "no points, nothing", 0, { { 1, 1, false, 0, 0 } } },
        { "all five assigned, one more refused",
          5,
          { { 1, 3, true, 2, 3 }, { 2, 2, true, 0, 2 }, { 1, 1, false, 0, 0 }, { 3, 1, false, 0, 0 } } },
        { "taking the last point back removes the entry",
          5,
          { { 1, 4, true, 1, 4 }, { 2, 1, true, 0, 1 }, { 2, -1, true, 1, 0 }, { 2, 0, false, 0, 0 } } },
        { "no entry: a delta of 0 or less is refused", 5, { { 4, 0, false, 0, 0 }, { 4, -2, false, 0, 0 } } },
        { "more than is left is refused, a big take-back removes",
          5,
          { { 1, 2, true, 3, 2 }, { 1, 4, false, 0, 0 }, { 1, 3, true, 0, 5 }, { 1, -9, true, 5, 0 } } },
        { "a new entry is bounded too", 2, { { 1, 4, false, 0, 0 }, { 1, 2, true, 0, 2 }, { 2, 2, false, 0, 0 } } },
    };
    for (const Case& c : cases) {
        // Fresh for each case but shared by its steps, so a later step sees what the earlier ones
        // assigned. That is how a refused delta of 0 shows that the entry was removed by the step
        // before it.
        KMap<uint32_t, uint32_t> pending;
        for (const Step& step : c.steps) {
            const auto got = AssignWingsPropPoints(pending, c.rightPoints, step.guid, step.delta);
            // Stops the whole test on a mismatch, because the steps after it would start from a
            // wrong state. The check on got is still needed, since a refusal can be the expected
            // answer.
            ASSERT_EQ(got.has_value(), step.answers) << c.what << ": " << step.guid << " " << step.delta;
            if (got) {
                EXPECT_EQ(got->first, step.left) << c.what << ": " << step.guid << " " << step.delta;
                EXPECT_EQ(got->second, step.points) << c.what << ": " << step.guid << " " << step.delta;
            }
        }
    }
}

} // namespace progress_script_cases
