// ItemInst: the item in one of the player's 250 item slots (its values and
// the values derived from it), the six category lists of the bags, what the
// item services cost, the service requests (through the play state, which
// checks and refuses them itself) and the special-use items' own requests.
#include "ItemScriptApi.h"
#include "ItemScriptKit.h"

#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "RequestKit.h"

using namespace item_script;

namespace {

using Bag = ItemReaders<BagStore>;

InGameState& ItemPlay()
{
    return GetInGameState();
}

// Equipment occupies the first item slots, 0 to 25, and only these are asked about a lock.
constexpr int32_t kEquipmentPositions = 26;

bool HasItem(int32_t slot)
{
    return StoreItem<BagStore>(slot) != nullptr;
}

// Stricter than HasItem: the slot must hold an item and that item must also have a record.
// Requests that depend on class, level or subclass need this form.
bool HasItemRecord(int32_t slot)
{
    return RecordOf(StoreItem<BagStore>(slot)) != nullptr;
}

// The record of the item in the slot when its subclass is one of the named.
template <class... Names>
const ItemInfo* RecordOfKind(int32_t slot, const Names*... names)
{
    const ItemInfo* info = RecordOf(StoreItem<BagStore>(slot));
    // The fold compares the subclass with the names from left to right and stops at the first
    // match. An empty slot, an item without a record and an item of another subclass all give
    // null, so callers need one test for the three.
    if (!info || !((info->subclass == FindEnumValue(names)) || ...))
        return nullptr;
    return info;
}

/// \name Single values
int IsLockedBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    // A slot outside the equipment gives no result, which is different from false: slot 25 is
    // answered, slot 26 is not.
    if (slot < 0 || slot >= kEquipmentPositions)
        return 0;
    return c.ret(ItemPlay().IsItemLocked(slot));
}

// The store of the equipment protection rows: the fashion bank for any
// store but 0, else the item slots.
ItemInstance* ProtectedItem(int32_t store, int32_t slot)
{
    return store != 0 ? StoreItem<ArmoireStore>(slot) : StoreItem<BagStore>(slot);
}

int GetEquitProtect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = ProtectedItem(c.i(1), c.i(2));
    return item ? c.ret(item->protectTime) : 0;
}

int SetEquitProtect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Changes only the local item, with no request sent and no range put on the value. The
    // requests that ask for protection or its removal are built by Protection. An empty slot is
    // passed over silently.
    if (ItemInstance* item = ProtectedItem(c.i(1), c.i(2)))
        item->protectTime = c.i(3);
    return 0;
}

int SetRef(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    ItemInstance* item = StoreItem<BagStore>(slot);
    // Without an item neither the flag nor the code is touched, so a begin or end code is never
    // raised for an empty slot.
    if (!item)
        return 0;
    const bool on = c.b(2);
    // Written before the code is raised, so the item already carries its new state by then.
    // Repeating the same call raises the same code again.
    item->marked = on ? 1 : 0;
    return c.refuse(on ? CLGE_ItemBeginRef : CLGE_ItemEndRef, slot);
}

// The server time base read unsigned: a time before it wraps forward.
int GetDeltaTime(ScriptCall& c)
{
    const float time = c.f(1);
    if (!c.need(Need::Guard))
        return 0;
    // The cast makes a base with its top bit set count as a large positive number, where
    // SignedDeltaTime takes it as negative. Keep the two apart: below 2147483648 they agree, above
    // it they do not.
    const double base = double(uint32_t(CurrentPlayServices().ServerTimeBase()));
    const TimeSplit split = SplitSeconds(TruncI32(double(time) - base));
    return c.ret(split.hours, split.minutes, split.seconds);
}

/// \name Category lists
template <KArray<uint8_t> ItemModel::*List>
const KArray<uint8_t>& CategoryList()
{
    // A function and not a reference, so the list is fetched from the play state on each script
    // call and can serve as a template argument below.
    return ItemPlay().*List;
}

struct SlotNumber {
    // Widens the stored byte to the number handed to the script. A byte is wide enough, as the
    // item slots end at 249.
    static int32_t Get(const uint8_t& slot) { return slot; }
};

// Pairs the length of one category list with a reader of its entries. The argument of slot is a
// position in the list and the result is an item slot, so a script takes the number first and then
// walks the positions.
template <KArray<uint8_t> ItemModel::*List>
struct Category {
    static constexpr lua_CFunction num = Count<Guarded, CategoryList<List>>;
    static constexpr lua_CFunction slot = Read<Guarded, ListAt<CategoryList<List>, Arg<1>>, SlotNumber>;
};
using Food = Category<&ItemModel::foodItemSlots>;
using Equip = Category<&ItemModel::equipItemSlots>;
using Material = Category<&ItemModel::materialItemSlots>;
using Quest = Category<&ItemModel::questItemSlots>;
using Card = Category<&ItemModel::cardItemSlots>;
using EquipSkill = Category<&ItemModel::equipSkillItemSlots>;

/// \name Fees
// The fee of the item in the slot of argument 1.
template <int32_t (InGameState::*Fee)(int32_t) const>
int ItemFee(ScriptCall& c)
{
    // The item test keeps the fee functions from being asked about an empty slot; the script then
    // gets no result instead of a fee of 0.
    if (!c.need(Need::Guard) || !HasItem(c.i(1)))
        return 0;
    return c.ret((ItemPlay().*Fee)(c.i(1)));
}

// The same with a second argument passed on.
template <int32_t (InGameState::*Fee)(int32_t, int32_t) const>
int ItemFeeWith(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !HasItem(c.i(1)))
        return 0;
    // Only the first argument is known to name an item. The second goes on as given, so its range
    // is left to the fee function.
    return c.ret((ItemPlay().*Fee)(c.i(1), c.i(2)));
}

// Both arguments slots, neither tested for an item.
template <int32_t (InGameState::*Fee)(int32_t, int32_t) const>
int TwoSlotFee(ScriptCall& c)
{
    const int32_t a = c.i(1);
    const int32_t b = c.i(2);
    // Both numbers need only lie within the item slots. Two empty slots still reach the fee
    // function, while 250 or -1 in either place gives no result.
    if (!c.need(Need::Guard) || !InStore<BagStore>(a) || !InStore<BagStore>(b))
        return 0;
    return c.ret((ItemPlay().*Fee)(a, b));
}

int GetPIFee(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The argument is cut to a byte and not tested as a slot, so 256 asks for the same fee as 0.
    return c.ret(ItemPlay().GetItemPIFee(Low8(c.i(1))));
}

int GetEAIFee(ScriptCall& c)
{
    const int32_t slot = c.i(1);
    // The slot is tested for range only and may be empty; the second argument is passed on
    // untested.
    if (!c.need(Need::Guard) || !InStore<BagStore>(slot))
        return 0;
    return c.ret(ItemPlay().GetItemEAIFee(slot, c.i(2)));
}

/// \name Requests through the play state
// Items in the slots of arguments 1 and 2.
template <void (InGameState::*Op)(int32_t, int32_t, int32_t)>
int WithTwoItems(ScriptCall& c)
{
    // The third argument is not tested, as its meaning depends on the operation given as Op. A
    // call stopped here is silent: the script gets neither a result nor a code.
    if (!c.need(Need::Guard) || !HasItem(c.i(1)) || !HasItem(c.i(2)))
        return 0;
    (ItemPlay().*Op)(c.i(1), c.i(2), c.i(3));
    return 0;
}

// Op is auto because the operations differ in their number of parameters, and Arity has to match
// it. The branches are chosen with if constexpr so that the calls with the wrong number of
// arguments are discarded and not compiled. Any Arity other than 1 or 2 means three arguments.
template <auto Op, int32_t Arity>
int WithItem(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !HasItem(c.i(1)))
        return 0;
    if constexpr (Arity == 1)
        (ItemPlay().*Op)(c.i(1));
    else if constexpr (Arity == 2)
        (ItemPlay().*Op)(c.i(1), c.i(2));
    else
        (ItemPlay().*Op)(c.i(1), c.i(2), c.i(3));
    return 0;
}

int Treasured(ScriptCall& c)
{
    const int32_t a = c.i(1), b = c.i(2), cSlot = c.i(3), d = c.i(4);
    if (!c.need(Need::Guard))
        return 0;
    const ItemInfo* first = RecordOf(StoreItem<BagStore>(a));
    const ItemInfo* second = RecordOf(StoreItem<BagStore>(b));
    // The first three slots must hold items with records. The fourth is left out here because it
    // is needed in just one case, tested next.
    if (!first || !second || !HasItemRecord(cSlot))
        return 0;
    const int32_t itemClass = ItemClassOf(*first);
    // For classes 1 and 2 a first item of lower level than the second needs an item in the fourth
    // slot as well. Levels 40 and 50 end here if that slot is empty; levels 50 and 50 go on
    // without it. The fourth number is passed on either way.
    if ((itemClass == 1 || itemClass == 2) && first->level < second->level && !HasItemRecord(d))
        return 0;
    ItemPlay().RequestItemTreasured(a, b, cSlot, d);
    return 0;
}

int TreasuredCancel(ScriptCall& c)
{
    // Asks for records and not merely items, the same condition Treasured puts on its first slots.
    if (!c.need(Need::Guard) || !HasItemRecord(c.i(1)) || !HasItemRecord(c.i(2)))
        return 0;
    ItemPlay().RequestItemTreasuredCancel(c.i(1), c.i(2));
    return 0;
}

int Inherited(ScriptCall& c)
{
    // Three items are required, while the fourth argument is passed on untested.
    if (!c.need(Need::Guard) || !HasItem(c.i(1)) || !HasItem(c.i(2)) || !HasItem(c.i(3)))
        return 0;
    ItemPlay().RequestItemInherited(c.i(1), c.i(2), c.i(3), c.i(4));
    return 0;
}

int SpiritEquip(ScriptCall& c)
{
    // The two slots are held to different rules: the first may be empty but must be in range, the
    // second must hold an item.
    if (!c.need(Need::Guard) || !InStore<BagStore>(c.i(1)) || !HasItem(c.i(2)))
        return 0;
    ItemPlay().RequestItemSpiritEquip(c.i(1), c.i(2), c.i(3));
    return 0;
}

int UnBind(ScriptCall& c)
{
    // The second slot must hold an item of the unbinding subclass, which also rules out an empty
    // slot, so it needs no HasItem of its own.
    if (!c.need(Need::Guard) || !HasItem(c.i(1)) || !RecordOfKind(c.i(2), "ISC_Unbinding"))
        return 0;
    ItemPlay().RequestItemUnBind(c.i(1), c.i(2));
    return 0;
}

// The forbidden-word test comes before any slot is looked at.
int ItemSign(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    KString text = c.s(3);
    // A sign with a forbidden word is turned down as a whole with a code, unlike Broadcast, which
    // sends the text masked.
    if (FilterForbiddenWords(text))
        return c.refuse(CLGE_ItemSignForbidChar);
    if (!HasItem(c.i(1)) || !HasItem(c.i(2)))
        return 0;
    ItemPlay().RequestItemSign(c.i(1), c.i(2), text.Text());
    return 0;
}

/// \name Requests built here
int AcceptQuest(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    const ItemInfo* info = RecordOf(StoreItem<BagStore>(slot));
    // Two ways to qualify: the quest subclass, or any other subclass whose record names a quest.
    // An ordinary item with a quest value of 0 ends here.
    if (!info || (info->subclass != FindEnumValue("ISC_Quest") && info->quest == 0))
        return 0;
    Request(945).u8(slot).send();
    return 0;
}

int SetMoney(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !ItemPlay().playerUnit)
        return 0;
    const int32_t slot = c.i(1);
    const int32_t amount = c.i(2);
    // The amount is widened to 64 bits for the comparison with the player's money. With 500 in
    // hand, 1 to 500 pass while 0, -1 and 501 end here. Since the amount is positive by then,
    // writing it as unsigned keeps its value.
    if (!RecordOfKind(slot, "ISC_Money") || amount <= 0 || int64_t(amount) > ItemPlay().GetMoney())
        return 0;
    Request(949).u8(slot).u32(amount).send();
    return 0;
}

int SetCredit(ScriptCall& c)
{
    // The budget is asked for before the item is looked at, so a call that fails a later test may
    // already have used it. AItem.swap does this the other way round.
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KUnit* player = ItemPlay().playerUnit;
    const int32_t slot = c.i(1);
    const int32_t amount = c.i(2);
    // The test of player has to stay first, because the last term reads the remaining credit
    // through it and is skipped once an earlier term is true.
    if (!player || !RecordOfKind(slot, "ISC_Credit") || amount > player->GetInt(IRemainCredit))
        return 0;
    Request(695).u8(slot).u32(amount).send();
    return 0;
}

int GetCredit(ScriptCall& c)
{
    // Only the slot is sent and no amount, so the credit taken out is not chosen here.
    if (!c.need(Need::Budget, Need::Guard) || !RecordOfKind(c.i(1), "ISC_Credit"))
        return 0;
    Request(931).u8(c.i(1)).send();
    return 0;
}

// A broadcast through an item of the channel's subclasses; forbidden words
// go out masked.
template <uint16_t Id, class... Names>
int Broadcast(ScriptCall& c, const Names*... names)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    KString text = c.s(2);
    // An empty text ends the call before the filter runs. The names decide the channel: the item
    // must belong to one of the subclasses given by the caller.
    if (!HasItem(slot) || text.IsEmpty() || !RecordOfKind(slot, names...))
        return 0;
    // The result is ignored on purpose of the masking: the filter changes text in place, and the
    // changed text is what the next line sends.
    FilterForbiddenWords(text);
    Request(Id).u8(slot).str(text).send();
    return 0;
}

int WorldMsg(ScriptCall& c)
{
    // Either of the two subclasses serves for this channel, and both send the same message number.
    return Broadcast<1156>(c, "ISC_BroardCast", "ISC_BroardCastRemain");
}

int RumourMsg(ScriptCall& c)
{
    return Broadcast<772>(c, "ISC_Rumout");
}

// Protecting and unprotecting differ only in the message number, so one body serves both rows. The
// item must exist in the store that ProtectedItem picks, and its protectTime is left unchanged
// here.
template <uint16_t Id>
int Protection(ScriptCall& c)
{
    const int32_t store = c.i(1);
    const int32_t slot = c.i(2);
    if (!c.need(Need::Guard) || !ProtectedItem(store, slot))
        return 0;
    Request(Id).u8(store).u8(slot).send();
    return 0;
}

int ChangeGolden(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !HasItemRecord(c.i(1)))
        return 0;
    const uint32_t npc = ServiceNpcId(ItemPlay(), NPCGoldInherit);
    // The NPC is required, with no carried item to stand in for it as the fashion bank allows.
    if (npc == 0)
        return 0;
    // The slot is written as 16 bits here, where the other requests of this table use 8. The width
    // is part of the message layout, so it must not be made uniform.
    Request(98).u32(npc).u16(c.i(1)).send();
    return 0;
}

/// \name Value formulas
int GetUpLevelEff(ScriptCall& c)
{
    // Works from its argument alone and asks for neither guard nor budget.
    return c.ret(float(UpLevelEffect(c.i(1))));
}

int GetCoEffect(ScriptCall& c)
{
    // Uses the bags' class tests for both kinds unchanged; the guild store and the fashion bank
    // replace the first of them.
    return CoEffectOf(c, BagEnhanceClasses());
}

int GetLvlEffect(ScriptCall& c)
{
    const float base = c.f(1);
    const int32_t level = c.i(2);
    const int32_t itemId = c.i(3);
    if (!c.need(Need::Guard))
        return 0;
    // The third argument is an item id and not a slot, so the value can be worked out for an item
    // the player does not have. Its class takes part in the formula.
    const ItemInfo* info = GetItemInfo(itemId);
    // An unknown item id gives the number 0, whereas a failed guard gives no result.
    return c.ret(info ? LevelValue(base, level, ItemClassOf(*info)) : int32_t(0));
}

} // namespace

ScriptModule ItemInstScriptRows()
{
    // Static for the same reason as any table handed out of its function: the rows must outlive
    // the call. GItemInst.isLocked stands here because it shares its body with ItemInst.isLocked,
    // so its argument is a player equipment slot and not a guild store slot. Enchant and Decompose
    // have no body, as Send builds the whole request from the arguments.
    static const ScriptRow rows[] = {
        { "ItemInst.isEmpty", Bag::isEmpty },
        { "ItemInst.getNum", Bag::getNum },
        { "ItemInst.isBinding", Bag::isBinding },
        { "ItemInst.getCur", Bag::getCur },
        { "ItemInst.getMax", Bag::getMax },
        { "ItemInst.getRTime", Bag::getRTime },
        { "ItemInst.getLvl", Bag::getLvl },
        { "ItemInst.getSocketCurNum", Bag::getSocketCurNum },
        { "ItemInst.getSocketMaxNum", Bag::getSocketMaxNum },
        { "ItemInst.getSGuid", Bag::getSGuid },
        { "ItemInst.getDisplayID", Bag::getDisplayID },
        { "ItemInst.getSign", Bag::getSign },
        { "ItemInst.getRandEffID", Bag::getRandEffID },
        { "ItemInst.getRandEffNum", Bag::getRandEffNum },
        { "ItemInst.getRandEffInfo", Bag::getRandEffInfo },
        { "ItemInst.getETInfo", Bag::getETInfo },
        { "ItemInst.getEmbedTimesNum", Bag::getEmbedTimesNum },
        { "ItemInst.getMagic", Bag::getMagic },
        { "ItemInst.getTMagic", Bag::getTMagic },
        { "ItemInst.getQualityLvl", Bag::getQualityLvl },
        { "ItemInst.getNStoneNum", Bag::getNStoneNum },
        { "ItemInst.getNeedBorerNum", Bag::getNeedBorerNum },
        { "ItemInst.getOpenSocketRate", Bag::getOpenSocketRate },
        { "ItemInst.getLocation", Bag::getLocation },
        { "ItemInst.isLocked", Body<IsLockedBody> },
        { "GItemInst.isLocked", Body<IsLockedBody> },
        { "ItemInst.getRef", Bag::getRef },
        { "ItemInst.getEquitProtect", Body<GetEquitProtect> },
        { "ItemInst.getDeltaTime", Body<GetDeltaTime> },

        { "ItemInst.setRef", Body<SetRef> },
        { "ItemInst.setEquitProtect", Body<SetEquitProtect> },

        { "ItemInst.getFoodItemNum", Food::num },
        { "ItemInst.getEquipItemNum", Equip::num },
        { "ItemInst.getMaterialItemNum", Material::num },
        { "ItemInst.getQuestItemNum", Quest::num },
        { "ItemInst.getCardItemNum", Card::num },
        { "ItemInst.getEquipSkillItemNum", EquipSkill::num },
        { "ItemInst.getFoodItemSlot", Food::slot },
        { "ItemInst.getEquipItemSlot", Equip::slot },
        { "ItemInst.getMaterialItemSlot", Material::slot },
        { "ItemInst.getQuestItemSlot", Quest::slot },
        { "ItemInst.getCardItemSlot", Card::slot },
        { "ItemInst.getEquipSkillItemSlot", EquipSkill::slot },

        { "ItemInst.getLFee", Body<ItemFee<&InGameState::GetItemLFee>> },
        { "ItemInst.getEFee", Body<TwoSlotFee<&InGameState::GetItemEFee>> },
        { "ItemInst.getREFee", Body<TwoSlotFee<&InGameState::GetItemREFee>> },
        { "ItemInst.getSFee", Body<ItemFee<&InGameState::GetItemSFee>> },
        { "ItemInst.getBFee", Body<ItemFee<&InGameState::GetItemBFee>> },
        { "ItemInst.getTFee", Body<ItemFee<&InGameState::GetItemTFee>> },
        { "ItemInst.getSEFee", Body<ItemFeeWith<&InGameState::GetItemSEFee>> },
        { "ItemInst.getPIFee", Body<GetPIFee> },
        { "ItemInst.getIdentifyFee", Body<ItemFee<&InGameState::GetItemIdentifyFee>> },
        { "ItemInst.getUnBindFee", Body<ItemFee<&InGameState::GetItemUnBindFee>> },
        { "ItemInst.getPetEquipQUpFee", Body<ItemFee<&InGameState::GetPetEquipQUpFee>> },
        { "ItemInst.getEAIFee", Body<GetEAIFee> },

        { "ItemInst.upLvl", Body<WithTwoItems<&InGameState::RequestItemUpLevel>> },
        { "ItemInst.embed", Body<WithTwoItems<&InGameState::RequestItemEmbed>> },
        { "ItemInst.evulse", Body<WithItem<&InGameState::RequestItemEvulse, 1>> },
        { "ItemInst.evulseOne", Body<WithItem<&InGameState::RequestItemEvulseOne, 3>> },
        { "ItemInst.openSocket", Body<WithItem<&InGameState::RequestItemOpenSocket, 2>> },
        { "ItemInst.openSocketEX", Body<WithItem<&InGameState::RequestItemOpenSocketEx, 2>> },
        { "ItemInst.treasured", Body<Treasured> },
        { "ItemInst.treasuredCancel", Body<TreasuredCancel> },
        { "ItemInst.inherited", Body<Inherited> },
        { "ItemInst.spiritEquip", Body<SpiritEquip> },
        { "ItemInst.identify", Body<WithItem<&InGameState::RequestItemIdentify, 2>> },
        { "ItemInst.unBind", Body<UnBind> },
        { "ItemInst.sign", Body<ItemSign> },
        { "ItemInst.upPetEquipQ", Body<WithItem<&InGameState::RequestPetEquipQualityUp, 1>> },
        { "ItemInst.activeEmbedStone", Body<WithTwoItems<&InGameState::RequestActiveEmbedStone>> },

        { "ItemInst.acceptQuest", Body<AcceptQuest> },
        { "ItemInst.setMoney", Body<SetMoney> },
        { "ItemInst.setCredit", Body<SetCredit> },
        { "ItemInst.getCredit", Body<GetCredit> },
        { "ItemInst.worldMsg", Body<WorldMsg> },
        { "ItemInst.rumourMsg", Body<RumourMsg> },
        { "ItemInst.ProtectEquip", Body<Protection<980>> },
        { "ItemInst.UnprotectEquip", Body<Protection<534>> },
        { "ItemInst.Enchant", Send<Steps<Budget, Guard>, 630, script_rows::U8<Arg<1>>, script_rows::U8<Arg<2>>> },
        { "ItemInst.Decompose", Send<Steps<Budget, Guard>, 1082, script_rows::U8<Arg<1>>> },
        { "ItemInst.changeGolden", Body<ChangeGolden> },

        { "ItemInst.getUpLevelEff", Body<GetUpLevelEff> },
        { "ItemInst.getCoEffect", Body<GetCoEffect> },
        { "ItemInst.getLvlEffect", Body<GetLvlEffect> },
    };
    return rows;
}
