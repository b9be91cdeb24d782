// The item script tables through their case files and golden request table,
// on the real play state: its service requests and fees run under a test
// backing that sends into the harness and raises through it. The formulas
// and the record copy are tested directly.
#include "ElementTables.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "FaceAndGrowthTables.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "ItemScriptApi.h"
#include "ItemScriptKit.h"
#include "ItemSideTables.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PlayServices.h"
#include "ScriptCases.h"
#include "ScriptHost.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <sstream>

namespace item_script_cases {

using namespace item_script;

// The play state's side of the engine: requests land in the harness's sent
// list, events in its event list.
class ItemPlayBacking final : public PlayServices {
public:
    // The harness is held by reference, so it has to outlive this object. The fixture sees to that
    // by declaring h before backing.
    explicit ItemPlayBacking(ScriptHarness& h) : m_h(h) { }

    // Puts the backing back to answering zero for server values and time, and null for units. npc
    // is a borrowed pointer, so this has to run before the fixture frees the unit behind it.
    void Clear()
    {
        std::fill(std::begin(serverFloats), std::end(serverFloats), 0.0f);
        std::fill(std::begin(serverInts), std::end(serverInts), 0);
        timeBase = 0;
        npc = nullptr;
    }

    // A request becomes hex text and is appended, so the sent list keeps the order in which the
    // script made its calls and can be compared with expected text.
    void SendLocked(NetMessage& message) override { m_h.sent.push_back(HexOf(message)); }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        RaiseScriptGameEvent(id, args, count);
    }
    // Knows a single unit, the one from the "npc" line. Any other id gives null, and so does every
    // id while no such line has been read.
    KUnit* FindUnit(uint32_t unitId) const override { return npc && npc->unitId == unitId ? npc : nullptr; }
    // The limit here and the 300 in ServerFloat match the array sizes below. An index outside
    // them, including a negative one, reads as 0 rather than touching memory past the array.
    int32_t ServerInt(int32_t index) const override { return index >= 0 && index < 400 ? serverInts[index] : 0; }
    float ServerFloat(int32_t index) const override { return index >= 0 && index < 300 ? serverFloats[index] : 0; }
    // Both clock questions return the same field, so one "timebase" line fixes them together and
    // time stands still during a case.
    int32_t ServerTime() const override { return timeBase; }
    int32_t ServerTimeBase() const override { return timeBase; }

    // Written directly by Given's "serverfloat" line and read back through ServerFloat. Resizing
    // either array means changing the limit in its reader too.
    float serverFloats[300] {};
    int32_t serverInts[400] {};
    int32_t timeBase { 0 };
    // Not owned: the fixture's unique_ptr of the same name holds the unit.
    KUnit* npc { nullptr };

private:
    ScriptHarness& m_h;
};

// Ties the three parts of a case together: Given builds the model from the text lines, the harness
// holds the script rows under test, and the backing catches what those rows send or raise. Reset
// and Given reach the case runner as hooks, so the state they touch is global or lives in this
// object.
class ItemScriptTest : public ::testing::Test {
protected:
    // The services go in before anything touches the play state. The two slot tables are prepared
    // ahead of Reset, which frees them and prepares them afresh.
    void SetUp() override
    {
        InstallPlayServices(&backing);
        ItemInfoSlots.prepare();
        ItemEnchatSlots.prepare();
        Reset();
    }
    // Reset leaves both slot tables prepared for a next case, so they are freed once more here.
    // The services are withdrawn last, because backing is a member and the global pointer must not
    // outlive it.
    void TearDown() override
    {
        Reset();
        ItemInfoSlots.clearAndFree();
        ItemEnchatSlots.clearAndFree();
        InstallPlayServices(nullptr);
    }

    // Returns the global model, the side tables and the backing to an empty state, so that one
    // case cannot see what another one set up. A table that Given learns to fill needs clearing
    // here as well.
    void Reset()
    {
        InGameState& play = GetInGameState();
        play.ResetModel();
        // The cells hold pointers to elements of regions, as the "region" line sets them, so they
        // go before the regions they point at.
        play.regionMap.cells.Destroy();
        play.regionMap.regions.Destroy();
        FreeFilterWords();
        ItemInfoSlots.clearAndFree();
        // The slot tables are prepared again straight after being freed, since "record" and
        // "enchant" lines put entries into them. The three maps below are just cleared.
        ItemInfoSlots.prepare();
        ItemEnchatSlots.clearAndFree();
        ItemEnchatSlots.prepare();
        SuitMap.clearAndFree();
        GoldenInheritanceMap.clearAndFree();
        MeritsLevelMap.clearAndFree();
        // Drops the borrowed npc pointer before npc.reset() frees the unit. The model was likewise
        // reset first, while the player unit it refers to still existed.
        backing.Clear();
        player.reset();
        npc.reset();
    }

    // The slot of a store named by its word.
    static OwnedItem* StoreSlot(const std::string& store, int32_t slot)
    {
        // Returns the address of the slot's owner, not of the item, so that Given can move a new
        // item into an empty slot. The index is used as it stands and must lie within the store.
        InGameState& play = GetInGameState();
        if (store == "item")
            return &play.itemSlots[slot];
        if (store == "armoire")
            return &play.armoireSlots[slot];
        if (store == "petequip")
            return &play.petEquipSlots[slot];
        if (store == "seepetequip")
            return &play.viewedPetEquipSlots[slot];
        // Null means the word names no store. Given relies on this: it probes with slot 0 to learn
        // whether a line is a store line, and otherwise goes on to the later branches.
        return nullptr;
    }

    // The model a "given" line describes.
    bool Given(const std::string& words)
    {
        // The first word picks the branch and the rest are its arguments. Branches that read to
        // the end of the line return for themselves, because the read that ends their loop leaves
        // the stream failed and the check at the bottom would then report a good line as bad.
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        // Both helpers consume words from the same stream, so the order of calls in a branch is
        // the order of words on the line.
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "player") {
            player = std::make_unique<KUnit>();
            // A fixed id, so golden requests that carry the player's id stay the same from run to
            // run. An "npc" line should use a different one.
            player->unitId = 7;
            play.playerUnit = player.get();
            std::string name;
            while (in >> name) {
                if (name != "credit")
                    return false;
                // "credit" is the one property accepted here; another name makes the line fail.
                player->SetInt(IRemainCredit, int32_t(number()));
            }
            return true;
        } else if (what == "money") {
            play.money = int64_t(number());
        } else if (what == "npc") {
            // npc <unit id> <NPC function>...: the NPC in dialogue.
            npc = std::make_unique<KUnit>();
            npc->unitId = uint32_t(number());
            // The dialogue is stored as an id and resolved through FindUnit, so the model's id and
            // the backing's pointer are set from the same unit.
            play.dialogNpcId = npc->unitId;
            backing.npc = npc.get();
            std::string function;
            while (in >> function) {
                // The flags run over consecutive 32-bit fields. Bit 37, for example, lands in
                // field INPCFlags0 + 1 under mask 1 << 5. The old value is OR-ed in, so several
                // functions on one line add up, and the unsigned 1u keeps a shift by 31 well
                // defined.
                const int32_t bit = FindEnumValue(function.c_str());
                npc->SetInt(INPCFlags0 + bit / 32, npc->GetInt(INPCFlags0 + bit / 32) | int32_t(1u << (bit % 32)));
            }
            return true;
        } else if (what == "record") {
            // record <id> <subclass name> [level n] [sockets n] [quest n]
            ItemInfo* info = NewRecord<ItemInfo>();
            info->guid = int32_t(number());
            // The subclass is written by its enum name and looked up, so case files do not depend
            // on the number behind it.
            info->subclass = FindEnumValue(text());
            std::string key;
            while (in >> key) {
                if (key == "level")
                    info->level = int32_t(number());
                else if (key == "sockets")
                    info->max_sockets = int32_t(number());
                else if (key == "quest")
                    info->quest = int32_t(number());
                else
                    return false;
            }
            // Filed under its guid once the optional keys are read. "lockslots" looks the record
            // up again, so its line has to come after this one.
            ItemInfoSlots.put(info->guid, info);
            return true;
        } else if (StoreSlot(what, 0)) {
            // <store> <slot> <item id> [field values]...
            const int32_t slot = int32_t(number());
            // The item is built on the side and moved into the slot after the last key, so a line
            // with an unknown key leaves the slot as it was.
            auto item = std::make_unique<ItemInstance>();
            item->itemId = uint16_t(number());
            std::string key;
            while (in >> key) {
                if (key == "count")
                    item->count = uint8_t(number());
                else if (key == "bound")
                    item->bound = uint8_t(number());
                else if (key == "cur")
                    item->durability = float(number());
                else if (key == "max")
                    item->maxDurability = float(number());
                else if (key == "rest")
                    item->timeValue = float(number());
                else if (key == "expire")
                    item->expireTime = int32_t(number());
                else if (key == "raw")
                    item->expireTimeRaw = int32_t(number());
                else if (key == "protect")
                    item->protectTime = int32_t(number());
                else if (key == "level")
                    item->level = uint8_t(number());
                else if (key == "sign")
                    item->signer = text();
                else if (key == "stones")
                    for (uint16_t& stone : item->socketStones)
                        stone = uint16_t(number());
                else if (key == "opened")
                    item->socketCount = uint8_t(number());
                else if (key == "display")
                    item->displayId = uint16_t(number());
                else if (key == "magic")
                    item->magic = uint16_t(number());
                else if (key == "tmagic") {
                    // Takes two numbers, the id and the value. The value's float bits are kept in
                    // an integer field: 1.0 is stored as 0x3F800000, not as 1.
                    item->tMagicId = uint16_t(number());
                    item->tMagicValue = std::bit_cast<uint32_t>(float(number()));
                } else if (key == "randeffid")
                    item->randEffId = uint16_t(number());
                else if (key == "randeffcount")
                    item->randEffCount = uint8_t(number());
                else if (key == "randeff") {
                    // Takes the effect id and then its value, and may be repeated on a line to add
                    // further effects.
                    RandEffEntry entry;
                    entry.effectId = uint16_t(number());
                    entry.value = float(number());
                    item->randEffects.Push(entry);
                    // Keeps the count level with the list. "randeffcount" sets the same field
                    // without touching the list, so a later one on the line overrides what was
                    // counted here.
                    ++item->randEffCount;
                } else if (key == "embed") {
                    // Three numbers in the order kind, value, flag. The separate record count is
                    // raised along with the list.
                    EmbedTimesEntry entry;
                    entry.kind = uint8_t(number());
                    entry.value = uint32_t(number());
                    entry.flag = uint8_t(number());
                    item->embedRecords.Push(entry);
                    ++item->embedRecordCount;
                } else if (key == "location") {
                    // x and y packed into the durability's bits.
                    const uint32_t x = uint16_t(int16_t(number()));
                    // Going through int16_t and then uint16_t allows negative coordinates while
                    // keeping the upper 16 bits clear. Without that, the sign of y would spill
                    // into x's half.
                    const uint32_t y = uint16_t(int16_t(number()));
                    // For x = 1 and y = -1 the bits are 0x0001FFFF. This is the same field that
                    // "cur" and a plain durability use, so whichever key comes later on the line
                    // wins.
                    item->durability = std::bit_cast<float>(x << 16 | y);
                } else if (key == "marked")
                    item->marked = uint8_t(number());
                else
                    return false;
            }
            *StoreSlot(what, slot) = std::move(item);
            return true;
        } else if (what == "category") {
            // category <food|equip|material|quest|card|skill> <slot>...
            const std::string list = text().Text();
            // Picks the model's own array, so the numbers that follow are appended straight to the
            // play state.
            KArray<uint8_t>* slots = list == "food"       ? &play.foodItemSlots
                                     : list == "equip"    ? &play.equipItemSlots
                                     : list == "material" ? &play.materialItemSlots
                                     : list == "quest"    ? &play.questItemSlots
                                     : list == "card"     ? &play.cardItemSlots
                                     : list == "skill"    ? &play.equipSkillItemSlots
                                                          : nullptr;
            if (!slots)
                return false;
            double slot = 0;
            while (in >> slot)
                slots->Push(uint8_t(slot));
            // The loop ends either at the end of the line or at a word that is no number. Reaching
            // the end marks the difference: "3 4" passes, while "3 x" stops at the x and fails.
            return in.eof();
        } else if (what == "lockslots") {
            // lockslots <record id> <position>...: the positions the item blocks.
            ItemInfo* info = GetItemInfo(int32_t(number()));
            double position = 0;
            // The null test comes first, so nothing is read or stored when no "record" line gave
            // the item, and the return below then reports the line as failed.
            while (info && in >> position)
                info->slots_lock.Push(int32_t(position));
            return info && in.eof();
        } else if (what == "filter") {
            filterWords.Push(text());
        } else if (what == "serverfloat") {
            // The index is an enum name on the line, not a number, and is used directly on the
            // backing's array, so it must be below 300.
            const int32_t index = FindEnumValue(text());
            backing.serverFloats[index] = float(number());
        } else if (what == "timebase") {
            backing.timeBase = int32_t(number());
        } else if (what == "region") {
            // region <name> <min x> <min y> <max x> <max y>: one region over
            // the four cells of a small grid.
            KRegionMap& map = play.regionMap;
            MapRegion region;
            region.name = text();
            // Braces evaluate their parts from left to right, which is what makes x come off the
            // line before y. Ordinary function arguments would give no such order.
            region.min = KVector { float(number()), float(number()), 0 };
            region.max = KVector { float(number()), float(number()), 0 };
            // Stored before the cells are built, because they must point at the copy inside the
            // map and not at this local.
            map.regions.Push(region);
            map.cellsX = 2;
            map.cellsY = 2;
            map.cellSize = 100000;
            for (int32_t i = 0; i < 4; ++i) {
                RegionCell cell;
                cell.owner = &map;
                // For i from 0 to 3 the columns are -1, 0, -1, 0 and the rows -1, -1, 0, 0, so the
                // cells are laid down row by row.
                cell.column = i % 2 - 1;
                cell.row = i / 2 - 1;
                cell.regions.Push(&map.regions[0]);
                map.cells.Push(cell);
            }
        } else if (what == "robe" || what == "seerobe") {
            // robe <id> <level> <name> <six stones> [embed tag value flag]... [tail n]
            RobeInfo robe;
            robe.robeId = uint16_t(number());
            robe.level = uint8_t(number());
            robe.name = text();
            // The stones are not optional: the loop takes one number per array element, and the
            // keys start after them. An empty socket still needs its number on the line.
            for (uint16_t& stone : robe.stones)
                stone = uint16_t(number());
            std::string key;
            while (in >> key) {
                if (key == "embed") {
                    EmbedTimesEntry entry;
                    entry.kind = uint8_t(number());
                    entry.value = uint32_t(number());
                    entry.flag = uint8_t(number());
                    robe.embedRecords.Push(entry);
                    // As with an item's embed records, the count is a field of its own and has to
                    // follow the list.
                    ++robe.embedRecordCount;
                } else if (key == "tail") {
                    robe.tailValue = uint16_t(number());
                } else {
                    return false;
                }
            }
            // The player's robes sit behind a pointer and are allocated here, while the viewed
            // robes are a plain member that is assigned over.
            if (what == "robe")
                play.robes = std::make_unique<RobeInfo>(robe);
            else
                play.viewedRobes = robe;
            return true;
        } else if (what == "suit") {
            // suit <id> <member>...
            SuitInfo* suit = NewRecord<SuitInfo>();
            suit->id = int32_t(number());
            double member = 0;
            while (in >> member)
                suit->items.Push(int32_t(member));
            // The suit goes into the map with its member list already filled. A "suiteffect" line
            // finds it there by id, so it has to follow this one.
            SuitMap.setLastWins(suit->id, suit);
            return in.eof();
        } else if (what == "suiteffect") {
            // suiteffect <id> <list> <property> <amount>
            SuitInfo* suit = GetSuitInfo(int32_t(number()));
            // The rest of the line is read before the suit is checked for null. The list number
            // indexes the suit's effects as given and so must name an existing list.
            const int32_t list = int32_t(number());
            PropEffect effect;
            effect.property = int32_t(number());
            effect.amount = float(number());
            if (!suit)
                return false;
            suit->effects[list].Push(effect);
        } else if (what == "golden") {
            // golden <equipment> <result> <item count>x4
            auto* recipe = NewRecord<GoldenInheritanceInfo>();
            recipe->need_equip_guid = int32_t(number());
            recipe->gen_item = int32_t(number());
            // Reads the pairs of item and count in turn. The number of pairs is fixed, so an
            // unused place still needs its two numbers.
            for (int32_t i = 0; i < kGoldenNeededItems; ++i) {
                recipe->need_item[i] = int32_t(number());
                recipe->need_item_num[i] = int32_t(number());
            }
            // Keyed by the equipment that goes in, not by the item that comes out.
            GoldenInheritanceMap.setLastWins(recipe->need_equip_guid, recipe);
        } else if (what == "merit") {
            auto* merits = NewRecord<MeritsLevelInfo>();
            merits->item_guid = int32_t(number());
            merits->meritorious = int32_t(number());
            merits->total_meritorious = int32_t(number());
            MeritsLevelMap.setLastWins(merits->item_guid, merits);
        } else if (what == "enchant") {
            auto* enchant = NewRecord<ItemEnchatInfo>();
            enchant->guid = int32_t(number());
            enchant->name = text();
            enchant->describe = text();
            ItemEnchatSlots.put(enchant->guid, enchant);
        } else {
            // An unknown first word is reported as a failure, so that a misspelt line cannot pass
            // for a set-up that was done.
            return false;
        }
        // Reached by the branches with a fixed number of words; a read that failed on the way
        // shows up here as a failed stream.
        return !in.fail();
    }

    // Gives back the run's findings as a list. The tests compare it with an empty one, so a
    // failure prints the entries themselves.
    Results Cases(const char* file) { return RunScriptCases(h, ScriptCaseFile(file), hooks); }

    // Declared before backing, which binds a reference to it. Members are destroyed in reverse, so
    // the harness also outlives the backing.
    ScriptHarness h { ItemInstScriptRows(), RobeScriptRows(), PetEquipScriptRows(), ItemSetScriptRows() };
    ItemPlayBacking backing { h };
    std::unique_ptr<KUnit> player;
    std::unique_ptr<KUnit> npc;
    // The lambdas capture this, which holds because the hooks are a member of the very fixture
    // they point to.
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};

TEST_F(ItemScriptTest, ItemReaderCasesHold)
{
    EXPECT_EQ(Cases("item_readers.txt"), Results {});
}

TEST_F(ItemScriptTest, ItemServiceCasesHold)
{
    EXPECT_EQ(Cases("item_services.txt"), Results {});
}

TEST_F(ItemScriptTest, RobeCasesHold)
{
    EXPECT_EQ(Cases("robe.txt"), Results {});
}

TEST_F(ItemScriptTest, PetEquipmentCasesHold)
{
    EXPECT_EQ(Cases("pet_equip.txt"), Results {});
}

TEST_F(ItemScriptTest, ItemSetCasesHold)
{
    EXPECT_EQ(Cases("item_set.txt"), Results {});
}

TEST_F(ItemScriptTest, EverySendingRowSendsItsGoldenBody)
{
    // The tables are listed again here and in the test below. One added to the harness has to be
    // added in both places to be held to the same demands.
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("requests.txt"), hooks,
                                { ItemInstScriptRows(), RobeScriptRows(), PetEquipScriptRows(), ItemSetScriptRows() }),
              Results {});
}

TEST_F(ItemScriptTest, EveryRowHasACase)
{
    // Coverage is judged over these files together, the golden requests included, so a new case
    // file counts once it is named here.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("item_readers.txt"), ScriptCaseFile("item_services.txt"),
                                 ScriptCaseFile("robe.txt"), ScriptCaseFile("pet_equip.txt"),
                                 ScriptCaseFile("item_set.txt"), ScriptCaseFile("requests.txt") },
                               { ItemInstScriptRows(), RobeScriptRows(), PetEquipScriptRows(), ItemSetScriptRows() }),
              Results {});
}

TEST(ItemValueFormulas, UpLevelEffectWrapsIn32Bits)
{
    // By the formula below, n = 1 gives 0 + 100, n = 2 gives 1 x 8 + 200 = 208, and n = 0 gives 1
    // x 6 + 0 = 6, so level 0 is not a special case.
    EXPECT_EQ(UpLevelEffect(1), 100);
    EXPECT_EQ(UpLevelEffect(2), 208);
    EXPECT_EQ(UpLevelEffect(0), 6);
    // (n-1)^2 (n+6) + 100n beyond 2^31 wraps as 32-bit arithmetic does.
    const uint32_t n = 70000;
    // The square alone, 69999 x 69999 = 4899860001, is already past 2^32. The expected value is
    // worked out unsigned, where wrapping is defined, and converted to signed at the end.
    EXPECT_EQ(UpLevelEffect(int32_t(n)), int32_t((n - 1) * (n - 1) * (n + 6) + 100 * n));
}

TEST(ItemValueFormulas, EnhancedValuesFollowTheClassSets)
{
    // One call and its two expected results: bag with the bag's set of classes, any with the wider
    // set. In the rows at level 10, text adds the level once more, 151 becoming 161, and a mount
    // outside the bag's set still shows 10. A base of 0 stays 0.
    struct Case {
        float base;
        int32_t level, kind, itemClass;
        bool text;
        int32_t bag, any;
    };
    // Kinds 0, 1 and 2 grow by 1.035, 1.02 and 1.06 per level. In the level 12 row the rate is
    // 0.035 + 2 x 0.002 = 0.039, and 1.039^12 x 100 + 12 is cut to 170. Kind 5 has no rate and
    // gives 0.
    const Case cases[] = {
        { 100, 10, 0, 1, false, 151, 151 }, // trunc(1.035^10 x 100 + 10)
        { 100, 10, 0, 1, true, 161, 161 },
        { 100, 10, 0, 7, false, 0, 151 },   // a mount is no wear class
        { 100, 10, 0, 7, true, 10, 161 },
        { 100, 10, 1, 1, false, 0, 131 },   // kind 1 leaves weapons out
        { 100, 10, 1, 2, false, 131, 131 }, // trunc(1.02^10 x 100 + 10)
        { 100, 10, 2, 9, false, 189, 189 }, // trunc(1.06^10 x 100 + 10)
        { 100, 12, 0, 1, false, 170, 170 }, // k 0.002 past level 10: 1.039^12
        { 0, 10, 0, 1, true, 0, 0 },
        { -50, 10, 0, 1, true, -5, -5 },
        { 100, 10, 5, 1, false, 0, 0 },
    };
    for (const Case& c : cases) {
        // The inputs are streamed after the check, since a failure inside a loop would otherwise
        // not say which row it came from.
        EXPECT_EQ(EnhancedValue(c.base, c.level, c.kind, c.itemClass, c.text, BagEnhanceClasses()), c.bag)
            << c.base << " " << c.level << " " << c.kind << " " << c.itemClass;
        EXPECT_EQ(EnhancedValue(c.base, c.level, c.kind, c.itemClass, c.text, AnyEnhanceClasses()), c.any)
            << c.base << " " << c.level << " " << c.kind << " " << c.itemClass;
    }
    // Follows the 1.035 growth of the rows above, 100 at level 10 giving 151. A third argument of
    // 3 gives 0, and so does the negative base.
    EXPECT_EQ(LevelValue(100, 10, 7), 151);
    EXPECT_EQ(LevelValue(100, 10, 3), 0);
    EXPECT_EQ(LevelValue(-1, 10, 1), 0);
    // A negative exponent yields the reciprocal, 1 / 2^2.
    EXPECT_FLOAT_EQ(PowIntF(2.0f, -2), 0.25f);
}

TEST(ItemValueFormulas, PurpleStonesDoubleForWeapons)
{
    const int32_t bow = FindEnumValue("ISC_Bow");
    const int32_t armour = FindEnumValue("ISC_LightArmor");
    // The expected values fit level / 10 - 4 cut toward zero: 75 gives 7 - 4 = 3, doubled to 6 for
    // the bow, 20 gives 2 - 4 = -2, and -25 gives -2 - 4 = -6. Low levels are not raised to zero,
    // so a caller has to expect a negative count.
    EXPECT_EQ(PurpleStonesNeeded(bow, 75), 6);
    EXPECT_EQ(PurpleStonesNeeded(armour, 75), 3);
    EXPECT_EQ(PurpleStonesNeeded(armour, 20), -2);
    EXPECT_EQ(PurpleStonesNeeded(armour, -25), -6);
}

TEST(ItemValueFormulas, SecondsSplitIntoHoursMinutesAndSeconds)
{
    // 3725 is 1 x 3600 + 2 x 60 + 5.
    const TimeSplit split = SplitSeconds(3725);
    EXPECT_EQ(split.hours, 1);
    EXPECT_EQ(split.minutes, 2);
    EXPECT_EQ(split.seconds, 5);
    // Integer division cuts toward zero, so a negative time carries its sign in each part: -3725
    // leaves -1 hour, then -125 seconds, which is -2 minutes and -5.
    const TimeSplit before = SplitSeconds(-3725);
    EXPECT_EQ(before.hours, -1);
    EXPECT_EQ(before.minutes, -2);
    EXPECT_EQ(before.seconds, -5);
}

// A copy owns its text and lists: freeing the source first leaves it whole.
TEST(ItemInstanceCopy, KeepsEverythingAfterTheSourceIsFreed)
{
    // Held by pointer so that it can be destroyed in the middle of the test, before the copies are
    // read.
    auto source = std::make_unique<ItemInstance>();
    source->signer = KString("engraved by someone");
    source->socketStones[0] = 5;
    // Stones at both index 0 and index 5, so a copy that stops after the first elements is
    // noticed.
    source->socketStones[5] = 7;
    source->embedRecords.Push(EmbedTimesEntry { 1, 2, 3 });
    source->embedRecordCount = 1;
    source->randEffects.Push(RandEffEntry { 9, 1.5f });
    source->randEffCount = 1;
    source->marked = 1;
    ItemInstance constructed(*source);
    ItemInstance assigned;
    // The target already holds an entry. Assignment has to replace it: an append would give a
    // count of 2, and a skipped list would leave effect 1 in place of 9.
    assigned.randEffects.Push(RandEffEntry { 1, 1 });
    assigned = *source;
    source.reset();
    // Runs the same checks on both copies, as the copy constructor and the assignment operator are
    // separate paths.
    for (const ItemInstance* copy : { &constructed, &assigned }) {
        EXPECT_STREQ(copy->signer.Text(), "engraved by someone");
        EXPECT_EQ(copy->socketStones[0], 5);
        EXPECT_EQ(copy->socketStones[5], 7);
        // An ASSERT and not an EXPECT, because the next line indexes the list and must not run
        // when it is empty.
        ASSERT_EQ(copy->embedRecords.Count(), 1);
        EXPECT_EQ(copy->embedRecords[0].value, 2u);
        ASSERT_EQ(copy->randEffects.Count(), 1);
        EXPECT_EQ(copy->randEffects[0].effectId, 9);
        EXPECT_EQ(copy->marked, 1);
    }
}

} // namespace item_script_cases
