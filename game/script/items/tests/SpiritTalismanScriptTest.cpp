// The spirit, talisman, west map, element and wheel script tables through
// their case files and golden request table, on the real play state; the
// fees and formulas are tested directly.
#include "DemonSoulTables.h"
#include "ElementTables.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PlayScriptCases.h"
#include "SpiritTalismanScriptApi.h"
#include "TalismanPropTables.h"
#include "TalismanTables.h"
#include "WestSkyTable.h"
#include "YinYangPanTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace spirit_talisman_cases {

// Counterpart of GivenTables and GivenWorld: the global tables those two fill are emptied here. A
// new given word that fills another table has to be added, or its rows carry over into the next
// case.
void FreeSpiritTalismanTables()
{
    DemonSoulBasePropMap.clearAndFree();
    DemonSoulExpMap.Clear();
    DemonSoulNameMap.clearAndFree();
    DemonSoulSpiritLevelMap.clearAndFree();
    DemonSoulSkillList.clearAndFree();
    FreeFabaoName();
    FreeFabaoBaseProp();
    FreeFabaoGrowth();
    FreeFabaoExp();
    FreeFabaoHechengLevel();
    FreeFabaoSkill();
    FreeFabaoProps();
    // One westmap line writes to three places: the list of maps, the list of cards and the map
    // from card to map id. They are emptied together, since a card left behind would still lead to
    // the id of a map that is gone.
    WestSkyList.clearAndFree();
    WestSkyCardList.Empty();
    WestSkyCardMap.Clear();
    FiveDefendList.clearAndFree();
    YinYangPanMap.clearAndFree();
}

// GivenOwn handles the words that touch the play state, the settings and the items itself, and
// passes the rest to GivenTables and then GivenWorld. The split is only for length; together the
// three read one vocabulary, so a word must not appear in two of them.
class SpiritTalismanScriptTest : public PlayScriptCaseTest<PlayCaseBacking> {
protected:
    SpiritTalismanScriptTest()
        : PlayScriptCaseTest({ SpiritScriptRows(), TalismanScriptRows(), WestElementScriptRows() })
    {
    }

    void ResetOwn() override
    {
        FreeFilterWords();
        // The record lines put rows into this table without preparing it, so it has to be ready
        // again right after it is emptied.
        ItemInfoSlots.clearAndFree();
        ItemInfoSlots.prepare();
        FreeSpiritTalismanTables();
        PlaceLivingPlayer();
    }

    // spirit <index|see> <type> <level> <exp> <upgrade> <name> <factor a> <factor b>
    //        [skills <3 ids>] [stones <4 ids>]
    static bool GivenSpirit(DemonSoulRecord& r, std::istream& in)
    {
        // The index or "see" has been read by GivenOwn, so the line continues at the type. The
        // step through int64_t matters for values outside a byte: a floating value converted
        // straight to uint8_t is undefined there, while an integer keeps its low bits, so 300
        // becomes 44 and -1 becomes 255.
        r.type = uint8_t(int64_t(GivenNumber(in)));
        r.value1 = uint8_t(int64_t(GivenNumber(in)));
        r.value2 = int32_t(GivenNumber(in));
        r.value3 = uint8_t(int64_t(GivenNumber(in)));
        r.name = GivenText(in);
        r.growth1 = float(GivenNumber(in));
        r.growth2 = float(GivenNumber(in));
        std::string key;
        // Both groups are optional and may come in either order. The size of the record's array
        // decides how many ids are read, so a group must be written in full, with 0 for an empty
        // place.
        while (in >> key) {
            if (key == "skills")
                for (uint16_t& skill : r.skills)
                    skill = uint16_t(int64_t(GivenNumber(in)));
            else if (key == "stones")
                for (uint16_t& stone : r.embeds)
                    stone = uint16_t(int64_t(GivenNumber(in)));
            else
                return false;
        }
        // The loop ends by failing to read another word, so the stream state cannot serve as the
        // result.
        return true;
    }

    // talisman <index|see> <type> <level> <compound> <growth> <exp> <open slots>
    //          [skill <id> <level>]... [prop <index> <level>]... [stone <n> <id>]...
    //          [extra <3 values>]
    static bool GivenTalisman(TalismanRecord& r, std::istream& in)
    {
        // The record is filled in place in the play state, which means a second line for the same
        // index overwrites these plain fields.
        r.type = uint8_t(int64_t(GivenNumber(in)));
        r.level = uint8_t(int64_t(GivenNumber(in)));
        r.compoundLevel = uint8_t(int64_t(GivenNumber(in)));
        r.growth = float(GivenNumber(in));
        r.exp = uint32_t(int64_t(GivenNumber(in)));
        r.openSlots = uint8_t(int64_t(GivenNumber(in)));
        std::string key;
        while (in >> key) {
            if (key == "skill") {
                TalismanSkill skill;
                skill.skill = uint16_t(int64_t(GivenNumber(in)));
                skill.level = uint8_t(int64_t(GivenNumber(in)));
                // Skills and properties are appended, in the order of the line. Unlike the fields
                // above, those from an earlier line for the same index stay, and the new ones
                // follow them.
                r.skills.Push(skill);
            } else if (key == "prop") {
                TalismanAppendProp prop;
                prop.prop = uint8_t(int64_t(GivenNumber(in)));
                prop.level = uint8_t(int64_t(GivenNumber(in)));
                r.appendProps.Push(prop);
            } else if (key == "stone") {
                // The position is used as it stands, counted from 0: "stone 1 5" puts id 5 into
                // stones[1]. It is read in a statement of its own because an assignment evaluates
                // its right side first.
                const int32_t n = int32_t(GivenNumber(in));
                r.stones[n] = uint16_t(int64_t(GivenNumber(in)));
            } else if (key == "extra") {
                r.extraA = uint8_t(int64_t(GivenNumber(in)));
                r.extraB = uint8_t(int64_t(GivenNumber(in)));
                r.extraC = uint8_t(int64_t(GivenNumber(in)));
            } else
                return false;
        }
        return true;
    }

    // For a word it does not know, this returns false before taking anything from the stream.
    // GivenOwn relies on that, as it hands the same stream to GivenWorld next.
    bool GivenTables(const std::string& what, std::istream& in)
    {
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "soulbase") {
            // soulbase <type> <level> <8 values> <small icon>
            auto* row = NewRecord<DemonSoulBasePropInfo>();
            row->type = uint8_t(int64_t(number()));
            row->level = uint8_t(int64_t(number()));
            // The order of this list is the order of the eight values on the line, so reordering
            // it changes what the case files mean.
            for (float* v : { &row->phyattack, &row->magattack, &row->phydefend, &row->magdefend, &row->hpmax,
                              &row->mpmax, &row->Spirit_power, &row->Spirit_intelligence })
                *v = float(number());
            row->small_icon = text();
            // Type and level are the key, so the row is filed only after both have been read into
            // it.
            DemonSoulBasePropMap.setLastWins(row->type, row->level, row);
        } else if (what == "soulname") {
            auto* row = NewRecord<DemonSoulNameInfo>();
            row->type = uint8_t(int64_t(number()));
            row->name = text();
            row->icon = text();
            DemonSoulNameMap.setLastWins(row->type, row);
        } else if (what == "soulexp") {
            // Function arguments are evaluated in no fixed order, so the two keys are read in
            // statements of their own and only the last value is read inside the call. "soulexp 1
            // 5 300" stores 300 under type 1 and level 5.
            const int32_t type = int32_t(number());
            const int32_t level = int32_t(number());
            DemonSoulExpMap.FindOrAdd(type).Set(level, int32_t(number()));
        } else if (what == "soullvl") {
            const int32_t type = int32_t(number());
            DemonSoulSpiritLevelMap.setLastWins(type, int32_t(number()));
        } else if (what == "soulskill") {
            // The order here is id, level, type, guid. The similar fabaoskill line has no id and
            // starts with the type.
            auto* row = NewRecord<DemonSoulSkillInfo>();
            row->id = int32_t(number());
            row->level = int32_t(number());
            row->type = int32_t(number());
            row->guid = int32_t(number());
            DemonSoulSkillList.append(row);
        } else if (what == "fabaoname") {
            // fabaoname <type> <name> <icon> <profession> <open>
            auto* row = NewRecord<FabaoNameInfo>();
            row->type = int32_t(number());
            row->name = text();
            row->icon = text();
            row->profession = int32_t(number());
            // Any number other than 0 opens the row.
            row->is_open = number() != 0;
            FabaoNameMap.setLastWins(row->type, row);
        } else if (what == "fabaobase") {
            // fabaobase <type> <level> <str dex con int spi> <small> <big>
            auto* row = NewRecord<FabaoBasePropInfo>();
            row->type = int32_t(number());
            row->level = int32_t(number());
            // As with soulbase, the list fixes the order of the five values on the line.
            for (float* v : { &row->str, &row->dex, &row->con, &row->intel, &row->spi })
                *v = float(number());
            row->small_icon = text();
            row->big_icon = text();
            FabaoBasePropMap.setLastWins(row->type, row->level, row);
        } else if (what == "fabaoexp") {
            // The level is read before the call for the same reason as in soulexp: it must be
            // taken off the line ahead of its value.
            const int32_t level = int32_t(number());
            FabaoExpMap.setLastWins(level, int32_t(number()));
        } else if (what == "fabaogrowth") {
            auto* row = NewRecord<FabaoGrowthInfo>();
            row->growth_level = int32_t(number());
            row->growth_min = int32_t(number());
            row->growth_max = int32_t(number());
            row->desc = text();
            FabaoGrowthList.append(row);
        } else if (what == "hecheng") {
            auto* row = NewRecord<FabaoHechengLevelInfo>();
            // The first value is the key. Then come the main and sub level, the main and sub
            // growth, and last the sub compound.
            row->level = uint8_t(int64_t(number()));
            row->main_level = uint8_t(int64_t(number()));
            row->sub_level = uint8_t(int64_t(number()));
            row->main_growth = int32_t(number());
            row->sub_growth = int32_t(number());
            row->sub_compound = int32_t(number());
            FabaoHechengLevelMap.setLastWins(row->level, row);
        } else if (what == "fabaoskill") {
            auto* row = NewRecord<FabaoSkillInfo>();
            row->type = int32_t(number());
            row->level = int32_t(number());
            row->guid = int32_t(number());
            FabaoSkillList.append(row);
        } else if (what == "propname") {
            // propname <unit property name> <prop_type> <name> <kind> <min> <max> <desc>
            FabaoPropsNameInfo row;
            row.prop = text();
            // The index is looked up from the property name and not written on the line, so a case
            // keeps working if the numbering of the registry changes.
            row.index = FindEnumValue(row.prop.Text());
            row.prop_type = int32_t(number());
            row.cl_name = text();
            row.kind = int32_t(number());
            // These two flags are not part of the line; a propname row always has both set, so the
            // cases cannot cover a row without them.
            row.per = true;
            row.is_int = true;
            row.min = float(number());
            row.max = float(number());
            row.desc = text();
            FabaoPropsNameList.Push(row);
        } else if (what == "propvalues") {
            // propvalues <level> <value>...: one per name row
            KArray<FabaoPropValue>& list = FabaoPropsTableMap.FindOrAdd(int32_t(number()));
            double v = 0;
            // The number of values is open, so they are read until the stream fails, and the
            // branch then returns true itself. The index is the count before the push: "propvalues
            // 3 10 20" stores 10 at index 0 and 20 at index 1 under level 3. A second line for the
            // same level goes on at index 2.
            while (in >> v) {
                FabaoPropValue value;
                value.index = uint16_t(list.Count());
                value.value = float(v);
                list.Push(value);
            }
            return true;
        } else
            return false;
        // The branches that arrive here read a fixed number of values, so a failed stream means
        // one was missing or unreadable.
        return !in.fail();
    }

    // Last in the chain of readers. The three kinds of line here end in an open list, so their
    // branches return on their own and the end of the function is reached only by an unknown word.
    bool GivenWorld(const std::string& what, std::istream& in)
    {
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "westmap") {
            // westmap <id> <name> <type> <point> <question> <path> <l t r b> [card <id>]...
            //         [answer <id> <dlg>]... [reward <id> <dlg>]... (rewards of the last answer)
            auto* map = NewRecord<WestSkyInfo>();
            map->WestSkyId = int32_t(number());
            map->WestSkyName = text();
            map->Type = int32_t(number());
            map->Point = int32_t(number());
            map->question_dlg = text();
            map->path = text();
            map->left = int32_t(number());
            map->top = int32_t(number());
            map->right = int32_t(number());
            map->bottom = int32_t(number());
            std::string key;
            while (in >> key) {
                if (key == "card") {
                    const int32_t card = int32_t(number());
                    // The card is entered twice: in the flat list of cards, and in the map that
                    // leads from the card to the id of this map.
                    WestSkyCardList.Push(card);
                    WestSkyCardMap.Set(card, map->WestSkyId);
                } else if (key == "answer") {
                    WestSkyAnswer answer;
                    answer.id = int32_t(number());
                    answer.dlg = text();
                    map->answers.Push(answer);
                } else if (key == "reward") {
                    WestSkyReward reward;
                    reward.id = int32_t(number());
                    reward.dlg = text();
                    // The reward joins the answer pushed last, so an answer must stand before it
                    // on the line. In "answer 1 a reward 2 b answer 3 c" the reward belongs to
                    // answer 1.
                    map->answers[map->answers.Count() - 1].rewards.Push(reward);
                } else
                    return false;
            }
            WestSkyList.append(map);
            return true;
        } else if (what == "fivedefend") {
            // fivedefend <element> <level> <exp> [<effect name> <value>]...
            auto* info = NewRecord<FiveDefendInfo>();
            info->element = uint8_t(int64_t(number()));
            info->level = uint8_t(int64_t(number()));
            info->exp = int32_t(number());
            std::string name;
            while (in >> name) {
                FiveDefendEffect effect;
                // The effect is written by its registry name and stored as the number found for
                // it; its amount follows directly on the line.
                effect.property = FindEnumValue(name.c_str());
                effect.amount = float(number());
                info->effects.Push(effect);
            }
            FiveDefendList.append(info);
            return true;
        } else if (what == "wheel") {
            // wheel <id> [in <des> <id>]... [out <des> <id>]...
            auto* wheel = NewRecord<YinYangPanInfo>();
            wheel->YinYangPanId = int32_t(number());
            std::string key;
            while (in >> key) {
                KStringIntPair entry;
                // The text comes before the number for either side. Only the word "in" selects the
                // inside list; another word puts the entry on the outside.
                entry.text = text();
                entry.value = int32_t(number());
                (key == "in" ? wheel->inside : wheel->outside).Push(entry);
            }
            YinYangPanMap.setLastWins(wheel->YinYangPanId, wheel);
            return true;
        }
        return false;
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        InGameState& play = GetInGameState();
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "spirit") {
            // The word is either "see", for the viewed record, or a decimal index into the
            // player's own; std::stoi throws on a word that is not a number. Both choices are
            // existing records of one type, so the expression yields a reference and the reader
            // fills the play state directly.
            const std::string which = text().Text();
            return GivenSpirit(which == "see" ? play.viewedDemonSoul : play.demonSouls[std::stoi(which)], in);
        } else if (what == "setspirit") {
            play.activeSpiritIndex = uint8_t(int64_t(number()));
        } else if (what == "talisman") {
            const std::string which = text().Text();
            return GivenTalisman(which == "see" ? play.viewedTalisman : play.talismans[std::stoi(which)], in);
        } else if (what == "equip") {
            play.equippedTalismanSlot = uint8_t(int64_t(number()));
        } else if (what == "setting") {
            // Settings go to the float values of the backing here, whereas the pet cases write the
            // integer ones.
            const int32_t index = FindEnumValue(text());
            backing.serverFloats[index] = float(number());
        } else if (what == "record") {
            // record <id> <subclass name> [<color> <level>]
            ItemInfo* info = NewRecord<ItemInfo>();
            info->guid = int32_t(number());
            // A subclass by its registry name or by its value.
            const KString subclass = text();
            // The first character decides. An empty text has the terminating zero there, which is
            // no digit, so it goes to the name lookup. The cast is needed because isdigit is
            // undefined for a negative char.
            info->subclass = std::isdigit(uint8_t(subclass.Text()[0])) ? std::atoi(subclass.Text())
                                                                         : FindEnumValue(subclass);
            double color = 0;
            // Color and level are an optional pair: once a color is there, the level is read too.
            // Without them this read fails at the end of the line, which is why the branch returns
            // true without checking the stream.
            if (in >> color) {
                info->color = int32_t(color);
                info->level = int32_t(number());
            }
            ItemInfoSlots.put(info->guid, info);
            return true;
        } else if (what == "item") {
            const int32_t slot = int32_t(number());
            // The slot takes over the new item, and an item that an earlier line put there is
            // released by the assignment.
            auto item = std::make_unique<ItemInstance>();
            item->itemId = uint16_t(int64_t(number()));
            play.itemSlots[slot] = std::move(item);
        } else if (what == "filter") {
            filterWords.Push(text());
        } else {
            // The second reader is tried only when the first returns false. If a table line was
            // known but unreadable, GivenWorld does not know its word either, so the result stays
            // false.
            return GivenTables(what, in) || GivenWorld(what, in);
        }
        return !in.fail();
    }
};

TEST_F(SpiritTalismanScriptTest, SpiritCasesHold)
{
    // An empty Results is expected, so whatever the run reports is printed with the failure.
    EXPECT_EQ(Cases("spirit.txt"), Results {});
}

TEST_F(SpiritTalismanScriptTest, TalismanCasesHold)
{
    EXPECT_EQ(Cases("talisman.txt"), Results {});
}

TEST_F(SpiritTalismanScriptTest, WestElementAndWheelCasesHold)
{
    EXPECT_EQ(Cases("west_element.txt"), Results {});
}

TEST_F(SpiritTalismanScriptTest, EverySendingSpiritOrTalismanRowSendsItsGoldenBody)
{
    // The golden file pins the bodies these rows send, so a changed field order or width in a
    // request shows up here and not in the case files above.
    EXPECT_EQ(GoldenRequests("spirit_talisman_requests.txt"), Results {});
}

TEST_F(SpiritTalismanScriptTest, EverySpiritOrTalismanRowHasACase)
{
    // The request file counts as a source of cases too, so a row that only sends needs no second
    // entry in the other files.
    EXPECT_EQ(RowsWithoutACase({ "spirit.txt", "talisman.txt", "west_element.txt", "spirit_talisman_requests.txt" }),
              Results {});
}

TEST(SpiritValues, FeesAndLimitsFollowTheLearnedSkills)
{
    // Fee and limit follow the number of non-zero skills, not their ids or places: none gives
    // 20000 and 20, one 150000 and 40, two 1000000 and 65, three 1000000 and 100. The fee stops
    // rising at two skills while the limit goes on.
    struct Row {
        uint16_t skills[3];
        int32_t fee;
        int32_t max;
    };
    for (const Row& row : { Row { { 0, 0, 0 }, 20000, 20 }, Row { { 0, 9, 0 }, 150000, 40 },
                            Row { { 5, 0, 7 }, 1000000, 65 }, Row { { 1, 2, 3 }, 1000000, 100 } }) {
        DemonSoulRecord spirit;
        std::copy(std::begin(row.skills), std::end(row.skills), spirit.skills);
        EXPECT_EQ(spirit_script::LearnSkillFee(spirit), row.fee);
        EXPECT_EQ(spirit_script::SkillMax(spirit), row.max);
    }
}

TEST(SpiritValues, CoEffectAndDecomposeCount)
{
    // 1.035^10 x 100 + 10 is 151.06, cut to 151. The flag adds a tenth of the base, 100 / 10,
    // which makes 161 in the next line.
    EXPECT_EQ(spirit_script::CoEffect(100, 10, 0, false), 151);
    EXPECT_EQ(spirit_script::CoEffect(100, 10, 0, true), 161);
    // Without a base only the name's tenth remains, and only for kind 0.
    EXPECT_EQ(spirit_script::CoEffect(-50, 10, 0, true), -5);
    // With a base of 0 the level is not added either, so the result is 0 and not 10.
    EXPECT_EQ(spirit_script::CoEffect(0, 10, 1, true), 0);
    // 1.02^10 x 100 + 10; kind 1 takes no tenth.
    EXPECT_EQ(spirit_script::CoEffect(100, 10, 1, true), 131);
    // Above level 10 the factor grows: (1.035 + 0.002 x 10)^20 x 100 + 20.
    EXPECT_EQ(spirit_script::CoEffect(100, 20, 0, false), 311);
    // A kind other than 0 and 1 gives 0, whatever the base.
    EXPECT_EQ(spirit_script::CoEffect(100, 10, 2, true), 0);
    // The count does not simply rise with the level: 0 gives 1, 10 and 15 give 0, and 20 gives 1
    // again. 255 is the largest level the record's byte can hold.
    for (auto [level, count] : { std::pair { 0, 1 }, { 20, 1 }, { 10, 0 }, { 45, 12 }, { 15, 0 }, { 255, 600 } })
        EXPECT_EQ(spirit_script::DecomposeNum(level), count) << level;
}

TEST(TalismanValues, FeesDivideAsIntegers)
{
    // A first argument of 20 gives 2 or 4 depending on the second, while 1 with 0 already costs
    // one item and 0 with 0 costs none.
    EXPECT_EQ(talisman_script::ReplaceItemNum(20, 31), 4);
    EXPECT_EQ(talisman_script::ReplaceItemNum(20, 20), 2);
    EXPECT_EQ(talisman_script::ReplaceItemNum(0, 0), 0);
    EXPECT_EQ(talisman_script::ReplaceItemNum(1, 0), 1);
    TalismanRecord t;
    t.type = 1;
    // The talisman has no properties or skills yet, so these are the fees for ids it lacks. 8333
    // is 25000 / 3 with the fraction dropped.
    EXPECT_EQ(talisman_script::PropLevelUpFee(t, 4), 8333);
    EXPECT_EQ(talisman_script::SkillUpFee(t, 4), 12500);
    t.appendProps.Push({ 4, 2 });
    t.appendProps.Push({ 5, 0 });
    EXPECT_EQ(talisman_script::AddPropFee(t), 75000);
    // Property 4 now exists at level 2, and the same call gives three times the unrounded first
    // fee, 25000 instead of 8333.
    EXPECT_EQ(talisman_script::PropLevelUpFee(t, 4), 25000);
    // Id and level share one number, so skill 3 stands at level 3. Its fee below is 50000, four
    // times the 12500 asked when the skill was missing.
    for (uint16_t id : { 1, 2, 3 })
        t.skills.Push({ id, uint8_t(id) });
    EXPECT_EQ(talisman_script::SkillResetFee(t), 40000);
    EXPECT_EQ(talisman_script::SkillUpFee(t, 3), 50000);
}

TEST(TalismanValues, EmbedFeesScaleByStonesAndAreCapped)
{
    // color 2 x level 10 x (1 + 1)^2 = 80, x 1.5 + 1.
    EXPECT_EQ(talisman_script::EmbedFee(2, 10, 1, 1.5f), 121);
    // Uncapped this would be 9 x 200 x (5 + 1)^2 = 64800, x 100 + 1 = 6480001, far above the limit
    // of 500000.
    EXPECT_EQ(talisman_script::EmbedFee(9, 200, 5, 100.0f), 500000);
    // level 10 x (2 + 1)^2 = 90, x 2 + 1; no cap.
    EXPECT_EQ(talisman_script::EmbedClearFee(2, 10, 2.0f), 181);
    // 200 x (9 + 1)^2 = 20000, x 1000 + 1. A 4-byte float holds only even whole numbers in this
    // range, so the odd result requires the 1 to be added outside of it.
    EXPECT_EQ(talisman_script::EmbedClearFee(9, 200, 1000.0f), 20000001);
    TalismanRecord t;
    // The stones lie apart, with empty places before and between them, so the count must go
    // through the whole array and not stop at the first 0.
    t.stones[1] = 5;
    t.stones[4] = 6;
    EXPECT_EQ(talisman_script::StoneCount(t), 2);
}

} // namespace spirit_talisman_cases
