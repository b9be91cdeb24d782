#pragma once
// The play state with units and a small item table: the kinds of item the
// item queries, requests and slot messages tell apart, placed by id. Items
// are put into the slots by the test (PlaceItem) or arrive in bodies
// written with the loopback server's writer (ItemWireTesting.h).

#include "ItemTable.h"
#include "ItemWireTesting.h"
#include "UnitViewTesting.h"

#include <memory>

// The test table's items.
namespace test_item {
// A sword: weapon, worn at position 5, bound when equipped, durable.
constexpr uint16_t kSword = 100;
// A potion: food, stacks to 20.
constexpr uint16_t kPotion = 200;
// Ore: material, stacks to 20.
constexpr uint16_t kOre = 300;
// A bag of 12 slots, and one of 20.
constexpr uint16_t kBag12 = 400;
constexpr uint16_t kBag20 = 401;
// A card that carries a card (int_para 1), and one that does not.
constexpr uint16_t kCard = 500;
constexpr uint16_t kBlankCard = 501;
// A quest item and an equipment skill book.
constexpr uint16_t kQuestItem = 600;
constexpr uint16_t kSkillBook = 700;
// Armour worn at position 1 that blocks positions 2 and 3 while worn.
constexpr uint16_t kRobe = 800;
// A ring worn at position 2, and a gown for the second sex worn at 4.
constexpr uint16_t kRing = 810;
constexpr uint16_t kGown = 820;
// An id without a record.
constexpr uint16_t kUnknown = 999;
} // namespace test_item

// A record of the item table, otherwise zero, that stacks to 1.
inline ItemInfo& PutItemInfo(int32_t guid, int32_t subclass)
{
    ItemInfo* info = NewRecord<ItemInfo>();
    info->guid = guid;
    info->subclass = subclass;
    info->stack_max = 1;
    ItemInfoSlots.put(guid, info);
    return *info;
}

inline void PutTestItemTable()
{
    using namespace test_item;
    ItemInfoSlots.clearAndFree();
    ItemInfoSlots.prepare();
    ItemInfo& sword = PutItemInfo(kSword, 65536);
    sword.slots.Push(5);
    sword.binding_type = 3;
    PutItemInfo(kPotion, 589824).stack_max = 20;
    PutItemInfo(kOre, 393216).stack_max = 20;
    PutItemInfo(kBag12, 196608).capacity = 12;
    PutItemInfo(kBag20, 196608).capacity = 20;
    PutItemInfo(kCard, 589829).int_para = 1;
    PutItemInfo(kBlankCard, 589829);
    PutItemInfo(kQuestItem, 720898);
    PutItemInfo(kSkillBook, 720935);
    ItemInfo& robe = PutItemInfo(kRobe, 131072);
    robe.slots.Push(1);
    robe.slots_lock.Push(2);
    robe.slots_lock.Push(3);
    PutItemInfo(kRing, 262144).slots.Push(2);
    ItemInfo& gown = PutItemInfo(kGown, 131073);
    gown.slots.Push(4);
    gown.need_sex = 2;
}

// A new record of the item in a slot of the slot array, in place of what
// was there.
template <size_t N>
ItemInstance& PlaceRecord(OwnedItem (&slots)[N], int32_t slot, uint16_t itemId, uint8_t count = 1)
{
    auto item = std::make_unique<ItemInstance>();
    item->slot = uint8_t(slot);
    item->itemId = itemId;
    item->count = count;
    item->instId = 1000u + uint32_t(slot);
    ItemInstance& placed = *item;
    slots[slot] = std::move(item);
    return placed;
}
inline ItemInstance& PlaceItem(InGameState& play, int32_t slot, uint16_t itemId, uint8_t count = 1)
{
    return PlaceRecord(play.itemSlots, slot, itemId, count);
}

// A body of the id carrying one item.
inline loopback::Bytes OneItemBody(uint16_t id, const WireItem& item)
{
    loopback::BodyWriter body(id);
    WriteItem(body, item);
    return body;
}

// The unit id of the NPC the item tests talk to.
constexpr uint32_t kNpcId = 30;

// In dialogue with an NPC in view offering the service of the function bit.
inline void TalkTo(InGameState& play, int32_t functionBit)
{
    PlayServices& services = CurrentPlayServices();
    KUnit* npc = services.FindUnit(kNpcId);
    if (!npc) {
        npc = services.SpawnUnit(kNpcId, 10, 10, 10, 0, 0);
        npc->SetInt(IEntry, 500);
        npc->SetFloat(FHP, 100);
    }
    npc->SetInt(INPCFlags0 + functionBit / 32, npc->GetInt(INPCFlags0 + functionBit / 32) | 1 << (functionBit % 32));
    play.dialogNpcId = kNpcId;
}

class ItemFixture : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        PutTestItemTable();
    }
    void TearDown() override
    {
        ItemInfoSlots.clearAndFree();
        UnitViewFixture::TearDown();
    }
};
