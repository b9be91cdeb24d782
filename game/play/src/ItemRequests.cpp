// The requests that move, use, buy, sell, split, delete and buy back items,
// and the dismantling list.

#include "RequestKit.h"

#include "EnumNameTable.h"
#include "FormulaTable.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "SkillTable.h"
#include "SkillUse.h"

namespace {

// CLGE_ItemSwapFailed's reasons.
enum SwapRefusal : int32_t {
    // This reason and kSwapBagIntoEquipment share the value 1, so the number in the event does not
    // tell the two apart.
    kSwapFromEmpty = 1,
    kSwapBagIntoEquipment = 1,
    kSwapBagNotEmpty = 2,
    kSwapBagIntoItself = 3,
    kSwapNotABag = 4,
    kSwapBagTooSmall = 5,
    kSwapLevelTooLow = 6,
    kSwapBroken = 11,
};

// Compared with the upper 16 bits of a subclass.
constexpr int32_t kWeaponClass = 1;
constexpr int32_t kArmorClass = 2;
// CR_ErrorOnPropGreaterThanCheck on the player's level (unit property 2).
constexpr int32_t kLevelCheckCode = 32;

// The subclasses the item requests tell apart, from the enum registry.
struct RequestSubclasses {
    int32_t localUse { FindEnumValue("ISC_LocalUse") };
    int32_t formula { FindEnumValue("ISC_Formula") };
    int32_t quest { FindEnumValue("ISC_Quest") };
    int32_t bank { FindEnumValue("ISC_Bank") };
    int32_t tradeGoods { FindEnumValue("ISC_TradeGoods") };
};

// The names are looked up once, on the first call, so the enum registry has to be filled by then;
// later changes to it are not seen.
const RequestSubclasses& Subclasses()
{
    static const RequestSubclasses subclasses;
    return subclasses;
}

const ItemInfo* RequestedItemInfo(const ItemInstance* item)
{
    return item ? GetItemInfo(item->itemId) : nullptr;
}

bool IsMarked(const ItemInstance* item)
{
    return item && item->marked;
}

// An empty slot or an item without a record counts as capacity 0.
int32_t CapacityOf(const InGameState& play, int32_t slot)
{
    const ItemInfo* info = RequestedItemInfo(play.ItemAt(slot));
    return info ? info->capacity : 0;
}

// A slot beyond the usable bank is reached only by a VIP or from an NPC
// dialogue; otherwise the request is refused without a word.
bool MayReachBank(const InGameState& play, const KUnit& player, int32_t from, int32_t to)
{
    // One past the last bank slot the player has opened; both ends of the move must lie below it
    // to pass without the VIP or dialogue test.
    const int32_t bankEnd = kFirstBankSlot + player.GetInt(IBankCapacity);
    if (from < bankEnd && to < bankEnd)
        return true;
    return player.GetInt(IVIPLvl) >= 1 || play.dialogNpcId != 0;
}

// A VIP reaches the bank from anywhere: the move then names no NPC.
uint32_t BankMoveNpcId(const InGameState& play, const KUnit& player, int32_t from, int32_t to)
{
    const bool bank = from >= kFirstBankSlot || to >= kFirstBankSlot;
    // A VIP's move that touches no bank slot still carries the NPC of the current dialogue.
    return bank && player.GetInt(IVIPLvl) >= 1 ? 0u : play.dialogNpcId;
}

bool SendSwap(const InGameState& play, const KUnit& player, int32_t from, int32_t to)
{
    return SendFields(1158, U32 { BankMoveNpcId(play, player, from, to) }, U8 { from }, U8 { to });
}

bool RefuseSwap(int32_t from, int32_t reason)
{
    return Refuse(CLGE_ItemSwapFailed, from, reason);
}

// count x value against what the player holds.
bool Below(int64_t held, int32_t count, int32_t value)
{
    // Widened before multiplying: 60000 x 50000 is 3,000,000,000, beyond 32 bits. Holding exactly
    // the amount is enough.
    return held < int64_t(count) * value;
}

// What count of the item fetches or costs at the shop: count x sell_price
// per price_unit pieces. A price_unit of 0 prices per piece.
int64_t ShopPrice(const ItemInfo& info, int32_t count)
{
    const int64_t unit = info.price_unit > 0 ? info.price_unit : 1;
    // Multiplies before dividing to keep small amounts: 50 pieces at 3 per 100 give 150 / 100 = 1,
    // where dividing first would give 0. The rest is cut off, so 30 pieces fetch 0.
    return int64_t(count) * info.sell_price / unit;
}

// The first refusal of a purchase at the shop, raised; true when none.
bool MayBuyAtShop(const InGameState& play, const KUnit& player, const ItemInfo& info, uint16_t itemId,
                  int32_t count)
{
    // Each check returns at once, so the order decides which single refusal the player sees when
    // several apply.
    if (Below(play.GetMoney(), count, info.buy_price))
        return Refuse(CLGE_MoneyNotEnough);
    if (Below(player.GetInt(IGuildMoney), count, info.buy_gc))
        return Refuse(CLGE_GuildCtbNotEnough);
    if (player.GetInt(IGuildReputations) < info.gc_reputations)
        return Refuse(CLGE_GuildReputationNotEnough);
    // An index outside the building list means no building is asked for; the range test also has
    // to come before the array is read.
    const int32_t building = info.need_technology_guid;
    if (building >= 0 && building < kGuildBuildingCount
        && play.myGuild.buildingLevels[building] < info.need_technology_level)
        return Refuse(CLGE_GuildBuildingLvl, building, info.need_technology_level);
    if (info.reputation > 0) {
        const int32_t entry = findIndex(play.reputations,
                                        [&](const ReputationEntry& held) { return held.zoneId == info.zone_id; });
        if (entry >= 0 && int64_t(play.reputations[entry].value) < info.reputation)
            return Refuse(CLGE_ItemBuyingReputaionNotEnough, info.zone_id, info.reputation);
    }
    if (info.prof_contribute > 0 && Below(player.GetInt(IProfContribute), count, info.prof_contribute))
        return Refuse(CLGE_NotEnough, int32_t(IProfContribute), count * info.prof_contribute);
    if (info.need_errantry > 0 && Below(player.GetInt(IErrantry), count, info.need_errantry))
        return Refuse(CLGE_NotEnough, int32_t(IErrantry), count * info.need_errantry);
    // Needs room for count x price_unit pieces: a count of 3 with a price_unit of 20 asks for 60.
    if (Below(play.GetFreeRoomForItem(itemId), count, info.price_unit))
        return Refuse(CLGE_SpaceNotEnough);
    // Camp, then points, then rank. The points are a price and grow with count, while the rank is
    // a threshold and does not; the troops block below works the same way.
    if (info.buy_campvalue >= 1) {
        if (info.buy_camp != player.GetInt(ICamp))
            return Refuse(CLGE_NotEnough, int32_t(ICamp), info.buy_camp);
        if (Below(player.GetInt(ICampValue), count, info.buy_campvalue))
            return Refuse(CLGE_NotEnough, int32_t(ICampValue), count * info.buy_campvalue);
        if (player.GetInt(ICampRank) < info.buy_camprank)
            return Refuse(CLGE_NotEnough, int32_t(ICampRank), info.buy_camprank);
    }
    if (info.buy_troops >= 1) {
        if (info.buy_troops != player.GetInt(ITroops))
            return Refuse(CLGE_NotEnough, int32_t(ITroops), info.buy_troops);
        if (Below(player.GetInt(ITroopsValue), count, info.buy_troopsvalue))
            return Refuse(CLGE_NotEnough, int32_t(ITroopsValue), count * info.buy_troopsvalue);
        if (player.GetInt(ITroopsRank) < info.buy_troopsrank)
            return Refuse(CLGE_NotEnough, int32_t(ITroopsRank), info.buy_troopsrank);
    }
    // The current points pay for the purchase and scale with count; the total is a threshold,
    // compared once.
    if (info.meritorious_point >= 1) {
        if (Below(player.GetInt(IMeritoriousPoint), count, info.meritorious_point))
            return Refuse(CLGE_NotEnough, int32_t(IMeritoriousPoint), count * info.meritorious_point);
        if (player.GetInt(IMeritoriousPointTotal) < info.total_meritorious_point)
            return Refuse(CLGE_NotEnough, int32_t(IMeritoriousPointTotal), info.total_meritorious_point);
    }
    if (info.turntable_point > 0 && int64_t(play.turnTablePoints) < info.turntable_point)
        return Refuse(CLGE_TurnPointNotEnough);
    if (info.need_arena_coin >= 1) {
        // Both arena refusals name the coin property; the last argument tells them apart, 0 for
        // too few coins and 1 for too low a score.
        if (Below(player.GetInt(IArenaCoin), count, info.need_arena_coin))
            return Refuse(CLGE_NotEnough, int32_t(IArenaCoin), 0);
        // The arena score is the last of the player's arena values.
        if (play.selfArenaInfo.fifth < info.need_arena_score)
            return Refuse(CLGE_NotEnough, int32_t(IArenaCoin), 1);
    }
    return true;
}

} // namespace

// Checks a move and asks the server for it; no slot is changed here. With force, only the player's
// presence is checked before sending. Otherwise the rules depend on where the item comes from:
// equipment, a bag position, or any other slot. Some refusals raise an event that names the
// reason, others return false silently.
bool InGameState::SwapItem(int32_t from, int32_t to, bool force)
{
    KUnit* player = PresentPlayer(*this);
    if (!player)
        return false;
    if (force)
        return SendSwap(*this, *player, from, to);
    if (player->IsDead() || !MayReachBank(*this, *player, from, to))
        return false;
    const ItemInstance* moved = ItemAt(from);
    const ItemInstance* target = ItemAt(to);
    // Tested before the empty source, so a marked target ends the request without an event even
    // when there is nothing to move.
    if (IsMarked(moved) || IsMarked(target))
        return false;
    if (!moved)
        return RefuseSwap(from, kSwapFromEmpty);
    // Past this line both slots are within the slot array and the source holds an item, which the
    // branches below rely on.
    if (from == to || !IsSlotUsable(from) || !IsSlotUsable(to))
        return false;

    // From equipment: to another equipment slot, never to a bag position, or to a storage place
    // where an item already there has to fit the slot being vacated.
    if (from < kFirstBagItemSlot) {
        if (to < kFirstBagItemSlot) {
            if (target) {
                const ItemInfo* targetInfo = RequestedItemInfo(target);
                if (targetInfo && targetInfo->need_sex != 0 && targetInfo->need_sex != player->GetInt(ISex))
                    return Refuse(CLGE_ItemSexNotMatch);
                if (!CanEquipAt(from, to))
                    return Refuse(CLGE_ItemEquitTypeIsInvalid);
            }
        } else if (to < kFirstBaseBagSlot) {
            return Refuse(CLGE_ItemIsBag);
        } else if (target && !CanEquipAt(to, from)) {
            // The two items trade places, so the one in the bag would end up worn at from.
            return Refuse(CLGE_ItemEquitTypeIsInvalid);
        }
        return SendSwap(*this, *player, from, to);
    }

    // From a bag position: the bag itself is being moved.
    if (from < kFirstBaseBagSlot) {
        if (to < kFirstBaseBagSlot)
            return RefuseSwap(from, kSwapBagIntoEquipment);
        // Contents are addressed by bag position and not by the bag item, so a bag cannot take
        // them along.
        if (!IsBagEmpty(from))
            return RefuseSwap(from, kSwapBagNotEmpty);
        if (!target) {
            // The slots of a bag are usable only while it sits in its position, so it cannot be
            // put into one of them.
            if (IsSlotInBag(to, from))
                return RefuseSwap(from, kSwapBagIntoItself);
            return SendSwap(*this, *player, from, to);
        }
        if (!IsBagWithCapacity(to))
            return RefuseSwap(from, kSwapNotABag);
        // The bag that comes in must hold at least as much as the one going out: 12 for 16 is
        // refused, 16 for 16 passes.
        if (CapacityOf(*this, from) > CapacityOf(*this, to))
            return RefuseSwap(from, kSwapBagTooSmall);
        return SendSwap(*this, *player, from, to);
    }

    // From any other slot to equipment: the item must fit the position, the position must not be
    // locked by something worn, and the slots the item itself locks must not all be taken.
    if (to < kFirstBagItemSlot) {
        if (!CanEquipAt(from, to))
            return Refuse(CLGE_ItemEquitTypeIsInvalid);
        if (IsItemLocked(to))
            return Refuse(CLGE_ItemIsLocked);
        if (!HasFreeLockedSlot(from))
            return Refuse(CLGE_ItemLockedSlotsUsed);
        // The record exists here, since CanEquipAt gives false without one.
        const ItemInfo& info = *RequestedItemInfo(moved);
        const int32_t itemClass = info.subclass >> 16;
        if (itemClass == kWeaponClass || itemClass == kArmorClass) {
            // A maxDurability of 0 marks an item that does not wear out, so its durability of 0
            // does not count as broken.
            if (moved->maxDurability != 0 && moved->durability == 0)
                return RefuseSwap(from, kSwapBroken);
            if (info.need_level > player->GetInt(ILevel) || info.need_second_level > player->GetInt(ISecondLevel))
                return RefuseSwap(from, kSwapLevelTooLow);
        }
    } else if (to < kFirstBaseBagSlot) {
        // Only an item with a capacity may take a bag position.
        if (!IsBagWithCapacity(from))
            return RefuseSwap(from, kSwapNotABag);
        // Unlike a bag moved out, a bag being replaced may be full: its contents stay in the slots
        // of the position, and a smaller bag would put some of them beyond its usable slots.
        if (target && CapacityOf(*this, from) < CapacityOf(*this, to))
            return RefuseSwap(from, kSwapBagTooSmall);
    }
    return SendSwap(*this, *player, from, to);
}

// A slot out of range is refused silently, while an empty one raises an event, so the range is
// tested before the lookup.
bool InGameState::RequestItemDelete(int32_t slot)
{
    if (!LivingPlayer(*this) || slot < 0 || slot >= kItemSlotCount)
        return false;
    const ItemInstance* item = ItemAt(slot);
    if (!item)
        return Refuse(CLGE_ItemInstError, slot);
    if (item->marked)
        return false;
    return SendFields(584, U32 { dialogNpcId }, U8 { slot });
}

// First checks that the player may use the item, then answers the kinds handled by the interface
// with an event alone, and last turns to the item's skill. The interface kinds return before the
// cooldown tests, so a running cooldown does not hold them up.
bool InGameState::UseItem(int32_t slot)
{
    KUnit* player = LivingPlayer(*this);
    if (!player || slot < 0 || slot >= kItemSlotCount)
        return false;
    const ItemInstance* item = ItemAt(slot);
    if (!item)
        return Refuse(CLGE_ItemInstError, slot);
    const ItemInfo* info = RequestedItemInfo(item);
    if (item->marked || !info)
        return false;
    if (info->need_sex != 0 && info->need_sex != player->GetInt(ISex))
        return Refuse(CLGE_ItemSexNotMatch);
    // Reported as a failed skill cast, with the level property as the value that fell short.
    if (player->GetInt(ILevel) < info->need_level)
        return Refuse(CLGE_SkillCastFailed, 0, kLevelCheckCode, int32_t(ILevel));

    const RequestSubclasses& subclass = Subclasses();
    if (info->subclass == subclass.localUse) {
        Raise(CLGE_ItemLocalUse, item->itemId);
        return true;
    }
    // An unknown formula ends the request silently; a known one goes on to the skill steps below
    // like an ordinary item.
    if (info->subclass == subclass.formula && !GetFormulaInfo(info->skill_para_int1, 1))
        return false;
    // A quest item with a quest id of 0 is not caught here and may still be used through its map
    // or skill.
    if (info->subclass == subclass.quest && info->skill_para_int1 != 0) {
        Raise(CLGE_QuestGainByItem, info->skill_para_int1, slot);
        return true;
    }
    if (info->subclass == subclass.bank) {
        Raise(CLGE_OpenBankByItem);
        return true;
    }
    if (!info->mapName.IsEmpty()) {
        Raise(CLGE_GameInstMap, info->mapName);
        return true;
    }

    if (info->skill == 0 || sharedSkillCooldown > 0)
        return false;
    const SkillInfo* skill = GetSkillInfo(info->skill, 1);
    if (!skill)
        return false;
    // Compares the cooldown type and not the skill, so one item holds up every other whose skill
    // shares its type.
    const bool coolingDown = findIndex(skillCooldowns, [&](const SkillCooldownEntry& running) {
                                 return int64_t(running.type) == skill->cd_type;
                             }) >= 0;
    if (coolingDown)
        return false;
    // Any other target needs no further input, so the slot goes to the server at once.
    if (skill->target != ST_SelLocRad)
        return SendFields(945, U8 { slot });
    // A ground-targeted skill waits for its point; one item skill at a time.
    if (itemSkillSlot == 0)
        UseItemSkill(uint16_t(info->skill), slot, 1);
    else
        Raise(CLGE_ItemSkilling, 1);
    return false;
}

// The item shop has precedence; the guild trader is tried only when no shop NPC is at hand. Both
// send the same message and differ in the NPC named and in the checks made first.
void InGameState::BuyItem(uint16_t itemId, uint16_t count)
{
    KUnit* player = PresentPlayer(*this);
    if (!player)
        return;
    const ItemInfo* info = GetItemInfo(itemId);
    const uint32_t shopId = ServiceNpcId(*this, NPCItemShop);
    if (shopId == 0) {
        const uint32_t traderId = ServiceNpcId(*this, NPCGuildTrader);
        if (traderId == 0 || !info)
            return;
        const TraderGoodsEntry* goods = nullptr;
        // Runs to the end without stopping, so the last entry wins when an item is listed twice.
        for (const TraderGoodsEntry& entry : traderGoods) {
            if (entry.itemId == itemId)
                goods = &entry;
        }
        if (!goods)
            return;
        // The trader's price carries a factor and drops the fraction: 101 x 1 x 1.25 is 126.25 and
        // costs 126.
        const int64_t price = int64_t(double(info->buy_price) * count * double(goods->valueA));
        // Paid from the guild trade property, not from the player's money.
        if (player->GetInt(IGuildTrade) < price) {
            Refuse(CLGE_TraderMoneyNotEnough);
            return;
        }
        SendFields(1308, U32 { traderId }, U16 { itemId }, U16 { count });
        return;
    }
    if (!info || !MayBuyAtShop(*this, *player, *info, itemId, count))
        return;
    SendFields(1308, U32 { shopId }, U16 { itemId }, U16 { count });
}

// Buys back the item held in itemRevokeInfo at the price ShopPrice gives for its whole count, the
// same formula the sale uses. The message names only the NPC, not the item.
void InGameState::RequestItemRevoke()
{
    const uint32_t shopId = ServiceNpcId(*this, NPCItemShop);
    if (!PresentPlayer(*this) || shopId == 0 || !itemRevokeInfo)
        return;
    const ItemInfo* info = GetItemInfo(itemRevokeInfo->itemId);
    if (!info)
        return;
    if (GetMoney() < ShopPrice(*info, itemRevokeInfo->count)) {
        Refuse(CLGE_MoneyNotEnough);
        return;
    }
    if (GetFreeRoomForItem(itemRevokeInfo->itemId) < itemRevokeInfo->count) {
        Refuse(CLGE_SpaceNotEnough);
        return;
    }
    SendFields(67, U32 { shopId });
}

void InGameState::RequestItemSell(int32_t slot, int32_t count)
{
    // Worn items and bags lie below the base bag; a negative slot ends here too.
    if (slot < kFirstBaseBagSlot) {
        Refuse(CLGE_EquipItemNoDoTheAction);
        return;
    }
    uint32_t npcId = ServiceNpcId(*this, NPCItemShop);
    // The guild trader serves as buyer when there is no item shop.
    if (npcId == 0)
        npcId = ServiceNpcId(*this, NPCGuildTrader);
    if (npcId == 0)
        return;
    const ItemInstance* item = ItemAt(slot);
    if (!item || item->count < count) {
        Refuse(CLGE_ItemInstError, slot);
        return;
    }
    const ItemInfo* info = RequestedItemInfo(item);
    if (item->marked || !info)
        return;
    // Trade goods are exempt from the price test. For the rest, a price rounded down to 0 refuses
    // the sale, so too small a part of a price unit cannot be sold, nor can a count of 0.
    if (info->subclass != Subclasses().tradeGoods && ShopPrice(*info, count) <= 0) {
        Refuse(CLGE_ItemCanNotSell);
        return;
    }
    SendFields(936, U32 { npcId }, U8 { slot }, U8 { count });
}

// Force skips all checks but the player's presence, as in SwapItem. Otherwise neither end may be
// an equipment slot or a bag position, and each of those four cases has its own event.
void InGameState::RequestItemSplit(int32_t from, int32_t to, int32_t count, bool force)
{
    KUnit* player = PresentPlayer(*this);
    if (!player)
        return;
    if (!force) {
        if (from == to || !MayReachBank(*this, *player, from, to))
            return;
        if (from < kFirstBagItemSlot) {
            Refuse(CLGE_ItemSplitFromEquipment);
            return;
        }
        if (from < kFirstBaseBagSlot) {
            Refuse(CLGE_ItemSplitFromBag);
            return;
        }
        if (to < kFirstBagItemSlot) {
            Refuse(CLGE_ItemSplitToEquipment);
            return;
        }
        if (to < kFirstBaseBagSlot) {
            Refuse(CLGE_ItemSplitToBag);
            return;
        }
        const ItemInstance* source = ItemAt(from);
        const ItemInstance* target = ItemAt(to);
        if (IsMarked(source) || IsMarked(target))
            return;
        // Splitting off the whole stack is allowed; only more than it holds is refused.
        if (!source || source->count < count) {
            Refuse(CLGE_ItemSplitNumError, from);
            return;
        }
        const ItemInfo* info = RequestedItemInfo(source);
        if (!info || info->stack_max < 2) {
            Refuse(CLGE_ItemNoSplit, from);
            return;
        }
        // The target may be empty or hold the same item.
        if (target && target->itemId != source->itemId) {
            Refuse(CLGE_ItemSplitNoSame, from);
            return;
        }
    }
    SendFields(1189, U32 { BankMoveNpcId(*this, *player, from, to) }, U8 { from }, U8 { to }, U8 { count });
}

// Only collects the slot for dismantling; nothing is sent here.
bool InGameState::AddDisItem(int32_t slot)
{
    // The upper bound also keeps the slot within the one byte it is stored in.
    if (!LivingPlayer(*this) || slot >= kFirstStorageSlot)
        return false;
    if (slot < kFirstBaseBagSlot)
        return Refuse(CLGE_EquipItemNoDoTheAction);
    disItems.Push(uint8_t(slot));
    return true;
}
