// The item template table and the bag, repair, trade and shop tables through
// their case files and golden request table, on the real play state, whose
// item operations send into the harness and raise through it. The formulas
// are tested directly.
#include "EnumNameTable.h"
#include "FeatureModel.h"
#include "EventArg.h"
#include "InGameState.h"
#include "ItemScriptApi.h"
#include "ItemScriptKit.h"
#include "ItemSideTables.h"
#include "ItemTable.h"
#include "ItemTemplateScriptApi.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PlayServices.h"
#include "RandEffTable.h"
#include "ScriptCases.h"
#include "ScriptHost.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <sstream>

namespace item_template_cases {

// The play state's side of the engine: requests land in the harness's sent
// list, events in its event list.
class TemplatePlayBacking final : public PlayServices {
public:
    // Keeps a reference, so the harness must be constructed first and destroyed last; the
    // fixture's member order provides that.
    explicit TemplatePlayBacking(ScriptHarness& h) : m_h(h) { }

    // Clears the answers that "serverfloat", "serverint", "timebase", "npc" and "target" lines
    // set. The unit itself belongs to the fixture and is freed after this call.
    void Clear()
    {
        std::fill(std::begin(serverFloats), std::end(serverFloats), 0.0f);
        std::fill(std::begin(serverInts), std::end(serverInts), 0);
        timeBase = 0;
        npc = nullptr;
    }

    // Sending ends here: the message is kept as hex text, in call order, for the cases to compare.
    void SendLocked(NetMessage& message) override { m_h.sent.push_back(HexOf(message)); }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        RaiseScriptGameEvent(id, args, count);
    }
    // Answers for the one unit made by an "npc" or "target" line, and null for other ids.
    KUnit* FindUnit(uint32_t unitId) const override { return npc && npc->unitId == unitId ? npc : nullptr; }
    // Indexes outside the array read as 0, so a row may ask for a value that no case line has set.
    int32_t ServerInt(int32_t index) const override { return index >= 0 && index < 400 ? serverInts[index] : 0; }
    float ServerFloat(int32_t index) const override { return index >= 0 && index < 300 ? serverFloats[index] : 0; }
    // The time base is what a "timebase" line controls. ServerTime is not overridden here and
    // keeps the base class's version.
    int32_t ServerTimeBase() const override { return timeBase; }

    int32_t timeBase { 0 };
    float serverFloats[300] {};
    int32_t serverInts[400] {};
    // Borrowed from the fixture's npc member.
    KUnit* npc { nullptr };

private:
    ScriptHarness& m_h;
};

// Runs the template, bag, store and soul rows on a model built from text lines. Given handles the
// line's first word and leaves the field lists to GivenRecord and GivenItem, the latter shared by
// every kind of line that describes an item instance.
class ItemTemplateScriptTest : public ::testing::Test {
protected:
    // Reset prepares the slot tables itself, so installing the services first is all that is
    // needed here.
    void SetUp() override
    {
        InstallPlayServices(&backing);
        Reset();
    }
    // Reset ends with the item and random effect slots prepared, so both are released again. The
    // services go last, before the backing they point to is destroyed.
    void TearDown() override
    {
        Reset();
        ItemInfoSlots.clearAndFree();
        FreeRandEffTable();
        InstallPlayServices(nullptr);
    }

    // Empties the model together with the globals that lie outside it: the record tables, the type
    // map, the essential items and the soul level. Anything new that Given writes to needs its
    // line here, or it leaks into the next case.
    void Reset()
    {
        GetInGameState().ResetModel();
        ItemInfoSlots.clearAndFree();
        ItemInfoSlots.prepare();
        FreeRandEffTable();
        // Freed and then prepared again, because "randeff" lines put records into these slots.
        RandEffSlots.prepare();
        ItemTypeMap.clearAndFree();
        EssentialItemGuids.Empty();
        SoulOpenLevel = 0;
        // Comes before npc.reset() so that the backing does not hold a pointer to a freed unit.
        backing.Clear();
        player.reset();
        npc.reset();
    }

    // record <id> <subclass name> [<column> <value>]...
    bool GivenRecord(std::istringstream& in)
    {
        ItemInfo* info = NewRecord<ItemInfo>();
        info->guid = int32_t(GivenNumber(in));
        info->subclass = FindEnumValue(GivenText(in));
        // Records start out decomposable and the word "undecomposable" turns that off, so a case
        // mentions it just where it matters.
        info->decomposable = true;
        // Entered in the table before the columns are read; the loop goes on filling the same
        // record through the pointer.
        ItemInfoSlots.put(info->guid, info);
        std::string key;
        // "embedtype", "slot" and "effect" append to lists and may be repeated on a line, while
        // the other columns overwrite their field.
        while (in >> key) {
            auto number = [&] { return GivenNumber(in); };
            if (key == "color")
                info->color = int32_t(number());
            else if (key == "level")
                info->level = int32_t(number());
            else if (key == "stack")
                info->stack_max = int32_t(number());
            else if (key == "capacity")
                info->capacity = int32_t(number());
            else if (key == "needlevel")
                info->need_level = int32_t(number());
            else if (key == "price")
                info->buy_price = int32_t(number());
            else if (key == "instmax")
                info->inst_max = float(number());
            else if (key == "synthesis") {
                // Two numbers, minimum first.
                info->synthesize_min = int32_t(number());
                info->synthesize_max = int32_t(number());
            } else if (key == "embedtype")
                info->embed_subclass.Push(int32_t(number()));
            else if (key == "slot")
                info->slots.Push(int32_t(number()));
            else if (key == "effect")
                info->effects.Push(PropEffect { int32_t(number()), float(number()) });
            else if (key == "fparam")
                info->skill_para_float1 = float(number());
            else if (key == "undecomposable")
                info->decomposable = false;
            else if (key == "disvalue")
                info->disassemble_value = int32_t(number());
            else
                return false;
        }
        // The loop ends on a failed read at the end of the line, so the stream's state says
        // nothing about success and true is returned outright.
        return true;
    }

    // <item|revoke|trade n> <slot> <item id> [<field> <value>]...
    static bool GivenItem(std::istringstream& in, ItemInstance& item)
    {
        // The caller has already taken the slot or index off the stream, so the item id is the
        // next word. The item is filled in place and belongs to the caller.
        item.itemId = uint16_t(GivenNumber(in));
        std::string key;
        while (in >> key) {
            // The number is read before the key is looked at, so each field needs one, flags such
            // as "marked" and "bound" included.
            const double value = GivenNumber(in);
            if (key == "count")
                item.count = uint8_t(value);
            else if (key == "protect")
                item.protectTime = int32_t(value);
            else if (key == "inst")
                item.instId = uint32_t(value);
            else if (key == "slot")
                item.slot = uint8_t(value);
            else if (key == "marked")
                item.marked = uint8_t(value);
            else if (key == "level")
                item.level = uint8_t(value);
            else if (key == "bound")
                item.bound = uint8_t(value);
            else if (key == "rest")
                item.timeValue = float(value);
            else if (key == "expire")
                item.expireTime = int32_t(value);
            else if (key == "raw")
                item.expireTimeRaw = int32_t(value);
            else if (key == "opened")
                item.socketCount = uint8_t(value);
            else if (key == "cur")
                item.durability = float(value);
            else if (key == "max")
                item.maxDurability = float(value);
            else if (key == "randeff") {
                // The number already read is the effect id, and a second one is taken here for its
                // value. The count beside the list is raised to match.
                item.randEffects.Push(RandEffEntry { uint16_t(value), float(GivenNumber(in)) });
                ++item.randEffCount;
            } else
                return false;
        }
        return true;
    }

    bool Given(const std::string& words)
    {
        // Branches either return for themselves or fall through to the stream check at the bottom.
        // The ones that read an open-ended list must return early, since their loop ends with the
        // stream in a failed state.
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        // Tests bad() and not fail(), because reading the columns to the end of the line sets the
        // fail bit even when the line is good.
        if (what == "record")
            return GivenRecord(in) && !in.bad();
        if (what == "item") {
            const int32_t slot = int32_t(GivenNumber(in));
            // Moved into the slot once its fields have been read, so a line with an unknown field
            // leaves the slot alone.
            auto item = std::make_unique<ItemInstance>();
            if (!GivenItem(in, *item))
                return false;
            play.itemSlots[slot] = std::move(item);
            return true;
        }
        if (what == "guild" || what == "armoire") {
            // guild|armoire <slot> <item id> [fields]...
            const int32_t slot = int32_t(GivenNumber(in));
            // Both stores take the same fields as a bag item, so one set of words serves for
            // comparing their answers with the bag's.
            auto item = std::make_unique<ItemInstance>();
            if (!GivenItem(in, *item))
                return false;
            (what == "guild" ? play.myGuild.storage[slot] : play.armoireSlots[slot]) = std::move(item);
            return true;
        }
        if (what == "timebase") {
            backing.timeBase = int32_t(GivenNumber(in));
            return !in.fail();
        }
        if (what == "revoke") {
            // There is a single such item and so no slot word: the item id follows "revoke"
            // directly.
            play.itemRevokeInfo = std::make_unique<ItemInstance>();
            return GivenItem(in, *play.itemRevokeInfo);
        }
        if (what == "player") {
            // player [credit n]
            player = std::make_unique<KUnit>();
            // The id is fixed to keep expected requests stable, and health is set to 100 so that a
            // row reading it does not depend on a new unit's default.
            player->unitId = 7;
            player->SetFloat(FHP, 100);
            play.playerUnit = player.get();
            std::string key;
            while (in >> key) {
                if (key == "credit")
                    player->SetInt(IRemainCredit, int32_t(GivenNumber(in)));
                else if (key == "level")
                    player->SetInt(ILevel, int32_t(GivenNumber(in)));
                else
                    return false;
            }
            return true;
        }
        if (what == "trade") {
            // trade <index> <item id> [fields]...
            const int32_t index = int32_t(GivenNumber(in));
            // The peer's items are plain elements and not owners, so the fields are written into
            // the existing one, and those the line leaves out keep their value.
            return GivenItem(in, play.tradePeerItems[index]);
        }
        if (what == "npc" || what == "target") {
            // npc <unit id> <NPC function>...: the NPC in dialogue;
            // target <unit id>: the player's target.
            npc = std::make_unique<KUnit>();
            // Both words use the same owner. A second "npc" or "target" line frees the unit made
            // by the first, so a case should have just one of them.
            npc->unitId = uint32_t(GivenNumber(in));
            backing.npc = npc.get();
            if (what == "target") {
                // The target is held as a pointer, whereas the dialogue partner below is held as
                // an id and resolved through FindUnit.
                play.targetUnit = npc.get();
                return !in.fail();
            }
            play.dialogNpcId = npc->unitId;
            std::string function;
            while (in >> function) {
                // The number splits into a field and a bit within it: 40 goes to field INPCFlags0
                // + 1, bit 8. OR-ing with the old value lets one line name several functions.
                const int32_t bit = FindEnumValue(function.c_str());
                npc->SetInt(INPCFlags0 + bit / 32, npc->GetInt(INPCFlags0 + bit / 32) | int32_t(1u << (bit % 32)));
            }
            return true;
        }
        if (what == "shop") {
            // shop <npc unit id> <kind> <item id>...
            ShopList shop;
            shop.npcId = uint32_t(GivenNumber(in));
            shop.kind = uint8_t(GivenNumber(in));
            double id = 0;
            while (in >> id)
                shop.itemIds.Push(uint16_t(id));
            // Filed under the NPC's unit id, so a case that opens the shop has to use the same id
            // on its "npc" line.
            play.shops.Set(shop.npcId, shop);
            return true;
        }
        if (what == "goods") {
            // goods <item id> <first value> <second value>
            TraderGoodsEntry entry;
            // The item id and its two values come in a fixed order, and each line adds one more
            // entry to the trader's list.
            entry.itemId = uint16_t(GivenNumber(in));
            entry.valueA = float(GivenNumber(in));
            entry.valueB = float(GivenNumber(in));
            play.traderGoods.Push(entry);
        } else if (what == "pet") {
            // pet <slot id> <life> <summoned 0|1>
            PetInfo pet;
            pet.slotId = uint8_t(GivenNumber(in));
            pet.life = float(GivenNumber(in));
            // The summoned word goes into the state as a number, 0 or 1.
            pet.cState = uint8_t(GivenNumber(in));
            play.pets.Push(pet);
        } else
        if (what == "money") {
            play.money = int64_t(GivenNumber(in));
        } else if (what == "serverfloat") {
            // Looked up by enum name. "serverfloatat" below fills the same array by plain number,
            // for an index that a case wants to give directly.
            const int32_t index = FindEnumValue(GivenText(in));
            backing.serverFloats[index] = float(GivenNumber(in));
        } else if (what == "soulopen") {
            SoulOpenLevel = uint32_t(GivenNumber(in));
        } else if (what == "soul" || what == "seesoul" || what == "newprops") {
            // soul|seesoul <key> [<property> <value>]...: an extracted soul or
            // one of the inspected player's; newprops [<property> <value>]...
            const uint8_t key = what == "newprops" ? 0 : uint8_t(GivenNumber(in));
            KArray<SoulPropEntry> props;
            // The loop reads the property and the body its value, so the line is consumed in
            // pairs. The value is stored as float bits: 1.5 becomes 0x3FC00000.
            double property = 0;
            while (in >> property)
                props.Push(SoulPropEntry { uint16_t(property), std::bit_cast<uint32_t>(float(GivenNumber(in))) });
            // The first two words append, so several souls can be given on separate lines, while
            // "newprops" replaces the whole list.
            if (what == "soul")
                play.soulStates.Push(SoulStateEntry { key, props });
            else if (what == "seesoul")
                play.viewedPlayerSoulProps.Push(ViewedSoulProps { key, props });
            else
                play.soulNewProps = props;
            return true;
        } else if (what == "dislist") {
            double slot = 0;
            while (in >> slot)
                play.disItems.Push(uint8_t(slot));
            return true;
        } else if (what == "essential") {
            double guid = 0;
            while (in >> guid)
                EssentialItemGuids.Push(int32_t(guid));
            return true;
        } else if (what == "serverfloatat") {
            const int32_t index = int32_t(GivenNumber(in));
            backing.serverFloats[index] = float(GivenNumber(in));
        } else if (what == "serverint") {
            const int32_t index = FindEnumValue(GivenText(in));
            backing.serverInts[index] = int32_t(GivenNumber(in));
        } else if (what == "randeff") {
            // randeff <id> <colour> [<property> <value>]...
            RandEffInfo* info = NewRecord<RandEffInfo>();
            info->guid = int32_t(GivenNumber(in));
            info->color = int32_t(GivenNumber(in));
            double property = 0;
            while (in >> property)
                info->effects.Push(PropEffect { int32_t(property), float(GivenNumber(in)) });
            // Stored with its effects already filled in, under the id that an item's "randeff"
            // field refers to.
            RandEffSlots.put(info->guid, info);
            return true;
        } else if (what == "firstoftype") {
            // The subclass comes by name and is the key; the number after it is the item id stored
            // for that subclass.
            const int32_t subclass = FindEnumValue(GivenText(in));
            ItemTypeMap.setLastWins(subclass, int32_t(GivenNumber(in)));
        } else {
            return false;
        }
        return !in.fail();
    }

    Results Cases(const char* file) { return RunScriptCases(h, ScriptCaseFile(file), hooks); }

    // The bags' own rows too, to hold the two stores' answers against theirs.
    ScriptHarness h { ItemTemplateScriptRows(), BagTradeScriptRows(), GuildStoreScriptRows(), SoulDisassemblyScriptRows(),
                      ItemInstScriptRows() };
    // Placed after h, whose reference it takes on construction.
    TemplatePlayBacking backing { h };
    std::unique_ptr<KUnit> player;
    std::unique_ptr<KUnit> npc;
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};

TEST_F(ItemTemplateScriptTest, ItemTemplateCasesHold)
{
    EXPECT_EQ(Cases("item_templates.txt"), Results {});
}

TEST_F(ItemTemplateScriptTest, BagTradeCasesHold)
{
    EXPECT_EQ(Cases("bag_trade.txt"), Results {});
}

TEST_F(ItemTemplateScriptTest, GuildStoreAndFashionBankCasesHold)
{
    EXPECT_EQ(Cases("item_stores.txt"), Results {});
}

TEST_F(ItemTemplateScriptTest, SoulAndDisassemblyCasesHold)
{
    EXPECT_EQ(Cases("soul_disassembly.txt"), Results {});
}

TEST_F(ItemTemplateScriptTest, EverySendingRowSendsItsGoldenBody)
{
    // The harness also carries the ItemInstScriptRows, but they are left out of this list: they
    // are loaded for comparison and have their own golden requests in the other fixture.
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("item_template_requests.txt"), hooks,
                                { ItemTemplateScriptRows(), BagTradeScriptRows(), GuildStoreScriptRows(),
                                  SoulDisassemblyScriptRows() }),
              Results {});
}

TEST_F(ItemTemplateScriptTest, EveryRowHasACase)
{
    // Again without the ItemInstScriptRows, which would otherwise need cases here too. A new case
    // file has to be named in this list before its cases count.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("item_templates.txt"), ScriptCaseFile("bag_trade.txt"),
                                 ScriptCaseFile("item_stores.txt"), ScriptCaseFile("soul_disassembly.txt"),
                                 ScriptCaseFile("item_template_requests.txt") },
                               { ItemTemplateScriptRows(), BagTradeScriptRows(), GuildStoreScriptRows(),
                                 SoulDisassemblyScriptRows() }),
              Results {});
}

TEST(ItemTemplateFormulas, SynthesisRateGrowsFromTheBaseRateAtTheMinimum)
{
    // Below the minimum the rate is 0 and not the base rate. From 5 to 15 it climbs in a straight
    // line from 0.3 to 1: at 10, half way, it is 0.3 + 0.7 x 5 / 10 = 0.65. The interpolated
    // values are compared with a tolerance, the two others exactly.
    EXPECT_EQ(SynthesisRate(4, 5, 15, 0.3f), 0.0f);
    EXPECT_EQ(SynthesisRate(5, 5, 15, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(SynthesisRate(10, 5, 15, 0.3f), 0.65f);
    EXPECT_FLOAT_EQ(SynthesisRate(15, 5, 15, 0.3f), 1.0f);
}

TEST(ItemTemplateFormulas, RepairOfABrokenItemLosesDurability)
{
    // Broken at 10%: 30 - max(30 - trunc(100 x 0.1), 0) = 10.
    EXPECT_EQ(RepairLostDurability(1, 30, 100, 0.1f, 0.1f), 10);
    // At 30 of 30 the item is not broken and loses nothing. In the last check 1000 x 0.1 = 100
    // exceeds 30, the inner difference is held at 0 by the max, and the result is the full 30.
    EXPECT_EQ(RepairLostDurability(30, 30, 100, 0.1f, 0.1f), 0);
    // A large table maximum takes nothing off.
    EXPECT_EQ(RepairLostDurability(1, 30, 1000, 0.1f, 0.1f), 30);
}

TEST(ItemTemplateFormulas, DisassemblyPreviewSumsValuesAndColourPoints)
{
    // Add takes a value and a colour. The values sum to 6 + 18 = 24, and Value divides that sum by
    // an amount that depends on the colour asked for, 12 for colour 3 and 1.3 for colour 2.
    DisassemblyPreview preview;
    preview.Add(6, 2);
    preview.Add(18, 3);
    EXPECT_EQ(preview.Value(3), 2.0f);
    EXPECT_EQ(preview.points, 37);
    // The division is done in double and then narrowed to float, as the exact comparison requires;
    // dividing floats could differ in the last bit.
    EXPECT_EQ(preview.Value(2), float(24 / 1.3));
    // A zero divisor is not intercepted. 24 over 0 gives infinity, and an empty preview gives 0
    // over 0, which is NaN, so a caller must be ready for both.
    EXPECT_TRUE(std::isinf(preview.Value(1)));
    DisassemblyPreview none;
    EXPECT_TRUE(std::isnan(none.Value(6)));
    // The sum is unsigned 32-bit: a negative value wraps.
    none.Add(-1, 7);
    EXPECT_EQ(none.sum, 0xFFFFFFFFu);
    // Colour 7 adds to the sum but brings no points.
    EXPECT_EQ(none.points, 0);
}

} // namespace item_template_cases
